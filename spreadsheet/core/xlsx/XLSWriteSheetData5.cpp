// The rows and cells of a worksheet part, decoded from the cell store's bytes at the walk
// cursor: no object per cell.
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/cells/XLSMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX_p.h"
#include "spreadsheet/runtime/XLSFormula5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <algorithm>
#include <charconv>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

constexpr std::uint16_t kDefaultHeightMark = 0xFFFF;  // the row keeps the sheet's default height
constexpr double kTwipsPerPoint = 20;
// A plain cell's element without its value: the longest reference and XF index, the
// attributes and tags around them; and the longest value it holds (a number's text is shorter).
constexpr std::size_t kPlainCellRoom = 64;
constexpr std::size_t kMaxPlainValue = 64;

std::string DecimalText(int value) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

void FillFormula(TXLSCellMMU& cells, xlsx::TCT_Cell& cell, ssruntime::TXLSFormulaHandler& formulas,
                 int sheetIndex) {
  cells.IterateLoadFormula();
  const TXLSFormulaHelper& formula = cells.FormulaHelper();
  if (formula.FormulaType == xcftArrayChild || formula.FormulaType == xcftDataTableChild) return;
  xlsx::TCT_CellFormula& f = cell.F();
  if (formula.FormulaType == xcftArray) f.FT = xlsx::kST_CellFormulaType_array;
  if (formula.FormulaType == xcftDataTable) f.FT = xlsx::kST_CellFormulaType_dataTable;
  if (formula.HasRefArea()) f.FRef = formula.GetRefText();
  if (formula.IsDataTable()) {
    f.FR1 = formula.GetR1Text();
    f.FR2 = formula.GetR2Text();
    f.FDel1 = (formula.DataTableOptions & 1) != 0;
    f.FDel2 = (formula.DataTableOptions & 2) != 0;
    f.FDt2D = (formula.DataTableOptions & 4) != 0;
    f.FDtr = (formula.DataTableOptions & 8) != 0;
    return;
  }
  // A compiled formula is turned back into text; one kept as text is written as it is.
  if (!formula.HasPtgs())
    f.FText = formula.Formula;
  else
    f.FText = formulas.DecodeFormula(
        &cells, sheetIndex, std::span(formula.Ptgs(), static_cast<std::size_t>(formula.PtgsSize())),
        false);
}

}  // namespace

void FillRowAttributes(const std::uint8_t* attrs, xlsx::TCT_Row& row) {
  const TXLSMMURowAttrs record = TXLSMMURowAttrs::Read(attrs);
  // A row keeps the store's template height (15 points) until something sets another: that
  // is the sheet's default, written only when the row says its height is its own.
  const bool ownHeight = (record.Options & 2) != 0 || record.Height != kMMUDefaultRowHeight;
  if (record.Height != kDefaultHeightMark && ownHeight) row.FHt = record.Height / kTwipsPerPoint;
  if (record.XF != 0) {
    row.FS = record.XF;
    row.FCustomFormat = true;
  }
  row.FHidden = (record.Options & 1) != 0;
  row.FCustomHeight = (record.Options & 2) != 0;
  row.FCollapsed = (record.Options & 4) != 0;
  row.FThickTop = (record.Options & 8) != 0;
  row.FThickBot = (record.Options & 16) != 0;
  row.FPh = (record.Options & 32) != 0;
  row.FOutlineLevel = record.OutlineLevel;
}

void FillColumn(const TXc12Column& column, xlsx::TCT_Col& col) {
  col.FMin = column.Col1 + 1;
  col.FMax = column.Col2 + 1;
  col.FWidth = column.Width;
  col.FStyle = column.XF != nullptr ? column.XF->Index() : 0;
  col.FOutlineLevel = column.OutlineLevel;
  col.FHidden = (column.Options & 1) != 0;
  col.FBestFit = (column.Options & 2) != 0;
  col.FCustomWidth = (column.Options & 4) != 0;
  col.FPhonetic = (column.Options & 8) != 0;
  col.FCollapsed = (column.Options & 16) != 0;
}

// A formula's text result as v carries it: its characters themselves, a CR as XML's reference
// to it. Readers that show the cached result of a formula take v as it stands ("_x000D_" is no
// CR to them); only what XML can not carry (and text that looks like such an escape) is escaped.
std::string FormulaTextResult(std::string stored) {
  if (stored.find("_x") == std::string::npos) return stored;
  std::string text = TXc12DataSST::DecodeX005F(stored);
  TXc12DataSST::EscapeX005F(text);
  return text;
}

void FillCell(TXLSCellMMU& cells, xlsx::TCT_Cell& cell, ssruntime::TXLSFormulaHandler& formulas,
              int sheetIndex, bool withResult) {
  const TXLSCellItem& item = cells.CurrentItem();
  cell.FR = ssruntime::ColRowToRefStr(cells.CurrentCol(), cells.CurrentRow());
  cell.FS = TXLSCellMMU::GetXF(item);
  const std::uint8_t code = item.Type & kCellCodeMask;
  switch (TXLSCellMMU::XLateCellType(item.Type)) {
    case xctBlank:
      break;
    case xctBoolean:
      cell.FT = xlsx::kST_CellType_b;
      cell.FV = TXLSCellMMU::GetBoolean(item) ? "1" : "0";
      break;
    case xctError:
      cell.FT = xlsx::kST_CellType_e;
      cell.FV = ssruntime::CellErrorToText(TXLSCellMMU::GetError(item));
      break;
    case xctString:
      if (code != kCellStringU16 && code != kCellStringInt32)
        throw ESpreadsheetCore("Invalid string XLate");
      cell.FT = xlsx::kST_CellType_s;
      cell.FV = DecimalText(TXLSCellMMU::GetSSTIndex(item));
      break;
    case xctFloat:
      if (code < kCellInt8 || code > kCellDouble) throw ESpreadsheetCore("Invalid float XLate");
      cell.FV = XLSXNumberText(TXLSCellMMU::GetFloat(item));
      break;
    case xctFloatFormula:
      cell.FV = XLSXNumberText(TXLSCellMMU::GetFormulaNumResult(item));
      FillFormula(cells, cell, formulas, sheetIndex);
      break;
    case xctStringFormula:
      cell.FT = xlsx::kST_CellType_str;
      cell.FV = FormulaTextResult(TXLSCellMMU::GetFormulaStrResult(item));
      FillFormula(cells, cell, formulas, sheetIndex);
      break;
    case xctBooleanFormula:
      cell.FT = xlsx::kST_CellType_b;
      cell.FV = TXLSCellMMU::GetFormulaBoolResult(item) ? "1" : "0";
      FillFormula(cells, cell, formulas, sheetIndex);
      break;
    case xctErrorFormula:
      cell.FT = xlsx::kST_CellType_e;
      cell.FV = ssruntime::CellErrorToText(TXLSCellMMU::GetFormulaErrorResult(item));
      FillFormula(cells, cell, formulas, sheetIndex);
      break;
    default:
      break;
  }
  const TXLSCellType type = TXLSCellMMU::XLateCellType(item.Type);
  const bool formula = type == xctFloatFormula || type == xctStringFormula ||
                       type == xctBooleanFormula || type == xctErrorFormula;
  if (!formula) return;
  // FillFormula loaded the formula into the helper. A result that no longer holds is left out
  // with its type: readers that show what they find show nothing rather than the old result,
  // and those that calculate find the cell to be calculated. Members of an array formula or a
  // data table lose theirs too, and keep their place and format.
  if (!withResult || (type == xctFloatFormula && cells.FormulaHelper().NoResult())) {
    cell.FV.clear();
    cell.FT = xlsx::kST_CellType_n;
  }
}

bool WritePlainCell(TXLSCellMMU& cells, ssruntime::TXpgWriteXML& writer) {
  const TXLSCellItem& item = cells.CurrentItem();
  const std::uint8_t code = item.Type & kCellCodeMask;
  std::string_view type;
  // The value's text, made in place: no string per cell.
  char valueText[kXLSXNumberRoom];
  std::string_view value;
  switch (TXLSCellMMU::XLateCellType(item.Type)) {
    case xctBlank:
      break;
    case xctBoolean:
      type = "t=\"b\" ";
      value = TXLSCellMMU::GetBoolean(item) ? "1" : "0";
      break;
    case xctString: {
      if (code != kCellStringU16 && code != kCellStringInt32) return false;
      type = "t=\"s\" ";
      const auto end =
          std::to_chars(valueText, valueText + sizeof valueText, TXLSCellMMU::GetSSTIndex(item))
              .ptr;
      value = std::string_view(valueText, static_cast<std::size_t>(end - valueText));
      break;
    }
    case xctFloat:
      if (code < kCellInt8 || code > kCellDouble) return false;
      value = std::string_view(valueText, XLSXNumberChars(TXLSCellMMU::GetFloat(item), valueText));
      break;
    default:
      return false;
  }
  // What the writer makes of the item's attributes (each followed by a blank) and elements,
  // put together first: one append to the writer per cell.
  char element[kPlainCellRoom + kMaxPlainValue];
  std::size_t size = 0;
  const auto put = [&](std::string_view piece) {
    std::copy(piece.begin(), piece.end(), element + size);
    size += piece.size();
  };
  if (value.size() > kMaxPlainValue) return false;
  put("<c r=\"");
  put(ssruntime::ColRowToRefStr(cells.CurrentCol(), cells.CurrentRow()));
  put("\" ");
  if (const int xf = TXLSCellMMU::GetXF(item); xf != 0) {
    put("s=\"");
    put(DecimalText(xf));
    put("\" ");
  }
  put(type);
  if (value.empty()) {
    put("/>\r");
  } else {
    put(">\r<v>");
    put(value);
    put("</v>\r</c>\r");
  }
  writer.WriteBuffer(element, size);
  return true;
}

void FillEventCell(const TXLSEventCell& event, xlsx::TCT_Cell& cell) {
  cell.FR = ssruntime::ColRowToRefStr(event.GetCol(), event.GetRow());
  if (event.XF != nullptr) cell.FS = static_cast<int>(event.XF->Index());
  switch (event.GetCellType()) {
    case xctBoolean:
    case xctBooleanFormula:
      cell.FT = xlsx::kST_CellType_b;
      cell.FV = event.GetAsBoolean() ? "1" : "0";
      break;
    case xctError:
    case xctErrorFormula:
      cell.FT = xlsx::kST_CellType_e;
      cell.FV = ssruntime::CellErrorToText(event.GetAsError());
      break;
    case xctString:
    case xctStringFormula:
      cell.FT = xlsx::kST_CellType_str;
      cell.FV = event.GetAsString();
      break;
    case xctFloat:
    case xctFloatFormula:
      cell.FV = XLSXNumberText(event.GetAsFloat());
      break;
    default:
      break;
  }
  if (event.IsFormula()) cell.F().FText = event.GetFormula();
}

}  // namespace sscore

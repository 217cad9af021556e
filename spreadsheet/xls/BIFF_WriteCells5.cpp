// Cell, row and column records of the BIFF8 writer: DIMENSIONS, COLINFO, ROW, the cell records
// of the cell store (with RK, MULRK and MULBLANK runs), FORMULA with ARRAY and STRING, and
// MERGEDCELLS.
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_SheetData5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ssxls {

namespace {

constexpr std::uint16_t kDefaultCellXF = 15;  // the default cell format of a BIFF8 file
constexpr std::uint16_t kDefaultRowHeight = 255;
constexpr std::size_t kMergedPerRecord = 1027;
constexpr std::uint8_t kCompiled = 0xFF;
constexpr std::uint8_t kCompiledWithArray = 0xFE;
constexpr std::uint8_t kPtgExp = 0x01;  // the cell is part of the array formula of another
constexpr std::uint8_t kPtgTbl = 0x02;  // the cell is part of the data table of another
constexpr std::uint16_t kRecIdTABLE = 0x0236;

double DecodeRK(std::uint32_t rk) {
  double value = 0;
  if ((rk & 2) != 0) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) != 0 ? value / 100 : value;
}

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Stored tokens (0xFF and the tokens, or 0xFE, the size of the array values, the tokens and
// the values) split into the tokens and the array values after them.
struct TStoredTokens {
  const std::uint8_t* Tokens = nullptr;
  std::size_t TokenLength = 0;
  std::size_t ArrayLength = 0;
};

TStoredTokens SplitStored(const std::uint8_t* ptgs, int size) {
  TStoredTokens stored{ptgs + 1, static_cast<std::size_t>(size) - 1, 0};
  if (ptgs[0] == kCompiledWithArray) {
    if (size < 3) throw ESpreadsheetXls("Invalid stored formula");
    stored.ArrayLength = static_cast<std::size_t>(ptgs[1] | ptgs[2] << 8);
    if (stored.ArrayLength > static_cast<std::size_t>(size) - 3)
      throw ESpreadsheetXls("Invalid stored formula");
    stored.Tokens = ptgs + 3;
    stored.TokenLength = static_cast<std::size_t>(size) - 3 - stored.ArrayLength;
  }
  return stored;
}

bool HoldsStoredTokens(const sscore::TXLSFormulaHelper& helper) {
  return helper.Ptgs() != nullptr && helper.PtgsSize() >= 1 &&
         (helper.Ptgs()[0] == kCompiled || helper.Ptgs()[0] == kCompiledWithArray);
}

}  // namespace

// Each form is taken only when decoding it gives the value back bit for bit: a product y = x *
// 100 that is integral or fits the float form may still divide back to a neighbour of x.
bool EncodeRK(double value, std::uint32_t& rk) {
  for (const int multiplier : {1, 100}) {
    const double scaled = value * multiplier;
    const std::uint32_t divide = multiplier == 100 ? 1u : 0u;
    std::uint32_t candidate = 0;
    bool formed = false;
    const std::uint64_t bits = Bits(scaled);
    if ((bits & 0x3FFFFFFFFull) == 0) {
      candidate = static_cast<std::uint32_t>(bits >> 32) | divide;
      formed = true;
    } else if (std::floor(scaled) == scaled && scaled >= -536'870'912.0 &&
               scaled <= 536'870'911.0) {
      candidate =
          (static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) << 2) | 2u | divide;
      formed = true;
    }
    if (formed && Bits(DecodeRK(candidate)) == Bits(value)) {
      rk = candidate;
      return true;
    }
  }
  return false;
}

std::uint16_t TXLSWriteBIFF::MapXF(int xf) const {
  return xf <= 0 ? kDefaultCellXF : static_cast<std::uint16_t>(xf - 1);
}

std::string TXLSWriteBIFF::CellName(int col, int row) const {
  return ssruntime::ColRowToRefStr(col, row) + " of sheet \"" + FCurrent->Model->Name + "\"";
}

void TXLSWriteBIFF::WriteDIMENSIONS() {
  ssruntime::TXLSCellArea area = FCurrent->Model->Cells().Dimension();
  bool empty =
      area.Row2 < area.Row1 || area.Col2 < area.Col1 || FCurrent->Model->Cells().GetLastRow() < 0;
  // Rows written out before the workbook count as well.
  if (const TWrittenCells* written = WrittenCellsOf(*FCurrent)) {
    const ssruntime::TXLSCellArea& out = written->Dimension;
    if (out.Row1 >= 0 && empty) {
      area = out;
      empty = false;
    } else if (out.Row1 >= 0) {
      area = {std::min(area.Row1, out.Row1), std::max(area.Row2, out.Row2),
              std::min(area.Col1, out.Col1), std::max(area.Col2, out.Col2)};
    }
  }
  std::vector<std::uint8_t> data;
  PutLong(data, empty ? 0 : static_cast<std::uint32_t>(area.Row1));
  PutLong(data, empty ? 1 : static_cast<std::uint32_t>(std::min(area.Row2, kXlsMaxRow) + 1));
  PutWord(data, empty ? 0 : static_cast<std::uint16_t>(std::min(area.Col1, kXlsMaxCol)));
  PutWord(data, empty ? 1 : static_cast<std::uint16_t>(std::min(area.Col2, kXlsMaxCol) + 1));
  PutWord(data, 0);
  WriteRecord(kRecIdDIMENSIONS, data);
}

void TXLSWriteBIFF::WriteCOLINFOs() {
  const sscore::TXc12Columns& columns = FCurrent->Model->Columns;
  for (int index = 0; index < columns.Count(); ++index) {
    const sscore::TXc12Column& column = columns.GetItems(index);
    if (column.Col1 > kXlsMaxCol) continue;  // formats of columns an xls sheet does not have
    std::vector<std::uint8_t> data;
    PutWord(data, static_cast<std::uint16_t>(std::clamp(column.Col1, 0, kXlsMaxCol)));
    PutWord(data, static_cast<std::uint16_t>(std::clamp(column.Col2, 0, kXlsMaxCol)));
    PutWord(data, static_cast<std::uint16_t>(
                      std::clamp<long>(std::lround(column.Width * 255), 0, 0xFFFF)));
    PutWord(data, MapXF(column.XF != nullptr ? column.XF->Index() : 0));
    std::uint16_t flags = static_cast<std::uint16_t>((column.OutlineLevel & 7) << 8);
    if ((column.Options & 0x01) != 0) flags |= 0x01;
    if ((column.Options & 0x04) != 0) flags |= 0x02;
    if ((column.Options & 0x10) != 0) flags |= 0x10;
    PutWord(data, flags);
    PutWord(data, 0);
    WriteRecord(kRecIdCOLINFO, data);
  }
}

void TXLSWriteBIFF::WriteROWs(sscore::TXLSCellMMU& cells) {
  const ssruntime::TXLSCellArea& area = cells.Dimension();
  const auto lastCol = static_cast<std::uint16_t>(std::clamp(area.Col2, 0, kXlsMaxCol));
  cells.SetIterateRow(-1);
  while (cells.IterateNextRow()) {
    const int row = cells.CurrentRow();
    if (row > kXlsMaxRow) break;  // the cells there raise when they are written
    const std::uint8_t* attrs = cells.CurrentRowAttrs();
    const std::uint8_t options = attrs[0];
    const int rowXF = attrs[1] | attrs[2] << 8;
    std::uint16_t height = static_cast<std::uint16_t>(attrs[4] | attrs[5] << 8);
    if (height == 0xFFFF) height = kDefaultRowHeight;
    std::uint16_t flags = static_cast<std::uint16_t>((attrs[3] & 7) | 0x100);
    if ((options & 4) != 0) flags |= 0x10;
    if ((options & 1) != 0) flags |= 0x20;
    if ((options & 2) != 0) flags |= 0x40;
    const std::uint16_t xf = MapXF(rowXF);
    if (xf != kDefaultCellXF) flags |= 0x80;
    std::vector<std::uint8_t>& data = FCellData;
    data.clear();
    PutWord(data, static_cast<std::uint16_t>(row));
    PutWord(data, 0);
    PutWord(data, lastCol);
    PutWord(data, height);
    PutWord(data, 0);
    PutWord(data, 0);
    PutWord(data, flags);
    PutWord(data, xf);
    WriteRecord(kRecIdROW, data);
  }
}

void TXLSWriteBIFF::FlushRK(int row) {
  if (FRKRun.empty()) return;
  std::vector<std::uint8_t>& data = FRunData;
  data.clear();
  PutWord(data, static_cast<std::uint16_t>(row));
  PutWord(data, static_cast<std::uint16_t>(FRKFirst));
  if (FRKRun.size() == 1) {
    PutWord(data, FRKRun[0].XF);
    PutLong(data, FRKRun[0].RK);
    WriteRecord(kRecIdRK, data);
  } else {
    for (const TRKEntry& entry : FRKRun) {
      PutWord(data, entry.XF);
      PutLong(data, entry.RK);
    }
    PutWord(data, static_cast<std::uint16_t>(FRKFirst + static_cast<int>(FRKRun.size()) - 1));
    WriteRecord(kRecIdMULRK, data);
  }
  FRKRun.clear();
  FRKFirst = -1;
}

void TXLSWriteBIFF::FlushBlanks(int row) {
  if (FBlankRun.empty()) return;
  std::vector<std::uint8_t>& data = FRunData;
  data.clear();
  PutWord(data, static_cast<std::uint16_t>(row));
  PutWord(data, static_cast<std::uint16_t>(FBlankFirst));
  for (const std::uint16_t xf : FBlankRun) PutWord(data, xf);
  if (FBlankRun.size() == 1) {
    WriteRecord(kRecIdBLANK, data);
  } else {
    PutWord(data, static_cast<std::uint16_t>(FBlankFirst + static_cast<int>(FBlankRun.size()) - 1));
    WriteRecord(kRecIdMULBLANK, data);
  }
  FBlankRun.clear();
  FBlankFirst = -1;
}

void TXLSWriteBIFF::WriteCells(sscore::TXLSCellMMU& cells) {
  FRKRun.clear();
  FBlankRun.clear();
  FRKFirst = FBlankFirst = -1;
  int currentRow = -1;
  cells.BeginIterate(0);
  while (cells.IterateNext()) {
    const int col = cells.CurrentCol();
    const int row = cells.CurrentRow();
    const sscore::TXLSCellItem& item = cells.CurrentItem();
    // A cell the xls sheet can not hold fails the write: it is never dropped in silence.
    if (col > kXlsMaxCol || row > kXlsMaxRow)
      throw ESpreadsheetXls("Cell " + CellName(col, row) +
                            " lies beyond the last row (65536) or column (IV) of an xls sheet");
    const sscore::TXLSCellType type = sscore::TXLSCellMMU::GetCellType(item);
    if (row != currentRow) {
      FlushRK(currentRow);
      FlushBlanks(currentRow);
      currentRow = row;
    }
    // A row's records go in the order of their columns: a run waiting for more cells goes
    // out before a cell of another kind (readers place cells out of order only at a cost), and
    // before a formula kept as read.
    const TKeptFormula* kept = KeptFormulaAt(col, row, item);
    if ((type != sscore::xctBlank && type != sscore::xctFloat) || kept != nullptr) {
      FlushRK(row);
      FlushBlanks(row);
    }
    const std::uint16_t xf = MapXF(sscore::TXLSCellMMU::GetXF(item));
    if (kept != nullptr) {
      WriteKeptFormula(*kept, col, row, xf);
      continue;
    }
    // One buffer for every cell: a sheet's cells allocate nothing each.
    std::vector<std::uint8_t>& data = FCellData;
    data.clear();
    PutWord(data, static_cast<std::uint16_t>(row));
    PutWord(data, static_cast<std::uint16_t>(col));
    PutWord(data, xf);
    switch (type) {
      case sscore::xctBlank:
        FlushRK(row);
        if (FBlankRun.empty() || FBlankFirst + static_cast<int>(FBlankRun.size()) == col) {
          if (FBlankRun.empty()) FBlankFirst = col;
          FBlankRun.push_back(xf);
        } else {
          FlushBlanks(row);
          FBlankFirst = col;
          FBlankRun.push_back(xf);
        }
        break;
      case sscore::xctBoolean:
        data.push_back(sscore::TXLSCellMMU::GetBoolean(item) ? 1 : 0);
        data.push_back(0);
        WriteRecord(kRecIdBOOLERR, data);
        break;
      case sscore::xctError: {
        const int error = sscore::TXLSCellMMU::GetError(item);
        if (error == 0)
          throw ESpreadsheetXls("Invalid error value in cell " + std::to_string(row) + ":" +
                                std::to_string(col));
        data.push_back(static_cast<std::uint8_t>(
            ssruntime::CellErrorToErrorCode(static_cast<ssruntime::TXc12CellError>(error))));
        data.push_back(1);
        WriteRecord(kRecIdBOOLERR, data);
        break;
      }
      case sscore::xctString: {
        const int index = sscore::TXLSCellMMU::GetSSTIndex(item);
        if (index < 0) throw ESpreadsheetXls("Invalid string XLate");
        if (Biff5()) {
          WriteLABEL(data, col, row, index);
          break;
        }
        if (LongString(index))
          throw ESpreadsheetXls("The text of cell " + CellName(col, row) +
                                " is longer than the 32767 characters an xls cell holds");
        PutLong(data, static_cast<std::uint32_t>(index));
        WriteRecord(kRecIdLABELSST, data);
        break;
      }
      case sscore::xctFloat: {
        FlushBlanks(row);
        const double value = sscore::TXLSCellMMU::GetFloat(item);
        std::uint32_t rk = 0;
        if (EncodeRK(value, rk)) {
          if (!FRKRun.empty() && FRKFirst + static_cast<int>(FRKRun.size()) != col) FlushRK(row);
          if (FRKRun.empty()) FRKFirst = col;
          FRKRun.push_back({xf, rk});
          break;
        }
        FlushRK(row);
        PutDouble(data, value);
        WriteRecord(kRecIdNUMBER, data);
        break;
      }
      case sscore::xctFloatFormula:
      case sscore::xctStringFormula:
      case sscore::xctBooleanFormula:
      case sscore::xctErrorFormula:
        WriteFormula(col, row, xf);
        break;
      default:
        break;
    }
  }
  FlushRK(currentRow);
  FlushBlanks(currentRow);
}

void TXLSWriteBIFF::WriteFormula(int col, int row, int xf) {
  sscore::TXLSCellMMU& cells = FCurrent->Model->Cells();
  cells.IterateLoadFormula();
  sscore::TXLSFormulaHelper& helper = cells.FormulaHelper();
  std::vector<std::uint8_t> data;
  PutWord(data, static_cast<std::uint16_t>(row));
  PutWord(data, static_cast<std::uint16_t>(col));
  PutWord(data, static_cast<std::uint16_t>(xf));
  std::string text;
  switch (helper.ResultKind()) {
    case sscore::xctStringFormula:
      text = helper.GetStrResult();
      if (platform::Utf8ToUtf16(text).size() > kXlsMaxText)
        throw ESpreadsheetXls("The text of cell " + CellName(col, row) +
                              " is longer than the 32767 characters an xls cell holds");
      data.insert(data.end(),
                  {static_cast<std::uint8_t>(text.empty() ? 3 : 0), 0, 0, 0, 0, 0, 0xFF, 0xFF});
      break;
    case sscore::xctBooleanFormula:
      data.insert(data.end(), {1, 0, static_cast<std::uint8_t>(helper.GetBoolResult() ? 1 : 0), 0,
                               0, 0, 0xFF, 0xFF});
      break;
    case sscore::xctErrorFormula:
      data.insert(data.end(),
                  {2, 0,
                   static_cast<std::uint8_t>(ssruntime::CellErrorToErrorCode(
                       static_cast<ssruntime::TXc12CellError>(helper.GetErrorResult()))),
                   0, 0, 0, 0xFF, 0xFF});
      break;
    default:
      PutDouble(data, helper.GetNumResult());
      break;
  }
  // A formula without a result is calculated when the file is opened.
  const bool calculate = FManager.GetWorkbook().CalcPr.FullCalcOnLoad || helper.NoResult();
  PutWord(data, calculate ? 2 : 0);
  PutLong(data, 0);
  // A cell of an array or data table names the cell that holds the array formula or the table.
  const auto reference = [&](std::uint8_t token, int anchorRow, int anchorCol) {
    PutWord(data, 5);
    data.push_back(token);
    PutWord(data, static_cast<std::uint16_t>(anchorRow));
    PutWord(data, static_cast<std::uint16_t>(anchorCol));
  };
  switch (helper.FormulaType) {
    case sscore::xcftArrayChild:
    case sscore::xcftArrayChild97:
      reference(kPtgExp, helper.AnchorRow, helper.AnchorCol);
      WriteRecord(kRecIdFORMULA, data);
      break;
    case sscore::xcftDataTableChild:
      reference(kPtgTbl, helper.AnchorRow, helper.AnchorCol);
      WriteRecord(kRecIdFORMULA, data);
      break;
    case sscore::xcftDataTable:
      reference(kPtgTbl, row, col);
      WriteRecord(kRecIdFORMULA, data);
      WriteTABLE(helper);
      break;
    default:
      WriteFormulaTokens(col, row, helper, data);
      break;
  }
  // Whatever the formula's form, a text result follows its records.
  if (helper.ResultKind() != sscore::xctStringFormula || text.empty()) return;
  if (Biff5()) {
    WriteSTRINGBiff5(text, col, row);
    return;
  }
  // A long text goes on in CONTINUE records, each starting with the flag byte again.
  const std::u16string units = platform::Utf8ToUtf16(text);
  std::vector<std::uint8_t> string;
  PutWord(string, static_cast<std::uint16_t>(units.size()));
  PutFlaggedChars(string, units);
  const bool wide = string[2] != 0;
  const std::size_t width = wide ? 2 : 1;
  std::size_t part = std::min(string.size(), 3 + (kMaxRecordData97 - 3) / width * width);
  WriteRecord(kRecIdSTRING, {string.begin(), string.begin() + static_cast<std::ptrdiff_t>(part)});
  for (std::size_t at = part; at < string.size(); at += part) {
    part = std::min(string.size() - at, (kMaxRecordData97 - 1) / width * width);
    std::vector<std::uint8_t> more(1, wide ? 1 : 0);
    more.insert(more.end(), string.begin() + static_cast<std::ptrdiff_t>(at),
                string.begin() + static_cast<std::ptrdiff_t>(at + part));
    WriteRecord(kRecIdCONTINUE, more);
  }
}

// The FORMULA of a formula with tokens of its own (compiled now when the model holds text), and
// the ARRAY of an array formula. data holds the record up to its token length.
void TXLSWriteBIFF::WriteFormulaTokens(int col, int row, const sscore::TXLSFormulaHelper& helper,
                                       std::vector<std::uint8_t>& data) {
  const std::uint8_t* ptgs = helper.Ptgs();
  int size = helper.PtgsSize();
  std::vector<std::uint8_t> compiled;
  if (!HoldsStoredTokens(helper)) {
    compiled = CompileCellFormula(col, row);
    ptgs = compiled.data();
    size = static_cast<int>(compiled.size());
  }
  const TStoredTokens stored = SplitStored(ptgs, size);
  std::size_t tokenLength = stored.TokenLength;
  std::size_t arrayLength = stored.ArrayLength;
  const std::uint8_t* tokens = stored.Tokens;
  std::vector<std::uint8_t> renumbered;
  if (compiled.empty() && !FNameIndexes.empty()) {
    renumbered.assign(tokens, tokens + tokenLength + arrayLength);
    RenumberNames(renumbered.data(), tokenLength);
    tokens = renumbered.data();
  }
  if (Biff5()) {
    std::size_t biff5Length = 0;
    renumbered = Biff5Formula(tokens, tokenLength, arrayLength, col, row, biff5Length);
    arrayLength = renumbered.size() - biff5Length;
    tokenLength = biff5Length;
    tokens = renumbered.data();
  }
  if (helper.FormulaType != sscore::xcftArray) {
    PutWord(data, static_cast<std::uint16_t>(tokenLength));
    data.insert(data.end(), tokens, tokens + tokenLength + arrayLength);
    WriteRecord(kRecIdFORMULA, data);
    return;
  }
  PutWord(data, 5);
  data.push_back(kPtgExp);
  PutWord(data, static_cast<std::uint16_t>(row));
  PutWord(data, static_cast<std::uint16_t>(col));
  WriteRecord(kRecIdFORMULA, data);
  const ssruntime::TXLSCellArea& area = helper.RefArea();
  std::vector<std::uint8_t> array;
  PutWord(array, static_cast<std::uint16_t>(area.Row1));
  PutWord(array, static_cast<std::uint16_t>(area.Row2));
  array.push_back(static_cast<std::uint8_t>(area.Col1));
  array.push_back(static_cast<std::uint8_t>(area.Col2));
  PutWord(array, 0);
  PutLong(array, 0);
  PutWord(array, static_cast<std::uint16_t>(tokenLength));
  array.insert(array.end(), tokens, tokens + tokenLength + arrayLength);  // values follow
  WriteRecord(kRecIdARRAY, array);
}

// TABLE: the cells the data table fills, its options and its input cells (the second only for
// a table of two inputs). An input cell the model does not know is written as A1.
void TXLSWriteBIFF::WriteTABLE(const sscore::TXLSFormulaHelper& helper) {
  const ssruntime::TXLSCellArea& area = helper.RefArea();
  const std::uint8_t options = helper.DataTableOptions;
  std::uint8_t flags = 0;
  if ((options & 1) != 0) flags |= 0x10;  // the first input cell was deleted
  if ((options & 2) != 0) flags |= 0x20;  // the second
  if ((options & 4) != 0) flags |= 0x08;  // two inputs
  if ((options & 8) != 0) flags |= 0x04;  // the input is a row input
  std::vector<std::uint8_t> data;
  PutWord(data, static_cast<std::uint16_t>(std::clamp(area.Row1, 0, kXlsMaxRow)));
  PutWord(data, static_cast<std::uint16_t>(std::clamp(area.Row2, 0, kXlsMaxRow)));
  data.push_back(static_cast<std::uint8_t>(std::clamp(area.Col1, 0, kXlsMaxCol)));
  data.push_back(static_cast<std::uint8_t>(std::clamp(area.Col2, 0, kXlsMaxCol)));
  data.push_back(flags);
  data.push_back(0);
  for (const std::string& input : {helper.GetR1Text(), helper.GetR2Text()}) {
    int inputCol = 0, inputRow = 0;
    if (!input.empty() && !ssruntime::RefStrToColRow(input, inputCol, inputRow))
      inputCol = inputRow = 0;
    PutWord(data, static_cast<std::uint16_t>(std::clamp(inputRow, 0, kXlsMaxRow)));
    PutWord(data, static_cast<std::uint16_t>(std::clamp(inputCol, 0, kXlsMaxCol)));
  }
  WriteRecord(kRecIdTABLE, data);
}

// The sheet's merged areas take the model's (the API edits those): areas that overlap become
// one, as a reader of the file needs them, and those beyond an xls sheet stay out.
void TXLSWriteBIFF::WriteMERGEDCELLS() {
  TMergedCells own;
  TMergedCells& merged = FCurrent->Sheet != nullptr ? FCurrent->Sheet->MergedCells : own;
  merged.TakeFrom(FCurrent->Model->MergedCells());
  const auto total = static_cast<std::size_t>(merged.Count());
  for (std::size_t first = 0; first < total; first += kMergedPerRecord) {
    const std::size_t count = std::min(kMergedPerRecord, total - first);
    std::vector<std::uint8_t> data;
    PutWord(data, static_cast<std::uint16_t>(count));
    for (std::size_t at = first; at < first + count; ++at) {
      const TCellArea97& area = merged.Items(static_cast<int>(at));
      PutWord(data, static_cast<std::uint16_t>(area.Row1));
      PutWord(data, static_cast<std::uint16_t>(area.Row2));
      PutWord(data, static_cast<std::uint16_t>(area.Col1));
      PutWord(data, static_cast<std::uint16_t>(area.Col2));
    }
    WriteRecord(kRecIdMERGEDCELLS, data);
  }
}

// The formulas read from the file, in the form WriteFormulaTokens gives them; formulas the
// model holds as text are compiled, and checked, when they are written.
void TXLSWriteBIFF::CheckBiff5Formulas() {
  for (TSheetPlan& plan : FPlans) {
    FCurrent = &plan;
    sscore::TXLSCellMMU& cells = plan.Model->Cells();
    if (plan.Sheet != nullptr) {
      // The formulas kept from the file, where their cells still hold their results.
      for (const auto& [at, kept] : plan.Sheet->KeptFormulas) {
        sscore::TXLSCellItem item;
        if (cells.TryFindCell(at.second, at.first, item) &&
            KeptFormulaAt(at.second, at.first, item) != nullptr)
          static_cast<void>(KeptBiff5Tokens(kept, at.second, at.first));
      }
    }
    if (!cells.HasFormulas()) continue;
    cells.BeginIterate(0);
    while (cells.IterateNext()) {
      const sscore::TXLSCellType type = sscore::TXLSCellMMU::GetCellType(cells.CurrentItem());
      if (type != sscore::xctFloatFormula && type != sscore::xctStringFormula &&
          type != sscore::xctBooleanFormula && type != sscore::xctErrorFormula)
        continue;
      cells.IterateLoadFormula();
      const sscore::TXLSFormulaHelper& helper = cells.FormulaHelper();
      if (!HoldsStoredTokens(helper) || helper.FormulaType == sscore::xcftArrayChild ||
          helper.FormulaType == sscore::xcftArrayChild97 ||
          helper.FormulaType == sscore::xcftDataTable ||
          helper.FormulaType == sscore::xcftDataTableChild)
        continue;
      const TStoredTokens stored = SplitStored(helper.Ptgs(), helper.PtgsSize());
      std::size_t biff5Length = 0;
      static_cast<void>(Biff5Formula(stored.Tokens, stored.TokenLength, stored.ArrayLength,
                                     cells.CurrentCol(), cells.CurrentRow(), biff5Length));
    }
  }
  FCurrent = nullptr;
}

}  // namespace ssxls

// The copies an xls read ends with: notes into API comments, pictures into the API drawings.
// The xls anchor measures its offsets in 1/1,024 of the column's width and 1/256 of the row's
// height; the drawing part measures them in EMU, so they are converted from the sheet's
// column widths and row heights.
#include "spreadsheet/xls/XlsAfterRead.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/core/api/XLSDrawing5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/cells/XLSMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace ssxls {

namespace {

constexpr std::int64_t kEmuPerPixel = 9525;  // at 96 pixels per inch
constexpr std::int64_t kEmuPerPoint = 12700;
constexpr int kDefaultDigitWidth = 7;  // pixels of the default font's widest digit
constexpr double kDefaultRowPoints = 15;
constexpr std::uint16_t kRowHeightNotSet = 0xFFFF;

// The width of a column in EMU: its width in characters (the sheet's default for a column
// without one) in pixels of the default font's widest digit, padding included.
std::int64_t ColumnEmu(const sscore::TXc12DataWorksheet& sheet, int col, int digit) {
  double width = -1;
  for (int index = 0; index < sheet.Columns.Count(); ++index) {
    const sscore::TXc12Column& column = sheet.Columns.GetItems(index);
    if (col >= column.Col1 && col <= column.Col2) {
      if ((column.Options & sscore::kColumnHidden) != 0) return 0;
      width = column.Width;
    }
  }
  if (width < 0) {
    width = sheet.SheetFormatPr.DefaultColWidth;
    if (width <= 0) width = static_cast<double>(sheet.SheetFormatPr.BaseColWidth) + 5.0 / digit;
  }
  const double pixels = std::trunc(((256 * width + std::trunc(128.0 / digit)) / 256) * digit);
  return static_cast<std::int64_t>(pixels) * kEmuPerPixel;
}

std::int64_t RowEmu(const sscore::TXc12DataWorksheet& sheet, int row) {
  double points = sheet.SheetFormatPr.DefaultRowHeight > 0 ? sheet.SheetFormatPr.DefaultRowHeight
                                                           : kDefaultRowPoints;
  if (const std::uint8_t* attrs = sheet.Cells().GetRowAttrs(row)) {
    const std::uint16_t height = sscore::TXLSMMURowAttrs::Read(attrs).Height;
    if (height != kRowHeightNotSet) points = height / 20.0;
  }
  return std::llround(points * kEmuPerPoint);
}

// A top-left corner at the far end of its cell (an offset of the whole column or row) is the
// start of the next one, as the drawing part says it; offsets past the cell are clamped.
void Corner(std::uint32_t cell, std::uint32_t offset, std::uint32_t whole, std::int64_t cellEmu,
            bool first, int& outCell, std::int64_t& outOffset) {
  offset = std::min(offset, whole);
  if (first && offset == whole) {
    outCell = static_cast<int>(cell) + 1;
    outOffset = 0;
    return;
  }
  outCell = static_cast<int>(cell);
  outOffset = std::llround(static_cast<double>(offset) / whole * static_cast<double>(cellEmu));
}

sscore::TXLSXlsPictureAnchor PictureAnchor(const TMSOObjCLIENTANCHOR& at,
                                           const sscore::TXc12DataWorksheet& sheet, int digit) {
  sscore::TXLSXlsPictureAnchor anchor;
  const auto col = [&](std::uint32_t cell) {
    return ColumnEmu(sheet, static_cast<int>(cell), digit);
  };
  const auto row = [&](std::uint32_t cell) { return RowEmu(sheet, static_cast<int>(cell)); };
  Corner(at.Col1, at.Dx1, 1024, col(at.Col1), true, anchor.Col1, anchor.Col1Offset);
  Corner(at.Row1, at.Dy1, 256, row(at.Row1), true, anchor.Row1, anchor.Row1Offset);
  Corner(at.Col2, at.Dx2, 1024, col(at.Col2), false, anchor.Col2, anchor.Col2Offset);
  Corner(at.Row2, at.Dy2, 256, row(at.Row2), false, anchor.Row2, anchor.Row2Offset);
  return anchor;
}

const char* Extension(TMSOPictureType type) {
  switch (type) {
    case mptEMF:
      return "emf";
    case mptWMF:
      return "wmf";
    case mptJPEG:
      return "jpg";
    case mptPNG:
      return "png";
    case mptDIB:
      return "bmp";
    default:
      return nullptr;
  }
}

}  // namespace

void CopyXlsPictures(TBIFF5& document, sscore::TTessaroon5& component) {
  TEscherGroup& group = document.DrawingGroup();
  const int digitWidth = component.GetManager().GetStyleSheet().Fonts().DefaultCharWidth() > 0
                             ? component.GetManager().GetStyleSheet().Fonts().DefaultCharWidth()
                             : kDefaultDigitWidth;
  const int sheets = std::min(document.Sheets().Count(), component.Count());
  // A picture of the store shown more than once, on any sheet, is added under the name of its
  // first showing, so that the image store holds it once.
  std::map<std::int32_t, std::string> shown;
  for (int index = 0; index < sheets; ++index) {
    TDrwPictures& pictures = document.Sheets().GetSheet(index).DrawingObjects.Pictures();
    const sscore::TXc12DataWorksheet& model = component.GetManager().GetSheets().GetItems(index);
    for (int number = 1; number <= pictures.Count(); ++number) {
      const TDrwPicture& item = pictures.GetItem(number - 1);
      const std::int32_t picture = item.PictureId();
      if (picture <= 0 || static_cast<std::size_t>(picture) > group.PictureCount()) continue;
      const TMSOPicture& stored = group.GetMSOPicture(static_cast<std::size_t>(picture) - 1);
      const char* extension = Extension(stored.PictureType());
      if (extension == nullptr) continue;
      char numbered[64];
      std::snprintf(numbered, sizeof numbered, "Pict%d_%d.%s", index + 1, number, extension);
      const std::string& name = shown.try_emplace(picture, numbered).first->second;
      const sscore::TXLSXlsPictureAnchor anchor =
          PictureAnchor(item.Shape().ClientAnchor, model, digitWidth);
      const std::vector<std::uint8_t> data = stored.SaveToData();
      ssruntime::TMemoryStream stream;
      if (!data.empty()) stream.WriteBuffer(data.data(), data.size());
      stream.SetPosition(0);
      component.GetItems(index).GetDrawing().AddXlsImage(name, stream, anchor);
    }
  }
}

void CopyXlsNotes(TBIFF5& document, sscore::TTessaroon5& component) {
  const int sheets = std::min(document.Sheets().Count(), component.Count());
  for (int index = 0; index < sheets; ++index) {
    TDrwNotes& notes = document.Sheets().GetSheet(index).DrawingObjects.Notes();
    sscore::TXLSComments& comments = component.GetItems(index).Comments();
    for (int at = 0; at < notes.Count(); ++at) {
      const TDrwNote& item = notes.GetItem(at);
      // A note shape without its NOTE record has no cell.
      if (!item.Shape().Note()->Matched) continue;
      const int col = item.CellCol();
      const int row = item.CellRow();
      comments.SetAsPlainText(col, row, item.Text());
      const int found = comments.Find(col, row);
      if (found >= 0 && !item.Author().empty()) comments.GetItems(found).SetAuthor(item.Author());
    }
  }
}

}  // namespace ssxls

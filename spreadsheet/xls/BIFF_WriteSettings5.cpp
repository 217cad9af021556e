// The sheet settings records built from the model sheet: print options, page setup, margins,
// header and footer, page breaks, outline and page flags, the window with its pane and
// selections, and the hyperlinks with their tooltips.
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Hyperlinks5.h"
#include "spreadsheet/core/model/Xc12SheetViews5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Settings_p.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_Write5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <cmath>

namespace ssxls {

namespace {

// Nine bytes come before the areas (pane, active row, active column, active index, count), and
// each area takes six: two row words and two column bytes. With 8,224 data bytes in a record that
// leaves room for 1369 areas.
constexpr std::size_t kSelectionAreasPerRecord = (kMaxRecordData97 - 9) / 6;
// A count word comes first, then three words for each break: its position and the two ends of its
// extent.
constexpr std::size_t kBreaksPerRecord = (kMaxRecordData97 - 2) / 6;

// Rounds to the nearest whole number, halves upwards, so 2.5 gives 3. The test is written as a
// negation so that NaN gives 0 as well as zero and negative values.
std::uint16_t Clamp16(double value) {
  if (!(value > 0)) return 0;
  return static_cast<std::uint16_t>(std::min(std::lround(value), 65535L));
}

// Large values stop at 65535. A plain cast would keep the low 16 bits and turn 70000 into 4464.
std::uint16_t Clamp16(std::uint32_t value) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 65535));
}

// Gives null for a sheet without views, so callers test the result before using it. Later views of
// the model are not written.
const sscore::TXc12SheetView* FirstView(const sscore::TXc12DataWorksheet& sheet) {
  return sheet.SheetViews.Count() > 0 ? &sheet.SheetViews.GetItems(0) : nullptr;
}

// A u32 character count that includes the terminating 0, the characters and the 0.
void PutCountedWide(std::vector<std::uint8_t>& data, const std::u16string& text) {
  // For "ab" the count is 3 and the whole takes 10 bytes: four for the count and two for each of
  // the three units.
  PutLong(data, static_cast<std::uint32_t>(text.size() + 1));
  for (const char16_t unit : text) PutWord(data, unit);
  PutWord(data, 0);
}

bool HasScheme(const std::string& address) {
  const std::size_t colon = address.find("://");
  return colon != std::string::npos && colon > 1;
}

// A path of the disk or the network: "C:\..." or "\\server\...".
bool IsAbsolutePath(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') || path.starts_with("\\\\");
}

}  // namespace

// The id of the record chooses what is written at this place in the sheet, and the values come
// from the model. Only WSBOOL and WINDOW2 also use the stored bytes. The kPlace ids mark places
// where one or more records are built. False means that nothing was written and the record is
// still the caller's to handle.
bool TXLSWriteBIFF::WriteSettingRecord(const TBIFFRecord& record) {
  const sscore::TXc12DataWorksheet& sheet = *FCurrent->Model;
  const sscore::TXc12PrintOptions& options = sheet.PrintOptions;
  const auto flag = [&](bool value) {
    WriteRecord(record.Id, {static_cast<std::uint8_t>(value ? 1 : 0), 0});
  };
  switch (record.Id) {
    case kRecIdPRINTHEADERS:
      flag(options.Headings);
      return true;
    case kRecIdPRINTGRIDLINES:
      flag(options.GridLines);
      return true;
    case kRecIdGRIDSET:
      flag(options.GridLinesSet);
      return true;
    case kRecIdHCENTER:
      flag(options.HorizontalCentered);
      return true;
    case kRecIdVCENTER:
      flag(options.VerticalCentered);
      return true;
    case kRecIdWSBOOL: {
      // The flags the model has no field for stay as stored.
      std::uint16_t flags = record.Word(0) & ~0x01E1;
      // The mask above clears exactly the five bits set here. A stored 0x04C1 becomes 0x0400, and
      // the model's settings are then added to it.
      if (sheet.SheetPr.PageSetUpPr.AutoPageBreaks) flags |= 0x0001;
      if (sheet.SheetPr.OutlinePr.ApplyStyles) flags |= 0x0020;
      if (sheet.SheetPr.OutlinePr.SummaryBelow) flags |= 0x0040;
      if (sheet.SheetPr.OutlinePr.SummaryRight) flags |= 0x0080;
      if (sheet.SheetPr.PageSetUpPr.FitToPage) flags |= 0x0100;
      std::vector<std::uint8_t> data = record.Data;
      // SetWordAt needs two bytes to write into. Bytes after the flags in a longer stored record
      // go back unchanged.
      if (data.size() < 2) data.resize(2);
      SetWordAt(data, 0, flags);
      WriteRecord(record.Id, data);
      return true;
    }
    case kRecIdSETUP:
      WriteSETUP();
      return true;
    case kRecIdPROTECT:
      WriteSheetProtection();
      return true;
    case kRecIdWINDOW2:
      WriteWINDOW2(record);
      return true;
    // The two limits change places: a row break is positioned by row and extends over columns, a
    // column break the other way round.
    case kPlacePageBreaks:
      WritePageBreaks(kRecIdHORIZONTALPAGEBREAKS, sheet.RowBreaks, kXlsMaxRow, kXlsMaxCol);
      WritePageBreaks(kRecIdVERTICALPAGEBREAKS, sheet.ColBreaks, kXlsMaxCol, kXlsMaxRow);
      return true;
    case kPlaceHeaderFooter:
      WriteHeaderText(kRecIdHEADER, sheet.HeaderFooter.OddHeader);
      WriteHeaderText(kRecIdFOOTER, sheet.HeaderFooter.OddFooter);
      return true;
    // Each side has a record of its own, and a negative margin is written as 0. The header and
    // footer margins are not among them, since WriteSETUP stores those in SETUP.
    case kPlaceMargins: {
      const sscore::TXc12PageMargins& margins = sheet.PageMargins;
      const std::pair<std::uint16_t, double> sides[] = {{kRecIdLEFTMARGIN, margins.Left},
                                                        {kRecIdRIGHTMARGIN, margins.Right},
                                                        {kRecIdTOPMARGIN, margins.Top},
                                                        {kRecIdBOTTOMMARGIN, margins.Bottom}};
      for (const auto& [id, value] : sides) {
        std::vector<std::uint8_t> data;
        PutDouble(data, std::max(value, 0.0));
        WriteRecord(id, data);
      }
      return true;
    }
    default:
      return false;
  }
}

// The protection of the sheet as the model holds it (set by a read or through the API): PROTECT,
// then for a protected sheet SCENPROTECT and OBJPROTECT when they lock something and PASSWORD
// when it has one.
void TXLSWriteBIFF::WriteSheetProtection() {
  const sscore::TXc12SheetProtection& protection = FCurrent->Model->SheetProtection;
  // The low byte goes first, so 0x1234 is stored as 34 12.
  const auto word = [&](std::uint16_t id, std::uint16_t value) {
    WriteRecord(id, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
  };
  word(kRecIdPROTECT, protection.Sheet ? 1 : 0);
  // PROTECT has been written with 0 by now, so an unprotected sheet still has that record but none
  // of the lock or password records.
  if (!protection.Sheet) return;
  if (protection.Scenarios) word(kRecIdSCENPROTECT, 1);
  if (protection.Objects) word(kRecIdOBJPROTECT, 1);
  if (protection.Password != 0) word(kRecIdPASSWORD, protection.Password);
}

// SHEETPROTECTION (BIFF8 only): what a protected sheet allows, one bit each; for a protected
// sheet, and for one whose settings are not the defaults (they hold when it is protected).
void TXLSWriteBIFF::WriteSHEETPROTECTION() {
  const sscore::TXc12SheetProtection& protection = FCurrent->Model->SheetProtection;
  const sscore::TXc12SheetProtection defaults;
  std::uint16_t allowed = 0;
  bool changed = false;
  // The place of a field in this list is its bit number in the record, so reordering the list
  // changes the file format. The flags are 16 bits wide, which limits the list to 16 fields.
  const auto fields = SheetProtectionFields();
  for (std::size_t bit = 0; bit < fields.size(); ++bit) {
    // The sense is reversed: a true field in the model locks something, while a set bit in the
    // record allows it. If just fields 0 and 2 are false, the result is 1 + 4 = 5.
    if (!(protection.*fields[bit])) allowed |= static_cast<std::uint16_t>(1u << bit);
    changed = changed || protection.*fields[bit] != defaults.*fields[bit];
  }
  if (!protection.Sheet && !changed) return;
  std::vector<std::uint8_t> data(kSheetProtectionSize, 0);
  // The data of this record begins with the record's own id again. Bytes not set below stay zero
  // from the construction of the vector.
  SetWordAt(data, 0, kRecIdFEATHDR);
  SetWordAt(data, kFeatureKindAt, kFeatureProtection);
  data[kFeatureKindAt + 2] = 1;
  SetWordAt(data, kFeatureKindAt + 3, 0xFFFF);  // the data size: none beyond the flags
  // Together with the word before it this makes one 32-bit value, 0xFFFFFFFF.
  SetWordAt(data, kFeatureKindAt + 5, 0xFFFF);
  SetWordAt(data, kProtectionFlagsAt, allowed);
  WriteRecord(kRecIdFEATHDR, data);
}

// Paper 0 is a sheet without printer data: the flag says so and the reader sets paper 0 again.
// A sheet whose orientation was never set (every new sheet) prints upright: bit 6 says the
// orientation is not set, and bit 1 says portrait for the readers that do not look at bit 6
// (without it they take the sheet for landscape).
void TXLSWriteBIFF::WriteSETUP() {
  // The flags are gathered first because they sit in the middle of the record. A new sheet with
  // unset orientation and paper 0 gets 0x0002 + 0x0004 + 0x0040 = 0x0046 from those two settings.
  const sscore::TXc12DataWorksheet& sheet = *FCurrent->Model;
  const sscore::TXc12PageSetup& setup = sheet.PageSetup;
  std::uint16_t flags = 0;
  if (setup.PageOrder == sscore::kPageOrderOverThenDown) flags |= 0x0001;
  if (setup.Orientation == sscore::kOrientationPortrait ||
      setup.Orientation == sscore::kOrientationDefault)
    flags |= 0x0002;
  if (setup.PaperSize == 0) flags |= 0x0004;
  if (setup.BlackAndWhite) flags |= 0x0008;
  if (setup.Draft) flags |= 0x0010;
  if (setup.CellComments == sscore::kCellCommentsAsDisplayed) flags |= 0x0020;
  // Notes at the end need both bits: 0x0020 says that notes are printed at all, and 0x0200 moves
  // them to the end.
  if (setup.CellComments == sscore::kCellCommentsAtEnd) flags |= 0x0220;
  if (setup.Orientation == sscore::kOrientationDefault) flags |= 0x0040;
  if (setup.UseFirstPageNumber) flags |= 0x0080;
  // Two bits at positions 10 and 11 hold the way errors are printed, so a value of 2 becomes
  // 0x0800. The mask keeps larger values out of the neighbouring bits.
  flags |= static_cast<std::uint16_t>((setup.Errors & 3) << 10);
  std::vector<std::uint8_t> data;
  // The order and widths from here on are the record's layout: eight words, two doubles and a last
  // word, 34 bytes in all. Readers find the fields by position alone.
  PutWord(data, Clamp16(setup.PaperSize));
  PutWord(data, Clamp16(setup.Scale));
  PutWord(data, Clamp16(setup.FirstPageNumber));
  PutWord(data, Clamp16(setup.FitToWidth));
  PutWord(data, Clamp16(setup.FitToHeight));
  PutWord(data, flags);
  PutWord(data, Clamp16(setup.HorizontalDpi));
  PutWord(data, Clamp16(setup.VerticalDpi));
  PutDouble(data, sheet.PageMargins.Header);
  PutDouble(data, sheet.PageMargins.Footer);
  PutWord(data, Clamp16(setup.Copies));
  WriteRecord(kRecIdSETUP, data);
}

// The stored record with the fields of the first view; flags the model has no field for
// (such as the page-break display) and, in the short BIFF5 form, the grid colour stay as read.
void TXLSWriteBIFF::WriteWINDOW2(const TBIFFRecord& stored) {
  std::vector<std::uint8_t> data = stored.Data;
  // Ten bytes is the short form. The padding gives the writes at offsets 0, 2 and 4 their room,
  // and the length later tells the short form from the long one.
  if (data.size() < 10) data.resize(10);
  const sscore::TXc12SheetView* view = FirstView(*FCurrent->Model);
  // Without a view there is nothing to put in, so the stored record goes back with at most the
  // padding added.
  if (view == nullptr) {
    WriteRecord(kRecIdWINDOW2, data);
    return;
  }
  // Clears bits 0 to 9 and bit 11, which are set again from the view below. Bit 10 and bits 12 to
  // 15 keep their stored values.
  std::uint16_t flags = Word16(data, 0) & ~0x0BFF;
  const std::pair<bool, std::uint16_t> bits[] = {
      {view->ShowFormulas, 0x0001},
      {view->ShowGridLines, 0x0002},
      {view->ShowRowColHeaders, 0x0004},
      {view->ShowZeros, 0x0010},
      {view->DefaultGridColor, 0x0020},
      {view->RightToLeft, 0x0040},
      {view->ShowOutlineSymbols, 0x0080},
      {view->TabSelected, 0x0200},
      {view->View == sscore::kViewPageBreakPreview, 0x0800}};
  for (const auto& [on, bit] : bits)
    if (on) flags |= bit;
  // A frozen pane sets 0x0008 and also 0x0100, which says that it was frozen without being split
  // first. A pane that is merely split sets neither bit.
  if (view->Pane.Present && view->Pane.State == sscore::kPaneFrozen) flags |= 0x0108;
  if (view->Pane.Present && view->Pane.State == sscore::kPaneFrozenSplit) flags |= 0x0008;
  SetWordAt(data, 0, flags);
  // A negative row or column, as in an area that is not set, becomes 0, and one past the xls
  // limits becomes the last row or column.
  SetWordAt(data, 2, static_cast<std::uint16_t>(std::clamp(view->TopLeftCell.Row1, 0, kXlsMaxRow)));
  SetWordAt(data, 4, static_cast<std::uint16_t>(std::clamp(view->TopLeftCell.Col1, 0, kXlsMaxCol)));
  // In the long form bytes 6 to 9 hold a colour index and a zero word, and the two zoom values
  // follow. In the short form the same bytes are the grid colour, so they must not be touched.
  // Negative zooms are raised to 0 before the cast, which would otherwise turn -1 into 65535.
  if (data.size() >= 14) {
    SetWordAt(data, 6, static_cast<std::uint16_t>(std::clamp(view->ColorId, 0, 0x7F)));
    SetWordAt(data, 8, 0);
    SetWordAt(data, 10,
              Clamp16(static_cast<std::uint32_t>(std::max(view->ZoomScaleSheetLayoutView, 0))));
    SetWordAt(data, 12, Clamp16(static_cast<std::uint32_t>(std::max(view->ZoomScaleNormal, 0))));
  }
  WriteRecord(kRecIdWINDOW2, data);
}

// Keeps pointers to the breaks that fit on an xls sheet, sorts those and writes them as one
// record. The model's own list stays in its order.
void TXLSWriteBIFF::WritePageBreaks(std::uint16_t id, const sscore::TXc12PageBreaks& breaks,
                                    int maxPosition, int maxExtent) {
  std::vector<const sscore::TXc12Break*> kept;
  for (int index = 0; index < breaks.Count(); ++index) {
    const sscore::TXc12Break& item = breaks.GetItems(index);
    if (item.Id > static_cast<std::uint32_t>(maxPosition)) continue;  // past the sheet's end
    kept.push_back(&item);
  }
  // No record is written when no break is left, rather than one with a count of 0.
  if (kept.empty()) return;
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto* a, const auto* b) { return a->Id < b->Id; });
  // This comes after the sort, so when there are more breaks than a record holds, those nearest
  // the start of the sheet are the ones kept.
  if (kept.size() > kBreaksPerRecord) kept.resize(kBreaksPerRecord);
  std::vector<std::uint8_t> data;
  PutWord(data, static_cast<std::uint16_t>(kept.size()));
  // The extent of a break goes back as read, also one past the last column as some writers
  // have it; an extent of a larger sheet (an xlsx one) ends at the last column (row).
  const auto limit = static_cast<std::uint32_t>(maxExtent);
  // With 255 as the last column, 256 goes back as it is because it is one past the limit, while
  // 16383 becomes 255.
  const auto extent = [limit](std::uint32_t value) {
    return Clamp16(value > limit + 1 ? limit : value);
  };
  for (const sscore::TXc12Break* item : kept) {
    PutWord(data, static_cast<std::uint16_t>(item->Id));
    PutWord(data, extent(item->Min));
    // A break whose Max is below its Min is written as if Max were equal to Min.
    PutWord(data, extent(std::max(item->Max, item->Min)));
  }
  WriteRecord(id, data);
}

void TXLSWriteBIFF::WriteHeaderText(std::uint16_t id, const std::string& text) {
  std::vector<std::uint8_t> data;
  // An empty text gives a record without data, not one with a count of 0. The count is in UTF-16
  // units, so a character outside the basic plane counts as two.
  if (!text.empty()) {
    const std::u16string units = platform::Utf8ToUtf16(text);
    PutWord(data, static_cast<std::uint16_t>(std::min<std::size_t>(units.size(), 65535)));
    PutFlaggedChars(data, units);
  }
  WriteRecord(id, data);
}

// PANE when the first view has a pane, then its selections (one of A1 when it has none).
void TXLSWriteBIFF::WriteWindowRecords() {
  const sscore::TXc12SheetView* view = FirstView(*FCurrent->Model);
  if (view != nullptr && view->Pane.Present) {
    const sscore::TXc12Pane& pane = view->Pane;
    const bool frozen = pane.State != sscore::kPaneSplit;
    int top = pane.TopLeftCell.Row1;
    int left = pane.TopLeftCell.Col1;
    // A negative value means that no top-left cell was set. The split of a frozen pane counts rows
    // or columns, so with three frozen rows the lower pane starts at row index 3. The split of an
    // unfrozen pane is a distance and can not serve as a row, so 0 is used.
    if (top < 0) top = frozen ? static_cast<int>(pane.YSplit) : 0;
    if (left < 0) left = frozen ? static_cast<int>(pane.XSplit) : 0;
    std::vector<std::uint8_t> data;
    // The split has its horizontal value first, but the top-left cell after it has its row first.
    PutWord(data, Clamp16(pane.XSplit));
    PutWord(data, Clamp16(pane.YSplit));
    PutWord(data, static_cast<std::uint16_t>(std::clamp(top, 0, kXlsMaxRow)));
    PutWord(data, static_cast<std::uint16_t>(std::clamp(left, 0, kXlsMaxCol)));
    data.push_back(pane.ActivePane & 3);
    data.push_back(0);
    WriteRecord(kRecIdPANE, data);
  }
  const auto row = [](int value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0, kXlsMaxRow));
  };
  // The last xls column is 255, so a clamped column fits in one byte. The areas store columns that
  // way, while the active column takes a whole word.
  const auto col = [](int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, kXlsMaxCol));
  };
  if (view == nullptr || view->Selections.Count() == 0) {
    // Pane 3, active cell A1, active index 0 and one area that covers A1: 15 bytes, the same
    // layout as the loop below builds.
    WriteRecord(kRecIdSELECTION, {3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    return;
  }
  for (int index = 0; index < view->Selections.Count(); ++index) {
    const sscore::TXc12Selection& selection = view->Selections.GetItems(index);
    // Areas past the capacity of one record are left out.
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(selection.Sqref.Count()), kSelectionAreasPerRecord);
    std::vector<std::uint8_t> data;
    data.push_back(selection.Pane & 3);
    PutWord(data, row(selection.ActiveRow));
    PutWord(data, col(selection.ActiveCol));
    // The index must name an area that is written: with three areas, 5 becomes 2. The case without
    // areas is kept apart because std::clamp must not be given an upper bound below the lower one.
    const int active =
        count == 0 ? 0 : std::clamp(selection.ActiveCellId, 0, static_cast<int>(count) - 1);
    PutWord(data, static_cast<std::uint16_t>(active));
    // A selection without areas is written with its active cell as the one area.
    if (count == 0) {
      PutWord(data, 1);
      PutWord(data, row(selection.ActiveRow));
      PutWord(data, row(selection.ActiveRow));
      data.push_back(col(selection.ActiveCol));
      data.push_back(col(selection.ActiveCol));
    } else {
      PutWord(data, static_cast<std::uint16_t>(count));
      for (std::size_t at = 0; at < count; ++at) {
        const sscore::TCellArea& area = selection.Sqref.GetItems(static_cast<int>(at));
        PutWord(data, row(area.GetRow1()));
        PutWord(data, row(area.GetRow2()));
        data.push_back(col(area.GetCol1()));
        data.push_back(col(area.GetCol2()));
      }
    }
    WriteRecord(kRecIdSELECTION, data);
  }
}

// For each link the kind is settled first, since address and location may disagree with the kind
// stored. Then the moniker, which holds the target outside the workbook, is built together with
// the flags, and last the parts are put together in the order of the format.
void TXLSWriteBIFF::WriteHLINKs() {
  const sscore::TXc12Hyperlinks& links = FCurrent->Model->Hyperlinks();
  for (int index = 0; index < links.Count(); ++index) {
    const sscore::TXc12Hyperlink& link = links.Items(index);
    // A link that starts outside the xls grid is dropped. One that starts inside and ends outside
    // is kept and cut at the edge when its area is written.
    if (link.GetRow1() < 0 || link.GetCol1() < 0 || link.GetRow1() > kXlsMaxRow ||
        link.GetCol1() > kXlsMaxCol)
      continue;
    std::string address = link.Address();
    std::string location = link.Location();
    if (location.starts_with("#")) location.erase(0, 1);
    std::uint8_t kind = link.Kind();
    // For a place in this workbook the address takes precedence over the location: "#Sheet2!A1"
    // gives the location "Sheet2!A1". The address is then cleared.
    if (kind == sscore::kHyperlinkWorkbook) {
      if (!address.empty()) location = address.starts_with("#") ? address.substr(1) : address;
      address.clear();
    } else if (kind == sscore::kHyperlinkNone || address.empty()) {
      if (location.empty()) continue;
      kind = sscore::kHyperlinkWorkbook;
      address.clear();
    } else if (HasScheme(address)) {
      kind = sscore::kHyperlinkUrl;
    }
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> moniker;
    switch (kind) {
      case sscore::kHyperlinkUrl: {
        flags = kHlinkHasMoniker | kHlinkAbsolute;
        moniker.assign(std::begin(kUrlMonikerId), std::end(kUrlMonikerId));
        const std::u16string units = platform::Utf8ToUtf16(address);
        PutLong(moniker, static_cast<std::uint32_t>((units.size() + 1) * 2));
        for (const char16_t unit : units) PutWord(moniker, unit);
        PutWord(moniker, 0);
        break;
      }
      // This form has no moniker id in front: kHlinkMonikerAsText tells readers that a counted
      // string follows instead.
      case sscore::kHyperlinkNetworkPath:
        flags = kHlinkHasMoniker | kHlinkAbsolute | kHlinkMonikerAsText;
        PutCountedWide(moniker, platform::Utf8ToUtf16(address));
        break;
      case sscore::kHyperlinkFile: {
        flags = kHlinkHasMoniker;
        std::uint16_t upLevels = 0;
        // Leading steps up are counted and taken off the path: "..\..\data\b.xls" is stored as 2
        // levels and "data\b.xls".
        while (address.starts_with("..\\")) {
          address.erase(0, 3);
          ++upLevels;
        }
        if (upLevels == 0 && IsAbsolutePath(address)) flags |= kHlinkAbsolute;
        // The 8-bit path, then the whole path in UTF-16 (which readers prefer).
        const std::u16string units = platform::Utf8ToUtf16(address);
        moniker.assign(std::begin(kFileMonikerId), std::end(kFileMonikerId));
        PutWord(moniker, upLevels);
        PutLong(moniker, static_cast<std::uint32_t>(units.size() + 1));
        // Each UTF-16 unit gives exactly one byte, with "_" for those outside ASCII, so the length
        // written above stays right.
        for (const char16_t unit : units)
          moniker.push_back(static_cast<std::uint8_t>(unit < 0x80 ? unit : '_'));
        moniker.push_back(0);
        PutWord(moniker, 0xFFFF);
        PutWord(moniker, 0xDEAD);
        moniker.insert(moniker.end(), 20, 0);
        // The first length covers what follows it: the four-byte length of the text, the word 3
        // and the text itself. For "b.xls" the two values are 16 and 10. This copy of the path has
        // no terminating 0.
        PutLong(moniker, static_cast<std::uint32_t>(6 + units.size() * 2));
        PutLong(moniker, static_cast<std::uint32_t>(units.size() * 2));
        PutWord(moniker, 3);
        for (const char16_t unit : units) PutWord(moniker, unit);
        break;
      }
      // A link inside the workbook has no moniker and is described by its location alone.
      default:
        break;
    }
    // A location can go with a moniker too, as the place to show within the target file or page.
    if (!location.empty()) flags |= kHlinkHasLocation;
    if (!link.Display().empty()) flags |= kHlinkHasDisplay | kHlinkSiteDisplay;
    if (!link.TargetFrame().empty()) flags |= kHlinkHasFrame;
    std::vector<std::uint8_t> data;
    // Used for the link and its tooltip, so that both records name the same cells. The second
    // corner is kept between the first corner and the last row or column: a last row of 70000
    // becomes 65535.
    const auto area = [&](std::vector<std::uint8_t>& out) {
      PutWord(out, static_cast<std::uint16_t>(link.GetRow1()));
      PutWord(out,
              static_cast<std::uint16_t>(std::clamp(link.GetRow2(), link.GetRow1(), kXlsMaxRow)));
      PutWord(out, static_cast<std::uint16_t>(link.GetCol1()));
      PutWord(out,
              static_cast<std::uint16_t>(std::clamp(link.GetCol2(), link.GetCol1(), kXlsMaxCol)));
    };
    area(data);
    data.insert(data.end(), std::begin(kStdLinkId), std::end(kStdLinkId));
    PutLong(data, 2);
    PutLong(data, flags);
    // The optional parts carry no marks of their own. Readers go by the flags and this fixed
    // order, so each test here must match the flag set above.
    if ((flags & kHlinkHasDisplay) != 0)
      PutCountedWide(data, platform::Utf8ToUtf16(link.Display()));
    if ((flags & kHlinkHasFrame) != 0)
      PutCountedWide(data, platform::Utf8ToUtf16(link.TargetFrame()));
    data.insert(data.end(), moniker.begin(), moniker.end());
    if ((flags & kHlinkHasLocation) != 0) PutCountedWide(data, platform::Utf8ToUtf16(location));
    WriteRecord(kRecIdHLINK, data);
    // The tooltip has its own record directly after the link. It repeats its record id and the
    // area, and its text ends with a 0 and has no count.
    if (!link.Tooltip().empty()) {
      std::vector<std::uint8_t> tip;
      PutWord(tip, kRecIdHLINKTOOLTIP);
      area(tip);
      for (const char16_t unit : platform::Utf8ToUtf16(link.Tooltip())) PutWord(tip, unit);
      PutWord(tip, 0);
      WriteRecord(kRecIdHLINKTOOLTIP, tip);
    }
  }
}

}  // namespace ssxls

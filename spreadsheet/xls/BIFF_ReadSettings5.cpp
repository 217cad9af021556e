// The sheet settings records: print options, page setup, margins, header and footer, page
// breaks, outline and page flags, the window of the sheet with its pane and selections, merged
// cells and hyperlinks. Each goes into the model sheet; the writer builds them again from there.
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Hyperlinks5.h"
#include "spreadsheet/core/model/Xc12SheetViews5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_Read5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Settings_p.h"

#include "platform/Utf16.h"

#include <cstring>

namespace ssxls {

namespace {

// The first view of a model sheet; every sheet has one from its creation on.
sscore::TXc12SheetView& FirstView(sscore::TXc12DataWorksheet& sheet) {
  if (sheet.SheetViews.Count() == 0) sscore::AddDefaultSheetView(sheet.SheetViews);
  return sheet.SheetViews.GetItems(0);
}

}  // namespace

bool TXLSReadBIFF::InWorksheet() const {
  return FCurrentList != &FDocument.Globals() && FCurrentSheet >= 0 &&
         FCurrentSheet < FManager.GetSheets().Count();
}

// A sheet read keeps what its file says (the API gives no defaults to it), and the margins it
// has when its file names none.
void TXLSReadBIFF::BeginSheetSettings() {
  FSelectionsRead = false;
  if (!InWorksheet()) return;
  CurrentSheet().FromFile = true;
  sscore::TXc12PageMargins& margins = CurrentSheet().PageMargins;
  margins.Left = margins.Right = kXlsDefaultSideMargin;
  margins.Top = margins.Bottom = kXlsDefaultTopMargin;
  margins.Header = margins.Footer = kXlsDefaultHeaderMargin;
}

bool TXLSReadBIFF::RecSheetSetting() {
  const std::uint16_t id = FHeader.RecID;
  if (!InWorksheet()) return false;
  sscore::TXc12DataWorksheet& sheet = CurrentSheet();
  switch (id) {
    case kRecIdPRINTHEADERS:
    case kRecIdPRINTGRIDLINES:
    case kRecIdGRIDSET:
    case kRecIdHCENTER:
    case kRecIdVCENTER: {
      const bool value = U16(0) == 1;
      sscore::TXc12PrintOptions& options = sheet.PrintOptions;
      if (id == kRecIdPRINTHEADERS) options.Headings = value;
      if (id == kRecIdPRINTGRIDLINES) options.GridLines = value;
      if (id == kRecIdGRIDSET) options.GridLinesSet = value;
      if (id == kRecIdHCENTER) options.HorizontalCentered = value;
      if (id == kRecIdVCENTER) options.VerticalCentered = value;
      Store();
      return true;
    }
    case kRecIdWSBOOL: {
      const std::uint16_t flags = U16(0);
      sheet.SheetPr.PageSetUpPr.AutoPageBreaks = (flags & 0x0001) != 0;
      sheet.SheetPr.PageSetUpPr.FitToPage = (flags & 0x0100) != 0;
      sheet.SheetPr.OutlinePr.ApplyStyles = (flags & 0x0020) != 0;
      sheet.SheetPr.OutlinePr.SummaryBelow = (flags & 0x0040) != 0;
      sheet.SheetPr.OutlinePr.SummaryRight = (flags & 0x0080) != 0;
      Store();
      return true;
    }
    case kRecIdSETUP:
      RecSETUP(sheet);
      return true;
    case kRecIdWINDOW2:
      RecWINDOW2(sheet);
      return true;
    default:
      return false;
  }
}

// Without printer data (flags bit 2) paper, scale, resolution, copies and orientation are
// unset: the model says so with paper 0 and the default orientation, which the writer turns
// back into that bit.
void TXLSReadBIFF::RecSETUP(sscore::TXc12DataWorksheet& sheet) {
  constexpr std::size_t kSetupSize = 34;
  if (FHeader.Length < kSetupSize) {
    // Some writers leave the last fields out: those that are missing are the defaults of a
    // sheet's own SETUP (no printer data, margins of half an inch).
    static constexpr std::uint8_t kDefaults[kSetupSize] = {
        0, 0, 100, 0, 1, 0,    1,    0, 1, 0, 0xB6, 0x06, 0x58, 0x02, 0x58, 0x02, 0,
        0, 0, 0,   0, 0, 0xE0, 0x3F, 0, 0, 0, 0,    0,    0,    0xE0, 0x3F, 1,    0};
    if (FBuffer.size() < kSetupSize) FBuffer.resize(kSetupSize);
    std::memcpy(&FBuffer[FHeader.Length], &kDefaults[FHeader.Length], kSetupSize - FHeader.Length);
    FHeader.Length = kSetupSize;
  }
  sscore::TXc12PageSetup& setup = sheet.PageSetup;
  const std::uint16_t flags = U16(10);
  setup.PaperSize = U16(0);
  setup.Scale = U16(2);
  setup.FirstPageNumber = U16(4);
  setup.FitToWidth = U16(6);
  setup.FitToHeight = U16(8);
  setup.HorizontalDpi = U16(12);
  setup.VerticalDpi = U16(14);
  setup.Copies = U16(32);
  sheet.PageMargins.Header = F64(16);
  sheet.PageMargins.Footer = F64(24);
  setup.PageOrder =
      (flags & 0x0001) != 0 ? sscore::kPageOrderOverThenDown : sscore::kPageOrderDownThenOver;
  setup.Orientation =
      (flags & 0x0002) != 0 ? sscore::kOrientationPortrait : sscore::kOrientationLandscape;
  setup.BlackAndWhite = (flags & 0x0008) != 0;
  setup.Draft = (flags & 0x0010) != 0;
  setup.CellComments = (flags & 0x0020) == 0   ? sscore::kCellCommentsNone
                       : (flags & 0x0200) != 0 ? sscore::kCellCommentsAtEnd
                                               : sscore::kCellCommentsAsDisplayed;
  setup.UseFirstPageNumber = (flags & 0x0080) != 0;
  setup.Errors = static_cast<std::uint8_t>((flags >> 10) & 3);
  if ((flags & 0x0040) != 0) setup.Orientation = sscore::kOrientationDefault;
  if ((flags & 0x0004) != 0) {
    setup.PaperSize = 0;
    setup.Scale = 100;
    setup.HorizontalDpi = setup.VerticalDpi = 600;
    setup.Copies = 1;
    setup.Orientation = sscore::kOrientationDefault;
  }
  Store();
}

// The bits of SHEETPROTECTION name what a protected sheet allows; the model (as SpreadsheetML)
// names what protection locks.
bool TXLSReadBIFF::RecSheetProtection() {
  if (!InWorksheet()) return false;
  sscore::TXc12SheetProtection& protection = CurrentSheet().SheetProtection;
  switch (FHeader.RecID) {
    case kRecIdPROTECT:
      protection.Sheet = FHeader.Length >= 2 && U16(0) != 0;
      Store();
      return true;
    case kRecIdPASSWORD:
      protection.Password = FHeader.Length >= 2 ? U16(0) : 0;
      break;
    case kRecIdOBJPROTECT:
      protection.Objects = FHeader.Length >= 2 && U16(0) != 0;
      break;
    case kRecIdSCENPROTECT:
      protection.Scenarios = FHeader.Length >= 2 && U16(0) != 0;
      break;
    default: {
      if (FHeader.Length < kProtectionFlagsAt + 2 || U16(kFeatureKindAt) != kFeatureProtection)
        return false;
      // Objects and scenarios have records of their own (OBJPROTECT, SCENPROTECT), which hold
      // where the two disagree, as some writers let them.
      const std::uint16_t allowed = U16(kProtectionFlagsAt);
      const auto fields = SheetProtectionFields();
      for (std::size_t bit = kFirstOptionBit; bit < fields.size(); ++bit)
        protection.*fields[bit] = (allowed & (1u << bit)) == 0;
      break;
    }
  }
  FKeepRaw = false;
  return true;
}

// The settings whose records the writer builds at their placeholders; the records themselves
// are not kept.
bool TXLSReadBIFF::RecPlacedSetting() {
  const std::uint16_t id = FHeader.RecID;
  if (!InWorksheet()) return false;
  sscore::TXc12DataWorksheet& sheet = CurrentSheet();
  FKeepRaw = false;
  if (FVersion < ssruntime::xvExcel50) return true;
  switch (id) {
    case kRecIdLEFTMARGIN:
    case kRecIdRIGHTMARGIN:
    case kRecIdTOPMARGIN:
    case kRecIdBOTTOMMARGIN: {
      Place(kPlaceMargins);
      const double value = F64(0);
      if (id == kRecIdLEFTMARGIN) sheet.PageMargins.Left = value;
      if (id == kRecIdRIGHTMARGIN) sheet.PageMargins.Right = value;
      if (id == kRecIdTOPMARGIN) sheet.PageMargins.Top = value;
      if (id == kRecIdBOTTOMMARGIN) sheet.PageMargins.Bottom = value;
      return true;
    }
    case kRecIdHEADER:
    case kRecIdFOOTER: {
      Place(kPlaceHeaderFooter);
      std::string text;
      if (FHeader.Length > 0) {
        if (Is97())
          text = RecordText(2, U16(0), true);
        else
          text = RecordText(1, U8At(0), false);
      }
      (id == kRecIdHEADER ? sheet.HeaderFooter.OddHeader : sheet.HeaderFooter.OddFooter) = text;
      return true;
    }
    case kRecIdHORIZONTALPAGEBREAKS:
    case kRecIdVERTICALPAGEBREAKS: {
      Place(kPlacePageBreaks);
      const bool rows = id == kRecIdHORIZONTALPAGEBREAKS;
      sscore::TXc12PageBreaks& breaks = rows ? sheet.RowBreaks : sheet.ColBreaks;
      const std::size_t count = U16(0);
      const std::size_t size = Is97() ? 6 : 2;
      Need(2 + count * size);
      for (std::size_t index = 0; index < count; ++index) {
        const std::size_t at = 2 + index * size;
        sscore::TXc12Break& item = breaks.Add();
        // The position names the first row (column) of the new page, as the break id of an
        // xlsx sheet does: nothing to add or subtract.
        item.Id = U16(at);
        item.Min = Is97() ? U16(at + 2) : 0;
        item.Max = Is97() ? U16(at + 4) : (rows ? kXlsMaxColumn : kXlsMaxRowIndex);
        item.Man = true;
      }
      return true;
    }
    default:
      return false;
  }
}

void TXLSReadBIFF::RecWINDOW2(sscore::TXc12DataWorksheet& sheet) {
  if (FVersion < ssruntime::xvExcel50) {
    FKeepRaw = false;
    return;
  }
  Need(10);
  sscore::TXc12SheetView& view = FirstView(sheet);
  const std::uint16_t flags = U16(0);
  view.ShowFormulas = (flags & 0x0001) != 0;
  view.ShowGridLines = (flags & 0x0002) != 0;
  view.ShowRowColHeaders = (flags & 0x0004) != 0;
  view.ShowZeros = (flags & 0x0010) != 0;
  view.DefaultGridColor = (flags & 0x0020) != 0;
  view.RightToLeft = (flags & 0x0040) != 0;
  view.ShowOutlineSymbols = (flags & 0x0080) != 0;
  view.TabSelected = (flags & 0x0200) != 0;
  view.View = (flags & 0x0800) != 0 ? sscore::kViewPageBreakPreview : sscore::kViewNormal;
  view.TopLeftCell = {U16(2), U16(2), U16(4), U16(4)};
  // Frozen panes: without split (bit 8) they unfreeze to nothing, else to a split.
  if ((flags & 0x0008) != 0)
    view.Pane.State = (flags & 0x0100) != 0 ? sscore::kPaneFrozen : sscore::kPaneFrozenSplit;
  else
    view.Pane.State = sscore::kPaneSplit;
  if (Is97() && FHeader.Length >= 14) {
    view.ColorId = static_cast<int>(U32(6) & 0x7F);
    view.ZoomScaleSheetLayoutView = U16(10);
    view.ZoomScaleNormal = U16(12);
  }
  Store();
}

void TXLSReadBIFF::RecPANE() {
  FKeepRaw = false;
  if (!InWorksheet() || FVersion < ssruntime::xvExcel50) return;
  Place(kPlaceObjects);
  Need(9);
  sscore::TXc12Pane& pane = FirstView(CurrentSheet()).Pane;
  pane.Present = true;
  pane.XSplit = U16(0);
  pane.YSplit = U16(2);
  pane.TopLeftCell = {U16(4), U16(4), U16(6), U16(6)};
  pane.ActivePane = U8At(8) & 3;
}

void TXLSReadBIFF::RecSELECTION() {
  FKeepRaw = false;
  if (!InWorksheet() || FVersion < ssruntime::xvExcel50) return;
  Place(kPlaceObjects);
  sscore::TXc12SheetView& view = FirstView(CurrentSheet());
  // The sheet's own A1 selection gives way to those of the file.
  if (!FSelectionsRead) view.Selections.Clear();
  FSelectionsRead = true;
  Need(9);
  const std::size_t count = U16(7);
  Need(9 + count * 6);
  sscore::TXc12Selection& selection = view.Selections.Add();
  selection.Pane = U8At(0) & 3;
  selection.ActiveRow = U16(1);
  selection.ActiveCol = U16(3);
  selection.ActiveCellId = U16(5);
  selection.Sqref.Clear();
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t at = 9 + index * 6;
    selection.Sqref.AddArea(U8At(at + 4), U16(at), U8At(at + 5), U16(at + 2));
  }
  if (selection.Sqref.Count() == 0)
    selection.Sqref.AddCell(selection.ActiveCol, selection.ActiveRow);
}

void TXLSReadBIFF::RecMERGEDCELLS() {
  FKeepRaw = false;
  if (!InWorksheet()) return;
  Place(kPlaceObjects);
  const std::size_t count = U16(0);
  Need(2 + count * 8);
  TSheet& sheet = CurrentXlsSheet();
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t at = 2 + index * 8;
    const int col1 = U16(at + 4), row1 = U16(at), col2 = U16(at + 6), row2 = U16(at + 2);
    if (sheet.MergedCells.Merge(col1, row1, col2, row2)) continue;
    // Other writers put areas there that an .xls sheet can not hold: the workbook is read
    // without them, and whoever reads the run's log learns which went.
    FDocument.ReadNotes().push_back(
        "sheet \"" + sheet.Name + "\": the merged area " + ssruntime::ColRowToRefStr(col1, row1) +
        ":" + ssruntime::ColRowToRefStr(col2, row2) +
        (col2 < col1 || row2 < row1 ? " has its corners crossed"
                                    : " lies beyond the last column (IV) of an .xls sheet") +
        ": left out");
  }
  sheet.MergedCells.GiveTo(CurrentSheet().MergedCells());
}

namespace {

// Reads the parts of a hyperlink record in order, each checked against the record.
class THlinkReader {
 public:
  explicit THlinkReader(std::span<const std::uint8_t> data) : FData(data) {}
  void Need(std::size_t bytes) const {
    if (FData.size() - FAt < bytes) throw ESpreadsheetXls("Hyperlink record is too short");
  }
  std::uint16_t U16() {
    Need(2);
    const auto value = static_cast<std::uint16_t>(FData[FAt] | FData[FAt + 1] << 8);
    FAt += 2;
    return value;
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
  }
  void Skip(std::size_t bytes) {
    Need(bytes);
    FAt += bytes;
  }
  bool AtClassId(const std::uint8_t (&id)[16]) const {
    return FData.size() - FAt >= 16 && std::memcmp(FData.data() + FAt, id, 16) == 0;
  }
  // count UTF-16 code units, cut at the first 0.
  std::string Wide(std::size_t count) {
    if (count > (FData.size() - FAt) / 2) throw ESpreadsheetXls("Hyperlink record is too short");
    std::u16string text;
    for (std::size_t index = 0; index < count; ++index) text.push_back(U16());
    const std::size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return platform::Utf16ToUtf8(text);
  }
  // A u32 character count and the characters.
  std::string CountedWide() { return Wide(U32()); }
  std::string Bytes8(std::size_t count) {
    Need(count);
    std::string text(reinterpret_cast<const char*>(FData.data() + FAt), count);
    FAt += count;
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
  }

 private:
  std::span<const std::uint8_t> FData;
  std::size_t FAt = 0;
};

}  // namespace

void TXLSReadBIFF::RecHLINK() {
  FKeepRaw = false;
  if (!Is97() || !InWorksheet()) return;
  Place(kPlaceObjects);
  THlinkReader data(Data());
  const int row1 = data.U16(), row2 = data.U16(), col1 = data.U16(), col2 = data.U16();
  data.Skip(16 + 4);
  const std::uint32_t flags = data.U32();
  std::string display;
  std::string frame;
  std::string address;
  std::string location;
  std::uint8_t kind = sscore::kHyperlinkNone;
  if ((flags & kHlinkHasDisplay) != 0) display = data.CountedWide();
  if ((flags & kHlinkHasFrame) != 0) frame = data.CountedWide();
  if ((flags & kHlinkHasMoniker) != 0) {
    if ((flags & kHlinkMonikerAsText) != 0) {
      address = data.CountedWide();
      kind = sscore::kHyperlinkNetworkPath;
    } else if (data.AtClassId(kUrlMonikerId)) {
      data.Skip(16);
      const std::uint32_t bytes = data.U32();
      address = data.Wide(bytes / 2);
      kind = sscore::kHyperlinkUrl;
    } else if (data.AtClassId(kFileMonikerId)) {
      data.Skip(16);
      const std::uint16_t upLevels = data.U16();
      const std::uint32_t length = data.U32();
      const std::string shortPath = data.Bytes8(length);
      data.Skip(24);
      const std::uint32_t extended = data.U32();
      if (extended > 0) {
        const std::uint32_t bytes = data.U32();
        data.Skip(2);
        address = data.Wide(bytes / 2);
        if (extended > bytes + 6) data.Skip(extended - bytes - 6);
      } else {
        address = Text8(reinterpret_cast<const std::uint8_t*>(shortPath.data()), shortPath.size());
      }
      std::string prefix;
      for (std::uint16_t level = 0; level < upLevels; ++level) prefix += "..\\";
      address = prefix + address;
      kind = sscore::kHyperlinkFile;
    } else {
      // Another kind of moniker (an item or composite one): the link is kept as read, and its
      // tooltip after it.
      FKeepRaw = true;
      return;
    }
  }
  if ((flags & kHlinkHasLocation) != 0) {
    location = data.CountedWide();
    if (kind == sscore::kHyperlinkNone) kind = sscore::kHyperlinkWorkbook;
  }
  std::string tooltip;
  if (FStream->PeekRecordId() == kRecIdHLINKTOOLTIP) {
    std::vector<std::uint8_t> tip;
    ReadNextRecord(kRecIdHLINKTOOLTIP, tip);
    if (tip.size() > 10) {
      THlinkReader text(std::span<const std::uint8_t>(tip).subspan(10));
      tooltip = text.Wide((tip.size() - 10) / 2);
    }
  }
  if (kind == sscore::kHyperlinkNone) return;
  sscore::TXc12Hyperlink& link = CurrentSheet().Hyperlinks().AddHyperlink();
  link.SetArea(col1, row1, col2, row2);
  link.SetStoredAddress(kind == sscore::kHyperlinkWorkbook ? location : address);
  link.SetKind(kind);
  link.SetLinkKind(kind);
  link.SetLocation(location);
  link.SetDisplay(display);
  link.SetTargetFrame(frame);
  link.SetTooltip(tooltip);
}

}  // namespace ssxls

/*
 * Lets callers change a sheet's frozen panes, header and footer, protection and page breaks, and
 * the workbook's active tab and calculation options. The wrappers work straight on the model's
 * objects, so a setter's effect shows at once to other code reading that model. Calls that take a
 * position, a sheet index or a calculation mode check it first and throw ESpreadsheetCore before
 * anything changes. Adding a page break changes the model's list and then wraps it again.
 */
#include "spreadsheet/core/api/XLSSheetWrappers5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12SheetPrint5.h"
#include "spreadsheet/core/model/Xc12SheetViews5.h"

#include "platform/Utf16.h"

#include <algorithm>

namespace sscore {

namespace {

// Both limits are 0-based: 16,384 columns (A to XFD) and 1,048,576 rows.
constexpr int kMaxCol = 16'383;
constexpr int kMaxRow = 1'048'575;
// The last column a row break spans, the last row a column break spans.
constexpr std::uint32_t kRowBreakMax = kMaxCol;
constexpr std::uint32_t kColBreakMax = kMaxRow;
constexpr std::uint16_t kPasswordHashKey = 0xCE4B;  // the file format's constant

// The break at position, or a new manual one placed in order of position.
void AddBreak(TXc12PageBreaks& breaks, int position, std::uint32_t max) {
  // The scan keeps the list ascending by Id without a sort: with breaks at 5 and 20, position 12
  // stops at index 1 and goes between them.
  int at = 0;
  while (at < breaks.Count() && breaks.GetItems(at).Id < static_cast<std::uint32_t>(position)) ++at;
  // A position already in the list gets no second entry; its break becomes manual and keeps its
  // own Min and Max.
  if (at < breaks.Count() && breaks.GetItems(at).Id == static_cast<std::uint32_t>(position)) {
    breaks.GetItems(at).Man = true;
    return;
  }
  TXc12Break& added = breaks.Insert(at);
  added.Id = static_cast<std::uint32_t>(position);
  added.Min = 0;
  added.Max = max;
  added.Man = true;
}

}  // namespace

TXc12Pane& TXLSPane::Model() const {
  return FView.Pane;
}

// col and row count the columns and rows that stay fixed, and so are also the 0-based first cell
// that scrolls: Freeze(2, 3) fixes A:B and rows 1 to 3, with C4 at the top left. Freeze(0, 0)
// removes the panes.
void TXLSPane::Freeze(int col, int row) {
  if (col < 0 || row < 0 || col > kMaxCol || row > kMaxRow)
    throw ESpreadsheetCore("Can not freeze at column " + std::to_string(col) + ", row " +
                           std::to_string(row));
  TXc12Pane& pane = FView.Pane;
  // The selection of the pane that had the cursor is kept for the new one; the other panes'
  // selections would name panes that are gone.
  const std::uint8_t oldPane = pane.Present ? pane.ActivePane : std::uint8_t{kPaneTopLeft};
  TXc12Selections& selections = FView.Selections;
  // When no selection names the old pane, the first one is kept.
  int kept = 0;
  for (int index = 0; index < selections.Count(); ++index)
    if (selections.GetItems(index).Pane == oldPane) {
      kept = index;
      break;
    }
  // Deleting from the end leaves the indexes still to be visited, and kept itself, valid.
  for (int index = selections.Count() - 1; index >= 0; --index)
    if (index != kept) selections.Delete(index);
  pane.Reset();
  if (col != 0 || row != 0) {
    pane.Present = true;
    pane.State = kPaneFrozen;
    pane.XSplit = col;
    pane.YSplit = row;
    pane.TopLeftCell.Col1 = pane.TopLeftCell.Col2 = col;
    pane.TopLeftCell.Row1 = pane.TopLeftCell.Row2 = row;
    pane.ActivePane = col != 0 && row != 0 ? kPaneBottomRight
                      : col != 0           ? kPaneTopRight
                                           : kPaneBottomLeft;
  }
  if (selections.Count() != 0) selections.GetItems(0).Pane = pane.ActivePane;
}

// Any state other than a plain split counts as frozen, provided at least one split is above 0.
bool TXLSPane::Frozen() const {
  const TXc12Pane& pane = FView.Pane;
  return pane.Present && pane.State != kPaneSplit && (pane.XSplit > 0 || pane.YSplit > 0);
}

// In a plain split XSplit is a distance, not a number of columns, so it is reported only for
// frozen panes.
int TXLSPane::FrozenCols() const {
  return Frozen() ? static_cast<int>(FView.Pane.XSplit) : 0;
}

int TXLSPane::FrozenRows() const {
  return Frozen() ? static_cast<int>(FView.Pane.YSplit) : 0;
}

const std::string& TXLSHeaderFooter::GetHeader() const {
  return FModel.OddHeader;
}

void TXLSHeaderFooter::SetHeader(std::string text) {
  FModel.OddHeader = std::move(text);
}

const std::string& TXLSHeaderFooter::GetFooter() const {
  return FModel.OddFooter;
}

void TXLSHeaderFooter::SetFooter(std::string text) {
  FModel.OddFooter = std::move(text);
}

// Walks the UTF-16 units from last to first, rotating a 15-bit value left by one before mixing in
// each unit's low byte. For "a" the value is 0x61, rotated 0xC2, with the length 1 0xC3, and with
// the key 0xCE88. An empty password gives 0, which stands for none.
std::uint16_t LegacyPasswordHash(std::string_view password) {
  if (password.empty()) return 0;
  const std::u16string units = platform::Utf8ToUtf16(password);
  std::uint16_t hash = 0;
  for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
    hash = static_cast<std::uint16_t>(((hash >> 14) & 1) | ((hash << 1) & 0x7FFF));
    hash ^= static_cast<std::uint16_t>(*unit & 0xFF);
  }
  hash = static_cast<std::uint16_t>(((hash >> 14) & 1) | ((hash << 1) & 0x7FFF));
  hash ^= static_cast<std::uint16_t>(units.size());
  return hash ^ kPasswordHashKey;
}

bool TXLSSheetProtection::GetProtected() const {
  return FModel.Sheet;
}

void TXLSSheetProtection::Protect(std::string_view password) {
  FModel.Sheet = true;
  FModel.Password = LegacyPasswordHash(password);
  // A hash left here from an earlier password would contradict the one just stored.
  FModel.AlgorithmName.clear();
  FModel.HashValue.clear();
  FModel.SaltValue.clear();
  FModel.SpinCount.clear();
}

void TXLSSheetProtection::Unprotect() {
  // Protect clears every password field but also sets the flag, so the flag must be cleared after
  // it.
  Protect("");
  FModel.Sheet = false;
}

int TXLSPagebreak::GetPosition() const {
  return static_cast<int>(FModel.Id);
}

bool TXLSPagebreak::GetManual() const {
  return FModel.Man;
}

TXLSPrintSettings::TXLSPrintSettings(TXc12DataWorksheet& model)
    : FModel(model), FHeaderFooter(model.HeaderFooter) {
  FHorizBreaks.Wrap(FModel.RowBreaks);
  FVertBreaks.Wrap(FModel.ColBreaks);
}

TXLSPrintSettings::~TXLSPrintSettings() = default;

int TXLSPrintSettings::GetPaperSize() const {
  return static_cast<int>(FModel.PageSetup.PaperSize);
}

void TXLSPrintSettings::SetPaperSize(int value) {
  // Keeps the low seven bits, so the stored value lies in 0 to 127.
  FModel.PageSetup.PaperSize = static_cast<std::uint32_t>(value & 0x7F);
}

void TXLSPrintSettings::AddHorizPagebreak(int row) {
  // A break lies before the given 0-based row, and nothing precedes row 0, so 1 is the lowest
  // position.
  if (row < 1 || row > kMaxRow)
    throw ESpreadsheetCore("No page break before row " + std::to_string(row));
  AddBreak(FModel.RowBreaks, row, kRowBreakMax);
  FHorizBreaks.Wrap(FModel.RowBreaks);
}

void TXLSPrintSettings::AddVertPagebreak(int col) {
  if (col < 1 || col > kMaxCol)
    throw ESpreadsheetCore("No page break before column " + std::to_string(col));
  AddBreak(FModel.ColBreaks, col, kColBreakMax);
  FVertBreaks.Wrap(FModel.ColBreaks);
}

int TXLSWorkbookData::GetActiveSheet() const {
  return FModel.Count() == 0 ? 0 : FModel.GetItems(0).ActiveTab;
}

void TXLSWorkbookData::SetActiveSheet(int index, TXc12DataWorksheets& sheets) {
  const int sheetCount = sheets.Count();
  if (index < 0 || index >= sheetCount)
    throw ESpreadsheetCore("No sheet " + std::to_string(index) +
                           " to make active (the workbook has " + std::to_string(sheetCount) + ")");
  // The active tab is stored in the first book view, so an empty list is reset before view 0 is
  // used.
  if (FModel.Count() == 0) FModel.Reset(true);
  TXc12BookView& view = FModel.GetItems(0);
  view.ActiveTab = index;
  // The active tab must be among the tabs shown.
  view.FirstSheet = std::min(view.FirstSheet, index);
  // Clearing the flag on the other sheets matters, since several selected tabs form a group that
  // is edited together. Only the active sheet gets a view when it has none; elsewhere there is no
  // flag to clear.
  for (int sheet = 0; sheet < sheetCount; ++sheet) {
    TXc12SheetViews& views = sheets.GetItems(sheet).SheetViews;
    if (sheet == index && views.Count() == 0) views.Add();
    for (int at = 0; at < views.Count(); ++at) views.GetItems(at).TabSelected = sheet == index;
  }
}

int TXLSOptionsDialog::GetCalcMode() const {
  return FCalc.CalcMode;
}

void TXLSOptionsDialog::SetCalcMode(int mode) {
  // The check comes before the narrowing to eight bits, which would turn 257 into 1.
  if (mode != kCalcManual && mode != kCalcAuto && mode != kCalcAutoNoTable)
    throw ESpreadsheetCore("No calculation mode " + std::to_string(mode));
  FCalc.CalcMode = static_cast<std::uint8_t>(mode);
}

bool TXLSOptionsDialog::GetDate1904() const {
  return FWorkbook.Date1904;
}

// The calculation mode and the 1904 date setting live in the model and are not touched here.
void TXLSOptionsDialog::Reset() {
  FRecalcBeforeSave = false;
  FSaveExternalLinkValues = false;
  FShowComments = false;
}

}  // namespace sscore

/*
 * Brings workbook-level settings back to their defaults and keeps sheet positions right as sheets
 * come and go. Most settings classes reset by assigning a freshly built object, so the member
 * initializers are the one place where defaults are stated. The workbook object combines these
 * resets in Clear. Its SheetsInserted and SheetsDeleted take the sheet count before and after the
 * change respectively, pass the change to the defined names and then shift the tab positions of
 * each book view.
 */
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"

#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <algorithm>

namespace sscore {

namespace {

void SetUnlessEmpty(std::string& field, std::string text) {
  if (!text.empty()) field = std::move(text);
}

}  // namespace

void TXc12FileVersion::Reset() {
  *this = TXc12FileVersion();
}

void TXc12FileVersion::SetAppName(std::string text) {
  SetUnlessEmpty(FAppName, std::move(text));
}
void TXc12FileVersion::SetLastEdited(std::string text) {
  SetUnlessEmpty(FLastEdited, std::move(text));
}
void TXc12FileVersion::SetLowestEdited(std::string text) {
  SetUnlessEmpty(FLowestEdited, std::move(text));
}
void TXc12FileVersion::SetRupBuild(std::string text) {
  SetUnlessEmpty(FRupBuild, std::move(text));
}
void TXc12FileVersion::SetCodeName(std::string text) {
  SetUnlessEmpty(FCodeName, std::move(text));
}

void TXc12FileSharing::Reset() {
  *this = TXc12FileSharing();
}

void TXc12WorkbookPr::Reset() {
  // The two values are saved across the assignment, which would otherwise overwrite them with the
  // defaults.
  const bool date1904 = Date1904;
  const std::uint8_t showObjects = ShowObjects;
  *this = TXc12WorkbookPr();
  Date1904 = date1904;
  ShowObjects = showObjects;
}

void TXc12WorkbookProtection::Reset() {
  *this = TXc12WorkbookProtection();
}

void TXc12BookView::Reset() {
  *this = TXc12BookView();
}

void TXc12BookViews::Reset(bool addDefault) {
  Clear();
  if (addDefault) Add();
}

void TXc12FunctionGroups::Reset() {
  FNames.clear();
  BuiltInGroupCount = 16;
}

void TXc12CalcPr::Reset() {
  *this = TXc12CalcPr();
}

void TXc12CustomWorkbookView::Reset() {
  *this = TXc12CustomWorkbookView();
}

void TXc12SmartTagPr::Reset() {
  *this = TXc12SmartTagPr();
}

void TXc12WebPublishing::Reset() {
  *this = TXc12WebPublishing();
}

void TXc12FileRecoveryPr::Reset() {
  *this = TXc12FileRecoveryPr();
}

TXc12DataWorkbook::TXc12DataWorkbook(TXLSClassFactory* factory)
    : FFactory(factory != nullptr ? factory : &DefaultClassFactory()),
      FConnections(std::make_unique<ssruntime::TXpgSimpleDOM>()) {
  // A new workbook starts with one view, the same state that Clear restores.
  BookViews.Reset(true);
  FDefinedNames = FFactory->Create<TXc12DefinedNames>(xokDefinedNames, nullptr);
}

TXc12DataWorkbook::~TXc12DataWorkbook() = default;

void TXc12DataWorkbook::Clear() {
  UserName.clear();
  ExtLst.Clear();
  Declarations.clear();
  KeptHead.Clear();
  KeptTail.Clear();
  FileVersion.Reset();
  FileSharing.Reset();
  WorkbookPr.Reset();
  // WorkbookPr.Reset leaves these two fields alone, so they have to be set here by hand.
  WorkbookPr.Date1904 = false;
  WorkbookPr.ShowObjects = kShowObjectsAll;
  Protection.Reset();
  BookViews.Reset(true);
  Sheets.Clear();
  FunctionGroups.Reset();
  // The list is emptied in place rather than created again, so references handed out by
  // DefinedNames() stay valid; the same goes for Connections().
  FDefinedNames->Clear();
  CalcPr.Reset();
  ResultsOutdated = false;
  CustomWorkbookViews.Clear();
  PivotCaches.Clear();
  SmartTagTypes.Clear();
  FileRecoveryPrs.Clear();
  WebPublishObjects.Clear();
  SmartTagPr.Reset();
  WebPublishing.Reset();
  FConnections->Clear();
}

void TXc12DataWorkbook::SheetsInserted(int index, int count, int sheetsBefore) {
  if (index < 0 || count <= 0) return;
  FDefinedNames->SheetsInserted(index, count);
  // Only a view of a sheet that exists moves with it: the first sheet of a new workbook is
  // active.
  for (int i = 0; i < BookViews.Count(); ++i) {
    TXc12BookView& view = BookViews.GetItems(i);
    // The active sheet stays active, so a view on the insert position moves too. With 3 sheets and
    // 2 inserted at 1, ActiveTab 1 becomes 3 and 0 stays.
    if (view.ActiveTab >= index && view.ActiveTab < sheetsBefore) view.ActiveTab += count;
    // The comparison is strict here: a view whose first tab is at the insert position keeps its
    // number and so starts with the inserted sheets.
    if (view.FirstSheet > index && view.FirstSheet < sheetsBefore) view.FirstSheet += count;
  }
}

void TXc12DataWorkbook::SheetReplaced(int from, int to) {
  // Book views are not touched here; their positions change only through SheetsInserted and
  // SheetsDeleted.
  FDefinedNames->SheetReplaced(from, to);
}

void TXc12DataWorkbook::SheetsDeleted(int index, int count, int sheetsLeft) {
  if (index < 0 || count <= 0) return;
  FDefinedNames->SheetsDeleted(index, count);
  // With no sheets left this is 0 rather than -1, so the view positions never become negative
  // through the clamp.
  const int last = std::max(sheetsLeft - 1, 0);
  for (int i = 0; i < BookViews.Count(); ++i) {
    TXc12BookView& view = BookViews.GetItems(i);
    // A deleted active sheet hands the selection to the sheet that took its place.
    if (view.ActiveTab >= index + count)
      view.ActiveTab -= count;
    else if (view.ActiveTab >= index)
      view.ActiveTab = index;
    // Needed when the deleted range reached the end: deleting sheet 4 of 0 to 4 leaves ActiveTab
    // at 4, and the clamp makes it 3. In the middle, deleting 1 and 2 of five turns 4 into 2 and 2
    // into 1.
    view.ActiveTab = std::min(view.ActiveTab, last);
    if (view.FirstSheet >= index + count)
      view.FirstSheet -= count;
    else if (view.FirstSheet > index)
      view.FirstSheet = index;
    view.FirstSheet = std::min(view.FirstSheet, last);
  }
}

}  // namespace sscore

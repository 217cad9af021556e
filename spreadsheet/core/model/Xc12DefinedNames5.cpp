/*
 * Keeps defined names in slots whose positions stay fixed, so that stored positions go on naming
 * the same slot. Deleting a name only marks its slot, and the next add takes the first marked one.
 * Workbook-scope lookups go through an index by upper-cased text that is rebuilt on demand after
 * names come or go; sheet-scope lookups scan the list. The listener is called after the change,
 * with the name's place among the live ones.
 */
#include "spreadsheet/core/model/Xc12DefinedNames5.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSFormulaModel.h"

#include <array>

namespace sscore {

namespace {

constexpr std::string_view kBuiltInPrefix = "_xlnm.";
// The position in this table is the built-in id, so the order must match the enumeration; SetName
// searches it the other way round.
constexpr std::array<std::string_view, kBuiltInNone> kBuiltInFileNames = {
    "_xlnm.Consolidate_Area", "_xlnm.Extract",      "_xlnm.Database",    "_xlnm.Criteria",
    "_xlnm.Print_Area",       "_xlnm.Print_Titles", "_xlnm.Sheet_Title", "_xlnm._FilterDatabase"};

}  // namespace

std::string_view BuiltInFileName(std::uint8_t builtIn) {
  return builtIn < kBuiltInNone ? kBuiltInFileNames[builtIn] : std::string_view();
}

// FList is left alone, so a reset name still reports to its list.
void TXc12DefinedName::Reset() {
  FName.clear();
  Comment.clear();
  CustomMenu.clear();
  Description.clear();
  Help.clear();
  StatusBar.clear();
  FLocalSheet = -1;
  Hidden = Function = VbProcedure = Xlm = false;
  FunctionGroupId = 0;
  ShortcutKey.clear();
  PublishToServer = WorkbookParameter = false;
  FBuiltIn = kBuiltInNone;
  FContent.clear();
  FDeleted = false;
}

std::string TXc12DefinedName::GetFileName() const {
  return FBuiltIn < kBuiltInNone ? std::string(BuiltInFileName(FBuiltIn)) : GetName();
}

// The comparison is exact in case: "_xlnm.Print_Area" becomes id 4, while "_xlnm.print_area" stays
// an ordinary name.
void TXc12DefinedName::SetName(std::string_view text) {
  FName = text;
  FBuiltIn = kBuiltInNone;
  if (text.substr(0, kBuiltInPrefix.size()) != kBuiltInPrefix) return;
  for (std::uint8_t id = 0; id < kBuiltInNone; ++id) {
    if (text == kBuiltInFileNames[id]) {
      FBuiltIn = id;
      FName.clear();
      return;
    }
  }
}

void TXc12DefinedName::SetDeleted(bool value) {
  // Setting the same state again must not reach the listener, or its count of live names would
  // drift.
  if (value == FDeleted) return;
  if (FList != nullptr)
    FList->ChangeDeleted(*this, value);
  else
    FDeleted = value;
}

TXc12DefinedName& TXc12DefinedNames::TakeSlot() {
  for (const auto& item : FItems) {
    if (item->FDeleted) {
      // Reset also clears FDeleted, which makes the slot live again before the caller fills it.
      item->Reset();
      item->FList = this;
      return *item;
    }
  }
  // Each name is allocated on its own, so references handed out earlier survive growth of the
  // vector.
  TXc12DefinedName& item =
      *FItems.emplace_back(FFactory->Create<TXc12DefinedName>(xokDefinedName, this));
  item.FList = this;
  return item;
}

// The name itself is not counted, so the result is the same before and after its own flag changes.
// With slots live, deleted, live, the third has place 1.
int TXc12DefinedNames::LivePosition(const TXc12DefinedName& item) const {
  int live = 0;
  for (const auto& other : FItems) {
    if (other.get() == &item) break;
    if (!other->FDeleted) ++live;
  }
  return live;
}

void TXc12DefinedNames::ChangeDeleted(TXc12DefinedName& item, bool deleted) {
  item.FDeleted = deleted;
  FIndexValid = false;
  if (FOnNamesChanged) FOnNamesChanged(LivePosition(item), deleted ? -1 : 1);
}

void TXc12DefinedNames::NameCame(const TXc12DefinedName& item) {
  if (FOnNamesChanged) FOnNamesChanged(LivePosition(item), 1);
}

TXc12DefinedName& TXc12DefinedNames::Add(std::string_view name, int localSheet) {
  TXc12DefinedName& item = TakeSlot();
  item.SetName(name);
  item.FLocalSheet = localSheet;
  FIndexValid = false;
  // The listener runs once name and scope are set, but the definition text is still empty then.
  NameCame(item);
  return item;
}

TXc12DefinedName& TXc12DefinedNames::AddBuiltIn(std::uint8_t builtIn, int localSheet) {
  TXc12DefinedName& item = TakeSlot();
  item.FBuiltIn = builtIn;
  item.FLocalSheet = localSheet;
  // A reused slot may have been indexed under its former text.
  FIndexValid = false;
  NameCame(item);
  return item;
}

int TXc12DefinedNames::FindLocal(std::string_view name, int sheetIndex) const {
  for (int i = 0; i < Count(); ++i) {
    const TXc12DefinedName& item = GetItems(i);
    if (!item.FDeleted && item.FLocalSheet == sheetIndex &&
        ssruntime::SameNameIgnoringCase(item.GetName(), name))
      return i;
  }
  return -1;
}

void TXc12DefinedNames::RebuildIndex() const {
  FIndex.clear();
  for (int i = 0; i < Count(); ++i) {
    const TXc12DefinedName& item = GetItems(i);
    // A deleted name's slot waits for reuse: formulas must not find it.
    if (item.FLocalSheet == -1 && !item.FDeleted)
      FIndex.emplace(ssruntime::XLSUpperCase(item.GetName()), i);
  }
  FIndexValid = true;
}

// A negative sheetIndex skips the sheet scope and asks for the workbook-scope name directly.
int TXc12DefinedNames::Find(std::string_view name, int sheetIndex) const {
  if (sheetIndex >= 0) {
    const int local = FindLocal(name, sheetIndex);
    if (local >= 0) return local;
  }
  if (!FIndexValid) RebuildIndex();
  const auto found = FIndex.find(ssruntime::XLSUpperCase(name));
  if (found == FIndex.end() || GetItems(found->second).FDeleted) return -1;
  return found->second;
}

void TXc12DefinedNames::SheetsInserted(int index, int count) {
  // A negative index would also match the -1 of workbook-scope names and turn them into sheet
  // names.
  if (index < 0 || count <= 0) return;
  for (const auto& item : FItems)
    if (!item->FDeleted && item->FLocalSheet >= index) item->FLocalSheet += count;
}

void TXc12DefinedNames::SheetsDeleted(int index, int count) {
  if (index < 0 || count <= 0) return;
  for (const auto& item : FItems) {
    // Workbook scope is -1 and so always below index. Deleting two sheets at 2 removes the names
    // of sheets 2 and 3 and moves those of sheet 5 to 3.
    if (item->FDeleted || item->FLocalSheet < index) continue;
    if (item->FLocalSheet < index + count)
      ChangeDeleted(*item, true);
    else
      item->FLocalSheet -= count;
  }
}

// This has to run before SheetsDeleted, which would otherwise already have marked the names of the
// old sheet deleted, and marked names are passed over here.
void TXc12DefinedNames::SheetReplaced(int from, int to) {
  for (const auto& item : FItems)
    if (!item->FDeleted && item->FLocalSheet == from && item->FBuiltIn == kBuiltInNone)
      item->FLocalSheet = to;
}

// Destroys the name objects, so references and positions obtained earlier become invalid; the
// listener stays registered.
void TXc12DefinedNames::Clear() {
  FItems.clear();
  FIndex.clear();
  FIndexValid = false;
}

}  // namespace sscore

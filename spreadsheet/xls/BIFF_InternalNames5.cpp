/*
 * Shows the model's defined names as a list without gaps, in which deleted names take no place.
 * Model indexes and table indexes part as soon as a deleted name comes first, so lookups convert
 * between them. Places are counted anew on each call, so a deletion in the model shows at once,
 * but an index kept from before may then mean another name.
 */
#include "spreadsheet/xls/BIFF_InternalNames5.h"

#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <iterator>

namespace ssxls {

namespace {

// BIFF codes of the model's built-in names, by the model's id (Consolidate_Area, Extract,
// Database, Criteria, Print_Area, Print_Titles, Sheet_Title, _FilterDatabase).
constexpr int kBuiltInCodes[] = {0, 3, 4, 5, 6, 7, 12, 13};

}  // namespace

const std::string& TInternalName::GetName() const {
  return FName.GetName();
}

int TInternalName::GetBuiltInCode() const {
  const std::uint8_t builtIn = FName.GetBuiltIn();
  // Id 4 gives code 6; ids from 8 up lie past the table and give kNoBuiltIn.
  return builtIn < std::size(kBuiltInCodes) ? kBuiltInCodes[builtIn] : kNoBuiltIn;
}

void TInternalName::SetMacro(bool on) {
  FName.Xlm = on;
}

TInternalName TInternalNames::Add(const std::string& text, int sheetIndex) {
  if (text.empty()) throw ESpreadsheetXls("Name is empty");
  if (FNames.FindLocal(text, sheetIndex) >= 0)
    throw ESpreadsheetXls("There is allready an area named " + text);
  return TInternalName(FNames.Add(text, sheetIndex));
}

int TInternalNames::Count() const {
  int live = 0;
  for (int index = 0; index < FNames.Count(); ++index)
    if (!FNames.GetItems(index).GetDeleted()) ++live;
  return live;
}

sscore::TXc12DefinedName& TInternalNames::GetItems(int index) const {
  int live = 0;
  for (int at = 0; at < FNames.Count(); ++at) {
    sscore::TXc12DefinedName& name = FNames.GetItems(at);
    if (name.GetDeleted()) continue;
    // With live A, deleted B and live C, index 1 returns C. A negative index matches nothing and
    // reaches the throw.
    if (live++ == index) return name;
  }
  throw ESpreadsheetXls("Name index out of range: " + std::to_string(index));
}

int TInternalNames::FindByName(std::string_view text, int sheetIndex) const {
  return IndexOfModelName(FNames.Find(text, sheetIndex));
}

int TInternalNames::IndexOfModelName(int modelIndex) const {
  if (modelIndex < 0 || modelIndex >= FNames.Count() || FNames.GetItems(modelIndex).GetDeleted())
    return -1;
  int live = 0;
  // Only live names ahead of it count: model index 2 behind one live and one deleted name becomes
  // 1.
  for (int at = 0; at < modelIndex; ++at)
    if (!FNames.GetItems(at).GetDeleted()) ++live;
  return live;
}

}  // namespace ssxls

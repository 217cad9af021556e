#include "spreadsheet/xls/BIFF_InternalNames5.h"

#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

namespace ssxls {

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
  for (int at = 0; at < modelIndex; ++at)
    if (!FNames.GetItems(at).GetDeleted()) ++live;
  return live;
}

}  // namespace ssxls

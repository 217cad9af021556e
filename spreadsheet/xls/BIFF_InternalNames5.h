// The workbook's own NAME table as xls formulas see it: a view of the model's defined names, so
// that names read from a file and names added later are the same list. A name's index is its
// place among the live names, which is the place of its NAME record in the file written.
#pragma once

#include <string_view>

namespace sscore {
class TXc12DefinedName;
class TXc12DefinedNames;
}  // namespace sscore

namespace ssxls {

class TInternalNames {
 public:
  explicit TInternalNames(sscore::TXc12DefinedNames& names) : FNames(names) {}

  int Count() const;
  sscore::TXc12DefinedName& GetItems(int index) const;
  // Index of the name of that text (case ignored): the name of the sheet at sheetIndex first
  // (sheetIndex >= 0), else the workbook's; -1 when none.
  int FindByName(std::string_view text, int sheetIndex = -1) const;
  // The index of the model's name at modelIndex; -1 when it is deleted or out of range.
  int IndexOfModelName(int modelIndex) const;

 private:
  sscore::TXc12DefinedNames& FNames;
};

}  // namespace ssxls

// The workbook's own NAME table as xls formulas see it: a view of the model's defined names, so
// that names read from a file and names added later are the same list. A name's index is its
// place among the live names, which is the place of its NAME record in the file written.
#pragma once

#include <string>
#include <string_view>

namespace sscore {
class TXc12DefinedName;
class TXc12DefinedNames;
}  // namespace sscore

namespace ssxls {

// One name of the table: a view of the model's name.
class TInternalName {
 public:
  static constexpr int kNoBuiltIn = 14;
  explicit TInternalName(sscore::TXc12DefinedName& name) : FName(name) {}
  sscore::TXc12DefinedName& Model() const { return FName; }
  // Empty for a built-in name.
  const std::string& GetName() const;
  // The code of a built-in name (Print_Area 6, _FilterDatabase 13...); kNoBuiltIn for others.
  int GetBuiltInCode() const;
  // The name stands for a macro (it has no cells).
  void SetMacro(bool on);

 private:
  sscore::TXc12DefinedName& FName;
};

class TInternalNames {
 public:
  explicit TInternalNames(sscore::TXc12DefinedNames& names) : FNames(names) {}

  // A new name of the workbook (sheetIndex -1) or of the sheet at sheetIndex, appended; "_xlnm."
  // names become built-in names. Raises "Name is empty" for an empty text and "There is allready
  // an area named " + text when the scope has a name of that text (letter case ignored).
  TInternalName Add(const std::string& text, int sheetIndex = -1);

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

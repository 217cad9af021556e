// The workbook the formula harnesses compile and decode against: sheets whose names need
// quotes, defined names, an external book and a table, so that every kind of reference has
// something to resolve to.
#pragma once

#include "spreadsheet/runtime/XLSFormulaModel.h"

namespace fuzzing {

inline ssruntime::TXLSFormulaSheets MakeFormulaModel() {
  ssruntime::TXLSFormulaSheets model;
  model.Sheets = {"Sheet1", "My Sheet", "2024", "O'Brien"};
  model.Names = {{"Rate", -1}, {"Local", 0}, {"_xlfn.X", -1}};
  model.Books = {{"book.xlsx", {"Ext", "Other Sheet"}}};
  model.ExternSheets = {{0, 1}, {2, 2}};
  ssruntime::TXc12Tables tables;
  tables.Items.push_back({"Sales", 0, 10, 0, 3, 1, 1, {"Region", "Q1", "Q[2]", "#Total"}});
  model.Tables = {tables};
  return model;
}

// Cells of shared and array formulas: (0, 0) holds compiled code, (1, 1) source text, (2, 2)
// points back at itself.
class TFuzzCells : public ssruntime::TXLSCellMMU {
 public:
  std::optional<ssruntime::TXLSCellFormula> FindFormula(int col, int row) const override {
    if (col == 0 && row == 0)
      return ssruntime::TXLSCellFormula{true, {0x89, 0x01, 0x00, 0x00, 0x00}, {}};
    if (col == 1 && row == 1) return ssruntime::TXLSCellFormula{false, {}, "A1+1"};
    if (col == 2 && row == 2)
      return ssruntime::TXLSCellFormula{true, {0xB8, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00}, {}};
    return std::nullopt;
  }
};

}  // namespace fuzzing

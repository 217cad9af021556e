/*
 * Holds a sheet's tables in a list that owns them and resolves structured references by linear
 * scans. A table name or a cell leads to a table index, and that index with the column text leads
 * to a column position. Indexes shift when Take removes a table, so one found earlier holds only
 * until then.
 */
#include "spreadsheet/core/model/Xc12DataTable5.h"

#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

namespace sscore {

TXc12Table::TXc12Table(TXLSClassFactory& factory)
    : AutoFilter(&factory),
      FFactory(factory),
      FQueryTable(std::make_unique<ssruntime::TXpgSimpleDOM>()) {}

TXc12Table::~TXc12Table() = default;

TXc12Table& TXc12Tables::Add() {
  return *FItems.emplace_back(std::make_unique<TXc12Table>(*FFactory));
}

std::unique_ptr<TXc12Table> TXc12Tables::Take(int index) {
  // A bad index, negative ones included since the cast makes them huge, throws here before the
  // list changes. The move leaves a null slot, which the erase must remove because GetItems
  // dereferences without a check.
  std::unique_ptr<TXc12Table> table = std::move(FItems.at(static_cast<std::size_t>(index)));
  FItems.erase(FItems.begin() + index);
  return table;
}

TXc12Table& TXc12Tables::Adopt(std::unique_ptr<TXc12Table> table) {
  return *FItems.emplace_back(std::move(table));
}

int TXc12Tables::FindByName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (ssruntime::SameNameIgnoringCase(GetItems(i).Name, name)) return i;
  return -1;
}

int TXc12Tables::FindByCell(int col, int row) const {
  for (int i = 0; i < Count(); ++i) {
    const ssruntime::TXLSCellArea& ref = GetItems(i).Ref;
    if (col >= ref.Col1 && col <= ref.Col2 && row >= ref.Row1 && row <= ref.Row2) return i;
  }
  return -1;
}

int TXc12Tables::FindColumn(int tableIndex, std::string_view text) const {
  if (tableIndex < 0 || tableIndex >= Count()) return -1;
  const std::string name = UnquoteColumnName(text);
  const TXc12TableColumns& columns = GetItems(tableIndex).Columns;
  for (int i = 0; i < columns.Count(); ++i)
    if (ssruntime::SameNameIgnoringCase(columns.GetItems(i).Name, name)) return i;
  return -1;
}

std::string TXc12Tables::UnquoteColumnName(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      // Stepping past the pair keeps its second apostrophe from acting as an escape: It''s gives
      // It's. By contrast '[a'] gives [a], and a lone apostrophe at the very end is dropped.
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        name += '\'';
        ++i;
      }
      // A lone apostrophe escapes the next character, which the loop then copies.
      continue;
    }
    name += text[i];
  }
  return name;
}

}  // namespace sscore

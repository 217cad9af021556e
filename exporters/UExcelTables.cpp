/*
 * Keeps the tables of a sheet in step with the rows an export writes to it. A replaced sheet goes
 * through TakeFrom and then Adopt on the new sheet, an appended one through FollowAppend; both end
 * in Fit, once the last row is known. FTaken owns tables only between TakeFrom and Adopt. FTables
 * merely points at them, so it must be cleared or fitted before the workbook that holds them is
 * freed.
 */
#include "exporters/UExcelTables_p.h"

#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataTable5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include "exporters/URunLog_p.h"

#include "platform/TextCase.h"

#include <algorithm>

namespace exporters {

namespace {

// The area's rows end at lastRow, where it has an area at all (a filter, a sort).
void EndRowsAt(ssruntime::TXLSCellArea& area, int lastRow) {
  // Only the end moves: rows 1 to 10 with lastRow 25 become 1 to 25. An area that starts below
  // lastRow is left alone, as its end would come before its start.
  if (ssruntime::AreaAssigned(area) && area.Row1 <= lastRow) area.Row2 = lastRow;
}

// The data rows of the table end at lastRow: its filter and sort states with them.
void EndDataAt(sscore::TXc12Table& table, int lastRow) {
  EndRowsAt(table.AutoFilter.Ref, lastRow);
  EndRowsAt(table.AutoFilter.SortState.Ref, lastRow);
  EndRowsAt(table.SortState.Ref, lastRow);
  // Each sort condition has a range of its own beside that of its sort state, so both levels have
  // to be moved.
  for (sscore::TXc12SortState* sort : {&table.AutoFilter.SortState, &table.SortState})
    for (int index = 0; index < sort->SortConditions.Count(); ++index)
      EndRowsAt(sort->SortConditions.GetItems(index).Ref, lastRow);
}

}  // namespace

TFollowingTables::TFollowingTables() = default;

// Defined here, where TXc12Table is a complete type, because FTaken deletes the tables it still
// owns.
TFollowingTables::~TFollowingTables() = default;

bool TFollowingTables::OverTheColumns(const sscore::TXc12Table& table,
                                      const std::vector<std::string>& fieldNames) {
  const auto count = static_cast<int>(fieldNames.size());
  // Positions count from 0: for three fields the table must start at A1, end in column 2 and have
  // one header row. The column count is checked here so that the loop below can index both lists
  // safely within range.
  if (table.Ref.Row1 != 0 || table.Ref.Col1 != 0 || table.Ref.Col2 != count - 1 ||
      table.HeaderRowCount != 1 || table.Columns.Count() != count)
    return false;
  for (int column = 0; column < count; ++column)
    if (!platform::SameTextIgnoringCase(table.Columns.GetItems(column).Name,
                                        fieldNames[static_cast<std::size_t>(column)]))
      return false;
  return true;
}

std::vector<TFollowingTables::TTotalsCell> TFollowingTables::TotalsRowCells(
    sscore::TXLSWorksheet& sheet, const sscore::TXc12Table& table) {
  std::vector<TTotalsCell> cells;
  if (table.TotalsRowCount <= 0) return cells;
  // Ref includes the totals row, so its last row is the one to read.
  const int row = table.Ref.Row2;
  sscore::TXLSCellMMU& store = sheet.Cells();
  for (int column = table.Ref.Col1; column <= table.Ref.Col2; ++column) {
    sscore::TXLSCellItem item;
    // A column without a cell gets no entry, and WriteTotalsRow then writes nothing there.
    if (!store.TryFindCell(column, row, item)) continue;
    TTotalsCell& cell = cells.emplace_back();
    cell.Column = column;
    cell.XF = sscore::TXLSCellMMU::GetXF(item);
    switch (sscore::TXLSCellMMU::GetCellType(item)) {
      case sscore::xctString:
        cell.Kind = TTotalsCell::kText;
        cell.Text = store.GetStringText(item);
        break;
      case sscore::xctFloat:
        cell.Kind = TTotalsCell::kNumber;
        cell.Number = sscore::TXLSCellMMU::GetFloat(item);
        break;
      case sscore::xctFloatFormula:
      case sscore::xctStringFormula:
      case sscore::xctBooleanFormula:
      case sscore::xctErrorFormula:
        // Its result was that of the rows that go: the new one is calculated by the reader.
        cell.Kind = TTotalsCell::kFormula;
        cell.Text = sheet.GetAsFormula(column, row);
        break;
      default:
        break;  // a blank, or a constant a totals row does not hold: its format stays
    }
  }
  return cells;
}

void TFollowingTables::TakeFrom(sscore::TXLSWorksheet& sheet,
                                const std::vector<std::string>& fieldNames,
                                const std::string& itemName) {
  Clear();
  FSheetName = sheet.GetName();
  sscore::TXc12Tables& tables = sheet.Model().Tables;
  // Each pass takes table 0 out of the list, dropped or kept, so the next one moves into its place
  // and the loop ends when the list is empty.
  while (tables.Count() > 0) {
    if (!OverTheColumns(tables.GetItems(0), fieldNames)) {
      const std::unique_ptr<sscore::TXc12Table> dropped = tables.Take(0);
      LogWriterWarning("Table " + dropped->Name + " of sheet " + FSheetName +
                       " was removed with the sheet: its columns are not those of table " +
                       itemName);
      continue;
    }
    // The new header row spells the columns as the item does; so does the table.
    sscore::TXc12Table& table = tables.GetItems(0);
    // OverTheColumns has matched these names already, so only their case can change here.
    for (int column = 0; column < table.Columns.Count(); ++column)
      table.Columns.GetItems(column).Name = fieldNames[static_cast<std::size_t>(column)];
    TFollowing& following = FTables.emplace_back();
    following.Replaced = true;
    // The totals cells are read now, while the old cells and the old Ref still belong together;
    // Fit moves Ref later.
    following.Totals = TotalsRowCells(sheet, table);
    following.Table = FTaken.emplace_back(tables.Take(0)).get();
  }
}

void TFollowingTables::Adopt(sscore::TXLSWorksheet& sheet) {
  FSheet = &sheet;
  // Only ownership moves; the table objects stay where they are, so the pointers in FTables remain
  // good.
  for (std::unique_ptr<sscore::TXc12Table>& table : FTaken)
    sheet.Model().Tables.Adopt(std::move(table));
  FTaken.clear();
}

void TFollowingTables::FollowAppend(sscore::TXLSWorksheet& sheet,
                                    const std::vector<std::string>& fieldNames, int lastRow) {
  Clear();
  FSheet = &sheet;
  sscore::TXc12Tables& tables = sheet.Model().Tables;
  for (int index = 0; index < tables.Count(); ++index) {
    sscore::TXc12Table& table = tables.GetItems(index);
    // A table that ends above the last filled row is not followed, since the new rows would not
    // adjoin it: with lastRow 12, one ending at row 9 is passed over, one ending at row 12 or 20
    // is taken.
    if (table.Ref.Row2 < lastRow || !OverTheColumns(table, fieldNames)) continue;
    TFollowing& following = FTables.emplace_back();
    following.Table = &table;
    following.AppendedAfter = lastRow;
  }
}

void TFollowingTables::Fit(int lastRow, int maxRow) {
  for (TFollowing& following : FTables) {
    sscore::TXc12Table& table = *following.Table;
    if (!following.Replaced) {
      if (lastRow <= following.AppendedAfter) continue;  // no row was appended
      if (table.TotalsRowCount > 0) {
        LogWriterWarning("Table " + table.Name + " of sheet " + FSheet->GetName() +
                         " ends in its totals row: the rows appended go on under it, outside "
                         "the table");
        continue;
      }
      // The table reaches the last row appended, and keeps any rows it had past it.
      table.Ref.Row2 = std::max(table.Ref.Row2, lastRow);
      // No totals row can be present at this point, so the data ends where the table ends.
      EndDataAt(table, table.Ref.Row2);
      continue;
    }
    // A table holds a data row under its header also while it has no rows.
    const int dataLast = std::max(lastRow, table.Ref.Row1 + 1);
    // In an .xls sheet maxRow is 65535: data down to that row plus one totals row would need row
    // 65536, so the totals row goes.
    if (table.TotalsRowCount > 0 && dataLast + table.TotalsRowCount > maxRow) {
      LogWriterWarning("Table " + table.Name + " of sheet " + FSheet->GetName() +
                       " lost its totals row: the sheet has no row left under the rows of "
                       "the table");
      table.TotalsRowCount = 0;
      following.Totals.clear();
    }
    // With data down to row 10 and one totals row, the table ends at row 11, its filter and sort
    // ranges at row 10, and the totals cells are written to row 11.
    table.Ref.Row2 = dataLast + table.TotalsRowCount;
    EndDataAt(table, dataLast);
    if (table.TotalsRowCount > 0) WriteTotalsRow(following, dataLast + 1);
  }
  // The writer calls Fit when a sheet is full and again when it closes the workbook; with the list
  // empty, the second call changes nothing.
  FTables.clear();
}

void TFollowingTables::WriteTotalsRow(const TFollowing& following, int row) const {
  sscore::TXLSCellMMU& store = FSheet->Cells();
  for (const TTotalsCell& cell : following.Totals) {
    switch (cell.Kind) {
      case TTotalsCell::kBlank:
        store.SetBlank(cell.Column, row, cell.XF);
        break;
      case TTotalsCell::kText:
        store.SetString(cell.Column, row, cell.XF, cell.Text);
        break;
      case TTotalsCell::kNumber:
        store.SetFloat(cell.Column, row, cell.XF, cell.Number);
        break;
      case TTotalsCell::kFormula: {
        sscore::TXLSFormulaHelper& formula = store.FormulaHelper();
        // The helper belongs to the cell store and is reused for each formula, so it is cleared
        // first. StoreFormula comes last because it stores what the fields hold by then.
        formula.Clear();
        formula.Col = cell.Column;
        formula.Row = row;
        formula.XF = cell.XF;
        formula.Formula = cell.Text;
        formula.SetNoResult();
        store.StoreFormula();
        break;
      }
    }
  }
}

// Destroys the tables still waiting for Adopt; those already on a sheet are only forgotten.
void TFollowingTables::Clear() {
  FSheet = nullptr;
  FTables.clear();
  FTaken.clear();
}

}  // namespace exporters

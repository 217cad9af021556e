// The tables (list objects) of the sheet an item's rows go to. A table over the item's columns
// (its header row is the item's header row) follows the rows: a Replace keeps it over the header
// and the new rows, with its name, style, filter and totals row; an append that goes on under
// it widens it over the appended rows. Any other table of a replaced sheet goes with the sheet,
// and the run's log names it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sscore {
class TXLSWorksheet;
class TXc12Table;
}  // namespace sscore

namespace exporters {

class TFollowingTables {
 public:
  TFollowingTables();
  ~TFollowingTables();
  TFollowingTables(const TFollowingTables&) = delete;
  TFollowingTables& operator=(const TFollowingTables&) = delete;

  // Before the sheet is made anew: its tables leave it. Those over the item's columns (field
  // names, case ignored) wait for Adopt, together with the cells of their totals rows; the
  // others are dropped, each with a log line naming it. itemName names the item in messages.
  void TakeFrom(sscore::TXLSWorksheet& sheet, const std::vector<std::string>& fieldNames,
                const std::string& itemName);
  // The tables TakeFrom kept join the sheet that replaces the old one; they follow its rows.
  void Adopt(sscore::TXLSWorksheet& sheet);
  // Rows appended to the sheet after lastRow (its last row holding a cell): the tables over
  // the item's columns that reach that row follow them. One that ends in a totals row there
  // stays as it is, the rows going on under it, and the log says so once a row is appended.
  void FollowAppend(sscore::TXLSWorksheet& sheet, const std::vector<std::string>& fieldNames,
                    int lastRow);
  // The rows of the sheet end at lastRow: each table that follows them reaches it (a replaced
  // sheet's tables keep a data row where there is none), its totals row written under it. A
  // totals row past maxRow, the sheet's last, is left out and the log says so. The tables
  // follow nothing further afterwards.
  void Fit(int lastRow, int maxRow);
  // Follows nothing (the sheet the tables were on is not written).
  void Clear();

 private:
  // A cell of a totals row as it was: a formula text, a text, a number, or a blank with a
  // format.
  struct TTotalsCell {
    int Column = 0;
    int XF = 0;
    enum { kBlank, kFormula, kText, kNumber } Kind = kBlank;
    std::string Text;
    double Number = 0;
  };
  struct TFollowing {
    sscore::TXc12Table* Table = nullptr;  // owned by the sheet's list (after Adopt)
    bool Replaced = false;                // the sheet was made anew: its rows are all new
    std::vector<TTotalsCell> Totals;      // of a replaced sheet's table
    int AppendedAfter = 0;                // else: the last row before the rows appended
  };

  static bool OverTheColumns(const sscore::TXc12Table& table,
                             const std::vector<std::string>& fieldNames);
  static std::vector<TTotalsCell> TotalsRowCells(sscore::TXLSWorksheet& sheet,
                                                 const sscore::TXc12Table& table);
  void WriteTotalsRow(const TFollowing& following, int row) const;

  sscore::TXLSWorksheet* FSheet = nullptr;  // the sheet the tables are on; not owned
  std::string FSheetName;                   // the name of the replaced sheet, for messages
  std::vector<TFollowing> FTables;
  // Taken from a replaced sheet, waiting for Adopt.
  std::vector<std::unique_ptr<sscore::TXc12Table>> FTaken;
};

}  // namespace exporters

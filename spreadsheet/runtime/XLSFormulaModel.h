// What the formula units need of the workbook model that owns them: its error manager, sheets,
// defined names, external books, tables, the separator of decoded array constants, the
// EXTERNSHEET entries of an XLS document, and the cell store that holds compiled formulas.
// The workbook model implements these; TXLSFormulaSheets is a self-contained model for formulas
// outside a workbook (tools, tests, benchmarks).
#pragma once

#include "spreadsheet/runtime/XLSUtils5.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {

struct TXc12TableInfo {
  std::string Name;
  int FirstRow = 0;  // the whole table: header rows, data rows and totals rows
  int LastRow = 0;
  int FirstCol = 0;
  int LastCol = 0;
  int HeaderRowCount = 1;
  int TotalsRowCount = 0;
  std::vector<std::string> Columns;  // column names in table order
};

// The tables of one sheet.
class TXc12Tables {
 public:
  std::vector<TXc12TableInfo> Items;

  // Index of the table of that name, ignoring case; -1 when none.
  int FindByName(std::string_view name) const;
  // Index of the first table whose area holds the cell; -1 when none.
  int FindByCell(int col, int row) const;
  // Index of the column of that name (ignoring case) in table tableIndex; -1 when none.
  int FindColumn(int tableIndex, std::string_view name) const;
};

// A formula held by a cell: compiled token code, or text stored uncompiled.
struct TXLSCellFormula {
  bool Compiled = false;
  std::vector<std::uint8_t> Ptgs;
  std::string Source;
};

class TXLSCellMMU {
 public:
  virtual ~TXLSCellMMU() = default;
  // The formula of the cell; nullopt when there is no formula cell there.
  virtual std::optional<TXLSCellFormula> FindFormula(int col, int row) const = 0;
};

class TXc12FormulaModel {
 public:
  virtual ~TXc12FormulaModel() = default;

  virtual TXLSErrorManager& Errors() = 0;

  virtual int SheetCount() const = 0;
  virtual std::string SheetName(int index) const = 0;
  // Index of the first sheet of that name, ignoring case; -1 when none.
  virtual int FindSheetByName(std::string_view name) const = 0;
  // The tables of a sheet; nullptr when it has none or the index is no sheet.
  virtual const TXc12Tables* SheetTables(int sheetIndex) const = 0;

  // A defined name: with sheetIndex >= 0 the sheet's local names first, then the workbook's;
  // -1 when none.
  virtual int FindDefinedName(std::string_view name, int sheetIndex) const = 0;
  // Only the names local to the sheet; -1 when none.
  virtual int FindLocalDefinedName(std::string_view name, int sheetIndex) const = 0;
  virtual std::string DefinedNameText(int index) const = 0;

  // An external book by its file name (ignoring case), or by number when the text is one.
  virtual int FindBook(std::string_view text) const = 0;
  virtual std::string BookFileName(int book) const = 0;
  virtual int FindBookSheet(int book, std::string_view sheetName) const = 0;
  virtual std::string BookSheetName(int book, int sheet) const = 0;

  // Separator between the columns of a decoded array constant.
  virtual char ArrayColumnSeparator() const = 0;

  // First and last sheet of an EXTERNSHEET entry of the XLS document; false when there is no
  // XLS document or no such entry.
  virtual bool ExternSheetRange(int index, int& firstSheet, int& lastSheet) const = 0;
  // What stands before "!" for an EXTERNSHEET entry naming a sheet of another workbook, as
  // formula text shows it ("'C:\\Data\\[Book1.xls]Sheet1'"); empty when the entry names none.
  virtual std::string ExternBookPrefix(int /*index*/) const { return {}; }

  // A table by name over all sheets: its index in that sheet's list, the list and the sheet.
  int FindTable(std::string_view name, const TXc12Tables*& tables, int& sheetIndex) const;
};

// Sheets, names, books and tables held in plain lists.
class TXLSFormulaSheets : public TXc12FormulaModel {
 public:
  struct TBook {
    std::string FileName;
    std::vector<std::string> Sheets;
  };
  struct TName {
    std::string Name;
    int LocalSheet = -1;  // -1: a workbook-level name
  };

  std::vector<std::string> Sheets;
  std::vector<TXc12Tables> Tables;  // by sheet index; may be shorter than Sheets
  std::vector<TName> Names;
  std::vector<TBook> Books;
  std::vector<std::pair<int, int>> ExternSheets;  // first and last sheet per EXTERNSHEET entry
  char ArraySeparator = ',';

  TXLSErrorManager& Errors() override { return FErrors; }
  int SheetCount() const override { return static_cast<int>(Sheets.size()); }
  std::string SheetName(int index) const override;
  int FindSheetByName(std::string_view name) const override;
  const TXc12Tables* SheetTables(int sheetIndex) const override;
  int FindDefinedName(std::string_view name, int sheetIndex) const override;
  int FindLocalDefinedName(std::string_view name, int sheetIndex) const override;
  std::string DefinedNameText(int index) const override;
  int FindBook(std::string_view text) const override;
  std::string BookFileName(int book) const override;
  int FindBookSheet(int book, std::string_view sheetName) const override;
  std::string BookSheetName(int book, int sheet) const override;
  char ArrayColumnSeparator() const override { return ArraySeparator; }
  bool ExternSheetRange(int index, int& firstSheet, int& lastSheet) const override;

 private:
  TXLSErrorManager FErrors;
};

// Case-insensitive comparison of names (sheet, table, defined names): Unicode upper case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ssruntime

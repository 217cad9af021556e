// The tables (list objects) of a sheet with their columns, style and autofilter, and the
// lookups structured references resolve through.
#pragma once

#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/core/model/Xc12DataAutofilter5.h"
#include "spreadsheet/core/model/Xc12OwningList.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {
class TXpgSimpleDOM;
}

namespace sscore {

class TXc12TableFormula {
 public:
  bool Array = false;
  std::string Formula;
};

class TXc12XmlColumnPr {
 public:
  std::uint32_t MapId = 0;
  std::string Xpath;
  bool Denormalized = false;
  std::uint8_t XmlDataType = 0;
};

class TXc12TableStyleInfo {
 public:
  std::string Name;
  bool ShowFirstColumn = false;
  bool ShowLastColumn = false;
  bool ShowRowStripes = false;
  bool ShowColumnStripes = false;
};

class TXc12TableColumn {
 public:
  int Id = 0;  // 1-based position in the table: table column k is sheet column first + Id - 1
  std::string UniqueName;
  std::string Name;
  std::uint8_t TotalsRowFunction = 0;  // none
  std::string TotalsRowLabel;
  std::uint32_t QueryTableFieldId = 0;
  // Attribute values as read.
  std::string HeaderRowDxfId;
  std::string DataDxfId;
  std::string TotalsRowDxfId;
  std::string HeaderRowCellStyle;
  std::string DataCellStyle;
  std::string TotalsRowCellStyle;
  TXc12TableFormula CalculatedColumnFormula;
  TXc12TableFormula TotalsRowFormula;
  TXc12XmlColumnPr XmlColumnPr;
  TXc12ForeignAttributes Foreign;  // a later edition's revision id and the like, as read
  TXc12KeptXml ExtLst;             // as read
};

using TXc12TableColumns = TXc12OwningList<TXc12TableColumn>;

class TXc12Table {
 public:
  // The factory (not owned) goes to the table's autofilter.
  explicit TXc12Table(TXLSClassFactory& factory);
  ~TXc12Table();
  TXc12Table(const TXc12Table&) = delete;
  TXc12Table& operator=(const TXc12Table&) = delete;

  int Id = 0;
  std::string Name;
  std::string DisplayName;
  std::string Comment;
  ssruntime::TXLSCellArea Ref{0, 0, 0, 0};  // header, data and totals rows
  std::uint8_t TableType = 0;               // worksheet
  int HeaderRowCount = 1;
  bool InsertRow = false;
  bool InsertRowShift = false;
  int TotalsRowCount = 0;
  bool TotalsRowShown = true;
  bool Published = false;
  // Attribute values as read.
  std::string HeaderRowDxfId;
  std::string DataDxfId;
  std::string TotalsRowDxfId;
  std::string HeaderRowBorderDxfId;
  std::string TableBorderDxfId;
  std::string TotalsRowBorderDxfId;
  std::string HeaderRowCellStyle;
  std::string DataCellStyle;
  std::string TotalsRowCellStyle;
  int ConnectionId = 0;
  TXc12AutoFilter AutoFilter;
  TXc12SortState SortState;
  TXc12TableColumns Columns;
  TXc12TableStyleInfo StyleInfo;
  TXc12ForeignAttributes Foreign;      // a later edition's revision id and the like, as read
  TXc12KeptDeclarations Declarations;  // of the part's document element
  TXc12KeptXml ExtLst;                 // as read
  // The kept query-table part; empty when none.
  ssruntime::TXpgSimpleDOM& QueryTable() const { return *FQueryTable; }
  TXLSClassFactory& ClassFactory() const { return FFactory; }

 private:
  TXLSClassFactory& FFactory;
  std::unique_ptr<ssruntime::TXpgSimpleDOM> FQueryTable;
};

class TXc12Tables {
 public:
  // The factory (not owned; null takes the model's default) goes to every new table.
  explicit TXc12Tables(TXLSClassFactory* factory = nullptr)
      : FFactory(factory != nullptr ? factory : &DefaultClassFactory()) {}

  TXc12Table& Add();
  // The table at index leaves the list, to the caller.
  std::unique_ptr<TXc12Table> Take(int index);
  // A table taken from another sheet of the same workbook (its class factory) joins the list at
  // its end.
  TXc12Table& Adopt(std::unique_ptr<TXc12Table> table);
  // The first table of that name, case ignored as everywhere in the engine; -1 when none.
  int FindByName(std::string_view name) const;
  // The first table whose area holds the cell (header and totals rows included); -1 when none.
  int FindByCell(int col, int row) const;
  // The position of the column of table tableIndex whose name equals the structured
  // reference's column text once unquoted, case ignored; -1 when none (or no such table).
  int FindColumn(int tableIndex, std::string_view text) const;
  // A structured reference's column text as a name: "''" gives "'", a lone "'" takes the
  // character after it literally.
  static std::string UnquoteColumnName(std::string_view text);
  int Count() const { return static_cast<int>(FItems.size()); }
  TXc12Table& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }

 private:
  TXLSClassFactory* FFactory;  // not owned
  std::vector<std::unique_ptr<TXc12Table>> FItems;
};

}  // namespace sscore

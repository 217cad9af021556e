// The autofilter of a sheet, a table or a custom view, with its filter columns, and the sort
// state. Fields follow the elements' attributes in schema order; enumerations are the value's
// position in the schema's enumeration; references are areas (unassigned: all -1).
#pragma once

#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/core/model/Xc12KeptXml5.h"
#include "spreadsheet/core/model/Xc12OwningList.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sscore {

class TXc12DXF;

class TXc12DateGroupItem {
 public:
  std::uint16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint8_t DateTimeGrouping = 0;  // year
};

using TXc12DateGroupItems = TXc12OwningList<TXc12DateGroupItem>;

class TXc12Filters {
 public:
  void Reset();

  bool Blank = false;
  std::uint8_t CalendarType = 0;
  std::vector<std::string> Values;
  TXc12DateGroupItems DateGroupItems;
};

class TXc12Top10 {
 public:
  bool InUse = false;
  bool Top = true;
  bool Percent = false;
  double Val = 0;
  double FilterVal = 0;
};

class TXc12CustomFilter {
 public:
  std::uint8_t Operator = 0;  // equal
  std::string Val;
};

class TXc12CustomFilters {
 public:
  bool InUse = false;
  TXc12CustomFilter First;
  TXc12CustomFilter Second;
  bool And = false;
};

constexpr std::uint8_t kDynamicFilterUnused = 255;

class TXc12DynamicFilter {
 public:
  std::uint8_t Type = kDynamicFilterUnused;
  double Val = 0;
  double MaxVal = 0;
};

class TXc12ColorFilter {
 public:
  TXc12DXF* Dxf = nullptr;  // the style sheet's, not owned; null = none
  bool CellColor = true;
};

class TXc12IconFilter {
 public:
  std::uint8_t IconSet = 0;
  int IconId = -1;
};

class TXc12FilterColumn : public TXLSModelObject {
 public:
  std::uint32_t ColId = 0;
  bool HiddenButton = false;
  bool ShowButton = false;
  TXc12Filters Filters;
  TXc12Top10 Top10;
  TXc12CustomFilters CustomFilters;
  TXc12DynamicFilter DynamicFilter;
  TXc12ColorFilter ColorFilter;
  TXc12IconFilter IconFilter;
  TXc12KeptXml ExtLst;  // as read
};

// sortMethod and sortBy positions.
enum : std::uint8_t { kSortMethodStroke = 0, kSortMethodPinYin = 1, kSortMethodNone = 2 };
enum : std::uint8_t {
  kSortByValue = 0,
  kSortByCellColor = 1,
  kSortByFontColor = 2,
  kSortByIcon = 3
};

class TXc12SortCondition {
 public:
  bool Descending = false;
  std::uint8_t SortBy = kSortByValue;
  ssruntime::TXLSCellArea Ref{0, 0, 0, 0};  // A1
  std::string CustomList;
  int DxfId = -1;            // -1: none
  std::uint8_t IconSet = 0;  // 3Arrows
  std::uint32_t IconId = 0;
};

using TXc12SortConditions = TXc12OwningList<TXc12SortCondition>;

class TXc12SortState {
 public:
  // The defaults; the conditions are emptied.
  void Clear();

  bool ColumnSort = false;
  bool CaseSensitive = false;
  std::uint8_t SortMethod = kSortMethodNone;
  ssruntime::TXLSCellArea Ref;
  TXc12SortConditions SortConditions;
  TXc12KeptXml ExtLst;  // as read
};

class TXc12FilterColumns {
 public:
  explicit TXc12FilterColumns(TXLSClassFactory& factory) : FFactory(factory) {}
  // A column from the class factory (kind 11), appended.
  TXc12FilterColumn& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TXc12FilterColumn& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  void Clear() { FItems.clear(); }

 private:
  TXLSClassFactory& FFactory;
  std::vector<std::unique_ptr<TXc12FilterColumn>> FItems;
};

class TXc12AutoFilter : public TXLSModelObject {
 public:
  // The factory (not owned; null takes the model's default) makes the filter columns.
  explicit TXc12AutoFilter(TXLSClassFactory* factory = nullptr);
  // No columns, the sort state's defaults and no area.
  void Clear();

  TXc12FilterColumns& FilterColumns() { return FFilterColumns; }
  const TXc12FilterColumns& FilterColumns() const { return FFilterColumns; }
  TXc12SortState SortState;
  ssruntime::TXLSCellArea Ref;
  TXc12ForeignAttributes Foreign;  // a later edition's revision id and the like, as read
  TXc12KeptXml ExtLst;             // as read

 private:
  TXc12FilterColumns FFilterColumns;
};

}  // namespace sscore

/*
 * Puts filter values, the sort state and a whole autofilter back to their defaults, and appends
 * filter columns made by the class factory.
 */
#include "spreadsheet/core/model/Xc12DataAutofilter5.h"

namespace sscore {

void TXc12Filters::Reset() {
  Blank = false;
  CalendarType = 0;
  Values.clear();
  DateGroupItems.Clear();
}

void TXc12SortState::Clear() {
  ColumnSort = false;
  CaseSensitive = false;
  SortMethod = kSortMethodNone;
  Ref = {};
  SortConditions.Clear();
  ExtLst.Clear();
}

TXc12FilterColumn& TXc12FilterColumns::Add() {
  // Create runs before the append, so if it raises, the list keeps its columns unchanged.
  return *FItems.emplace_back(FFactory.Create<TXc12FilterColumn>(xokAutoFilterColumn, nullptr));
}

TXc12AutoFilter::TXc12AutoFilter(TXLSClassFactory* factory)
    : FFilterColumns(factory != nullptr ? *factory : DefaultClassFactory()) {}

void TXc12AutoFilter::Clear() {
  FFilterColumns.Clear();
  SortState.Clear();
  Ref = {};
  Foreign.clear();
  ExtLst.Clear();
}

}  // namespace sscore

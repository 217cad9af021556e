// What a worksheet part holds besides its cells, columns and merged areas, read into the model
// sheet and written back from it: sheet properties, views with panes and selections, format
// and calculation properties, protection, protected ranges, scenarios, the autofilter and sort
// state, consolidation, custom views, phonetic properties, conditional formats, data
// validations, hyperlinks, print settings with their printer-settings parts, page breaks,
// custom properties, watched cells, ignored errors, smart tags, embedded objects, controls and
// web-publish items.
#pragma once

#include "spreadsheet/core/xlsx/XLSReadXLSX_p.h"

#include <functional>
#include <string>

namespace spreadsheetml::xpgParserXLSX {
class TCT_AutoFilter;
class TCT_Hyperlink;
class TCT_SortState;
class TCT_Worksheet;
}  // namespace spreadsheetml::xpgParserXLSX

namespace ssruntime {
class TOPCItem;
class TOPC_XLSX;
}  // namespace ssruntime

namespace sscore {

class TXc12AutoFilter;
class TXc12DataWorksheet;
class TXc12Hyperlink;
class TXc12SortState;

// The sheet being read, the open package (its current sheet is the one read) and how to report.
struct TSheetFeatureReader {
  TXc12DataWorksheet& Sheet;
  ssruntime::TOPC_XLSX& Container;
  TSkipItem Skip;
  // Content that would be lost by writing the workbook back (its element name).
  std::function<void(const std::string&)> NotWritable;
};

// XLSReadSheetFeatures5.cpp: every sheet element after the part is parsed; the printer settings
// a page setup names are read from the package.
void ReadSheetFeatures(const spreadsheetml::xpgParserXLSX::TCT_Worksheet& root,
                       const TSheetFeatureReader& reader);
// One hyperlink as it streams out of the part: an external target (r:id) keeps its text as the
// relationship holds it; one without r:id is a place in this workbook.
void ReadHyperlink(const spreadsheetml::xpgParserXLSX::TCT_Hyperlink& element,
                   const TSheetFeatureReader& reader);
// An autofilter (with its sort state) and a sort state, as sheets, custom views and tables hold
// them: invalid areas and formats skipped, extension lists kept as read.
void ReadAutoFilter(const spreadsheetml::xpgParserXLSX::TCT_AutoFilter& element,
                    TXc12AutoFilter& filter, const TSheetFeatureReader& reader);
void ReadSortState(const spreadsheetml::xpgParserXLSX::TCT_SortState& element,
                   TXc12SortState& state, const TSheetFeatureReader& reader);

// The sheet being written: its position in the workbook and its package item.
struct TSheetFeatureWriter {
  const TXc12DataWorksheet& Sheet;
  ssruntime::TOPC_XLSX& Container;
  ssruntime::TOPCItem& Item;
  // The sheet's first view carries tabSelected although the model's does not (no sheet of
  // the workbook has a selected tab, and this is the active one).
  bool SelectTab = false;
};

// XLSWriteSheetFeatures5.cpp: the sheet elements from the model, in schema order; printer
// settings are written as parts under the sheet's item. Rows, cells, columns and merged areas
// are not touched.
void FillSheetFeatures(const TSheetFeatureWriter& writer,
                       spreadsheetml::xpgParserXLSX::TCT_Worksheet& root);
// An autofilter (with its sort state) and a sort state as the sheet, its custom views and its
// tables write them.
void FillAutoFilter(const TXc12AutoFilter& filter,
                    spreadsheetml::xpgParserXLSX::TCT_AutoFilter& element);
void FillSortState(const TXc12SortState& state,
                   spreadsheetml::xpgParserXLSX::TCT_SortState& element);
// One hyperlink element; an external target gets a new relationship under the sheet.
void FillHyperlink(const TXc12Hyperlink& link, const TSheetFeatureWriter& writer,
                   spreadsheetml::xpgParserXLSX::TCT_Hyperlink& element);

}  // namespace sscore

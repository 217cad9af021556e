// Autofilters that the model holds and the xls sheet does not, made into the xls records and
// objects that show them: the sheet's filter-database name, the AUTOFILTERINFO record and the
// drop-downs on the header row.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/XlsAfterRead.h"
#include "spreadsheet/xls/drawing/ControlObjects.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"

#include <algorithm>
#include <cstdint>

namespace ssxls {

namespace {

// The sheet's live filter-database name, or null.
sscore::TXc12DefinedName* FilterDatabaseName(sscore::TXc12DefinedNames& names, int sheet) {
  for (int index = 0; index < names.Count(); ++index) {
    sscore::TXc12DefinedName& name = names.GetItems(index);
    if (!name.GetDeleted() && name.GetBuiltIn() == sscore::kBuiltInFilterDatabase &&
        name.GetLocalSheet() == sheet)
      return &name;
  }
  return nullptr;
}

// The drop-downs of the xls sheet's autofilter, when it has any.
bool HasAutofilterDropDowns(TSheet& sheet) {
  TControlComboBoxes& boxes = sheet.ControlObjects.ComboBoxes();
  for (int index = 0; index < boxes.Count(); ++index)
    if (boxes.GetItems(index).Control().Autofilter()) return true;
  return false;
}

}  // namespace

void CopyModelAutoFilters(TBIFF5& document, sscore::TTessaroon5& component) {
  sscore::TXc12Manager& manager = component.GetManager();
  sscore::TXc12DefinedNames& names = manager.GetWorkbook().DefinedNames();
  const int sheets = std::min(document.Sheets().Count(), manager.GetSheets().Count());
  for (int index = 0; index < sheets; ++index) {
    const sscore::TXc12DataWorksheet& model = manager.GetSheets().GetItems(index);
    ssruntime::TXLSCellArea area = model.AutoFilter().Ref;
    if (area.Col1 < 0 || area.Row1 < 0) continue;
    TSheet& sheet = document.Sheets().GetSheet(index);
    if (sheet.AutoFilters.InfoCount() >= 0 || sheet.AutoFilters.Count() > 0 ||
        HasAutofilterDropDowns(sheet))
      continue;  // the xls sheet holds an autofilter of its own
    if (area.Col2 < area.Col1) std::swap(area.Col1, area.Col2);
    if (area.Row2 < area.Row1) std::swap(area.Row1, area.Row2);
    area.Col2 = std::min(area.Col2, TAutoFilters::kMaxColumn);
    if (area.Col1 > area.Col2) continue;  // past the last column an xls sheet has
    const std::string range = ssruntime::QuoteSheetName(model.Name) + "!" +
                              ssruntime::AreaToRefStrAbs(area.Col1, area.Row1, area.Col2, area.Row2,
                                                         true, true, true, true);
    sscore::TXc12DefinedName* name = FilterDatabaseName(names, index);
    if (name == nullptr) {
      name = &names.AddBuiltIn(sscore::kBuiltInFilterDatabase, index);
      name->Hidden = true;
    }
    name->SetContent(range);
    const int columns = area.Col2 - area.Col1 + 1;
    const std::uint8_t info[2] = {static_cast<std::uint8_t>(columns),
                                  static_cast<std::uint8_t>(columns >> 8)};
    sheet.AutoFilters.LoadAutoFilterInfo(info);
    TControlComboBoxes& boxes = sheet.ControlObjects.ComboBoxes();
    boxes.AutofilterMode = true;
    try {
      for (int col = area.Col1; col <= area.Col2; ++col) {
        TControlComboBox& box = boxes.Add();
        box.SetCol1(col);
        box.SetRow1(area.Row1);
        box.SetCol2(col + 1);
        box.SetRow2(area.Row1 + 1);
      }
    } catch (...) {
      boxes.AutofilterMode = false;
      throw;
    }
    boxes.AutofilterMode = false;
  }
}

}  // namespace ssxls

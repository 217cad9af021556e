/*
 * Builds the model of each sheet and manages the ordered list of sheets in a workbook. A sheet
 * creates most of its parts through the class factory and shares the workbook's style sheet and
 * string table with the other sheets. NewSheet prepares a sheet for the end of the list, and Add
 * and Insert put it in place. Insert and Delete then renumber the list, because a sheet stores its
 * own position.
 */
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

namespace sscore {

TXc12InputCell& Tx12InputCells::AddCell(std::string_view ref) {
  TXc12InputCell& cell = Add();
  int col = 0;
  int row = 0;
  // The cell is added even when the reference can't be parsed; it then keeps its default position.
  // Parsing into locals means that a failed parse leaves nothing half set in the cell.
  if (ssruntime::RefStrToColRow(ref, col, row)) {
    cell.Col = col;
    cell.Row = row;
  }
  return cell;
}

void TXc12Scenarios::Clear() {
  // The base class must be named, since a plain Clear() would call this method again without end.
  TXc12OwningList<TXc12Scenario>::Clear();
  Current = 0;
  Show = 0;
}

TXc12Column& TXc12Columns::Add(TXc12XF* xf) {
  TXc12Column& column = TXc12OwningList<TXc12Column>::Add();
  // The pointer is stored as given, with no use counted here, while TXc12DataWorksheets::Delete
  // releases the format once for each column that has one.
  column.XF = xf;
  return column;
}

TXc12Column& TXc12Columns::Insert(int index, TXc12XF* xf) {
  TXc12Column& column = TXc12OwningList<TXc12Column>::Insert(index);
  column.XF = xf;
  return column;
}

std::unique_ptr<TCellArea> TXc12MergedCells::CreateArea() {
  return FFactory->Create<TXc12MergedCell>(xokMergedCell, this);
}

// --- TXc12DataWorksheet ----------------------------------------------------------------------

TXc12DataWorksheet::TXc12DataWorksheet(TXLSClassFactory& factory, TXc12DataStyleSheet& styles,
                                       TXc12DataSST& sst, int index, TXLSModelObject* images)
    : Comments(styles),
      Tables(&factory),
      CustomSheetViews(factory),
      FFactory(factory),
      FStyles(styles),
      FSST(sst) {
  SetIndex(index);
  FCells = std::make_unique<TXLSCellMMU>(index, styles, sst);
  // The drawing is created with the images object, unlike the parts below, which are created with
  // this sheet.
  FDrawing = factory.Create<TXc12SheetDrawing>(xokDrawing, images);
  FLegacyDrawing = std::make_unique<ssruntime::TXpgSimpleDOM>();
  FHyperlinks = factory.Create<TXc12Hyperlinks>(xokHyperlinks, this);
  FMergedCells = factory.Create<TXc12MergedCells>(xokMergedCells, this);
  FAutoFilter = factory.Create<TXc12AutoFilter>(xokAutoFilter, this);
  FConditionalFormats = factory.Create<TXc12ConditionalFormattings>(xokConditionalFormats, this);
  // The conditional formats keep a pointer back to the sheet, so the sheet must stay at the same
  // address for as long as they exist.
  FConditionalFormats->Sheet = this;
  FDataValidations = factory.Create<TXc12DataValidations>(xokDataValidations, this);
  AddDefaultSheetView(SheetViews);
}

TXc12DataWorksheet::~TXc12DataWorksheet() = default;

ssruntime::TXLSCellArea TXc12DataWorksheet::GetDimension() const {
  return FCells->Dimension();
}

void TXc12DataWorksheet::SetDimension(const ssruntime::TXLSCellArea& area) {
  FCells->SetDimension(area);
}

std::string TXc12DataWorksheet::GetQuotedName() const {
  // The qualifier selects the free function; without it the name would find this member, which
  // takes no argument.
  return sscore::GetQuotedName(Name);
}

// --- TXc12DataWorksheets ---------------------------------------------------------------------

TXc12DataWorksheets::TXc12DataWorksheets(TXLSClassFactory& factory, TXc12DataStyleSheet& styles,
                                         TXc12DataSST& sst, TXLSModelObject* images)
    : FFactory(factory), FStyles(styles), FSST(sst), FImages(images) {}

TXc12DataWorksheets::~TXc12DataWorksheets() = default;

std::unique_ptr<TXc12DataWorksheet> TXc12DataWorksheets::NewSheet() {
  // Count() is the index the sheet gets if appended: with 2 sheets present, the new one has index
  // 2 and SheetId 3.
  auto sheet = std::make_unique<TXc12DataWorksheet>(FFactory, FStyles, FSST, Count(), FImages);
  sheet->SheetId = Count() + 1;
  return sheet;
}

TXc12DataWorksheet& TXc12DataWorksheets::Add(int sheetId) {
  std::unique_ptr<TXc12DataWorksheet> sheet = NewSheet();
  // A negative id keeps the one NewSheet chose; 0 is taken as given.
  if (sheetId >= 0) sheet->SheetId = sheetId;
  return *FItems.emplace_back(std::move(sheet));
}

TXc12DataWorksheet& TXc12DataWorksheets::Insert(int position) {
  // A position equal to Count() is allowed and appends.
  if (position < 0 || position > Count())
    throw ESpreadsheetCore("Sheet position " + std::to_string(position) +
                           " lies outside the workbook's " + std::to_string(Count()) + " sheets");
  auto& sheet = *FItems.insert(FItems.begin() + position, NewSheet());
  // The new sheet still carries the index of an appended one, and the sheets after it have moved
  // up by one. Defined names and book views are not adjusted here;
  // TXc12DataWorkbook::SheetsInserted does that.
  ReIndex();
  return *sheet;
}

void TXc12DataWorksheets::Delete(int index) {
  // Raises outside the list. The cells give back their strings and formats, so the tables the
  // workbook keeps hold nothing for a sheet that is gone.
  TXc12DataWorksheet& sheet = GetItems(index);
  sheet.Cells().ReleaseUsesAndClear();
  // Column formats are held apart from the cells, so they are released separately, and this must
  // happen before the erase destroys the columns.
  for (int column = 0; column < sheet.Columns.Count(); ++column)
    if (TXc12XF* xf = sheet.Columns.GetItems(column).XF; xf != nullptr)
      FStyles.XFEditor().ReleaseXF(*xf);
  FItems.erase(FItems.begin() + index);
  ReIndex();
}

void TXc12DataWorksheets::Clear() {
  // The sheets go first because they hold references to both tables. Uses need no release one by
  // one, as the tables are then emptied whole.
  FItems.clear();
  FSST.Clear();
  FStyles.Clear();
}

int TXc12DataWorksheets::FindByName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (ssruntime::SameNameIgnoringCase(GetItems(i).Name, name)) return i;
  return -1;
}

void TXc12DataWorksheets::ReIndex() {
  for (int i = 0; i < Count(); ++i) GetItems(i).SetIndex(i);
}

}  // namespace sscore

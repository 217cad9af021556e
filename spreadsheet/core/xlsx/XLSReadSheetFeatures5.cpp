// The sheet elements of a worksheet part copied into the model sheet. References the file gets
// wrong are skipped with a warning; extension lists are kept as read, and what can not be kept
// is noted, so that the workbook is not written back without it.
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSKeptXml_p.h"
#include "spreadsheet/core/xlsx/XLSSheetFeatures_p.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <algorithm>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

// Enum takes this value to mean that the file did not give the attribute, and puts the caller's
// default in its place.
constexpr std::uint8_t kUnsetEnum = 255;

// Copies one parsed worksheet into the model sheet. Read walks the root element and hands each
// child to a method of its own; the public methods for a hyperlink, a filter and a sort state
// serve callers that hold just that element. The object keeps references to the context, the sheet
// and its styles and owns none of them, so it must not outlive them.
class TFeatureReader {
 public:
  explicit TFeatureReader(const TSheetFeatureReader& context)
      : FContext(context), FSheet(context.Sheet), FStyles(context.Sheet.StyleSheet()) {}

  void Read(const xlsx::TCT_Worksheet& root);
  void ReadHyperlink(const xlsx::TCT_Hyperlink& element);
  void ReadAutoFilter(const xlsx::TCT_AutoFilter& element, TXc12AutoFilter& filter) const;
  void ReadSortState(const xlsx::TCT_SortState& element, TXc12SortState& state) const;

 private:
  void Skip(const std::string& what) const { FContext.Skip(what); }
  void NotWritable(const std::string& what) const { FContext.NotWritable(what); }
  // Kept as read, unless it names a differential format by index.
  void KeepExtensions(const xlsx::TCT_ExtensionList& list, TXc12KeptXml& kept) const {
    // The sscore:: prefix is needed: this member has the same name and hides the free function, so
    // a plain call would find the member itself.
    if (!sscore::KeepExtensions(list, kept)) NotWritable("extLst");
  }

  // An area or cell; an empty text leaves the area unassigned.
  void Area(const std::string& text, ssruntime::TXLSCellArea& area, const char* what) const;
  void Areas(const ssruntime::TStringXpgList& list, TCellAreas& areas, const char* what) const;
  TXc12DXF* Dxf(int id, const char* what) const;
  // With a fallback of 3, 255 gives 3 and 2 stays 2. Other values pass unchecked, even those the
  // model has no name for.
  static std::uint8_t Enum(std::uint8_t value, std::uint8_t fallback) {
    return value == kUnsetEnum ? fallback : value;
  }

  void ReadSheetPr(const xlsx::TCT_SheetPr& element);
  void ReadViews(const xlsx::TCT_SheetViews& element);
  void ReadPane(const xlsx::TCT_Pane& element, TXc12Pane& pane) const;
  void ReadSelection(const xlsx::TCT_Selection& element, TXc12Selection& selection) const;
  void ReadPivotSelection(const xlsx::TCT_PivotSelection& element,
                          TXc12PivotSelection& selection) const;
  void ReadFormatPr(const xlsx::TCT_SheetFormatPr& element);
  void ReadProtection(const xlsx::TCT_Worksheet& root);
  void ReadScenarios(const xlsx::TCT_Scenarios& element);
  void ReadConsolidate(const xlsx::TCT_DataConsolidate& element);
  void ReadCustomViews(const xlsx::TCT_CustomSheetViews& element);
  void ReadConditionalFormats(const xlsx::TCT_ConditionalFormattingXpgList& list);
  void ReadCfvo(const xlsx::TCT_Cfvo& element, TXc12Cfvo& cfvo) const;
  void ReadValidations(const xlsx::TCT_DataValidations& element);
  static void ReadPrintOptions(const xlsx::TCT_PrintOptions& element, TXc12PrintOptions& options);
  static void ReadMargins(const xlsx::TCT_PageMargins& element, TXc12PageMargins& margins);
  void ReadPageSetup(const xlsx::TCT_PageSetup& element, TXc12PageSetup& setup) const;
  static void ReadHeaderFooter(const xlsx::TCT_HeaderFooter& element, TXc12HeaderFooter& texts);
  static void ReadBreaks(const xlsx::TCT_PageBreak& element, TXc12PageBreaks& breaks);
  void ReadObjects(const xlsx::TCT_Worksheet& root);

  const TSheetFeatureReader& FContext;
  TXc12DataWorksheet& FSheet;
  TXc12DataStyleSheet& FStyles;
};

void TFeatureReader::Area(const std::string& text, ssruntime::TXLSCellArea& area,
                          const char* what) const {
  // Parsed into a local first, so a text that is refused leaves area as the caller had it. Callers
  // that need a real area must also test for a negative row, as an empty text is not refused here.
  ssruntime::TXLSCellArea read;
  if (!ssruntime::AreaStrToArea(text, read)) {
    Skip(std::string(what) + " \"" + text + "\"");
    return;
  }
  area = read;
}

void TFeatureReader::Areas(const ssruntime::TStringXpgList& list, TCellAreas& areas,
                           const char* what) const {
  // The old areas go first, even when the list is empty. After that each entry stands alone: when
  // one of three is refused, the other two stay and one warning is given.
  areas.Clear();
  for (int index = 0; index < list.GetCount(); ++index)
    if (!areas.AddRef(list.GetItems(index)))
      Skip(std::string(what) + " \"" + list.GetItems(index) + "\"");
}

TXc12DXF* TFeatureReader::Dxf(int id, const char* what) const {
  // A negative id means that no format was named, which is no loss and gives no warning. With five
  // formats the ids 0 to 4 can be found; 5, or an empty slot within the range, goes on to the
  // warning below.
  if (id < 0) return nullptr;
  if (static_cast<std::size_t>(id) < FStyles.DXFs().Count())
    if (TXc12DXF* dxf = FStyles.DXFs().GetItems(static_cast<std::size_t>(id)); dxf != nullptr)
      return dxf;
  // Its format would be lost: the workbook is not written back.
  Skip("differential format " + std::to_string(id) + " of " + what);
  NotWritable("dxfId");
  return nullptr;
}

// Children tested with Available are copied only when the file has them, so the model's defaults
// survive a missing one. The sheet format, the calculation flag and the protection are copied
// without that test: for a missing element the values of the parser's own object land in the
// model.
void TFeatureReader::Read(const xlsx::TCT_Worksheet& root) {
  if (root.SheetPr().Available()) ReadSheetPr(root.SheetPr());
  if (root.SheetViews().Available()) ReadViews(root.SheetViews());
  ReadFormatPr(root.SheetFormatPr());
  FSheet.SheetCalcPr.FullCalcOnLoad = root.SheetCalcPr().FullCalcOnLoad();
  ReadProtection(root);
  // The test is on the number of scenarios, not on the element: one without scenarios leaves
  // Current, Show and Sqref of the model untouched. The custom views below are tested the same
  // way.
  if (root.Scenarios().Scenario().Count() > 0) ReadScenarios(root.Scenarios());
  if (root.AutoFilter().Available()) ReadAutoFilter(root.AutoFilter(), FSheet.AutoFilter());
  if (root.SortState().Available()) ReadSortState(root.SortState(), FSheet.SortState);
  if (root.DataConsolidate().Available()) ReadConsolidate(root.DataConsolidate());
  if (root.CustomSheetViews().CustomSheetView().Count() > 0)
    ReadCustomViews(root.CustomSheetViews());
  if (root.PhoneticPr().Available()) {
    FSheet.PhoneticPr.FontId = static_cast<std::uint32_t>(std::max(0, root.PhoneticPr().FontId()));
    // The fallback is the value the model already holds, so an attribute the file leaves out
    // changes nothing.
    FSheet.PhoneticPr.Type = Enum(root.PhoneticPr().Type(), FSheet.PhoneticPr.Type);
    FSheet.PhoneticPr.Alignment = Enum(root.PhoneticPr().Alignment(), FSheet.PhoneticPr.Alignment);
  }
  ReadConditionalFormats(root.ConditionalFormatting());
  if (root.DataValidations().Available()) ReadValidations(root.DataValidations());
  if (root.PrintOptions().Available()) ReadPrintOptions(root.PrintOptions(), FSheet.PrintOptions);
  if (root.PageMargins().Available()) ReadMargins(root.PageMargins(), FSheet.PageMargins);
  if (root.PageSetup().Available()) ReadPageSetup(root.PageSetup(), FSheet.PageSetup);
  if (root.HeaderFooter().Available()) ReadHeaderFooter(root.HeaderFooter(), FSheet.HeaderFooter);
  // Called without a test, since ReadBreaks clears its target first: a sheet without breaks in the
  // file ends with none in the model.
  ReadBreaks(root.RowBreaks(), FSheet.RowBreaks);
  ReadBreaks(root.ColBreaks(), FSheet.ColBreaks);
  ReadObjects(root);
}

void TFeatureReader::ReadSheetPr(const xlsx::TCT_SheetPr& element) {
  TXc12SheetPr& pr = FSheet.SheetPr;
  pr.SyncHorizontal = element.SyncHorizontal();
  pr.SyncVertical = element.SyncVertical();
  Area(element.SyncRef(), pr.SyncRef, "syncRef");
  pr.TransitionEvaluation = element.TransitionEvaluation();
  pr.TransitionEntry = element.TransitionEntry();
  pr.Published = element.Published();
  pr.CodeName = element.CodeName();
  pr.FilterMode = element.FilterMode();
  pr.EnableFormatConditionsCalculation = element.EnableFormatConditionsCalculation();
  // Colour, outline and page setup flags sit in child elements of their own. Where one is missing,
  // the model keeps its values for that group alone.
  if (element.TabColor().Available()) pr.TabColor = ReadColor(element.TabColor());
  if (element.OutlinePr().Available()) {
    pr.OutlinePr.ApplyStyles = element.OutlinePr().ApplyStyles();
    pr.OutlinePr.SummaryBelow = element.OutlinePr().SummaryBelow();
    pr.OutlinePr.SummaryRight = element.OutlinePr().SummaryRight();
    pr.OutlinePr.ShowOutlineSymbols = element.OutlinePr().ShowOutlineSymbols();
  }
  if (element.PageSetUpPr().Available()) {
    pr.PageSetUpPr.AutoPageBreaks = element.PageSetUpPr().AutoPageBreaks();
    pr.PageSetUpPr.FitToPage = element.PageSetUpPr().FitToPage();
  }
}

void TFeatureReader::ReadPane(const xlsx::TCT_Pane& element, TXc12Pane& pane) const {
  // Reset before the test, so a view without a pane ends with Present false and no split or corner
  // left from before.
  pane.Reset();
  if (!element.Available()) return;
  pane.Present = true;
  pane.XSplit = element.XSplit();
  pane.YSplit = element.YSplit();
  Area(element.TopLeftCell(), pane.TopLeftCell, "pane topLeftCell");
  // A file that leaves these two attributes out means the top left pane and a plain split, not
  // frozen panes.
  pane.ActivePane = Enum(element.ActivePane(), kPaneTopLeft);
  pane.State = Enum(element.State(), kPaneSplit);
}

void TFeatureReader::ReadSelection(const xlsx::TCT_Selection& element,
                                   TXc12Selection& selection) const {
  selection.Pane = Enum(element.Pane(), kPaneTopLeft);
  if (!element.ActiveCell().empty()) {
    // Parsed into locals, so a refused reference leaves the selection's active cell where it was.
    // An empty reference does the same without a warning.
    int col = 0, row = 0;
    if (ssruntime::RefStrToColRow(element.ActiveCell(), col, row)) {
      selection.ActiveCol = col;
      selection.ActiveRow = row;
    } else {
      Skip("active cell \"" + element.ActiveCell() + "\"");
    }
  }
  selection.ActiveCellId = std::max(0, element.ActiveCellId());
  // The count is tested because Areas clears its target first: called with an empty list it would
  // leave the selection without any area, while a missing sqref should keep the one the selection
  // starts with.
  if (element.Sqref().GetCount() > 0) Areas(element.Sqref(), selection.Sqref, "selection");
}

void TFeatureReader::ReadPivotSelection(const xlsx::TCT_PivotSelection& element,
                                        TXc12PivotSelection& selection) const {
  // The parser's numbers are signed and the model's are not. Without the floor of 0 a value of -1
  // would turn into 4294967295 in the cast.
  const auto positive = [](int value) { return static_cast<std::uint32_t>(std::max(0, value)); };
  selection.Pane = Enum(element.Pane(), kPaneTopLeft);
  selection.ShowHeader = element.ShowHeader();
  selection.Label = element.Label();
  selection.Data = element.Data();
  selection.Extendable = element.Extendable();
  selection.Count = positive(element.Count());
  selection.Axis = Enum(element.Axis(), kPivotAxisUnassigned);
  selection.Dimension = positive(element.Dimension());
  selection.Start = positive(element.Start());
  selection.Min = positive(element.Min());
  selection.Max = positive(element.Max());
  selection.ActiveRow = positive(element.ActiveRow());
  selection.ActiveCol = positive(element.ActiveCol());
  selection.PreviousRow = positive(element.PreviousRow());
  selection.PreviousCol = positive(element.PreviousCol());
  selection.Click = positive(element.Click());
  // Only the text of the relationship id is copied; the part it names is not opened here.
  selection.RelId = element.Id();
  const xlsx::TCT_PivotArea& source = element.PivotArea();
  TXc12PivotArea& area = selection.PivotArea;
  area.Field = source.Field();
  // Unset keeps the type a new pivot area starts with, whereas an unset axis becomes the explicit
  // "unassigned" value further down.
  area.Type = Enum(source.Type(), area.Type);
  area.DataOnly = source.DataOnly();
  area.LabelOnly = source.LabelOnly();
  area.GrandRow = source.GrandRow();
  area.GrandCol = source.GrandCol();
  area.CacheIndex = source.CacheIndex();
  area.Outline = source.Outline();
  Area(source.Offset(), area.Offset, "pivot area offset");
  area.CollapsedLevelsAreSubtotals = source.CollapsedLevelsAreSubtotals();
  area.Axis = Enum(source.Axis(), kPivotAxisUnassigned);
  area.FieldPosition = positive(source.FieldPosition());
  KeepExtensions(source.ExtLst(), area.ExtLst);
  for (int index = 0; index < source.References().Reference().Count(); ++index) {
    const xlsx::TCT_PivotAreaReference& item = source.References().Reference().GetItems(index);
    TXc12PivotAreaReference& reference = area.References.Add();
    // Cast directly and without the floor of 0 used for the numbers around it, so a negative field
    // keeps its bits: -2 becomes 4294967294 and not 0.
    reference.Field = static_cast<std::uint32_t>(item.Field());
    reference.Selected = item.Selected();
    reference.ByPosition = item.ByPosition();
    reference.Relative = item.Relative();
    reference.DefaultSubtotal = item.DefaultSubtotal();
    reference.SumSubtotal = item.SumSubtotal();
    reference.CountASubtotal = item.CountASubtotal();
    reference.AvgSubtotal = item.AvgSubtotal();
    reference.MaxSubtotal = item.MaxSubtotal();
    reference.MinSubtotal = item.MinSubtotal();
    reference.ProductSubtotal = item.ProductSubtotal();
    reference.CountSubtotal = item.CountSubtotal();
    reference.StdDevSubtotal = item.StdDevSubtotal();
    reference.StdDevPSubtotal = item.StdDevPSubtotal();
    reference.VarSubtotal = item.VarSubtotal();
    reference.VarPSubtotal = item.VarPSubtotal();
    for (int at = 0; at < item.X().Count(); ++at)
      reference.Items.push_back(positive(item.X().GetItems(at).V()));
    // Each reference has an extension list of its own besides that of the pivot area. Either one
    // can mark the workbook as not writable.
    KeepExtensions(item.ExtLst(), reference.ExtLst);
  }
}

void TFeatureReader::ReadViews(const xlsx::TCT_SheetViews& element) {
  // The views of the file replace those the sheet had, and do not follow them.
  FSheet.SheetViews.Clear();
  // This list belongs to the element around the views; the list of each single view is kept in the
  // view at the end of the loop.
  KeepExtensions(element.ExtLst(), FSheet.SheetViewsExtLst);
  for (int index = 0; index < element.SheetView().Count(); ++index) {
    const xlsx::TCT_SheetView& item = element.SheetView().GetItems(index);
    TXc12SheetView& view = FSheet.SheetViews.Add();
    view.WindowProtection = item.WindowProtection();
    view.ShowFormulas = item.ShowFormulas();
    view.ShowGridLines = item.ShowGridLines();
    view.ShowRowColHeaders = item.ShowRowColHeaders();
    view.ShowZeros = item.ShowZeros();
    view.RightToLeft = item.RightToLeft();
    view.TabSelected = item.TabSelected();
    view.ShowRuler = item.ShowRuler();
    view.ShowOutlineSymbols = item.ShowOutlineSymbols();
    view.DefaultGridColor = item.DefaultGridColor();
    view.ShowWhiteSpace = item.ShowWhiteSpace();
    view.View = Enum(item.View(), kViewNormal);
    Area(item.TopLeftCell(), view.TopLeftCell, "topLeftCell");
    // The colour index, the zoom values and the workbook view id are copied as the file gives
    // them, with no range test here.
    view.ColorId = item.ColorId();
    view.ZoomScale = item.ZoomScale();
    view.ZoomScaleNormal = item.ZoomScaleNormal();
    view.ZoomScaleSheetLayoutView = item.ZoomScaleSheetLayoutView();
    view.ZoomScalePageLayoutView = item.ZoomScalePageLayoutView();
    view.WorkbookViewId = item.WorkbookViewId();
    ReadPane(item.Pane(), view.Pane);
    // Add makes the entry and the call fills it in place, so the selections keep the order of the
    // file and a view can end with several, or with none when the file has none.
    for (int at = 0; at < item.Selection().Count(); ++at)
      ReadSelection(item.Selection().GetItems(at), view.Selections.Add());
    for (int at = 0; at < item.PivotSelection().Count(); ++at)
      ReadPivotSelection(item.PivotSelection().GetItems(at), view.PivotSelections.Add());
    KeepExtensions(item.ExtLst(), view.ExtLst);
  }
}

void TFeatureReader::ReadFormatPr(const xlsx::TCT_SheetFormatPr& element) {
  TXc12SheetFormatPr& pr = FSheet.SheetFormatPr;
  // Held to 0 to 255 before the cast: 300 becomes 255 and -1 becomes 0.
  pr.BaseColWidth = static_cast<std::uint32_t>(std::clamp(element.BaseColWidth(), 0, 255));
  pr.DefaultColWidth = element.DefaultColWidth();
  // A height of zero or less is not taken over, so rows keep the model's default height and do not
  // collapse.
  if (element.DefaultRowHeight() > 0) pr.DefaultRowHeight = element.DefaultRowHeight();
  pr.CustomHeight = element.CustomHeight();
  pr.ZeroHeight = element.ZeroHeight();
  pr.ThickTop = element.ThickTop();
  pr.ThickBottom = element.ThickBottom();
  // Outline levels run from 0 to 7. The clamp has to come before the narrowing cast, as 256 cast
  // to eight bits would read as level 0, while clamped it gives 7.
  pr.OutlineLevelRow = static_cast<std::uint8_t>(std::clamp(element.OutlineLevelRow(), 0, 7));
  pr.OutlineLevelCol = static_cast<std::uint8_t>(std::clamp(element.OutlineLevelCol(), 0, 7));
  // What the parser set aside as foreign on this element is stored on the sheet itself, not in
  // SheetFormatPr.
  FSheet.SheetFormatForeign = element.Foreign().Items();
}

// Takes the root because it reads two of its children: the protection of the sheet and the list of
// protected ranges, each range with a password and hash values of its own.
void TFeatureReader::ReadProtection(const xlsx::TCT_Worksheet& root) {
  const xlsx::TCT_SheetProtection& element = root.SheetProtection();
  TXc12SheetProtection& protection = FSheet.SheetProtection;
  // The older password form is a 16-bit hash, and the cast keeps the low 16 bits. The newer form
  // is the algorithm name, hash, salt and spin count below; both are copied side by side and
  // nothing is computed from them.
  protection.Password = static_cast<std::uint16_t>(element.Password());
  protection.Sheet = element.Sheet();
  protection.Objects = element.Objects();
  protection.Scenarios = element.Scenarios();
  protection.FormatCells = element.FormatCells();
  protection.FormatColumns = element.FormatColumns();
  protection.FormatRows = element.FormatRows();
  protection.InsertColumns = element.InsertColumns();
  protection.InsertRows = element.InsertRows();
  protection.InsertHyperlinks = element.InsertHyperlinks();
  protection.DeleteColumns = element.DeleteColumns();
  protection.DeleteRows = element.DeleteRows();
  protection.SelectLockedCells = element.SelectLockedCells();
  protection.Sort = element.Sort();
  protection.AutoFilter = element.AutoFilter();
  protection.PivotTables = element.PivotTables();
  protection.SelectUnlockedCells = element.SelectUnlockedCells();
  protection.AlgorithmName = element.AlgorithmName();
  protection.HashValue = element.HashValue();
  protection.SaltValue = element.SaltValue();
  protection.SpinCount = element.SpinCount();
  const xlsx::TCT_ProtectedRangeXpgList& ranges = root.ProtectedRanges().ProtectedRange();
  for (int index = 0; index < ranges.Count(); ++index) {
    const xlsx::TCT_ProtectedRange& item = ranges.GetItems(index);
    // Added without clearing the list first. The same holds for scenarios, consolidation
    // references, custom views, conditional formats, validations and the lists in ReadObjects, so
    // reading a second worksheet into the same sheet would pile the entries up.
    TXc12ProtectedRange& range = FSheet.ProtectedRanges.Add();
    range.Password = static_cast<std::uint16_t>(item.Password());
    // A range stays in the model even when some of its areas are refused, so its name and password
    // values are not lost with them.
    Areas(item.Sqref(), range.Sqref, "protected range");
    range.Name = item.Name();
    range.SecurityDescriptor = item.SecurityDescriptor();
    range.AlgorithmName = item.AlgorithmName();
    range.HashValue = item.HashValue();
    range.SaltValue = item.SaltValue();
    range.SpinCount = item.SpinCount();
  }
}

void TFeatureReader::ReadScenarios(const xlsx::TCT_Scenarios& element) {
  TXc12Scenarios& scenarios = FSheet.Scenarios;
  scenarios.Current = static_cast<std::uint32_t>(std::max(0, element.Current()));
  scenarios.Show = static_cast<std::uint32_t>(std::max(0, element.Show()));
  Areas(element.Sqref(), scenarios.Sqref, "scenarios");
  for (int index = 0; index < element.Scenario().Count(); ++index) {
    const xlsx::TCT_Scenario& item = element.Scenario().GetItems(index);
    TXc12Scenario& scenario = scenarios.Add();
    scenario.Name = item.Name();
    scenario.Locked = item.Locked();
    scenario.Hidden = item.Hidden();
    scenario.User = item.User();
    scenario.Comment = item.Comment();
    for (int at = 0; at < item.InputCells().Count(); ++at) {
      const xlsx::TCT_InputCells& input = item.InputCells().GetItems(at);
      int col = 0, row = 0;
      // Parsed here only as a check, col and row are not used afterwards: AddCell takes the text.
      // A bad reference drops this one input cell, and the scenario keeps the others.
      if (!ssruntime::RefStrToColRow(input.R(), col, row)) {
        Skip("scenario input cell \"" + input.R() + "\"");
        continue;
      }
      TXc12InputCell& cell = scenario.InputCells.AddCell(input.R());
      cell.Deleted = input.Deleted();
      cell.Undone = input.Undone();
      cell.Val = input.Val();
      cell.NumFmtId = static_cast<std::uint32_t>(std::max(0, input.NumFmtId()));
    }
  }
}

void TFeatureReader::ReadAutoFilter(const xlsx::TCT_AutoFilter& element,
                                    TXc12AutoFilter& filter) const {
  // Used for the sheet's filter, for the filter of a custom view and for callers of the free
  // function. Whatever the target held is dropped first, so the result depends on the element
  // alone.
  filter.Clear();
  Area(element.Ref(), filter.Ref, "autoFilter");
  filter.Foreign = element.Foreign().Items();
  KeepExtensions(element.ExtLst(), filter.ExtLst);
  for (int index = 0; index < element.FilterColumn().Count(); ++index) {
    const xlsx::TCT_FilterColumn& item = element.FilterColumn().GetItems(index);
    TXc12FilterColumn& column = filter.FilterColumns().Add();
    // Counted from the first column of the filter's area, not of the sheet: in a filter on C1:F20
    // the id 0 is column C.
    column.ColId = static_cast<std::uint32_t>(std::max(0, item.ColId()));
    column.HiddenButton = item.HiddenButton();
    column.ShowButton = item.ShowButton();
    KeepExtensions(item.ExtLst(), column.ExtLst);
    // Read without a presence test: a column with no value list ends with no values and no date
    // groups.
    const xlsx::TCT_Filters& filters = item.Filters();
    column.Filters.Blank = filters.Blank();
    column.Filters.CalendarType = Enum(filters.CalendarType(), 0);
    for (int at = 0; at < filters.Filter().Count(); ++at)
      column.Filters.Values.push_back(filters.Filter().GetItems(at).Val());
    for (int at = 0; at < filters.DateGroupItem().Count(); ++at) {
      const xlsx::TCT_DateGroupItem& date = filters.DateGroupItem().GetItems(at);
      TXc12DateGroupItem& group = column.Filters.DateGroupItems.Add();
      // Clamped before narrowing to 16 bits: 70000 becomes 65535, where a bare cast would give
      // 4464. Whether the parts form a real date is not tested.
      const auto part = [](int value) {
        return static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
      };
      group.Year = part(date.Year());
      group.Month = part(date.Month());
      group.Day = part(date.Day());
      group.Hour = part(date.Hour());
      group.Minute = part(date.Minute());
      group.Second = part(date.Second());
      group.DateTimeGrouping = Enum(date.DateTimeGrouping(), 0);
    }
    if (item.Top10().Available()) {
      // Top10 and the custom filters carry a flag that says they are in use. It is only ever set
      // here, so a new column has to start with it off.
      column.Top10.InUse = true;
      column.Top10.Top = item.Top10().Top();
      column.Top10.Percent = item.Top10().Percent();
      column.Top10.Val = item.Top10().Val();
      column.Top10.FilterVal = item.Top10().FilterVal();
    }
    const xlsx::TCT_CustomFilterXpgList& custom = item.CustomFilters().CustomFilter();
    // The number of conditions decides, not the element: an empty one does not switch the custom
    // filter on. The model has room for two conditions, and with one the second keeps its starting
    // values.
    if (custom.Count() > 0) {
      column.CustomFilters.InUse = true;
      column.CustomFilters.And = item.CustomFilters().And();
      column.CustomFilters.First.Operator = Enum(custom.GetItems(0).Operator(), 0);
      column.CustomFilters.First.Val = custom.GetItems(0).Val();
      if (custom.Count() > 1) {
        column.CustomFilters.Second.Operator = Enum(custom.GetItems(1).Operator(), 0);
        column.CustomFilters.Second.Val = custom.GetItems(1).Val();
      }
    }
    if (item.DynamicFilter().Available()) {
      column.DynamicFilter.Type = item.DynamicFilter().Type();
      column.DynamicFilter.Val = item.DynamicFilter().Val();
      column.DynamicFilter.MaxVal = item.DynamicFilter().MaxVal();
    } else {
      // This filter has no flag: its Type also tells whether it is in use, so a missing element
      // has to be written down as the unused value.
      column.DynamicFilter.Type = kDynamicFilterUnused;
    }
    if (item.ColorFilter().Available()) {
      // Null both for a filter without a format and for an index the styles lack; only the second
      // warns and marks the workbook as not writable.
      column.ColorFilter.Dxf = Dxf(item.ColorFilter().DxfId(), "a colour filter");
      column.ColorFilter.CellColor = item.ColorFilter().CellColor();
    }
    if (item.IconFilter().Available()) {
      column.IconFilter.IconSet = Enum(item.IconFilter().IconSet(), 0);
      column.IconFilter.IconId = std::max(0, item.IconFilter().IconId());
    }
  }
  // A sort state inside the filter belongs to the filter. The sheet has another of its own, which
  // Read handles separately.
  if (element.SortState().Available()) ReadSortState(element.SortState(), filter.SortState);
}

void TFeatureReader::ReadSortState(const xlsx::TCT_SortState& element,
                                   TXc12SortState& state) const {
  state.Clear();
  KeepExtensions(element.ExtLst(), state.ExtLst);
  state.ColumnSort = element.ColumnSort();
  state.CaseSensitive = element.CaseSensitive();
  state.SortMethod = Enum(element.SortMethod(), kSortMethodNone);
  Area(element.Ref(), state.Ref, "sortState");
  for (int index = 0; index < element.SortCondition().Count(); ++index) {
    const xlsx::TCT_SortCondition& item = element.SortCondition().GetItems(index);
    ssruntime::TXLSCellArea ref;
    // An empty text gets through the parser with no row set, hence the second test. The check
    // comes before Add, so a refused condition leaves no blank entry behind.
    if (!ssruntime::AreaStrToArea(item.Ref(), ref) || ref.Row1 < 0) {
      Skip("sort condition \"" + item.Ref() + "\"");
      continue;
    }
    TXc12SortCondition& condition = state.SortConditions.Add();
    condition.Descending = item.Descending();
    condition.SortBy = Enum(item.SortBy(), kSortByValue);
    condition.Ref = ref;
    condition.CustomList = item.CustomList();
    // The model keeps an index here, not a pointer as for colour filters and rules; Dxf is called
    // to test it. With three formats, 2 stays 2 and 3 becomes -1 with a warning, while a negative
    // id becomes -1 silently.
    condition.DxfId =
        item.DxfId() >= 0 && Dxf(item.DxfId(), "a sort condition") != nullptr ? item.DxfId() : -1;
    condition.IconSet = Enum(item.IconSet(), 0);
    condition.IconId = static_cast<std::uint32_t>(std::max(0, item.IconId()));
  }
}

void TFeatureReader::ReadConsolidate(const xlsx::TCT_DataConsolidate& element) {
  TXc12DataConsolidate& consolidate = FSheet.DataConsolidate;
  consolidate.Function = Enum(element.Function(), kConsolidateSum);
  consolidate.LeftLabels = element.LeftLabels();
  consolidate.TopLabels = element.TopLabels();
  consolidate.Link = element.Link();
  for (int index = 0; index < element.DataRefs().DataRef().Count(); ++index) {
    const xlsx::TCT_DataRef& item = element.DataRefs().DataRef().GetItems(index);
    TXc12DataRef& ref = consolidate.DataRefs.Add();
    // The entry stays even when its area is refused, with the name, sheet and relationship id that
    // follow.
    Area(item.Ref(), ref.Ref, "dataRef");
    ref.Name = item.Name();
    ref.Sheet = item.Sheet();
    ref.RelId = item.Id();
  }
}

void TFeatureReader::ReadCustomViews(const xlsx::TCT_CustomSheetViews& element) {
  for (int index = 0; index < element.CustomSheetView().Count(); ++index) {
    // A custom view repeats much of what the sheet has: pane, selection, breaks, page settings and
    // filter. The same methods read both, so a change to one of them acts on sheets and custom
    // views alike.
    const xlsx::TCT_CustomSheetView& item = element.CustomSheetView().GetItems(index);
    TXc12CustomSheetView& view = FSheet.CustomSheetViews.Add();
    view.Guid = item.Guid();
    // Scale and colour index are raised to 0 if negative, as the model holds them unsigned; there
    // is no upper limit here.
    view.Scale = static_cast<std::uint32_t>(std::max(0, item.Scale()));
    view.ColorId = static_cast<std::uint32_t>(std::max(0, item.ColorId()));
    view.ShowPageBreaks = item.ShowPageBreaks();
    view.ShowFormulas = item.ShowFormulas();
    view.ShowGridLines = item.ShowGridLines();
    view.ShowRowCol = item.ShowRowCol();
    view.OutlineSymbols = item.OutlineSymbols();
    view.ZeroValues = item.ZeroValues();
    view.FitToPage = item.FitToPage();
    view.PrintArea = item.PrintArea();
    view.Filter = item.Filter();
    view.ShowAutoFilter = item.ShowAutoFilter();
    view.HiddenRows = item.HiddenRows();
    view.HiddenColumns = item.HiddenColumns();
    view.State = Enum(item.State(), 0);
    view.FilterUnique = item.FilterUnique();
    view.View = Enum(item.View(), kViewNormal);
    view.ShowRuler = item.ShowRuler();
    Area(item.TopLeftCell(), view.TopLeftCell, "topLeftCell");
    ReadPane(item.Pane(), view.Pane);
    // A view has at most one selection, and the parser gives it as a pointer that is null when
    // missing, so it is tested in another way than the children below.
    if (item.Selection() != nullptr) ReadSelection(*item.Selection(), view.Selection);
    ReadBreaks(item.RowBreaks(), view.RowBreaks);
    ReadBreaks(item.ColBreaks(), view.ColBreaks);
    if (item.PageMargins().Available()) ReadMargins(item.PageMargins(), view.PageMargins);
    if (item.PrintOptions().Available()) ReadPrintOptions(item.PrintOptions(), view.PrintOptions);
    // This can also load printer settings: a custom view may name a settings part of its own.
    if (item.PageSetup().Available()) ReadPageSetup(item.PageSetup(), view.PageSetup);
    if (item.HeaderFooter().Available()) ReadHeaderFooter(item.HeaderFooter(), view.HeaderFooter);
    if (item.AutoFilter().Available()) ReadAutoFilter(item.AutoFilter(), view.AutoFilter);
    KeepExtensions(item.ExtLst(), view.ExtLst);
  }
}

void TFeatureReader::ReadCfvo(const xlsx::TCT_Cfvo& element, TXc12Cfvo& cfvo) const {
  // One threshold of a colour scale, a data bar or an icon set. Reset first, so nothing stays from
  // a target that had values before, such as the two ends of a data bar.
  cfvo.Reset();
  cfvo.Type = Enum(element.Type(), 0);
  cfvo.Val = element.Val();
  cfvo.Gte = element.Gte();
  KeepExtensions(element.ExtLst(), cfvo.ExtLst);
}

void TFeatureReader::ReadConditionalFormats(const xlsx::TCT_ConditionalFormattingXpgList& list) {
  for (int index = 0; index < list.Count(); ++index) {
    const xlsx::TCT_ConditionalFormatting& item = list.GetItems(index);
    TXc12ConditionalFormatting& format = FSheet.ConditionalFormats().Add();
    // One entry covers a set of areas and the rules that share them. It is added even when areas
    // are refused, so its rules stay in the model.
    format.Pivot = item.Pivot();
    Areas(item.Sqref(), format.Sqref, "conditional format");
    KeepExtensions(item.ExtLst(), format.ExtLst);
    for (int at = 0; at < item.CfRule().Count(); ++at) {
      const xlsx::TCT_CfRule& element = item.CfRule().GetItems(at);
      TXc12CfRule& rule = format.Rules.Add();
      // These three are copied without Enum, so a value of 255 goes into the model as it is.
      rule.Type = element.Type();
      rule.Operator = element.Operator();
      rule.TimePeriod = element.TimePeriod();
      // The rule points at the format itself and not at its index, so the styles have to be read
      // before the sheet's features.
      rule.Dxf = Dxf(element.DxfId(), "a conditional format");
      rule.Priority = element.Priority();
      rule.StopIfTrue = element.StopIfTrue();
      rule.AboveAverage = element.AboveAverage();
      rule.Percent = element.Percent();
      rule.Bottom = element.Bottom();
      rule.Text = element.TextValue();
      rule.Rank = static_cast<std::uint32_t>(std::max(0, element.Rank()));
      rule.StdDev = element.StdDev();
      rule.EqualAverage = element.EqualAverage();
      // The cast gives access to the non-const Formula(); the list is only read.
      const ssruntime::TStringXpgList& texts = const_cast<xlsx::TCT_CfRule&>(element).Formula();
      // A rule has a fixed number of formula slots. With four texts in the file, slots 0 to 2 are
      // filled and the fourth is left out with one warning, however many follow.
      const int formulas = std::min(texts.GetCount(), TXc12CfRule::kFormulaCount);
      for (int f = 0; f < formulas; ++f) rule.SerFormulas(f, texts.GetItems(f));
      if (texts.GetCount() > TXc12CfRule::kFormulaCount)
        Skip("formulas after the third of a conditional format");
      // Calls KeepElement and not the member KeepExtensions, so there is no search for dxfId and
      // no NotWritable from this list.
      KeepElement(element.ExtLst(), "CT_ExtensionList", rule.ExtLst);
      if (element.ColorScale().Available()) {
        const xlsx::TCT_ColorScale& scale = element.ColorScale();
        // Thresholds and colours are two lists matched by position, so both must keep the order of
        // the file. Their lengths are not compared here.
        for (int v = 0; v < scale.Cfvo().Count(); ++v)
          ReadCfvo(scale.Cfvo().GetItems(v), rule.ColorScale.Cfvos.Add());
        for (int c = 0; c < scale.Color().Count(); ++c)
          rule.ColorScale.Colors.Add(ReadColor(scale.Color().GetItems(c)));
      }
      if (element.DataBar().Available()) {
        const xlsx::TCT_DataBar& bar = element.DataBar();
        rule.DataBar.MinLength = static_cast<std::uint32_t>(std::max(0, bar.MinLength()));
        rule.DataBar.MaxLength = static_cast<std::uint32_t>(std::max(0, bar.MaxLength()));
        rule.DataBar.ShowValue = bar.ShowValue();
        // Position gives the meaning: the first threshold is the short end of the bar, the second
        // the long end. Further ones are ignored, and a missing one leaves that end as the rule
        // has it.
        if (bar.Cfvo().Count() > 0) ReadCfvo(bar.Cfvo().GetItems(0), rule.DataBar.Min);
        if (bar.Cfvo().Count() > 1) ReadCfvo(bar.Cfvo().GetItems(1), rule.DataBar.Max);
        if (bar.Color().Available()) rule.DataBar.Color = ReadColor(bar.Color());
      }
      if (element.IconSet().Available()) {
        const xlsx::TCT_IconSet& icons = element.IconSet();
        // An icon set without a name means the three traffic lights.
        rule.IconSet.IconSet = Enum(icons.IconSet(), kIconSet3TrafficLights1);
        rule.IconSet.ShowValue = icons.ShowValue();
        rule.IconSet.Percent = icons.Percent();
        rule.IconSet.Reverse = icons.Reverse();
        // Emptied first, so the thresholds of the file replace any the icon set starts with. One
        // too many would shift the icons against their limits.
        rule.IconSet.Cfvos.Clear();
        for (int v = 0; v < icons.Cfvo().Count(); ++v)
          ReadCfvo(icons.Cfvo().GetItems(v), rule.IconSet.Cfvos.Add());
      }
    }
  }
}

void TFeatureReader::ReadValidations(const xlsx::TCT_DataValidations& element) {
  TXc12DataValidations& validations = FSheet.DataValidations();
  validations.DisablePrompts = element.DisablePrompts();
  validations.XWindow = static_cast<std::uint32_t>(std::max(0, element.XWindow()));
  validations.YWindow = static_cast<std::uint32_t>(std::max(0, element.YWindow()));
  for (int index = 0; index < element.DataValidation().Count(); ++index) {
    const xlsx::TCT_DataValidation& item = element.DataValidation().GetItems(index);
    // The entry is made before its areas are read, so a validation whose references are refused
    // stays, with its texts and formulas.
    TXc12DataValidation& validation = validations.Add();
    validation.Type = Enum(item.Type(), 0);
    validation.ErrorStyle = Enum(item.ErrorStyle(), 0);
    validation.ImeMode = Enum(item.ImeMode(), 0);
    validation.Operator = Enum(item.Operator(), 0);
    validation.AllowBlank = item.AllowBlank();
    // In the file format a true showDropDown hides the arrow in the cell. The value is copied as
    // it is, not turned round, so code that reads the model has to know this.
    validation.ShowDropDown = item.ShowDropDown();
    validation.ShowInputMessage = item.ShowInputMessage();
    validation.ShowErrorMessage = item.ShowErrorMessage();
    validation.ErrorTitle = item.ErrorTitle();
    validation.Error = item.Error();
    validation.PromptTitle = item.PromptTitle();
    validation.Prompt = item.Prompt();
    Areas(item.Sqref(), validation.Sqref, "data validation");
    // Both formulas stay plain text; nothing is compiled here, so a faulty one is not noticed at
    // this point.
    validation.Formula1 = item.Formula1();
    validation.Formula2 = item.Formula2();
    validation.Foreign = item.Foreign().Items();
  }
}

void TFeatureReader::ReadPrintOptions(const xlsx::TCT_PrintOptions& element,
                                      TXc12PrintOptions& options) {
  options.HorizontalCentered = element.HorizontalCentered();
  options.VerticalCentered = element.VerticalCentered();
  options.Headings = element.Headings();
  options.GridLines = element.GridLines();
  options.GridLinesSet = element.GridLinesSet();
}

// The margins are inches, as in the file, and are neither converted nor checked.
void TFeatureReader::ReadMargins(const xlsx::TCT_PageMargins& element, TXc12PageMargins& margins) {
  margins.Left = element.Left();
  margins.Right = element.Right();
  margins.Top = element.Top();
  margins.Bottom = element.Bottom();
  margins.Header = element.Header();
  margins.Footer = element.Footer();
}

void TFeatureReader::ReadPageSetup(const xlsx::TCT_PageSetup& element,
                                   TXc12PageSetup& setup) const {
  const auto positive = [](int value) { return static_cast<std::uint32_t>(std::max(0, value)); };
  // Negative numbers become 0 and there is no upper limit: a scale of 1000 goes through as it is.
  setup.PaperSize = positive(element.PaperSize());
  setup.Scale = positive(element.Scale());
  setup.FirstPageNumber = positive(element.FirstPageNumber());
  setup.FitToWidth = positive(element.FitToWidth());
  setup.FitToHeight = positive(element.FitToHeight());
  setup.PageOrder = Enum(element.PageOrder(), kPageOrderDownThenOver);
  setup.Orientation = Enum(element.Orientation(), kOrientationDefault);
  setup.UsePrinterDefaults = element.UsePrinterDefaults();
  setup.BlackAndWhite = element.BlackAndWhite();
  setup.Draft = element.Draft();
  setup.CellComments = Enum(element.CellComments(), kCellCommentsNone);
  setup.UseFirstPageNumber = element.UseFirstPageNumber();
  setup.Errors = Enum(element.Errors(), kPrintErrorsDisplayed);
  setup.HorizontalDpi = positive(element.HorizontalDpi());
  setup.VerticalDpi = positive(element.VerticalDpi());
  setup.Copies = positive(element.Copies());
  // Everything after this line concerns the printer settings, so a new attribute has to be copied
  // above it, or setups without settings would miss it.
  if (element.Id().empty()) return;
  std::unique_ptr<ssruntime::TStream> settings =
      FContext.Container.ReadPrinterSettings(element.Id());
  // Without the settings part the rest of the page setup still counts: there is a warning, and the
  // values copied above stay.
  if (settings == nullptr) {
    Skip("printer settings \"" + element.Id() + "\"");
    return;
  }
  // The setup takes over the stream; settings is empty after this line.
  setup.SetPrinterSettings(std::move(settings));
}

void TFeatureReader::ReadHeaderFooter(const xlsx::TCT_HeaderFooter& element,
                                      TXc12HeaderFooter& texts) {
  // The texts stay as the part carries them (escapes included), as the model keeps them.
  texts.DifferentOddEven = element.DifferentOddEven();
  texts.DifferentFirst = element.DifferentFirst();
  texts.ScaleWithDoc = element.ScaleWithDoc();
  texts.AlignWithMargins = element.AlignWithMargins();
  texts.OddHeader = element.OddHeader();
  texts.OddFooter = element.OddFooter();
  texts.EvenHeader = element.EvenHeader();
  texts.EvenFooter = element.EvenFooter();
  texts.FirstHeader = element.FirstHeader();
  texts.FirstFooter = element.FirstFooter();
}

// Serves row and column breaks of sheets and custom views alike. The target is cleared first, so
// calling it for an element without breaks empties the list.
void TFeatureReader::ReadBreaks(const xlsx::TCT_PageBreak& element, TXc12PageBreaks& breaks) {
  breaks.Clear();
  const auto positive = [](int value) { return static_cast<std::uint32_t>(std::max(0, value)); };
  for (int index = 0; index < element.Brk().Count(); ++index) {
    const xlsx::TCT_Break& item = element.Brk().GetItems(index);
    TXc12Break& pageBreak = breaks.Add();
    pageBreak.Id = positive(item.Id());
    pageBreak.Min = positive(item.Min());
    pageBreak.Max = positive(item.Max());
    pageBreak.Man = item.Man();
    pageBreak.Pt = item.Pt();
  }
}

// Copies the small lists at the end of a worksheet, each by a loop that does nothing when the list
// is empty. Relationship ids of custom properties, embedded objects and controls are stored as
// text, and the parts behind them are not opened here.
void TFeatureReader::ReadObjects(const xlsx::TCT_Worksheet& root) {
  for (int index = 0; index < root.CustomProperties().CustomPr().Count(); ++index) {
    const xlsx::TCT_CustomProperty& item = root.CustomProperties().CustomPr().GetItems(index);
    TXc12CustomProperty& property = FSheet.CustomProperties.Add();
    property.Name = item.Name();
    property.RelId = item.Id();
  }
  for (int index = 0; index < root.CellWatches().CellWatch().Count(); ++index) {
    const std::string& ref = root.CellWatches().CellWatch().GetItems(index).R();
    if (!FSheet.CellWatches.AddRef(ref)) Skip("watched cell \"" + ref + "\"");
  }
  // The extension list hangs on the element around the entries, so it is kept before the loop and
  // also when there are no entries.
  KeepExtensions(root.IgnoredErrors().ExtLst(), FSheet.IgnoredErrorsExtLst);
  for (int index = 0; index < root.IgnoredErrors().IgnoredError().Count(); ++index) {
    const xlsx::TCT_IgnoredError& item = root.IgnoredErrors().IgnoredError().GetItems(index);
    TXc12IgnoredError& ignored = FSheet.IgnoredErrors.Add();
    Areas(item.Sqref(), ignored.Sqref, "ignored error");
    ignored.EvalError = item.EvalError();
    ignored.TwoDigitTextYear = item.TwoDigitTextYear();
    ignored.NumberStoredAsText = item.NumberStoredAsText();
    ignored.Formula = item.Formula();
    ignored.FormulaRange = item.FormulaRange();
    ignored.UnlockedFormula = item.UnlockedFormula();
    ignored.EmptyCellReference = item.EmptyCellReference();
    ignored.ListDataValidation = item.ListDataValidation();
    ignored.CalculatedColumn = item.CalculatedColumn();
  }
  for (int index = 0; index < root.SmartTags().CellSmartTags().Count(); ++index) {
    const xlsx::TCT_CellSmartTags& item = root.SmartTags().CellSmartTags().GetItems(index);
    TCellRef cell;
    // Tested before Add, so a refused cell leaves no entry; all its tags are dropped with it, and
    // the loop goes on with the next cell.
    if (!cell.SetAsString(item.R())) {
      Skip("smart tag cell \"" + item.R() + "\"");
      continue;
    }
    TXc12CellSmartTags& tags = FSheet.SmartTags.Add();
    tags.Cell = cell;
    for (int at = 0; at < item.CellSmartTag().Count(); ++at) {
      const xlsx::TCT_CellSmartTag& element = item.CellSmartTag().GetItems(at);
      TXc12CellSmartTag& tag = tags.Add();
      tag.Type = static_cast<std::uint32_t>(std::max(0, element.Type()));
      tag.Deleted = element.Deleted();
      tag.XmlBased = element.XmlBased();
      for (int p = 0; p < element.CellSmartTagPr().Count(); ++p) {
        TXc12CellSmartTagPr& property = tag.Add();
        property.Key = element.CellSmartTagPr().GetItems(p).Key();
        property.Val = element.CellSmartTagPr().GetItems(p).Val();
      }
    }
  }
  for (int index = 0; index < root.OleObjects().OleObject().Count(); ++index) {
    const xlsx::TCT_OleObject& item = root.OleObjects().OleObject().GetItems(index);
    TXc12OleObject& object = FSheet.OleObjects.Add();
    object.ProgId = item.ProgId();
    object.DvAspect = Enum(item.DvAspect(), 0);
    object.Link = item.Link();
    object.OleUpdate = Enum(item.OleUpdate(), 0);
    object.AutoLoad = item.AutoLoad();
    // ShapeId ties the object to its shape and RelId to its part. Neither is looked up here, so an
    // id that leads nowhere is not noticed.
    object.ShapeId = static_cast<std::uint32_t>(std::max(0, item.ShapeId()));
    object.RelId = item.Id();
  }
  for (int index = 0; index < root.Controls().Control().Count(); ++index) {
    const xlsx::TCT_Control& item = root.Controls().Control().GetItems(index);
    TXc12Control& control = FSheet.Controls.Add();
    control.ShapeId = static_cast<std::uint32_t>(std::max(0, item.ShapeId()));
    control.RelId = item.Id();
    control.Name = item.Name();
  }
  for (int index = 0; index < root.WebPublishItems().WebPublishItem().Count(); ++index) {
    const xlsx::TCT_WebPublishItem& item = root.WebPublishItems().WebPublishItem().GetItems(index);
    TXc12WebPublishItem& published = FSheet.WebPublishItems.Add();
    published.Id = static_cast<std::uint32_t>(std::max(0, item.Id()));
    published.DivId = item.DivId();
    published.SourceType = Enum(item.SourceType(), 0);
    // An item without a source reference is normal and gives no warning. One that is refused
    // warns, but the item stays with its other values, unlike a smart tag cell.
    if (!item.SourceRef().empty() && !published.SourceRef.SetAsString(item.SourceRef()))
      Skip("web publish item source \"" + item.SourceRef() + "\"");
    published.SourceObject = item.SourceObject();
    published.DestinationFile = item.DestinationFile();
    published.Title = item.Title();
    published.AutoRepublish = item.AutoRepublish();
  }
}

// Read does not come here: hyperlinks are handed in one at a time through the free function. The
// link is added to the sheet only after its area and target have been checked, so a refused one
// leaves nothing behind.
void TFeatureReader::ReadHyperlink(const xlsx::TCT_Hyperlink& element) {
  ssruntime::TXLSCellArea area;
  if (!ssruntime::AreaStrToArea(element.Ref(), area) || area.Row1 < 0 || area.Col1 < 0) {
    Skip("hyperlink \"" + element.Ref() + "\"");
    return;
  }
  std::string target;
  if (!element.Id().empty()) {
    // The id counts within the relationships of this sheet's part, so FSheet.RelId must be set
    // before any hyperlink is read.
    target = FContext.Container.GetSheetRelTarget(FSheet.RelId, element.Id());
    if (target.empty()) {
      Skip("hyperlink target \"" + element.Id() + "\" of " + element.Ref());
      return;
    }
  }
  TXc12Hyperlink& link = FSheet.Hyperlinks().AddHyperlink();
  link.SetArea(area.Col1, area.Row1, area.Col2, area.Row2);
  // Classified only: the file's text is written back as it was.
  link.SetStoredAddress(element.Id().empty() ? element.Location() : target);
  // The relationship decides where the target lies, whatever its text looks like.
  const bool inside = element.Id().empty();
  if (inside != (link.Kind() == kHyperlinkWorkbook)) {
    const std::uint8_t kind = inside ? kHyperlinkWorkbook : kHyperlinkFile;
    // Both kinds are set to the same value, so that they agree after the correction.
    link.SetKind(kind);
    link.SetLinkKind(kind);
  }
  // Stored for links with an id as well, where it names a place inside the target.
  link.SetLocation(element.Location());
  link.SetDisplay(element.Display());
  link.SetTooltip(element.Tooltip());
  link.SetForeign(element.Foreign().Items());
}

}  // namespace

// Each of these functions builds a reader for one call. It holds references only, so this costs
// little, and nothing is carried from one call to the next except what lies in the sheet and the
// context.
void ReadSheetFeatures(const xlsx::TCT_Worksheet& root, const TSheetFeatureReader& reader) {
  TFeatureReader(reader).Read(root);
}

void ReadHyperlink(const xlsx::TCT_Hyperlink& element, const TSheetFeatureReader& reader) {
  TFeatureReader(reader).ReadHyperlink(element);
}

// The target comes from the caller and need not belong to the reader's sheet; differential formats
// are still looked up in the styles of that sheet.
void ReadAutoFilter(const xlsx::TCT_AutoFilter& element, TXc12AutoFilter& filter,
                    const TSheetFeatureReader& reader) {
  TFeatureReader(reader).ReadAutoFilter(element, filter);
}

// The same applies here: an index the sheet's styles lack becomes -1 in the caller's state and
// marks the workbook as not writable.
void ReadSortState(const xlsx::TCT_SortState& element, TXc12SortState& state,
                   const TSheetFeatureReader& reader) {
  TFeatureReader(reader).ReadSortState(element, state);
}

}  // namespace sscore

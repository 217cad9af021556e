// The sheet elements of a worksheet part filled from the model sheet. Each element class
// decides from what it holds whether it is written, so a setting left at its default writes
// nothing.
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSKeptXml_p.h"
#include "spreadsheet/core/xlsx/XLSSheetFeatures_p.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX_p.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

// Fill gives this size to a sheet that has no paper size of its own and was not read from a file;
// custom views without a size do not get it.
constexpr std::uint32_t kDefaultPaperSize = 9;  // A4

// Single areas such as a sync reference, a view's top left cell, a filter range or a hyperlink's
// cells become text here. Collections of areas go through FillAreas, which builds its text with
// other calls.
std::string AreaText(const ssruntime::TXLSCellArea& area) {
  return ssruntime::AreaToStr(area);
}

// Replaces the list's contents with one reference per area, in the model's order. An area whose
// corners coincide, say columns 1 to 1 and rows 2 to 2, becomes a single cell reference; columns 1
// to 3 take the range form.
void FillAreas(const TCellAreas& areas, ssruntime::TStringXpgList& list) {
  // An element's list can start with a preset entry, as a selection's does. Without the clear,
  // that entry would stay in front of the model's areas. A collection without areas leaves the
  // list empty.
  list.Clear();
  for (int index = 0; index < areas.Count(); ++index) {
    const TCellArea& area = areas.GetItems(index);
    if (area.GetCol1() == area.GetCol2() && area.GetRow1() == area.GetRow2())
      list.Add(ssruntime::ColRowToRefStr(area.GetCol1(), area.GetRow1()));
    else
      list.Add(
          ssruntime::AreaToRefStr(area.GetCol1(), area.GetRow1(), area.GetCol2(), area.GetRow2()));
  }
}

// The model keeps many numbers unsigned, while the element setters are given signed ones. Values
// up to 2147483647 pass unchanged; larger ones keep their bits and turn negative, so 4294967295
// becomes -1.
std::int32_t Int(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

// Copies one model sheet into one worksheet element. Fill drives the work and calls a helper for
// each group of settings. The static helpers depend on nothing but their arguments, which lets a
// custom view reuse those for panes, selections, margins, print options, header and footer texts
// and breaks. FillPageSetup is an instance method because it may add a printer settings part
// through the context's container.
class TFeatureWriter {
 public:
  explicit TFeatureWriter(const TSheetFeatureWriter& context)
      : FContext(context), FSheet(context.Sheet) {}

  void Fill(xlsx::TCT_Worksheet& root);

  static void FillPane(const TXc12Pane& pane, xlsx::TCT_Pane& element);
  static void FillSelection(const TXc12Selection& selection, xlsx::TCT_Selection& element);
  static void FillPivotSelection(const TXc12PivotSelection& selection,
                                 xlsx::TCT_PivotSelection& element);
  static void FillPrintOptions(const TXc12PrintOptions& options, xlsx::TCT_PrintOptions& element);
  static void FillMargins(const TXc12PageMargins& margins, xlsx::TCT_PageMargins& element);
  void FillPageSetup(const TXc12PageSetup& setup, xlsx::TCT_PageSetup& element) const;
  static void FillHeaderFooter(const TXc12HeaderFooter& texts, xlsx::TCT_HeaderFooter& element);
  static void FillBreaks(const TXc12PageBreaks& breaks, xlsx::TCT_PageBreak& element);
  static void FillCfvo(const TXc12Cfvo& cfvo, xlsx::TCT_Cfvo& element);

 private:
  void FillSheetPr(xlsx::TCT_SheetPr& element) const;
  void FillViews(xlsx::TCT_SheetViews& element) const;
  void FillFormatPr(xlsx::TCT_SheetFormatPr& element) const;
  void FillProtection(xlsx::TCT_Worksheet& root) const;
  void FillScenarios(xlsx::TCT_Scenarios& element) const;
  void FillConsolidate(xlsx::TCT_DataConsolidate& element) const;
  void FillCustomViews(xlsx::TCT_CustomSheetViews& element) const;
  void FillConditionalFormats(xlsx::TCT_ConditionalFormattingXpgList& list) const;
  void FillValidations(xlsx::TCT_DataValidations& element) const;
  void FillObjects(xlsx::TCT_Worksheet& root) const;

  // Both members are references, so the context and the model sheet must outlive this object.
  // FillSheetFeatures meets this by using a temporary that ends with the call.
  const TSheetFeatureWriter& FContext;
  const TXc12DataWorksheet& FSheet;
};

// Groups behind a condition are touched when the model holds something for them. The others are
// filled unconditionally and rely on the element classes to write nothing for defaults, or run
// loops that add nothing for an empty list.
void TFeatureWriter::Fill(xlsx::TCT_Worksheet& root) {
  FillSheetPr(root.SheetPr());
  FillViews(root.SheetViews());
  FillFormatPr(root.SheetFormatPr());
  root.SheetCalcPr().SetFullCalcOnLoad(FSheet.SheetCalcPr.FullCalcOnLoad);
  FillProtection(root);
  if (FSheet.Scenarios.Count() > 0) FillScenarios(root.Scenarios());
  const TXc12AutoFilter& filter = FSheet.AutoFilter();
  // A negative first row marks a filter range that is not set. A range without column criteria is
  // still a filter: Row1 of 0 with no columns passes the test, while Row1 of -1 with no columns
  // does not.
  if (filter.FilterColumns().Count() > 0 || filter.Ref.Row1 >= 0)
    FillAutoFilter(filter, root.AutoFilter());
  // The conditions decide, not the range or the flags: a sort state with a range but no condition
  // is left out. The consolidation below follows the same rule with its source references, so a
  // function or label setting alone does not bring it into the part.
  if (FSheet.SortState.SortConditions.Count() > 0)
    FillSortState(FSheet.SortState, root.SortState());
  if (FSheet.DataConsolidate.DataRefs.Count() > 0) FillConsolidate(root.DataConsolidate());
  FillCustomViews(root.CustomSheetViews());
  // Any setting apart from the defaults is kept, not only a font.
  const TXc12PhoneticPr& phonetic = FSheet.PhoneticPr;
  // A default-constructed object supplies the type and alignment to compare with, so this test
  // keeps in step if the model's defaults change.
  const TXc12PhoneticPr defaults;
  if (phonetic.FontId != 0 || phonetic.Type != defaults.Type ||
      phonetic.Alignment != defaults.Alignment) {
    root.PhoneticPr().SetFontId(Int(phonetic.FontId));
    root.PhoneticPr().SetType(phonetic.Type);
    root.PhoneticPr().SetAlignment(phonetic.Alignment);
  }
  FillConditionalFormats(root.ConditionalFormatting());
  // The prompt switch and the window position belong to the list as a whole. They are dropped with
  // it when the sheet has no validation.
  if (FSheet.DataValidations().Count() > 0) FillValidations(root.DataValidations());
  FillPrintOptions(FSheet.PrintOptions, root.PrintOptions());
  FillMargins(FSheet.PageMargins, root.PageMargins());
  FillPageSetup(FSheet.PageSetup, root.PageSetup());
  // A page setup without a paper size takes the workbook's default: never 0 in a file. A sheet
  // read from a file without one keeps having none.
  if (FSheet.PageSetup.PaperSize == 0 && !FSheet.FromFile)
    root.PageSetup().SetPaperSize(Int(kDefaultPaperSize));
  FillHeaderFooter(FSheet.HeaderFooter, root.HeaderFooter());
  FillBreaks(FSheet.RowBreaks, root.RowBreaks());
  FillBreaks(FSheet.ColBreaks, root.ColBreaks());
  FillObjects(root);
}

void TFeatureWriter::FillSheetPr(xlsx::TCT_SheetPr& element) const {
  const TXc12SheetPr& pr = FSheet.SheetPr;
  element.SetSyncHorizontal(pr.SyncHorizontal);
  element.SetSyncVertical(pr.SyncVertical);
  element.SetSyncRef(AreaText(pr.SyncRef));
  element.SetTransitionEvaluation(pr.TransitionEvaluation);
  element.SetTransitionEntry(pr.TransitionEntry);
  element.SetPublished(pr.Published);
  element.SetCodeName(pr.CodeName);
  element.SetFilterMode(pr.FilterMode);
  element.SetEnableFormatConditionsCalculation(pr.EnableFormatConditionsCalculation);
  // An unassigned colour must not reach FillColor, or the tab would be given a colour element
  // although the model has no colour for it.
  if (pr.TabColor.ColorType != ssruntime::exctUnassigned)
    FillColor(pr.TabColor, element.TabColor());
  element.OutlinePr().SetApplyStyles(pr.OutlinePr.ApplyStyles);
  element.OutlinePr().SetSummaryBelow(pr.OutlinePr.SummaryBelow);
  element.OutlinePr().SetSummaryRight(pr.OutlinePr.SummaryRight);
  element.OutlinePr().SetShowOutlineSymbols(pr.OutlinePr.ShowOutlineSymbols);
  element.PageSetUpPr().SetAutoPageBreaks(pr.PageSetUpPr.AutoPageBreaks);
  element.PageSetUpPr().SetFitToPage(pr.PageSetUpPr.FitToPage);
}

// Serves both sheet views and custom views. It is called without asking whether the view is split,
// so a pane at its defaults has to be recognised by the element.
void TFeatureWriter::FillPane(const TXc12Pane& pane, xlsx::TCT_Pane& element) {
  element.SetXSplit(pane.XSplit);
  element.SetYSplit(pane.YSplit);
  element.SetTopLeftCell(AreaText(pane.TopLeftCell));
  element.SetActivePane(pane.ActivePane);
  element.SetState(pane.State);
}

void TFeatureWriter::FillSelection(const TXc12Selection& selection, xlsx::TCT_Selection& element) {
  element.SetPane(selection.Pane);
  element.SetActiveCell(ssruntime::ColRowToRefStr(selection.ActiveCol, selection.ActiveRow));
  // This id is the position, within the selection's areas, of the area that holds the active cell.
  // It stays right because FillAreas adds the areas in the model's order; sorting or merging them
  // there would make it point to another area.
  element.SetActiveCellId(selection.ActiveCellId);
  // sqref only with areas: the element's own list starts with "A1".
  FillAreas(selection.Sqref, element.Sqref());
}

// The model's axis "none" is the element's unset value.
std::uint8_t AxisOf(std::uint8_t axis) {
  // Other values pass through unchanged, so the model and the element must share the same codes
  // for the real axes.
  return axis == kPivotAxisUnassigned ? 255 : axis;
}

// Works from the outside in: the selection's own attributes, then the pivot area it covers, then
// the area's references with their item indexes. Both the selection and the area have an axis, and
// both go through AxisOf.
void TFeatureWriter::FillPivotSelection(const TXc12PivotSelection& selection,
                                        xlsx::TCT_PivotSelection& element) {
  element.SetPane(selection.Pane);
  element.SetShowHeader(selection.ShowHeader);
  element.SetLabel(selection.Label);
  element.SetData(selection.Data);
  element.SetExtendable(selection.Extendable);
  element.SetCount(Int(selection.Count));
  element.SetAxis(AxisOf(selection.Axis));
  element.SetDimension(Int(selection.Dimension));
  element.SetStart(Int(selection.Start));
  element.SetMin(Int(selection.Min));
  element.SetMax(Int(selection.Max));
  element.SetActiveRow(Int(selection.ActiveRow));
  element.SetActiveCol(Int(selection.ActiveCol));
  element.SetPreviousRow(Int(selection.PreviousRow));
  element.SetPreviousCol(Int(selection.PreviousCol));
  element.SetClick(Int(selection.Click));
  // The relationship id is handed over as the model holds it and no relationship is created here,
  // so the part it names has to be stored under that same id.
  element.SetId(selection.RelId);
  const TXc12PivotArea& area = selection.PivotArea;
  xlsx::TCT_PivotArea& target = element.PivotArea();
  target.SetField(area.Field);
  target.SetType(area.Type);
  target.SetDataOnly(area.DataOnly);
  target.SetLabelOnly(area.LabelOnly);
  target.SetGrandRow(area.GrandRow);
  target.SetGrandCol(area.GrandCol);
  target.SetCacheIndex(area.CacheIndex);
  target.SetOutline(area.Outline);
  target.SetOffset(AreaText(area.Offset));
  target.SetCollapsedLevelsAreSubtotals(area.CollapsedLevelsAreSubtotals);
  target.SetAxis(AxisOf(area.Axis));
  target.SetFieldPosition(Int(area.FieldPosition));
  RestoreElement(area.ExtLst, target.ExtLst());
  // The count is given when there are references, so that an area without any is not handed a
  // count of 0.
  if (area.References.Count() > 0) target.References().SetCount(area.References.Count());
  for (int index = 0; index < area.References.Count(); ++index) {
    const TXc12PivotAreaReference& reference = area.References.GetItems(index);
    xlsx::TCT_PivotAreaReference& item = target.References().Reference().Add();
    item.SetField(Int(reference.Field));
    // The count comes from the item vector itself, and the loop further down adds one x element
    // per entry. Three items therefore give a count of 3 and three elements; a change to one of
    // the two places needs the same change in the other.
    item.SetCount(static_cast<std::int32_t>(reference.Items.size()));
    item.SetSelected(reference.Selected);
    item.SetByPosition(reference.ByPosition);
    item.SetRelative(reference.Relative);
    item.SetDefaultSubtotal(reference.DefaultSubtotal);
    item.SetSumSubtotal(reference.SumSubtotal);
    item.SetCountASubtotal(reference.CountASubtotal);
    item.SetAvgSubtotal(reference.AvgSubtotal);
    item.SetMaxSubtotal(reference.MaxSubtotal);
    item.SetMinSubtotal(reference.MinSubtotal);
    item.SetProductSubtotal(reference.ProductSubtotal);
    item.SetCountSubtotal(reference.CountSubtotal);
    item.SetStdDevSubtotal(reference.StdDevSubtotal);
    item.SetStdDevPSubtotal(reference.StdDevPSubtotal);
    item.SetVarSubtotal(reference.VarSubtotal);
    item.SetVarPSubtotal(reference.VarPSubtotal);
    for (const std::uint32_t value : reference.Items) item.X().Add().SetV(Int(value));
    RestoreElement(reference.ExtLst, item.ExtLst());
  }
}

// Adds one view element per model view, in order, each with its pane, selections, pivot selections
// and kept extension content. Nothing is cleared first, so the element is expected to be empty.
void TFeatureWriter::FillViews(xlsx::TCT_SheetViews& element) const {
  for (int index = 0; index < FSheet.SheetViews.Count(); ++index) {
    const TXc12SheetView& model = FSheet.SheetViews.GetItems(index);
    xlsx::TCT_SheetView& view = element.SheetView().Add();
    view.SetWindowProtection(model.WindowProtection);
    view.SetShowFormulas(model.ShowFormulas);
    view.SetShowGridLines(model.ShowGridLines);
    view.SetShowRowColHeaders(model.ShowRowColHeaders);
    view.SetShowZeros(model.ShowZeros);
    view.SetRightToLeft(model.RightToLeft);
    // The context can add a selection but not remove one, and it does so on the first view alone.
    // With SelectTab set and two unselected views, the first is written as selected and the second
    // is not; a view the model marks as selected stays so in either case.
    view.SetTabSelected(model.TabSelected || (index == 0 && FContext.SelectTab));
    view.SetShowRuler(model.ShowRuler);
    view.SetShowOutlineSymbols(model.ShowOutlineSymbols);
    view.SetDefaultGridColor(model.DefaultGridColor);
    view.SetShowWhiteSpace(model.ShowWhiteSpace);
    view.SetView(model.View);
    view.SetTopLeftCell(AreaText(model.TopLeftCell));
    view.SetColorId(model.ColorId);
    view.SetZoomScale(model.ZoomScale);
    view.SetZoomScaleNormal(model.ZoomScaleNormal);
    view.SetZoomScaleSheetLayoutView(model.ZoomScaleSheetLayoutView);
    view.SetZoomScalePageLayoutView(model.ZoomScalePageLayoutView);
    // This number is an index into the workbook part's list of views. It holds as long as that
    // list is written in the order the model was built with.
    view.SetWorkbookViewId(model.WorkbookViewId);
    FillPane(model.Pane, view.Pane());
    for (int at = 0; at < model.Selections.Count(); ++at)
      FillSelection(model.Selections.GetItems(at), view.Selection().Add());
    for (int at = 0; at < model.PivotSelections.Count(); ++at)
      FillPivotSelection(model.PivotSelections.GetItems(at), view.PivotSelection().Add());
    RestoreElement(model.ExtLst, view.ExtLst());
  }
  // The extension content belongs to the list of views, and the format does not allow that list
  // without a view. With no view it is left out, so that it does not bring in an otherwise empty
  // list.
  if (FSheet.SheetViews.Count() > 0) RestoreElement(FSheet.SheetViewsExtLst, element.ExtLst());
}

void TFeatureWriter::FillFormatPr(xlsx::TCT_SheetFormatPr& element) const {
  const TXc12SheetFormatPr& pr = FSheet.SheetFormatPr;
  element.SetBaseColWidth(Int(pr.BaseColWidth));
  element.SetDefaultColWidth(pr.DefaultColWidth);
  // A height of 0 or less counts as not set and becomes 15 points, while 12.75 is kept. The value
  // matters beyond this element: FillRowAttributes omits the height of rows still at the store's
  // template height, and such rows take the sheet default written here.
  element.SetDefaultRowHeight(pr.DefaultRowHeight > 0 ? pr.DefaultRowHeight : 15);
  element.SetCustomHeight(pr.CustomHeight);
  element.SetZeroHeight(pr.ZeroHeight);
  element.SetThickTop(pr.ThickTop);
  element.SetThickBottom(pr.ThickBottom);
  element.SetOutlineLevelRow(pr.OutlineLevelRow);
  element.SetOutlineLevelCol(pr.OutlineLevelCol);
  // The foreign items kept with the sheet format go back as a whole; without this step they would
  // be lost on writing.
  element.Foreign().SetItems(FSheet.SheetFormatForeign);
}

// Takes the root rather than one element because it fills two: the sheet's protection and the list
// of protected ranges.
void TFeatureWriter::FillProtection(xlsx::TCT_Worksheet& root) const {
  const TXc12SheetProtection& protection = FSheet.SheetProtection;
  xlsx::TCT_SheetProtection& element = root.SheetProtection();
  element.SetPassword(protection.Password);
  element.SetSheet(protection.Sheet);
  element.SetObjects(protection.Objects);
  element.SetScenarios(protection.Scenarios);
  element.SetFormatCells(protection.FormatCells);
  element.SetFormatColumns(protection.FormatColumns);
  element.SetFormatRows(protection.FormatRows);
  element.SetInsertColumns(protection.InsertColumns);
  element.SetInsertRows(protection.InsertRows);
  element.SetInsertHyperlinks(protection.InsertHyperlinks);
  element.SetDeleteColumns(protection.DeleteColumns);
  element.SetDeleteRows(protection.DeleteRows);
  element.SetSelectLockedCells(protection.SelectLockedCells);
  element.SetSort(protection.Sort);
  element.SetAutoFilter(protection.AutoFilter);
  element.SetPivotTables(protection.PivotTables);
  element.SetSelectUnlockedCells(protection.SelectUnlockedCells);
  // Algorithm, hash, salt and spin count form one set: a password can be checked against the hash
  // only with the other three unchanged. They are copied as stored, next to the older password
  // value, and nothing is computed here. The protected ranges below carry the same set.
  element.SetAlgorithmName(protection.AlgorithmName);
  element.SetHashValue(protection.HashValue);
  element.SetSaltValue(protection.SaltValue);
  element.SetSpinCount(protection.SpinCount);
  // The ranges do not depend on whether protection is switched on, so a sheet that is unprotected
  // at the moment keeps its definitions.
  for (int index = 0; index < FSheet.ProtectedRanges.Count(); ++index) {
    const TXc12ProtectedRange& range = FSheet.ProtectedRanges.GetItems(index);
    xlsx::TCT_ProtectedRange& item = root.ProtectedRanges().ProtectedRange().Add();
    item.SetPassword(range.Password);
    FillAreas(range.Sqref, item.Sqref());
    item.SetName(range.Name);
    item.SetSecurityDescriptor(range.SecurityDescriptor);
    item.SetAlgorithmName(range.AlgorithmName);
    item.SetHashValue(range.HashValue);
    item.SetSaltValue(range.SaltValue);
    item.SetSpinCount(range.SpinCount);
  }
}

void TFeatureWriter::FillScenarios(xlsx::TCT_Scenarios& element) const {
  const TXc12Scenarios& scenarios = FSheet.Scenarios;
  // Current and Show are positions in the scenario list, so the loop below has to add the
  // scenarios in the model's order and may not skip one.
  element.SetCurrent(Int(scenarios.Current));
  element.SetShow(Int(scenarios.Show));
  FillAreas(scenarios.Sqref, element.Sqref());
  for (int index = 0; index < scenarios.Count(); ++index) {
    const TXc12Scenario& scenario = scenarios.GetItems(index);
    xlsx::TCT_Scenario& item = element.Scenario().Add();
    item.SetName(scenario.Name);
    item.SetLocked(scenario.Locked);
    item.SetHidden(scenario.Hidden);
    // Taken from the cells that the inner loop adds, so the stated count and the elements agree.
    item.SetCount(scenario.InputCells.Count());
    item.SetUser(scenario.User);
    item.SetComment(scenario.Comment);
    for (int at = 0; at < scenario.InputCells.Count(); ++at) {
      const TXc12InputCell& cell = scenario.InputCells.GetItems(at);
      xlsx::TCT_InputCells& input = item.InputCells().Add();
      input.SetR(ssruntime::ColRowToRefStr(cell.Col, cell.Row));
      input.SetDeleted(cell.Deleted);
      input.SetUndone(cell.Undone);
      input.SetVal(cell.Val);
      input.SetNumFmtId(Int(cell.NumFmtId));
    }
  }
}

void TFeatureWriter::FillConsolidate(xlsx::TCT_DataConsolidate& element) const {
  const TXc12DataConsolidate& consolidate = FSheet.DataConsolidate;
  element.SetFunction(consolidate.Function);
  element.SetLeftLabels(consolidate.LeftLabels);
  element.SetTopLabels(consolidate.TopLabels);
  element.SetLink(consolidate.Link);
  // Matches the loop below, which adds one element for each source. A condition that skipped a
  // source there would have to lower this count as well.
  element.DataRefs().SetCount(consolidate.DataRefs.Count());
  for (int index = 0; index < consolidate.DataRefs.Count(); ++index) {
    const TXc12DataRef& ref = consolidate.DataRefs.GetItems(index);
    xlsx::TCT_DataRef& item = element.DataRefs().DataRef().Add();
    item.SetRef(AreaText(ref.Ref));
    item.SetName(ref.Name);
    item.SetSheet(ref.Sheet);
    // As with pivot selections, the id is passed on and no relationship is made for it here.
    item.SetId(ref.RelId);
  }
}

// A custom view carries its own copy of much that a sheet has: pane, breaks, margins, print
// options, page setup, header and footer texts and a filter. Using the sheet's helpers keeps both
// forms alike, so a change to such a helper affects both.
void TFeatureWriter::FillCustomViews(xlsx::TCT_CustomSheetViews& element) const {
  for (int index = 0; index < FSheet.CustomSheetViews.Count(); ++index) {
    const TXc12CustomSheetView& view = FSheet.CustomSheetViews.GetItems(index);
    xlsx::TCT_CustomSheetView& item = element.CustomSheetView().Add();
    item.SetGuid(view.Guid);
    item.SetScale(Int(view.Scale));
    item.SetColorId(Int(view.ColorId));
    item.SetShowPageBreaks(view.ShowPageBreaks);
    item.SetShowFormulas(view.ShowFormulas);
    item.SetShowGridLines(view.ShowGridLines);
    item.SetShowRowCol(view.ShowRowCol);
    item.SetOutlineSymbols(view.OutlineSymbols);
    item.SetZeroValues(view.ZeroValues);
    item.SetFitToPage(view.FitToPage);
    item.SetPrintArea(view.PrintArea);
    item.SetFilter(view.Filter);
    item.SetShowAutoFilter(view.ShowAutoFilter);
    item.SetHiddenRows(view.HiddenRows);
    item.SetHiddenColumns(view.HiddenColumns);
    item.SetState(view.State);
    item.SetFilterUnique(view.FilterUnique);
    item.SetView(view.View);
    item.SetShowRuler(view.ShowRuler);
    item.SetTopLeftCell(AreaText(view.TopLeftCell));
    FillPane(view.Pane, item.Pane());
    // A custom view has a single selection, created explicitly, where a sheet view has a list to
    // add to. It is created for every custom view, since the model holds one selection in each.
    FillSelection(view.Selection, item.Create_Selection());
    FillBreaks(view.RowBreaks, item.RowBreaks());
    FillBreaks(view.ColBreaks, item.ColBreaks());
    FillMargins(view.PageMargins, item.PageMargins());
    FillPrintOptions(view.PrintOptions, item.PrintOptions());
    // A view with printer settings adds a part of its own to the package, apart from the sheet's.
    // The default paper size that Fill may set is not applied here, so a size of 0 stays unset.
    FillPageSetup(view.PageSetup, item.PageSetup());
    FillHeaderFooter(view.HeaderFooter, item.HeaderFooter());
    // The same test as for the sheet's own filter: a range without criteria is enough.
    if (view.AutoFilter.FilterColumns().Count() > 0 || view.AutoFilter.Ref.Row1 >= 0)
      FillAutoFilter(view.AutoFilter, item.AutoFilter());
    RestoreElement(view.ExtLst, item.ExtLst());
  }
}

// Describes one threshold of a colour scale, data bar or icon set. Elements of this kind carry no
// name, so the order in which callers add them gives them their meaning.
void TFeatureWriter::FillCfvo(const TXc12Cfvo& cfvo, xlsx::TCT_Cfvo& element) {
  element.SetType(cfvo.Type);
  element.SetVal(cfvo.Val);
  element.SetGte(cfvo.Gte);
  RestoreElement(cfvo.ExtLst, element.ExtLst());
}

// Writes one element per block of areas with its rules. A rule has room for several kinds of
// content, and each kind has its own test: the colour scale follows its counts, the data bar the
// rule type, and the icon set either of the two.
void TFeatureWriter::FillConditionalFormats(xlsx::TCT_ConditionalFormattingXpgList& list) const {
  const TXc12ConditionalFormattings& formats = FSheet.ConditionalFormats();
  for (int index = 0; index < formats.Count(); ++index) {
    const TXc12ConditionalFormatting& format = formats.GetItems(index);
    xlsx::TCT_ConditionalFormatting& item = list.Add();
    item.SetPivot(format.Pivot);
    FillAreas(format.Sqref, item.Sqref());
    for (int at = 0; at < format.Rules.Count(); ++at) {
      const TXc12CfRule& rule = format.Rules.GetItems(at);
      xlsx::TCT_CfRule& element = item.CfRule().Add();
      element.SetType(rule.Type);
      element.SetOperator(rule.Operator);
      element.SetTimePeriod(rule.TimePeriod);
      // The model points to the format object, while the file names it by number. The number must
      // be the object's position in the style part, so the formats may not be renumbered between
      // this step and the writing of the styles. A rule without a format gets no id.
      if (rule.Dxf != nullptr) element.SetDxfId(static_cast<std::int32_t>(rule.Dxf->Index()));
      element.SetPriority(rule.Priority);
      element.SetStopIfTrue(rule.StopIfTrue);
      element.SetAboveAverage(rule.AboveAverage);
      element.SetPercent(rule.Percent);
      element.SetBottom(rule.Bottom);
      element.SetTextValue(rule.Text);
      element.SetRank(Int(rule.Rank));
      element.SetStdDev(rule.StdDev);
      element.SetEqualAverage(rule.EqualAverage);
      // The model has a fixed number of formula slots and an unused one is empty. Skipping the
      // empty ones keeps a rule with one formula from getting blank formula elements beside it.
      for (int f = 0; f < TXc12CfRule::kFormulaCount; ++f)
        if (!rule.GetFormulas(f).empty()) element.Formula().Add(rule.GetFormulas(f));
      const TXc12ColorScale& scale = rule.ColorScale;
      // Thresholds and colours are separate lists matched by position: the second colour belongs
      // to the second threshold. Both loops must therefore keep the model's order.
      for (int v = 0; v < scale.Cfvos.Count(); ++v)
        FillCfvo(scale.Cfvos.GetItems(v), element.ColorScale().Cfvo().Add());
      for (int c = 0; c < scale.Colors.Count(); ++c) {
        // GetItems fills this variable through its parameter. Declaring it inside the loop gives
        // each colour a fresh start, with nothing carried over from the one before.
        ssruntime::TXc12Color color;
        scale.Colors.GetItems(c, color);
        FillColor(color, element.ColorScale().Color().Add());
      }
      if (rule.Type == xlsx::kST_CfType_dataBar) {
        // Both value objects with their types: a minimum or maximum has no value text, and a
        // bar without them is refused by spreadsheet programs.
        const TXc12DataBar& bar = rule.DataBar;
        xlsx::TCT_DataBar& element_ = element.DataBar();
        element_.SetMinLength(Int(bar.MinLength));
        element_.SetMaxLength(Int(bar.MaxLength));
        element_.SetShowValue(bar.ShowValue);
        // Minimum before maximum: the two elements look alike, and a reader tells them apart by
        // their order alone.
        FillCfvo(bar.Min, element_.Cfvo().Add());
        FillCfvo(bar.Max, element_.Cfvo().Add());
        FillColor(bar.Color, element_.Color());
      }
      // The type alone is enough, so an icon set without thresholds still gets its element.
      // Thresholds alone are enough too, so those held by a rule of another type are not dropped.
      if (rule.Type == xlsx::kST_CfType_iconSet || rule.IconSet.Cfvos.Count() > 0) {
        const TXc12IconSet& icons = rule.IconSet;
        element.IconSet().SetIconSet(icons.IconSet);
        element.IconSet().SetShowValue(icons.ShowValue);
        element.IconSet().SetPercent(icons.Percent);
        element.IconSet().SetReverse(icons.Reverse);
        for (int v = 0; v < icons.Cfvos.Count(); ++v)
          FillCfvo(icons.Cfvos.GetItems(v), element.IconSet().Cfvo().Add());
      }
      RestoreElement(rule.ExtLst, element.ExtLst());
    }
    RestoreElement(format.ExtLst, item.ExtLst());
  }
}

// The settings of the whole list come first, then one element per validation. Fill calls this with
// at least one validation present.
void TFeatureWriter::FillValidations(xlsx::TCT_DataValidations& element) const {
  const TXc12DataValidations& validations = FSheet.DataValidations();
  element.SetDisablePrompts(validations.DisablePrompts);
  element.SetXWindow(Int(validations.XWindow));
  element.SetYWindow(Int(validations.YWindow));
  element.SetCount(validations.Count());
  for (int index = 0; index < validations.Count(); ++index) {
    const TXc12DataValidation& validation = validations.GetItems(index);
    xlsx::TCT_DataValidation& item = element.DataValidation().Add();
    item.SetType(validation.Type);
    item.SetErrorStyle(validation.ErrorStyle);
    item.SetImeMode(validation.ImeMode);
    item.SetOperator(validation.Operator);
    item.SetAllowBlank(validation.AllowBlank);
    // In the file format a true value hides the arrow of a list in the cell, contrary to what the
    // name suggests. The flag is passed on without being inverted.
    item.SetShowDropDown(validation.ShowDropDown);
    item.SetShowInputMessage(validation.ShowInputMessage);
    item.SetShowErrorMessage(validation.ShowErrorMessage);
    item.SetErrorTitle(validation.ErrorTitle);
    item.SetError(validation.Error);
    item.SetPromptTitle(validation.PromptTitle);
    item.SetPrompt(validation.Prompt);
    FillAreas(validation.Sqref, item.Sqref());
    // Both formulas are handed over even when empty, unlike those of conditional formats: here
    // each has a setter of its own, so an empty first one can not shift the second.
    item.SetFormula1(validation.Formula1);
    item.SetFormula2(validation.Formula2);
    item.Foreign().SetItems(validation.Foreign);
  }
}

void TFeatureWriter::FillPrintOptions(const TXc12PrintOptions& options,
                                      xlsx::TCT_PrintOptions& element) {
  element.SetHorizontalCentered(options.HorizontalCentered);
  element.SetVerticalCentered(options.VerticalCentered);
  element.SetHeadings(options.Headings);
  element.SetGridLines(options.GridLines);
  // Grid lines are printed when this flag and the one before it are both true, so the two have to
  // travel together.
  element.SetGridLinesSet(options.GridLinesSet);
}

// The numbers are copied without conversion, so the model has to hold them in the file's unit,
// which is inches.
void TFeatureWriter::FillMargins(const TXc12PageMargins& margins, xlsx::TCT_PageMargins& element) {
  element.SetLeft(margins.Left);
  element.SetRight(margins.Right);
  element.SetTop(margins.Top);
  element.SetBottom(margins.Bottom);
  element.SetHeader(margins.Header);
  element.SetFooter(margins.Footer);
}

void TFeatureWriter::FillPageSetup(const TXc12PageSetup& setup,
                                   xlsx::TCT_PageSetup& element) const {
  // A size of 0 means that none is given, and the attribute is then left alone. Fill decides
  // afterwards whether a sheet needs the default size.
  if (setup.PaperSize != 0) element.SetPaperSize(Int(setup.PaperSize));
  element.SetScale(Int(setup.Scale));
  element.SetFirstPageNumber(Int(setup.FirstPageNumber));
  element.SetFitToWidth(Int(setup.FitToWidth));
  element.SetFitToHeight(Int(setup.FitToHeight));
  element.SetPageOrder(setup.PageOrder);
  element.SetOrientation(setup.Orientation);
  element.SetUsePrinterDefaults(setup.UsePrinterDefaults);
  element.SetBlackAndWhite(setup.BlackAndWhite);
  element.SetDraft(setup.Draft);
  element.SetCellComments(setup.CellComments);
  element.SetUseFirstPageNumber(setup.UseFirstPageNumber);
  element.SetErrors(setup.Errors);
  element.SetHorizontalDpi(Int(setup.HorizontalDpi));
  element.SetVerticalDpi(Int(setup.VerticalDpi));
  element.SetCopies(Int(setup.Copies));
  // The settings are a block of bytes stored as a part of their own; the page setup merely holds
  // the id of the relationship to it. Null means there are none, and then neither part nor id is
  // made. Filling the same setup twice would request two parts.
  if (ssruntime::TMemoryStream* settings = setup.PrinterSettings(); settings != nullptr) {
    // An earlier read or write may have left the stream at any position, so it is set back to the
    // start before its content is handed to the container.
    settings->SetPosition(0);
    element.SetId(FContext.Container.AddPrinterSettings(FContext.Item, *settings));
  }
}

// The six texts are copied whatever the two flags for different pages say, so texts that are
// switched off at the moment are not lost.
void TFeatureWriter::FillHeaderFooter(const TXc12HeaderFooter& texts,
                                      xlsx::TCT_HeaderFooter& element) {
  element.SetDifferentOddEven(texts.DifferentOddEven);
  element.SetDifferentFirst(texts.DifferentFirst);
  element.SetScaleWithDoc(texts.ScaleWithDoc);
  element.SetAlignWithMargins(texts.AlignWithMargins);
  element.SetOddHeader(texts.OddHeader);
  element.SetOddFooter(texts.OddFooter);
  element.SetEvenHeader(texts.EvenHeader);
  element.SetEvenFooter(texts.EvenFooter);
  element.SetFirstHeader(texts.FirstHeader);
  element.SetFirstFooter(texts.FirstFooter);
}

// Serves row and column breaks of sheets and of custom views. Manual breaks are counted along the
// way because the list states their number: three breaks of which two are manual give 2.
void TFeatureWriter::FillBreaks(const TXc12PageBreaks& breaks, xlsx::TCT_PageBreak& element) {
  int manual = 0;
  for (int index = 0; index < breaks.Count(); ++index) {
    const TXc12Break& pageBreak = breaks.GetItems(index);
    xlsx::TCT_Break& item = element.Brk().Add();
    item.SetId(Int(pageBreak.Id));
    item.SetMin(Int(pageBreak.Min));
    item.SetMax(Int(pageBreak.Max));
    item.SetMan(pageBreak.Man);
    item.SetPt(pageBreak.Pt);
    if (pageBreak.Man) ++manual;
  }
  element.SetManualBreakCount(manual);
}

// Each list reaches its element from inside a loop or behind a count check, so an empty list
// leaves the element untouched. Keep this when adding a list.
void TFeatureWriter::FillObjects(xlsx::TCT_Worksheet& root) const {
  // The relationship ids are those read: the kept parts they name were written under them.
  for (int index = 0; index < FSheet.CustomProperties.Count(); ++index) {
    const TXc12CustomProperty& property = FSheet.CustomProperties.GetItems(index);
    xlsx::TCT_CustomProperty& item = root.CustomProperties().CustomPr().Add();
    item.SetName(property.Name);
    item.SetId(property.RelId);
  }
  for (int index = 0; index < FSheet.CellWatches.Count(); ++index)
    root.CellWatches().CellWatch().Add().SetR(FSheet.CellWatches.GetItems(index).GetAsString());
  for (int index = 0; index < FSheet.IgnoredErrors.Count(); ++index) {
    const TXc12IgnoredError& ignored = FSheet.IgnoredErrors.GetItems(index);
    xlsx::TCT_IgnoredError& item = root.IgnoredErrors().IgnoredError().Add();
    FillAreas(ignored.Sqref, item.Sqref());
    item.SetEvalError(ignored.EvalError);
    item.SetTwoDigitTextYear(ignored.TwoDigitTextYear);
    item.SetNumberStoredAsText(ignored.NumberStoredAsText);
    item.SetFormula(ignored.Formula);
    item.SetFormulaRange(ignored.FormulaRange);
    item.SetUnlockedFormula(ignored.UnlockedFormula);
    item.SetEmptyCellReference(ignored.EmptyCellReference);
    item.SetListDataValidation(ignored.ListDataValidation);
    item.SetCalculatedColumn(ignored.CalculatedColumn);
  }
  // Extension content is restored when there is at least one ignored error, for the same reason as
  // with the sheet views: it should not bring in a list with no entries.
  if (FSheet.IgnoredErrors.Count() > 0)
    RestoreElement(FSheet.IgnoredErrorsExtLst, root.IgnoredErrors().ExtLst());
  // Three levels are nested here: a cell, the tags on that cell, and the key and value pairs of
  // each tag.
  for (int index = 0; index < FSheet.SmartTags.Count(); ++index) {
    const TXc12CellSmartTags& tags = FSheet.SmartTags.GetItems(index);
    xlsx::TCT_CellSmartTags& item = root.SmartTags().CellSmartTags().Add();
    item.SetR(tags.Cell.GetAsString());
    for (int at = 0; at < tags.Count(); ++at) {
      const TXc12CellSmartTag& tag = tags.GetItems(at);
      xlsx::TCT_CellSmartTag& element = item.CellSmartTag().Add();
      element.SetType(Int(tag.Type));
      element.SetDeleted(tag.Deleted);
      element.SetXmlBased(tag.XmlBased);
      for (int p = 0; p < tag.Count(); ++p) {
        xlsx::TCT_CellSmartTagPr& property = element.CellSmartTagPr().Add();
        property.SetKey(tag.GetItems(p).Key);
        property.SetVal(tag.GetItems(p).Val);
      }
    }
  }
  // The shape id ties the object to its shape in the sheet's drawing, and the relationship id ties
  // it to its data. Both are written as the model holds them, so renumbering shapes or parts
  // elsewhere would break the tie. The controls below depend on the same two ids.
  for (int index = 0; index < FSheet.OleObjects.Count(); ++index) {
    const TXc12OleObject& object = FSheet.OleObjects.GetItems(index);
    xlsx::TCT_OleObject& item = root.OleObjects().OleObject().Add();
    item.SetProgId(object.ProgId);
    item.SetDvAspect(object.DvAspect);
    item.SetLink(object.Link);
    item.SetOleUpdate(object.OleUpdate);
    item.SetAutoLoad(object.AutoLoad);
    item.SetShapeId(Int(object.ShapeId));
    item.SetId(object.RelId);
  }
  for (int index = 0; index < FSheet.Controls.Count(); ++index) {
    const TXc12Control& control = FSheet.Controls.GetItems(index);
    xlsx::TCT_Control& item = root.Controls().Control().Add();
    item.SetShapeId(Int(control.ShapeId));
    item.SetId(control.RelId);
    item.SetName(control.Name);
  }
  // The count is set behind a check because the loop below does not run for an empty list, and
  // setting it regardless would give such a list a count of 0.
  if (FSheet.WebPublishItems.Count() > 0)
    root.WebPublishItems().SetCount(FSheet.WebPublishItems.Count());
  for (int index = 0; index < FSheet.WebPublishItems.Count(); ++index) {
    const TXc12WebPublishItem& published = FSheet.WebPublishItems.GetItems(index);
    xlsx::TCT_WebPublishItem& item = root.WebPublishItems().WebPublishItem().Add();
    // A plain number belonging to the item, not a relationship id as for the objects and controls
    // above.
    item.SetId(Int(published.Id));
    item.SetDivId(published.DivId);
    item.SetSourceType(published.SourceType);
    item.SetSourceRef(published.SourceRef.GetAsString());
    item.SetSourceObject(published.SourceObject);
    item.SetDestinationFile(published.DestinationFile);
    item.SetTitle(published.Title);
    item.SetAutoRepublish(published.AutoRepublish);
  }
}

}  // namespace

// Fills whatever filter it is given; whether there is one to write is for the caller to test. Each
// kind of criterion in a column has its own mark for being unused: a flag, an empty text, a
// special type, a null format or a negative icon id.
void FillAutoFilter(const TXc12AutoFilter& filter, xlsx::TCT_AutoFilter& element) {
  element.SetRef(AreaText(filter.Ref));
  element.Foreign().SetItems(filter.Foreign);
  for (int index = 0; index < filter.FilterColumns().Count(); ++index) {
    const TXc12FilterColumn& column = filter.FilterColumns().GetItems(index);
    xlsx::TCT_FilterColumn& item = element.FilterColumn().Add();
    // The column id counts from the first column of the filter's range, starting at 0, and not
    // from column A. In a range C1:F9 the id 1 means column D.
    item.SetColId(Int(column.ColId));
    item.SetHiddenButton(column.HiddenButton);
    item.SetShowButton(column.ShowButton);
    item.Filters().SetBlank(column.Filters.Blank);
    item.Filters().SetCalendarType(column.Filters.CalendarType);
    for (const std::string& value : column.Filters.Values)
      item.Filters().Filter().Add().SetVal(value);
    // The grouping tells how many of the date parts count. With grouping by month, year 2024 and
    // month 3 stand for the whole of March 2024, and the smaller parts have no effect. They are
    // copied all the same.
    for (int at = 0; at < column.Filters.DateGroupItems.Count(); ++at) {
      const TXc12DateGroupItem& group = column.Filters.DateGroupItems.GetItems(at);
      xlsx::TCT_DateGroupItem& date = item.Filters().DateGroupItem().Add();
      date.SetYear(group.Year);
      date.SetMonth(group.Month);
      date.SetDay(group.Day);
      date.SetHour(group.Hour);
      date.SetMinute(group.Minute);
      date.SetSecond(group.Second);
      date.SetDateTimeGrouping(group.DateTimeGrouping);
    }
    if (column.Top10.InUse) {
      item.Top10().SetTop(column.Top10.Top);
      item.Top10().SetPercent(column.Top10.Percent);
      item.Top10().SetVal(column.Top10.Val);
      item.Top10().SetFilterVal(column.Top10.FilterVal);
    }
    // A custom filter read from a file is kept also when its value is empty.
    const TXc12CustomFilters& custom = column.CustomFilters;
    if (custom.InUse || !custom.First.Val.empty()) {
      item.CustomFilters().SetAnd(custom.And);
      xlsx::TCT_CustomFilter& first = item.CustomFilters().CustomFilter().Add();
      first.SetOperator(custom.First.Operator);
      first.SetVal(custom.First.Val);
      // The second condition is added when it has a value. Without one the element holds a single
      // condition, and the And setting above has nothing to join.
      if (!custom.Second.Val.empty()) {
        xlsx::TCT_CustomFilter& second = item.CustomFilters().CustomFilter().Add();
        second.SetOperator(custom.Second.Operator);
        second.SetVal(custom.Second.Val);
      }
    }
    if (column.DynamicFilter.Type != kDynamicFilterUnused) {
      item.DynamicFilter().SetType(column.DynamicFilter.Type);
      item.DynamicFilter().SetVal(column.DynamicFilter.Val);
      item.DynamicFilter().SetMaxVal(column.DynamicFilter.MaxVal);
    }
    // As with conditional formats, the format object is turned into its number at this point, so
    // the numbering must already be final. A null format means the column has no colour filter.
    if (column.ColorFilter.Dxf != nullptr) {
      item.ColorFilter().SetDxfId(static_cast<std::int32_t>(column.ColorFilter.Dxf->Index()));
      item.ColorFilter().SetCellColor(column.ColorFilter.CellColor);
    }
    // Icons count from 0, so 0 is a real choice, the first icon, and a negative id stands for no
    // icon filter.
    if (column.IconFilter.IconId >= 0) {
      item.IconFilter().SetIconSet(column.IconFilter.IconSet);
      item.IconFilter().SetIconId(column.IconFilter.IconId);
    }
    RestoreElement(column.ExtLst, item.ExtLst());
  }
  // This is the filter's own sort state, held apart from the sheet's, which Fill writes
  // separately. The two can both be present.
  if (filter.SortState.SortConditions.Count() > 0)
    FillSortState(filter.SortState, element.SortState());
  RestoreElement(filter.ExtLst, element.ExtLst());
}

// The order of the conditions is their priority: the second one decides among rows that the first
// leaves equal. The loop must keep the model's order.
void FillSortState(const TXc12SortState& state, xlsx::TCT_SortState& element) {
  element.SetColumnSort(state.ColumnSort);
  element.SetCaseSensitive(state.CaseSensitive);
  element.SetSortMethod(state.SortMethod);
  element.SetRef(AreaText(state.Ref));
  for (int index = 0; index < state.SortConditions.Count(); ++index) {
    const TXc12SortCondition& condition = state.SortConditions.GetItems(index);
    xlsx::TCT_SortCondition& item = element.SortCondition().Add();
    item.SetDescending(condition.Descending);
    item.SetSortBy(condition.SortBy);
    item.SetRef(AreaText(condition.Ref));
    item.SetCustomList(condition.CustomList);
    // The model holds a number here already, so it is passed on directly instead of being taken
    // from a format object as in FillAutoFilter.
    item.SetDxfId(condition.DxfId);
    item.SetIconSet(condition.IconSet);
    item.SetIconId(Int(condition.IconId));
  }
  RestoreElement(state.ExtLst, element.ExtLst());
}

// Entry point for a sheet's settings. The root should be fresh: views, conditional formats,
// validations and other lists are added to what is there, so a second call on the same root would
// double them. The call can also add printer settings parts to the context's container.
void FillSheetFeatures(const TSheetFeatureWriter& writer, xlsx::TCT_Worksheet& root) {
  TFeatureWriter(writer).Fill(root);
}

void FillHyperlink(const TXc12Hyperlink& link, const TSheetFeatureWriter& writer,
                   xlsx::TCT_Hyperlink& element) {
  // An element may still hold the values of a link filled earlier. The workbook branch returns
  // without setting an id, so a leftover id would attach this link to another link's target.
  element.Clear();
  element.SetRef(AreaText(link.Ref()));
  element.SetTooltip(link.Tooltip());
  element.SetDisplay(link.Display());
  element.Foreign().SetItems(link.Foreign());
  // A link within the workbook needs no relationship: its address is a place in the same file and
  // goes into the location, and the method ends there.
  if (link.Kind() == kHyperlinkWorkbook) {
    element.SetLocation(link.Address());
    return;
  }
  element.SetLocation(link.Location());
  // For other links the address becomes the target of a new relationship of the sheet and the
  // element holds its id. A link to book.xlsx with location Sheet1!A1 thus has the file name in
  // the relationship and the cell in the element.
  element.SetId(writer.Container.AddHyperlink(writer.Item, link.Address()).GetRId());
}

}  // namespace sscore

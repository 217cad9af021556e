/*
 * Ties the record-level parts of an xls workbook to the shared model and runs its reads and
 * writes. The constructor wires callbacks, so that sheets resolve macro names through the formula
 * handler and the model's names, and a change in those names flows back into the control and chart
 * records. A load empties the document, lets TXLSReadBIFF fill it and falls back to one empty
 * sheet when none came; a save hands the document to TXLSWriteBIFF. The manager is only borrowed:
 * it must outlive the document, which unhooks itself on destruction.
 */
#include "spreadsheet/xls/BIFF5.h"

#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/xls/BIFF_InternalNames5.h"
#include "spreadsheet/xls/BIFF_Read5.h"
#include "spreadsheet/xls/BIFF_Write5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

namespace ssxls {

TBIFF5::TBIFF5(sscore::TXc12Manager& manager)
    : FManager(manager), FDrawingGroup(std::make_unique<TEscherGroup>()) {
  FGlobals.SetDefaults();
  FSheets.SetDrawingGroup(FDrawingGroup.get());
  FSheets.SetModelSheets(&FManager.GetSheets());
  FSheets.SetMacroName([this](const std::string& name, std::uint16_t& nameIndex,
                              std::uint16_t& xti) { MacroName(name, nameIndex, xti); });
  // This callback and the next reach FFormulaHandler only when called, so they can be set before
  // it is created further down; a call before then would dereference null.
  FSheets.SetFindName([this](const std::string& name) {
    const int index = FFormulaHandler->InternalNames().FindByName(name);
    // Names go out 1-based, with 0 for not found: position 0 gives 1, and 0xFFFE gives 0xFFFF, the
    // last that fits 16 bits.
    return static_cast<std::uint16_t>(index < 0 || index >= 0xFFFF ? 0 : index + 1);
  });
  FSheets.SetNameText([this](std::uint16_t index) {
    const TInternalNames& names = FFormulaHandler->InternalNames();
    return index == 0 || index > names.Count() ? std::string()
                                               : names.GetItems(index - 1).GetName();
  });
  FSheets.Add(0);
  FManager.SetExternSheets(&FExternNames);
  FManager.GetWorkbook().DefinedNames().SetOnNamesChanged(
      [this](int position, int delta) { NamesChanged(position, delta); });
  FFormulaHandler =
      std::make_unique<TFormulaHandler>(FExternNames, FManager.GetWorkbook().DefinedNames());
  FFormulaHandler->OnSheetIndex = [this](const std::string& name, int& index, int& count) {
    GetSheetIndex(name, index, count);
  };
  FFormulaHandler->OnSheetName = [this](int index) {
    return index >= 0 && index < FManager.GetSheets().Count()
               ? FManager.GetSheets().GetItems(index).Name
               : std::string();
  };
}

// A shape's macro is a workbook name with the macro flag; formulas reach the workbook's own
// names through an EXTERNSHEET entry of this workbook whose sheets are 0xFFFE.
void TBIFF5::MacroName(const std::string& name, std::uint16_t& nameIndex, std::uint16_t& xti) {
  constexpr int kSelfSheet = 0xFFFE;
  sscore::TXc12DefinedNames& names = FManager.GetWorkbook().DefinedNames();
  int modelIndex = names.FindLocal(name, -1);
  if (modelIndex < 0) {
    // An empty name is refused ("Name is empty").
    const sscore::TXc12DefinedName* added = &TInternalNames(names).Add(name).Model();
    // Add gives back the name but not its place, so the list is walked until the address matches.
    modelIndex = 0;
    while (&names.GetItems(modelIndex) != added) ++modelIndex;
  }
  TInternalName(names.GetItems(modelIndex)).SetMacro(true);
  // The index for the record counts in TInternalNames, not in the model's list, and starts at 1.
  nameIndex = static_cast<std::uint16_t>(TInternalNames(names).IndexOfModelName(modelIndex) + 1);
  xti = static_cast<std::uint16_t>(
      FExternNames.FindOrAddInternalXti(kSelfSheet, kSelfSheet, FSheets.Count()));
}

void TBIFF5::NamesChanged(int position, int delta) {
  // A position of 0xFFFF or more has no 1-based 16-bit index: adding 1 would wrap to 0.
  if (position < 0 || position >= 0xFFFF) return;
  const auto index = static_cast<std::uint16_t>(position + 1);
  for (int sheet = 0; sheet < FSheets.Count(); ++sheet)
    FSheets.GetSheet(sheet).UpdateControlNames(index, delta);
  for (const auto& chart : FChartSheets) ChartFollowsNames(chart->Root, index, delta);
}

std::vector<TEscherDrawing*> TBIFF5::Drawings() const {
  std::vector<TEscherDrawing*> drawings;
  for (int index = 0; index < FSheets.Count(); ++index)
    if (FSheets.GetSheet(index).Drawing) drawings.push_back(FSheets.GetSheet(index).Drawing.get());
  const std::vector<TEscherDrawing*> charts = ChartDrawings();
  drawings.insert(drawings.end(), charts.begin(), charts.end());
  return drawings;
}

std::vector<TEscherDrawing*> TBIFF5::ChartDrawings() const {
  std::vector<TEscherDrawing*> drawings;
  for (int index = 0; index < FSheets.Count(); ++index) {
    const TSheet& sheet = FSheets.GetSheet(index);
    if (sheet.Drawing) sheet.Drawing->ChartDrawings(drawings);
  }
  for (const auto& chart : FChartSheets) chart->Root.Drawings(drawings);
  return drawings;
}

// The model holds a pointer to FExternNames and a callback that captures this; both are taken back
// before the members they reach are destroyed.
TBIFF5::~TBIFF5() {
  FManager.SetExternSheets(nullptr);
  FManager.GetWorkbook().DefinedNames().SetOnNamesChanged(nullptr);
}

// The version, the file name and the password callback survive. The password does not, so one set
// before a load is gone when the reader starts.
void TBIFF5::Clear() {
  FExternNames.Clear();
  FGlobals.SetDefaults();
  FDefaultStyles = true;
  // The new sheets draw into the new group; the old sheets' drawings leave the old one.
  auto group = std::make_unique<TEscherGroup>();
  FSheets.SetDrawingGroup(group.get());
  FSheets.Reset();
  FStyles.clear();
  FStyleExtensions.clear();
  FExtras.Clear();
  FFileSharing.clear();
  FChartSheets.clear();
  FRawNames.clear();
  FBiff5Names.clear();
  FReadNotes.clear();
  FPassword.clear();
  if (FVBA) FVBA->Clear();
  // The old group is freed only here, after the old sheets, because their drawings leave it as
  // they go.
  FDrawingGroup = std::move(group);
  FReadVersion = ssruntime::xvNone;
}

void TBIFF5::SetHasVBA(bool value) {
  if (!value)
    FVBA.reset();
  else if (!FVBA)
    FVBA = std::make_unique<TXLSVBA>();
}

void TBIFF5::SetVersion(ssruntime::TExcelVersion version) {
  FVersion = version;
  // The record size limit follows the version, so the two change only together here.
  FMaxRecordSize = version < ssruntime::xvExcel97 ? kMaxRecordData50 : kMaxRecordData97;
}

void TBIFF5::LoadFromFile() {
  LoadFromStream(nullptr);
  // Reached only when the read did not throw.
  FReadVersion = FVersion;
}

void TBIFF5::LoadFromStream(ssruntime::TStream* stream) {
  Clear();
  // Clear has just made a default sheet; it is dropped so that it does not stand among the sheets
  // read.
  FSheets.Clear();
  try {
    TXLSReadBIFF reader(*this);
    reader.LoadFromStream(stream);
  } catch (...) {
    // Sheets read before the failure stay. Only a document left without one is reset, since
    // callers count on at least one sheet.
    if (FSheets.Count() == 0) {
      Clear();
    }
    throw;
  }
  if (FSheets.Count() == 0) Clear();
  for (int index = 0; index < FSheets.Count(); ++index) FSheets.GetSheet(index).LoadDimensions();
}

void TBIFF5::SaveToStream(ssruntime::TStream* stream) {
  // The writer refuses what it can not write (BIFF2 and BIFF3 worksheets among it).
  TXLSWriteBIFF writer(*this);
  writer.SaveToStream(stream);
}

void TBIFF5::GetSheetIndex(const std::string& name, int& index, int& count) const {
  index = -1;
  count = 0;
  const TSheet* found = FSheets.SheetByName(name);
  if (found == nullptr) return;
  for (int at = 0; at < FSheets.Count(); ++at) {
    // Matched by address, because SheetByName returns the sheet and not its position.
    if (&FSheets.GetSheet(at) == found) {
      index = at;
      count = FSheets.Count();
      return;
    }
  }
}

}  // namespace ssxls

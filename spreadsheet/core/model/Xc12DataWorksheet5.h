// One sheet of the in-memory model and the list of sheets: the sheet's name, visibility and
// kind, its cell store, and every sheet-level part a worksheet part (or an xls sheet stream)
// holds. Settings classes follow their elements' attributes in schema order; enumerations are
// the value's position in the schema's enumeration; the member initializers are the defaults a
// new sheet writes, and Reset() returns to them.
#pragma once

#include "spreadsheet/core/cells/XLSCellAreas5.h"
#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/core/model/Xc12ConditionalFormats5.h"
#include "spreadsheet/core/model/Xc12DataAutofilter5.h"
#include "spreadsheet/core/model/Xc12DataComments5.h"
#include "spreadsheet/core/model/Xc12DataTable5.h"
#include "spreadsheet/core/model/Xc12DataValidations5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12Hyperlinks5.h"
#include "spreadsheet/core/model/Xc12KeptXml5.h"
#include "spreadsheet/core/model/Xc12OwningList.h"
#include "spreadsheet/core/model/Xc12PivotData5.h"
#include "spreadsheet/core/model/Xc12SheetPrint5.h"
#include "spreadsheet/core/model/Xc12SheetViews5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {
class TSpillFile;
class TXpgSimpleDOM;
}  // namespace ssruntime

namespace sscore {

class TXLSCellMMU;
struct TXLSSavedFileData;
struct TXLSSavedFileDataSheet;
class TXc12DataSST;
class TXc12DataStyleSheet;
class TXc12XF;

class TXc12OutlinePr {
 public:
  bool ApplyStyles = false;
  bool SummaryBelow = true;
  bool SummaryRight = true;
  bool ShowOutlineSymbols = true;
};

class TXc12PageSetupPr {
 public:
  bool AutoPageBreaks = true;
  bool FitToPage = false;
};

class TXc12SheetPr {
 public:
  void Reset() { *this = TXc12SheetPr(); }

  bool SyncHorizontal = false;
  bool SyncVertical = false;
  ssruntime::TXLSCellArea SyncRef;
  bool TransitionEvaluation = false;
  bool TransitionEntry = false;
  bool Published = true;
  std::string CodeName;
  bool FilterMode = false;
  bool EnableFormatConditionsCalculation = true;
  ssruntime::TXc12Color TabColor;  // unassigned colour type
  TXc12OutlinePr OutlinePr;
  TXc12PageSetupPr PageSetUpPr;
};

class TXc12SheetFormatPr {
 public:
  void Reset() { *this = TXc12SheetFormatPr(); }

  std::uint32_t BaseColWidth = 8;
  double DefaultColWidth = 0;
  double DefaultRowHeight = 0;
  bool CustomHeight = false;
  bool ZeroHeight = false;
  bool ThickTop = false;
  bool ThickBottom = false;
  std::uint8_t OutlineLevelRow = 0;
  std::uint8_t OutlineLevelCol = 0;
};

class TXc12SheetCalcPr {
 public:
  bool FullCalcOnLoad = false;
};

class TXc12SheetProtection {
 public:
  void Reset() { *this = TXc12SheetProtection(); }

  std::uint16_t Password = 0;
  bool Sheet = false;
  bool Objects = false;
  bool Scenarios = false;
  bool FormatCells = true;
  bool FormatColumns = true;
  bool FormatRows = true;
  bool InsertColumns = true;
  bool InsertRows = true;
  bool InsertHyperlinks = true;
  bool DeleteColumns = true;
  bool DeleteRows = true;
  bool SelectLockedCells = false;
  bool Sort = true;
  bool AutoFilter = true;
  bool PivotTables = true;
  bool SelectUnlockedCells = false;
  // The hashed password of later files, kept as the file has it.
  std::string AlgorithmName;
  std::string HashValue;
  std::string SaltValue;
  std::string SpinCount;
};

class TXc12ProtectedRange {
 public:
  std::uint16_t Password = 0;
  TCellAreas Sqref;
  std::string Name;
  std::string SecurityDescriptor;
  // The hashed password of later files, kept as the file has it.
  std::string AlgorithmName;
  std::string HashValue;
  std::string SaltValue;
  std::string SpinCount;
};

using TXc12ProtectedRanges = TXc12OwningList<TXc12ProtectedRange>;

class TXc12InputCell {
 public:
  int Row = 0;
  int Col = 0;
  bool Deleted = false;
  bool Undone = false;
  std::string Val;
  std::uint32_t NumFmtId = 0;
};

class Tx12InputCells : public TXc12OwningList<TXc12InputCell> {
 public:
  // A new input cell at the cell the A1 text names (A1 when the text is no reference).
  TXc12InputCell& AddCell(std::string_view ref);
};

class TXc12Scenario {
 public:
  std::string Name;
  bool Locked = false;
  bool Hidden = false;
  std::string User;
  std::string Comment;
  Tx12InputCells InputCells;
};

class TXc12Scenarios : public TXc12OwningList<TXc12Scenario> {
 public:
  // Empties the list and sets Current and Show to 0; the areas stay.
  void Clear();

  std::uint32_t Current = 0;
  std::uint32_t Show = 0;
  TCellAreas Sqref;
};

class TXc12DataRef {
 public:
  ssruntime::TXLSCellArea Ref;
  std::string Name;
  std::string Sheet;
  std::string RelId;
};

using TXc12DataRefs = TXc12OwningList<TXc12DataRef>;

// Consolidation functions; sum is the default.
enum : std::uint8_t { kConsolidateSum = 8 };

class TXc12DataConsolidate {
 public:
  std::uint8_t Function = kConsolidateSum;
  bool LeftLabels = false;
  bool TopLabels = false;
  bool Link = false;
  TXc12DataRefs DataRefs;
};

class TXc12PhoneticPr {
 public:
  std::uint32_t FontId = 0;
  std::uint8_t Type = 1;       // fullwidthKatakana
  std::uint8_t Alignment = 1;  // left
};

class TXc12CustomProperty {
 public:
  std::string Name;
  std::string RelId;
};

using TXc12CustomProperties = TXc12OwningList<TXc12CustomProperty>;

class TXc12IgnoredError {
 public:
  TCellAreas Sqref;
  bool EvalError = false;
  bool TwoDigitTextYear = false;
  bool NumberStoredAsText = false;
  bool Formula = false;
  bool FormulaRange = false;
  bool UnlockedFormula = false;
  bool EmptyCellReference = false;
  bool ListDataValidation = false;
  bool CalculatedColumn = false;
};

using TXc12IgnoredErrors = TXc12OwningList<TXc12IgnoredError>;

class TXc12CellSmartTagPr {
 public:
  std::string Key;
  std::string Val;
};

class TXc12CellSmartTag : public TXc12OwningList<TXc12CellSmartTagPr> {
 public:
  std::uint32_t Type = 0;
  bool Deleted = false;
  bool XmlBased = false;
};

class TXc12CellSmartTags : public TXc12OwningList<TXc12CellSmartTag> {
 public:
  TCellRef Cell;
};

using TXc12SmartTags = TXc12OwningList<TXc12CellSmartTags>;

class TXc12OleObject {
 public:
  std::string ProgId;
  std::uint8_t DvAspect = 0;
  std::string Link;
  std::uint8_t OleUpdate = 0;
  bool AutoLoad = false;
  std::uint32_t ShapeId = 0;
  std::string RelId;
};

using TXc12OleObjects = TXc12OwningList<TXc12OleObject>;

class TXc12Control {
 public:
  std::uint32_t ShapeId = 0;
  std::string RelId;
  std::string Name;
};

using TXc12Controls = TXc12OwningList<TXc12Control>;

class TXc12WebPublishItem {
 public:
  std::uint32_t Id = 0;
  std::string DivId;
  std::uint8_t SourceType = 0;
  TCellRef SourceRef;
  std::string SourceObject;
  std::string DestinationFile;
  std::string Title;
  bool AutoRepublish = false;
};

using TXc12WebPublishItems = TXc12OwningList<TXc12WebPublishItem>;

// Option bits of a column range.
enum : std::uint8_t {
  kColumnHidden = 0x01,
  kColumnBestFit = 0x02,
  kColumnCustomWidth = 0x04,
  kColumnPhonetic = 0x08,
  kColumnCollapsed = 0x10
};

// A range of columns with one width and format (0-based; files hold them 1-based).
class TXc12Column {
 public:
  void Assign(const TXc12Column& source) { *this = source; }

  int Col1 = 0;
  int Col2 = 0;
  double Width = 0;
  TXc12XF* XF = nullptr;  // the style sheet's, not owned
  int OutlineLevel = 0;
  std::uint8_t Options = 0;
};

class TXc12Columns : public TXc12OwningList<TXc12Column> {
 public:
  // A new range with every field 0 and that format.
  TXc12Column& Add(TXc12XF* xf);
  // As Add, placed at index (0..Count), so that the ranges stay in column order.
  TXc12Column& Insert(int index, TXc12XF* xf);
};

class TXc12MergedCell : public TCellArea, public TXLSModelObject {
 public:
  int GetCol1() const override { return FArea.Col1; }
  int GetRow1() const override { return FArea.Row1; }
  int GetCol2() const override { return FArea.Col2; }
  int GetRow2() const override { return FArea.Row2; }
  void SetCol1(int value) override { FArea.Col1 = value; }
  void SetRow1(int value) override { FArea.Row1 = value; }
  void SetCol2(int value) override { FArea.Col2 = value; }
  void SetRow2(int value) override { FArea.Row2 = value; }

 private:
  ssruntime::TXLSCellArea FArea;
};

// Merged areas never overlap.
class TXc12MergedCells : public TSolidCellAreas, public TXLSModelObject {
 public:
  // Merged cells come from the factory (kind 3); null takes the model's default factory.
  explicit TXc12MergedCells(TXLSClassFactory* factory = nullptr)
      : FFactory(factory != nullptr ? factory : &DefaultClassFactory()) {}
  TXc12MergedCell& AddArea(const ssruntime::TXLSCellArea& area) {
    return static_cast<TXc12MergedCell&>(AddFromArea(area));
  }
  TXc12MergedCell& Items(int index) const { return static_cast<TXc12MergedCell&>(GetItems(index)); }
  std::unique_ptr<TCellArea> CreateArea() override;

 private:
  TXLSClassFactory* FFactory;  // not owned
};

class TXc12DataWorksheet : public ssruntime::TIndexObject, public TXLSModelObject {
 public:
  // images: the model's image store, the owner the factory gets for the sheet's drawing (null
  // in tests of the sheet alone).
  TXc12DataWorksheet(TXLSClassFactory& factory, TXc12DataStyleSheet& styles, TXc12DataSST& sst,
                     int index, TXLSModelObject* images = nullptr);
  ~TXc12DataWorksheet() override;
  TXc12DataWorksheet(const TXc12DataWorksheet&) = delete;
  TXc12DataWorksheet& operator=(const TXc12DataWorksheet&) = delete;

  // The cell store's dimension record.
  ssruntime::TXLSCellArea GetDimension() const;
  void SetDimension(const ssruntime::TXLSCellArea& area);
  // The name as formula text writes it (quoted as QuoteSheetName does).
  std::string GetQuotedName() const;

  TXLSClassFactory& ClassFactory() const { return FFactory; }
  TXc12DataStyleSheet& StyleSheet() const { return FStyles; }
  TXc12DataSST& SST() const { return FSST; }
  TXLSCellMMU& Cells() const { return *FCells; }
  TXc12Hyperlinks& Hyperlinks() const { return *FHyperlinks; }
  TXc12MergedCells& MergedCells() const { return *FMergedCells; }
  TXc12AutoFilter& AutoFilter() const { return *FAutoFilter; }
  TXc12ConditionalFormattings& ConditionalFormats() const { return *FConditionalFormats; }
  TXc12DataValidations& DataValidations() const { return *FDataValidations; }
  TXc12SheetDrawing& Drawing() const { return *FDrawing; }
  // The comments' VML drawing as read; empty for a new sheet.
  ssruntime::TXpgSimpleDOM& LegacyDrawing() const { return *FLegacyDrawing; }

  TXc12Columns Columns;
  TXc12Comments Comments;
  TXc12Tables Tables;
  TXc12CustomSheetViews CustomSheetViews;
  TXc12SheetViews SheetViews;
  TXLSPivotTables PivotTables;
  TXc12SheetPr SheetPr;
  TXc12SheetFormatPr SheetFormatPr;
  TXc12SheetCalcPr SheetCalcPr;
  TXc12SheetProtection SheetProtection;
  TXc12ProtectedRanges ProtectedRanges;
  TXc12Scenarios Scenarios;
  TXc12SortState SortState;
  TXc12DataConsolidate DataConsolidate;
  TXc12PhoneticPr PhoneticPr;
  TXc12PrintOptions PrintOptions;
  TXc12PageMargins PageMargins;
  TXc12PageSetup PageSetup;
  TXc12HeaderFooter HeaderFooter;
  TXc12PageBreaks RowBreaks;
  TXc12PageBreaks ColBreaks;
  TXc12CustomProperties CustomProperties;
  TCellRefs CellWatches;
  TXc12IgnoredErrors IgnoredErrors;
  TXc12SmartTags SmartTags;
  TXc12OleObjects OleObjects;
  TXc12Controls Controls;
  TXc12WebPublishItems WebPublishItems;
  // The extension list of the part as read, and the declarations of its document element that
  // kept content may use.
  TXc12KeptXml ExtLst;
  TXc12KeptDeclarations Declarations;
  // The header/footer pictures' VML drawing and the background picture, as read: the parts
  // they name are kept under the sheet with their relationship ids.
  TXc12KeptXml LegacyDrawingHF;
  TXc12KeptXml Picture;
  // Elements of other namespaces among the worksheet's children (a later edition's alternate
  // content for embedded objects and form controls), as read: before oleObjects, before
  // controls and after them. The parts they name are kept under the sheet with their ids.
  std::array<TXc12KeptXml, 3> Foreign;
  // The same among the embedded objects and among the controls (each object or control of a
  // later edition comes as alternate content), written after the items of the lists.
  TXc12KeptXml OleObjectsForeign;
  TXc12KeptXml ControlsForeign;
  // The extension lists of the view list and of the ignored-error list, as read.
  TXc12KeptXml SheetViewsExtLst;
  TXc12KeptXml IgnoredErrorsExtLst;
  // A chart sheet's custom views and web-publish items, as read.
  TXc12KeptXml ChartsheetCustomViews;
  TXc12KeptXml ChartsheetWebPublishItems;
  // Cell attributes the cell store does not hold, as read, by (row, column): cm (the cell's
  // metadata record: dynamic arrays), vm (its value's: linked data types), ph (show phonetic).
  struct TCellLinks {
    std::int32_t Cm = 0;
    std::int32_t Vm = 0;
    bool Ph = false;
  };
  std::map<std::pair<int, int>, TCellLinks> CellLinks;
  // Attributes of other namespaces, as read: of the sheet format, and of rows (each distinct
  // set once in RowForeignSets; per row the number of its set plus one, 0 for none).
  TXc12ForeignAttributes SheetFormatForeign;
  std::vector<TXc12ForeignAttributes> RowForeignSets;
  std::vector<std::uint32_t> RowForeign;

  std::string Name;
  int SheetId = 0;
  std::uint8_t State = kVisible;
  std::string RelId;  // as the read workbook part named the sheet
  bool ChartSheet = false;
  // A dialog sheet or macro sheet: its part, with the parts it relates, kept as read and written
  // back in the sheet's place; it holds no cells of the model.
  std::shared_ptr<TXLSSavedFileData> KeptPart;
  // Listed by the read workbook without a part of its own (another program's leftover): it
  // reads as an empty sheet and is listed again the same way while nothing is put into it.
  bool WithoutPart = false;
  // The parts of the sheet no reader consumed, kept to be written back under it: they follow
  // the sheet when sheets are inserted or deleted before it. Null when none.
  std::shared_ptr<TXLSSavedFileDataSheet> SavedParts;
  // Read from a file: its page setup is written as read (a paper size only where it had one).
  bool FromFile = false;
  // The rows of a sheet written out of memory before the workbook (see
  // TXLSWriteXLSX::WriteOutRows and WriteOutRowsSoFar): the row elements as the sheet part's
  // sheetData takes them, deflated, in blocks of a temporary file, and the used area of the
  // cells they hold. Null while every row is in the cell store.
  struct TWrittenRows {
    // Deflated rows ended at a byte boundary, then their trailer (TXLSWriteXLSX), in row order.
    struct TBlock {
      std::int64_t Offset = 0;
      std::int64_t Length = 0;
    };
    // The deflate stream that rows written out so far go on into (TXLSWriteXLSX5.cpp); it
    // becomes a block when the sheet is finished or the workbook written.
    struct TOpenBlock;
    std::shared_ptr<ssruntime::TSpillFile> Data;
    std::vector<TBlock> Blocks;
    std::shared_ptr<TOpenBlock> Open;
    ssruntime::TXLSCellArea Dimension;
    int LastRow = -1;  // of the rows written out
    // The sheet takes no more cells (WriteOutRows); else cells of later rows may follow.
    bool Finished = false;
    // Writing out failed half-way: the sheet can not be written any more.
    bool Broken = false;
  };
  std::shared_ptr<TWrittenRows> WrittenRows;

 private:
  TXLSClassFactory& FFactory;
  TXc12DataStyleSheet& FStyles;
  TXc12DataSST& FSST;
  std::unique_ptr<TXLSCellMMU> FCells;
  std::unique_ptr<TXc12SheetDrawing> FDrawing;
  std::unique_ptr<ssruntime::TXpgSimpleDOM> FLegacyDrawing;
  std::unique_ptr<TXc12Hyperlinks> FHyperlinks;
  std::unique_ptr<TXc12MergedCells> FMergedCells;
  std::unique_ptr<TXc12AutoFilter> FAutoFilter;
  std::unique_ptr<TXc12ConditionalFormattings> FConditionalFormats;
  std::unique_ptr<TXc12DataValidations> FDataValidations;
};

// The sheets in workbook order; each sheet's Index() is its position.
class TXc12DataWorksheets {
 public:
  // Factory, style sheet and shared strings are not owned.
  TXc12DataWorksheets(TXLSClassFactory& factory, TXc12DataStyleSheet& styles, TXc12DataSST& sst,
                      TXLSModelObject* images = nullptr);
  ~TXc12DataWorksheets();
  TXc12DataWorksheets(const TXc12DataWorksheets&) = delete;
  TXc12DataWorksheets& operator=(const TXc12DataWorksheets&) = delete;

  // A sheet appended; its id is sheetId, or count + 1 when sheetId is negative.
  TXc12DataWorksheet& Add(int sheetId);
  // A sheet (id count + 1) inserted at position; the sheets after it move up one.
  TXc12DataWorksheet& Insert(int position);
  // Frees the sheet at that position; the sheets after it move down one.
  void Delete(int index);
  // Frees every sheet, empties the shared strings and returns the style sheet to its defaults.
  void Clear();
  // The first sheet of that name, case ignored as everywhere in the engine; -1 when none.
  int FindByName(std::string_view name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TXc12DataWorksheet& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }

 private:
  std::unique_ptr<TXc12DataWorksheet> NewSheet();
  void ReIndex();

  TXLSClassFactory& FFactory;
  TXc12DataStyleSheet& FStyles;
  TXc12DataSST& FSST;
  TXLSModelObject* FImages;  // not owned
  std::vector<std::unique_ptr<TXc12DataWorksheet>> FItems;
};

}  // namespace sscore

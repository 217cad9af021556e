/*
 * Joins the parts of a workbook model under one owner and answers the questions formula code asks
 * about sheets, tables, names and linked books. The constructor builds the parts in dependency
 * order, AfterRead finishes a loaded model, and BeforeWrite prepares one for saving. Lookups such
 * as SheetName and BookSheetName answer an index outside the range with an empty text instead of
 * throwing. One shared event cell carries values to and from the read and write handlers, and
 * DoWriteCell steps its position.
 */
#include "spreadsheet/core/model/Xc12Manager5.h"

#include "platform/FormatSettings.h"
#include "platform/LocaleInfo.h"
#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DataXLinks5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include <algorithm>
#include <chrono>

namespace sscore {

namespace {

constexpr std::string_view kCreatedPath = "cp:coreProperties/dcterms:created";
constexpr std::string_view kModifiedPath = "cp:coreProperties/dcterms:modified";

// Paper numbering of the page setup.
constexpr int kPaperLetter = 1;
constexpr int kPaperLegal = 5;
constexpr int kPaperA3 = 8;
constexpr int kPaperA4 = 9;

void SetNodeDate(ssruntime::TXpgSimpleDOM* core, std::string_view path, double value) {
  if (core == nullptr) return;
  if (ssruntime::TXpgDOMNode* node = core->Root().FindNode(path, false))
    node->SetText(ssruntime::XmlDateTimeToStr(value));
}

}  // namespace

// Only exact pairs match, height first: (279, 216) gives Letter, while the same sheet turned
// round, (216, 279), finds nothing and falls back to A4.
int PaperSizeFromMillimetres(int heightMm, int widthMm) {
  struct TPaper {
    int Height;
    int Width;
    int Code;
  };
  constexpr TPaper kPapers[] = {{297, 210, kPaperA4},
                                {279, 216, kPaperLetter},
                                {356, 216, kPaperLegal},
                                {420, 297, kPaperA3}};
  for (const TPaper& paper : kPapers)
    if (paper.Height == heightMm && paper.Width == widthMm) return paper.Code;
  return kPaperA4;
}

int LocalePaperSizeCode(const std::string& localeName) {
  int height = 0;
  int width = 0;
  if (!platform::LocalePaperSize(localeName, height, width)) return 0;
  return PaperSizeFromMillimetres(height, width);
}

std::string GetQuotedName(std::string_view name) {
  return ssruntime::QuoteSheetName(name);
}

double NowUtc() {
  using namespace std::chrono;
  // The clock is read once, so date and time belong to the same instant even around midnight. The
  // remainder after the whole days is split up: 3661 seconds become 1:01:01.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(now - day);
  return ssruntime::XmlEncodeDateTime(
      static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
      static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
      static_cast<int>(time.minutes().count()), static_cast<double>(time.seconds().count()));
}

// --- TXLSEventCell ---------------------------------------------------------------------------

void TXLSEventCell::Reset() {
  // One column before the first, because DoWriteCell steps forward before it calls the handler.
  // The previous position of -1 lets the first cell, even one at 0, pass CheckWriteCellPos.
  FCol = FirstCol - 1;
  FRow = FirstRow;
  FPrevCol = -1;
  FPrevRow = -1;
  ClearValue();
}

void TXLSEventCell::ClearValue() {
  // The stored number, text, boolean and error keep their old contents; the cell type says which
  // of them counts.
  FCellType = xctNone;
  FFormula.clear();
  FIsFormula = false;
  XF = nullptr;
}

bool TXLSEventCell::SetRef(std::string_view ref) {
  int col = 0;
  int row = 0;
  if (!ssruntime::RefStrToColRow(ref, col, row)) return false;
  FCol = col;
  FRow = row;
  return true;
}

// Has to come before the SetAs call for the result, which picks the formula variant of the type
// from FIsFormula. The flag stays set until ClearValue, so a reused cell must be cleared before it
// takes a plain value.
void TXLSEventCell::SetFormula(std::string formula) {
  FFormula = std::move(formula);
  FIsFormula = true;
}

void TXLSEventCell::SetAsBoolean(bool value) {
  FBoolean = value;
  FCellType = FIsFormula ? xctBooleanFormula : xctBoolean;
}

void TXLSEventCell::SetAsError(ssruntime::TXc12CellError value) {
  FError = value;
  FCellType = FIsFormula ? xctErrorFormula : xctError;
}

void TXLSEventCell::SetAsFloat(double value) {
  FNumber = value;
  FCellType = FIsFormula ? xctFloatFormula : xctFloat;
}

void TXLSEventCell::SetAsString(std::string value) {
  FString = std::move(value);
  FCellType = FIsFormula ? xctStringFormula : xctString;
}

// --- TXc12DocProps ---------------------------------------------------------------------------

double TXc12DocProps::GetCreated() const {
  if (FCore == nullptr) return 0;
  const ssruntime::TXpgDOMNode* node = FCore->Root().FindNode(kCreatedPath, false);
  return node != nullptr ? ssruntime::XmlStrToDateTime(node->Text()) : 0;
}

void TXc12DocProps::SetCreated(double value) {
  SetNodeDate(FCore, kCreatedPath, value);
}

void TXc12DocProps::SetModified(double value) {
  SetNodeDate(FCore, kModifiedPath, value);
}

// --- TXc12Manager ----------------------------------------------------------------------------

TXc12Manager::TXc12Manager(ssruntime::TXLSErrorManager* errors, TXLSClassFactory* factory)
    : PaperSize(static_cast<std::uint8_t>(LocalePaperSizeCode(""))),
      FErrors(errors),
      FFactory(factory != nullptr ? factory : &DefaultClassFactory()) {
  const platform::TFormatSettings& settings = platform::FormatSettings();
  // With a decimal comma, a comma between array columns could not be told from the one in 1,5, so
  // a backslash separates them.
  FArrayColumnSeparator = settings.DecimalSeparator == ',' ? '\\' : ',';
  ListSeparator = settings.ListSeparator;
  FFileData = std::make_unique<TXc12FileData>();
  // From here the order matters: the string table takes the style sheet, the worksheets take
  // references to both and a pointer to the graphics, and the document properties point to the
  // core properties of FFileData.
  FStyleSheet = std::make_unique<TXc12DataStyleSheet>();
  FSST = std::make_unique<TXc12DataSST>(FStyleSheet.get());
  FWorkbook = std::make_unique<TXc12DataWorkbook>(FFactory);
  FGraphics = std::make_unique<TXc12GraphicManager>(errors);
  FSheets = std::make_unique<TXc12DataWorksheets>(*FFactory, *FStyleSheet, *FSST, FGraphics.get());
  FXLinks = std::make_unique<TXc12DataXLinks>();
  FDocProps = std::make_unique<TXc12DocProps>(&FFileData->GetCoreProperties());
}

TXc12Manager::~TXc12Manager() = default;

void TXc12Manager::Clear() {
  FXLinks->Clear();
  FSheets->Clear();
  FWorkbook->Clear();
  FSST->Clear();
  FStyleSheet->Clear();
  FFileData->Clear();
  FGraphics->Clear();
}

int TXc12Manager::FindTable(std::string_view name, TXc12Tables*& tables, int& sheetIndex) const {
  for (int sheet = 0; sheet < FSheets->Count(); ++sheet) {
    TXc12Tables& list = FSheets->GetItems(sheet).Tables;
    const int index = list.FindByName(name);
    // Takes the first match in sheet order. The returned index counts within that sheet's own
    // list, and the two outputs stay untouched when the result is -1.
    if (index < 0) continue;
    tables = &list;
    sheetIndex = sheet;
    return index;
  }
  return -1;
}

// --- the formula units' view ------------------------------------------------------------------

ssruntime::TXLSErrorManager& TXc12Manager::Errors() {
  if (FErrors != nullptr) return *FErrors;
  if (!FOwnErrors) FOwnErrors = std::make_unique<ssruntime::TXLSErrorManager>();
  return *FOwnErrors;
}

int TXc12Manager::SheetCount() const {
  return FSheets->Count();
}

std::string TXc12Manager::SheetName(int index) const {
  if (index < 0 || index >= FSheets->Count()) return {};
  return FSheets->GetItems(index).Name;
}

int TXc12Manager::FindSheetByName(std::string_view name) const {
  return FSheets->FindByName(name);
}

namespace {

// Has to compare each field SheetTables fills in; one left out could change without the cached
// view being renewed.
bool SameTableInfo(const ssruntime::TXc12TableInfo& a, const ssruntime::TXc12TableInfo& b) {
  return a.Name == b.Name && a.FirstRow == b.FirstRow && a.LastRow == b.LastRow &&
         a.FirstCol == b.FirstCol && a.LastCol == b.LastCol &&
         a.HeaderRowCount == b.HeaderRowCount && a.TotalsRowCount == b.TotalsRowCount &&
         a.Columns == b.Columns;
}

}  // namespace

// Builds a fresh list for a sheet with tables and compares it with the cached view, so edits to
// tables need no notification. The view's items are replaced only on a difference, so what a
// caller points to within them stays valid while the tables are unchanged.
const ssruntime::TXc12Tables* TXc12Manager::SheetTables(int sheetIndex) const {
  if (sheetIndex < 0 || sheetIndex >= FSheets->Count()) return nullptr;
  const TXc12Tables& tables = FSheets->GetItems(sheetIndex).Tables;
  if (tables.Count() == 0) return nullptr;
  std::vector<ssruntime::TXc12TableInfo> items;
  for (int i = 0; i < tables.Count(); ++i) {
    const TXc12Table& table = tables.GetItems(i);
    ssruntime::TXc12TableInfo& info = items.emplace_back();
    info.Name = table.Name;
    info.FirstRow = table.Ref.Row1;
    info.LastRow = table.Ref.Row2;
    info.FirstCol = table.Ref.Col1;
    info.LastCol = table.Ref.Col2;
    info.HeaderRowCount = table.HeaderRowCount;
    info.TotalsRowCount = table.TotalsRowCount;
    for (int c = 0; c < table.Columns.Count(); ++c)
      info.Columns.push_back(table.Columns.GetItems(c).Name);
  }
  // Growing the vector moves only the pointers; views returned earlier stay at their addresses.
  if (FTableViews.size() < static_cast<std::size_t>(FSheets->Count()))
    FTableViews.resize(static_cast<std::size_t>(FSheets->Count()));
  auto& view = FTableViews[static_cast<std::size_t>(sheetIndex)];
  if (!view) view = std::make_unique<ssruntime::TXc12Tables>();
  // Given both ends, std::equal also compares the lengths, so an added or removed table counts as
  // a change.
  const bool same =
      std::equal(items.begin(), items.end(), view->Items.begin(), view->Items.end(), SameTableInfo);
  if (!same) view->Items = std::move(items);
  return view.get();
}

int TXc12Manager::FindDefinedName(std::string_view name, int sheetIndex) const {
  return FWorkbook->DefinedNames().Find(name, sheetIndex);
}

int TXc12Manager::FindLocalDefinedName(std::string_view name, int sheetIndex) const {
  return FWorkbook->DefinedNames().FindLocal(name, sheetIndex);
}

std::string TXc12Manager::DefinedNameText(int index) const {
  const TXc12DefinedNames& names = FWorkbook->DefinedNames();
  if (index < 0 || index >= names.Count()) return {};
  return names.GetItems(index).GetName();
}

int TXc12Manager::FindBook(std::string_view text) const {
  return FXLinks->FindBook(text);
}

std::string TXc12Manager::BookFileName(int book) const {
  if (book < 0 || book >= FXLinks->Count()) return {};
  return FXLinks->GetItems(book).ExternalBook.Target;
}

int TXc12Manager::FindBookSheet(int book, std::string_view sheetName) const {
  if (book < 0 || book >= FXLinks->Count()) return -1;
  return FXLinks->GetItems(book).ExternalBook.FindSheet(sheetName);
}

std::string TXc12Manager::BookSheetName(int book, int sheet) const {
  if (book < 0 || book >= FXLinks->Count()) return {};
  const std::vector<std::string>& names = FXLinks->GetItems(book).ExternalBook.SheetNames;
  if (sheet < 0 || sheet >= static_cast<int>(names.size())) return {};
  return names[static_cast<std::size_t>(sheet)];
}

bool TXc12Manager::ExternSheetRange(int index, int& firstSheet, int& lastSheet) const {
  return FExternSheets != nullptr && FExternSheets->ExternSheetRange(index, firstSheet, lastSheet);
}

std::string TXc12Manager::ExternBookPrefix(int index) const {
  return FExternSheets != nullptr ? FExternSheets->ExternBookPrefix(index) : std::string();
}

void TXc12Manager::SetVersion(ssruntime::TExcelVersion version) {
  FVersion = version;
  // This flag decides whether StoreText and DisplayText convert, so text stored under one setting
  // has to be shown under the same one.
  FSST->SetIsExcel97(version < ssruntime::xvExcel2007);
}

std::string TXc12Manager::StoreText(std::string text) const {
  if (!FSST->IsExcel97()) TXc12DataSST::EscapeX005F(text);
  return text;
}

std::string TXc12Manager::DisplayText(std::string_view stored) const {
  return FSST->IsExcel97() ? std::string(stored) : TXc12DataSST::DecodeX005F(stored);
}

void TXc12Manager::AfterRead() {
  FReading = false;
  FStyleSheet->ResolveIndexedColors();
  FSST->AfterRead();
  // Called last, so the handler runs after the colours are resolved and the string table is
  // finished, with FReading already off.
  if (OnAfterRead) OnAfterRead(*this);
}

void TXc12Manager::BeforeWrite() {
  FStyleSheet->BeforeWrite();
  // The written flags left by the last save would otherwise keep picture bytes out of the new
  // package.
  FGraphics->ClearWritten();
  if (!FDocProps->GetUpdateOnWrite()) return;
  const double now = NowUtc();
  // Only the template's date is a placeholder: a date read from a file is the file's own.
  const double created = FDocProps->GetCreated();
  // A missing element also reads as 0, but SetCreated then finds no node to change.
  if (created == 0 || created == ssruntime::XmlStrToDateTime(kCoreTemplateDate))
    FDocProps->SetCreated(now);
  FDocProps->SetModified(now);
}

void TXc12Manager::BeginProgress(TXLSProgressType kind, int total) {
  FProgressKind = kind;
  FProgressTotal = total;
  if (OnProgress) OnProgress(kind, xpsBegin, 0);
}

void TXc12Manager::Progress(int position) {
  // Without a positive total there is no fraction to report. The cast avoids integer division: 50
  // of 200 gives 0.25, not 0.
  if (OnProgress && FProgressTotal > 0)
    OnProgress(FProgressKind, xpsWork, static_cast<double>(position) / FProgressTotal);
}

void TXc12Manager::EndProgress() {
  if (OnProgress) OnProgress(FProgressKind, xpsEnd, 1.0);
}

void TXc12Manager::DoReadCell() {
  if (OnReadCell) OnReadCell(FEventCell);
}

// Steps the event cell through its area row by row. With columns 0 to 2, three calls after Reset
// visit 0, 1 and 2; the fourth calls no handler but goes to column -1 of the next row and sets
// FValid to false, which marks the end of the row. A later call is valid again until the row
// passes LastRow. A peek inside a row reports without moving to the next column.
void TXc12Manager::DoWriteCell(bool peek) {
  if (!OnWriteCell) return;
  TXLSEventCell& cell = FEventCell;
  cell.FValid = cell.FRow <= cell.LastRow;
  if (!cell.IsValid()) return;
  if (cell.FCol < cell.LastCol) {
    if (cell.FRow < 0) cell.FRow = cell.FirstRow;
    if (peek) return;
    ++cell.FCol;
    OnWriteCell(cell);
    return;
  }
  cell.FCol = cell.FirstCol - 1;
  ++cell.FRow;
  cell.FValid = false;
}

bool TXc12Manager::CheckWriteCellPos() {
  TXLSEventCell& cell = FEventCell;
  // Accepts a position whose column or row is beyond the last accepted one. After column 2 of row
  // 0, column 0 of row 1 passes, while column 2 of row 0 again fails and leaves the remembered
  // position unchanged.
  cell.FValid = cell.FPrevCol < cell.FCol || cell.FPrevRow < cell.FRow;
  if (cell.FValid) {
    cell.FPrevCol = cell.FCol;
    cell.FPrevRow = cell.FRow;
  }
  return cell.FValid;
}

}  // namespace sscore

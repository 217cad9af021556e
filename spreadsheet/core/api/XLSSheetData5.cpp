#include "spreadsheet/core/api/XLSSheetData5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include "platform/FormatSettings.h"
#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <climits>

namespace sscore {

namespace {

constexpr int kWarningDuplicateSheetName = 3003;
constexpr int kDefaultPaperSize = 9;  // A4, when the user's locale gives none
constexpr int kMaxUniqueNameTries = 1000;

[[noreturn]] void RaiseIndex(int index) {
  throw ESpreadsheetCore("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

TXLSWorksheet::TXLSWorksheet(TXc12Manager& manager, TXLSWorkbook& workbook)
    : FManager(manager),
      FWorkbook(workbook),
      FPaperSize(manager.PaperSize != 0 ? manager.PaperSize : kDefaultPaperSize),
      FCells(std::make_unique<TXLSCellMMU>(0, manager.GetStyleSheet(), manager.GetSST())) {}

TXLSWorksheet::~TXLSWorksheet() = default;

std::string CleanSheetName(std::string_view text) {
  std::string name(platform::Utf16Left(text, kMaxSheetNameLength));
  for (char& c : name)
    if (kSheetNameInvalidChars.find(c) != std::string_view::npos) c = '_';
  return name;
}

void TXLSWorksheet::SetName(std::string_view text) {
  std::string name = CleanSheetName(text);
  if (FWorkbook.SheetByName(name) != nullptr) {
    if (FManager.GetErrors() != nullptr)
      FManager.GetErrors()->Warning(name, kWarningDuplicateSheetName);
    return;
  }
  FName = std::move(name);
}

void TXLSWorksheet::CalcDimensions() {
  int firstRow = INT_MAX, lastRow = -INT_MAX + 1, firstCol = INT_MAX, lastCol = -INT_MAX + 1;
  TXLSCellMMU& cells = *FCells;
  cells.SetIterateRow(-1);
  while (cells.IterateNextRow()) {
    bool found = false;
    while (cells.IterateNextCol()) {
      if (TXLSCellMMU::GetCellType(cells.CurrentItem()) == xctBlank) continue;
      found = true;
      firstCol = std::min(firstCol, cells.CurrentCol());
      lastCol = std::max(lastCol, cells.CurrentCol());
    }
    if (!found) continue;
    firstRow = std::min(firstRow, cells.CurrentRow());
    lastRow = std::max(lastRow, cells.CurrentRow());
  }
  FDimension = {firstRow, lastRow, firstCol, lastCol};
}

void TXLSWorksheet::UpdateDimension() {
  FCells->CalcDimensions();
  FDimension = FCells->Dimension();
  if (FDimension.Row1 < 0) FDimension = {0, 0, 0, 0};
}

int TXLSWorksheet::GetDefaultXF(int /*col*/, int /*row*/) {
  // Column ranges and row formats come with the sheet's column and row wrappers; until then
  // every new cell takes the default format.
  return 0;
}

void TXLSWorksheet::SetAsFloat(int col, int row, double value) {
  FCells->SetFloat(col, row, GetDefaultXF(col, row), value);
}

void TXLSWorksheet::SetAsString(int col, int row, std::string_view text) {
  FCells->SetString(col, row, GetDefaultXF(col, row), text);
}

std::string TXLSWorksheet::GetAsString(int col, int row) {
  TXLSCellItem item;
  if (!FCells->TryFindCell(col, row, item)) return {};
  const auto number = [](double value) {
    std::string text = ssruntime::XmlFloatToStr(value);
    const char point = platform::FormatSettings().DecimalSeparator;
    for (char& c : text)
      if (c == '.') c = point;
    return text;
  };
  switch (TXLSCellMMU::GetCellType(item)) {
    case xctBoolean:
      return ssruntime::BooleanText(TXLSCellMMU::GetBoolean(item));
    case xctString:
      return FCells->GetStringText(item);
    case xctFloat:
      return number(TXLSCellMMU::GetFloat(item));
    case xctFloatFormula:
      return number(TXLSCellMMU::GetFormulaNumResult(item));
    case xctStringFormula:
      return TXLSCellMMU::GetFormulaStrResult(item);
    case xctBooleanFormula:
      return ssruntime::BooleanText(TXLSCellMMU::GetFormulaBoolResult(item));
    default:
      return {};
  }
}

bool TXLSWorksheet::IsEmpty() {
  FCells->SetIterateRow(-1);
  if (!FCells->IterateNextRow()) return true;
  return !FCells->IterateNextCol();
}

TXLSWorkbook::TXLSWorkbook(TXc12Manager& manager) : FManager(manager) {}

TXLSWorkbook::~TXLSWorkbook() = default;

TXLSWorksheet& TXLSWorkbook::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  return *FSheets[static_cast<std::size_t>(index)];
}

TXLSWorksheet* TXLSWorkbook::SheetByName(std::string_view name) const {
  for (const auto& sheet : FSheets)
    if (platform::SameTextIgnoringCase(sheet->GetName(), name)) return sheet.get();
  return nullptr;
}

std::string TXLSWorkbook::UniqueSheetName() const {
  for (int i = 0; i <= kMaxUniqueNameTries; ++i) {
    std::string candidate = FBaseName + std::to_string(i + Count());
    if (SheetByName(candidate) == nullptr) return candidate;
  }
  throw ESpreadsheetCore("Can not create unique worksheet name");
}

std::unique_ptr<TXLSWorksheet> TXLSWorkbook::NewSheet() {
  return std::make_unique<TXLSWorksheet>(FManager, *this);
}

void TXLSWorkbook::Renumber() {
  for (std::size_t at = 0; at < FSheets.size(); ++at) {
    FSheets[at]->FIndex = static_cast<int>(at);
  }
}

TXLSWorksheet& TXLSWorkbook::Add() {
  Insert(Count(), 1);
  return *FSheets.back();
}

void TXLSWorkbook::Insert(int index, int count) {
  if (index < 0 || count <= 0) return;
  if (index > Count()) RaiseIndex(index);
  for (int i = 0; i < count; ++i) {
    const auto at = FSheets.begin() + index + i;
    TXLSWorksheet& sheet = **FSheets.insert(at, NewSheet());
    // The sheet is in the list before it is named, so the first sheet is "Sheet1".
    sheet.AssignName(UniqueSheetName());
  }
  Renumber();
}

void TXLSWorkbook::Delete(int index, int count) {
  if (index < 0 || index >= Count() || count < 1) return;
  const int last = std::min(Count(), index + count);
  FSheets.erase(FSheets.begin() + index, FSheets.begin() + last);
  Renumber();
}

void TXLSWorkbook::Clear() {
  FSheets.clear();
}

void TXLSWorkbook::UpdateDimensions() {
  for (auto& sheet : FSheets) sheet->UpdateDimension();
}

}  // namespace sscore

#include "spreadsheet/core/api/XLSSheetData5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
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

TXLSWorksheet::TXLSWorksheet(TXc12Manager& manager, TXLSWorkbook& workbook,
                             TXc12DataWorksheet& model)
    : FManager(manager), FWorkbook(workbook), FModel(model) {
  if (FModel.PageSetup.PaperSize == 0)
    FModel.PageSetup.PaperSize = manager.PaperSize != 0 ? manager.PaperSize : kDefaultPaperSize;
}

TXLSWorksheet::~TXLSWorksheet() = default;

TXLSComments& TXLSWorksheet::Comments() {
  if (!FComments) FComments = std::make_unique<TXLSComments>(FManager, FModel.Comments);
  return *FComments;
}

const std::string& TXLSWorksheet::GetName() const {
  return FModel.Name;
}

void TXLSWorksheet::AssignName(std::string name) {
  FModel.Name = std::move(name);
}

int TXLSWorksheet::GetLastRow() const {
  return FModel.GetDimension().Row2;
}

int TXLSWorksheet::GetLastCol() const {
  return FModel.GetDimension().Col2;
}

ssruntime::TXLSCellArea TXLSWorksheet::GetDimension() const {
  return FModel.GetDimension();
}

int TXLSWorksheet::GetPaperSize() const {
  return static_cast<int>(FModel.PageSetup.PaperSize);
}

void TXLSWorksheet::SetPaperSize(int value) {
  FModel.PageSetup.PaperSize = static_cast<std::uint32_t>(value & 0x7F);
}

int TXLSWorksheet::Index() const {
  return FModel.Index();
}

TXLSCellMMU& TXLSWorksheet::Cells() {
  return FModel.Cells();
}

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
  FModel.Name = std::move(name);
}

void TXLSWorksheet::CalcDimensions() {
  int firstRow = INT_MAX, lastRow = -INT_MAX + 1, firstCol = INT_MAX, lastCol = -INT_MAX + 1;
  TXLSCellMMU& cells = Cells();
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
  FModel.SetDimension({firstRow, lastRow, firstCol, lastCol});
}

void TXLSWorksheet::UpdateDimension() {
  Cells().CalcDimensions();
  if (Cells().Dimension().Row1 < 0) FModel.SetDimension({0, 0, 0, 0});
}

int TXLSWorksheet::GetDefaultXF(int /*col*/, int /*row*/) {
  // Column ranges and row formats come with the sheet's column and row wrappers; until then
  // every new cell takes the default format.
  return 0;
}

void TXLSWorksheet::SetAsFloat(int col, int row, double value) {
  Cells().SetFloat(col, row, GetDefaultXF(col, row), value);
}

void TXLSWorksheet::SetAsString(int col, int row, std::string_view text) {
  Cells().SetString(col, row, GetDefaultXF(col, row), text);
}

std::string TXLSWorksheet::GetAsString(int col, int row) {
  TXLSCellItem item;
  if (!Cells().TryFindCell(col, row, item)) return {};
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
      return Cells().GetStringText(item);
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
  Cells().SetIterateRow(-1);
  if (!Cells().IterateNextRow()) return true;
  return !Cells().IterateNextCol();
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

TXLSWorksheet& TXLSWorkbook::Add() {
  Insert(Count(), 1);
  return *FSheets.back();
}

void TXLSWorkbook::Insert(int index, int count) {
  if (index < 0 || count <= 0) return;
  if (index > Count()) RaiseIndex(index);
  for (int i = 0; i < count; ++i) {
    TXc12DataWorksheet& model = FManager.GetSheets().Insert(index + i);
    const auto at = FSheets.begin() + index + i;
    TXLSWorksheet& sheet =
        **FSheets.insert(at, std::make_unique<TXLSWorksheet>(FManager, *this, model));
    // The sheet is in the list before it is named, so the first sheet is "Sheet1".
    sheet.AssignName(UniqueSheetName());
  }
}

void TXLSWorkbook::Delete(int index, int count) {
  if (index < 0 || index >= Count() || count < 1) return;
  const int last = std::min(Count(), index + count);
  FSheets.erase(FSheets.begin() + index, FSheets.begin() + last);
  for (int i = index; i < last; ++i) FManager.GetSheets().Delete(index);
}

void TXLSWorkbook::Clear() {
  FSheets.clear();
  while (FManager.GetSheets().Count() > 0) FManager.GetSheets().Delete(0);
}

void TXLSWorkbook::AttachModelSheets() {
  FSheets.clear();
  for (int index = 0; index < FManager.GetSheets().Count(); ++index)
    FSheets.push_back(
        std::make_unique<TXLSWorksheet>(FManager, *this, FManager.GetSheets().GetItems(index)));
}

void TXLSWorkbook::UpdateDimensions() {
  for (auto& sheet : FSheets) sheet->UpdateDimension();
}

}  // namespace sscore

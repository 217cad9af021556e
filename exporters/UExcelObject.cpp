/*
 * Reads a workbook and keeps the names, row counts and header texts of its sheets, then gives out
 * single cells. Load runs the fixed sequence, OpenFile and then Analyze, and the reader class
 * supplies the steps. Counts and headers are stored by sheet name, so they stay valid when Analyze
 * takes empty sheets off the name list. Cell reads go to the sheet last chosen with
 * SetCurrentSheet.
 */
#include "exporters/UExcelObject.h"

#include "exporters/EExporters.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <algorithm>
#include <exception>

namespace exporters {

BRANNOCH_REGISTER_CLASS(TNativeExcelObject);

void TExcelObject::Load(const std::string& file) {
  // Cleared before the read, so a file that fails to open leaves no results of the previous one.
  // OpenFile takes its path from FFileName, which must therefore be set first.
  FRowCounts.clear();
  FColumnNames.clear();
  FSheetNames.clear();
  FTotalRows = 0;
  FFileName = file;
  OpenFile();
  Analyze();
}

void TExcelObject::Analyze() {
  LoadSheetNames();
  AfterLoadSheetNames();
  const int count = static_cast<int>(FSheetNames.size());
  // Rows are counted first: IsSheetEmpty looks these counts up, and GetSheetRowCount calls
  // CalcDimensions, which GetSheetColumnNames does not do itself before it asks for the last
  // column.
  for (int i = 0; i < count; ++i) FRowCounts[FSheetNames[i]] = GetSheetRowCount(i);
  for (int i = 0; i < count; ++i) FColumnNames[FSheetNames[i]] = GetSheetColumnNames(i);
  // Backwards, because an erase moves the later names down: with sheets 1 and 2 empty, a forward
  // loop would erase 1 and step over the other.
  for (int i = count - 1; i >= 0; --i)
    if (IsSheetEmpty(i)) FSheetNames.erase(FSheetNames.begin() + i);
  FTotalRows = 0;
  for (const std::string& name : FSheetNames) FTotalRows += RowCount(name);
}

int TExcelObject::RowCount(const std::string& sheetName) const {
  const auto found = FRowCounts.find(sheetName);
  return found == FRowCounts.end() ? 0 : found->second;
}

const std::vector<std::string>& TExcelObject::ColumnNames(const std::string& sheetName) const {
  static const std::vector<std::string> kNone;
  const auto found = FColumnNames.find(sheetName);
  return found == FColumnNames.end() ? kNone : found->second;
}

TNativeExcelObject::TNativeExcelObject() : FWorkbook(std::make_unique<sscore::TTessaroon5>()) {}

// Defined here because the header only declares TTessaroon5, and unique_ptr needs the complete
// type to delete it.
TNativeExcelObject::~TNativeExcelObject() = default;

void TNativeExcelObject::OpenFile() {
  try {
    FWorkbook->SetFilename(FileName());
    FWorkbook->Read();
  } catch (const std::exception& error) {
    throw EExporters("Can not read file \"" + FileName() + "\" as Excel file: " + error.what());
  }
}

bool TNativeExcelObject::IsSheetEmpty(int index) {
  return RowCount(SheetNames().at(static_cast<std::size_t>(index))) == 0;
}

void TNativeExcelObject::LoadSheetNames() {
  std::vector<std::string>& names = MutableSheetNames();
  names.clear();
  for (int i = 0; i < FWorkbook->Count(); ++i) names.push_back(FWorkbook->GetItems(i).GetName());
}

// The index is the place in the workbook, empty sheets included. After Analyze that can differ
// from the place in SheetNames: of sheets A, B (empty) and C, C is 2 here but 1 there.
sscore::TXLSWorksheet& TNativeExcelObject::Sheet(int index) const {
  return FWorkbook->GetItems(index);
}

int TNativeExcelObject::GetSheetRowCount(int index) {
  sscore::TXLSWorksheet& sheet = Sheet(index);
  sheet.CalcDimensions();
  // A sheet without cells gives a last row far below -1.
  return std::max(sheet.GetLastRow(), -1) + 1;
}

std::vector<std::string> TNativeExcelObject::GetSheetColumnNames(int index) {
  sscore::TXLSWorksheet& sheet = Sheet(index);
  std::vector<std::string> names;
  for (int col = 0; col <= sheet.GetLastCol(); ++col) names.push_back(sheet.GetAsString(col, 0));
  return names;
}

TCellVariant TNativeExcelObject::GetCellVariant(int row, int column) {
  using sscore::TXLSCellMMU;
  sscore::TXLSCellMMU& cells = Sheet(CurrentSheet()).Cells();
  sscore::TXLSCellItem item;
  // Callers count from 1 and row first, the store from 0 and column first: row 2, column 3 is
  // looked up as (2, 1). The byte type keeps "no cell" apart from false and from the number 0.
  if (!cells.TryFindCell(column - 1, row - 1, item)) return std::uint8_t{0};
  switch (TXLSCellMMU::GetCellType(item)) {
    case sscore::xctBoolean:
      return TXLSCellMMU::GetBoolean(item);
    case sscore::xctError:
      return ssruntime::CellErrorToText(TXLSCellMMU::GetError(item));
    case sscore::xctString:
      return cells.GetStringText(item);
    case sscore::xctFloat:
      return TXLSCellMMU::GetFloat(item);
    case sscore::xctFloatFormula:
      return TXLSCellMMU::GetFormulaNumResult(item);
    case sscore::xctStringFormula:
      return TXLSCellMMU::GetFormulaStrResult(item);
    case sscore::xctBooleanFormula:
      return TXLSCellMMU::GetFormulaBoolResult(item);
    case sscore::xctErrorFormula:
      return ssruntime::CellErrorToText(TXLSCellMMU::GetFormulaErrorResult(item));
    default:
      return std::uint8_t{0};
  }
}

std::string TNativeExcelObject::GetCellText(int row, int column) {
  return Sheet(CurrentSheet()).GetAsString(column - 1, row - 1);
}

std::string TNativeExcelObject::GetCellDisplayText(int row, int column) {
  return Sheet(CurrentSheet()).GetAsString(column - 1, row - 1);
}

}  // namespace exporters

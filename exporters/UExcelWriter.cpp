#include "exporters/UExcelWriter.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"

#include "conversion/EConversion.h"

#include "foundation/UDataTypeUtil.h"

#include "platform/FormatSettings.h"
#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace exporters {

namespace {

constexpr const char* kColumnLimitMessage =
    "Field count is more then Xls file max column count 255, please try Xlsx (Excel 2007) "
    "format.";
constexpr const char* kXlsbMessage =
    "Xlsb files can not be written, please try Xlsx (Excel 2007) format.";

std::string LowerExtension(const std::string& fileName) {
  return platform::LowerCaseText(std::filesystem::path(fileName).extension().string());
}

}  // namespace

BRANNOCH_REGISTER_CLASS(TDirectExcelWriter);

bool IsXlsxFamily(const std::string& fileName) {
  const std::string extension = LowerExtension(fileName);
  return extension == ".xlsx" || extension == ".xlsb" || extension == ".xlsm";
}

std::optional<double> ParseCellNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string normalized(text);
  const char point = platform::FormatSettings().DecimalSeparator;
  if (point != '.')
    for (char& c : normalized)
      if (c == point) c = '.';
  std::string_view digits = normalized;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// --- TExcelWriter -------------------------------------------------------------------------------

void TExcelWriter::SetSheetName(const std::string& name) {
  // The name as the workbook stores it, so that sheets are found by it.
  FCurrentSheetName = sscore::CleanSheetName(platform::Utf16Left(name, kMaxBaseSheetNameLength));
  FBaseSheetName = FCurrentSheetName;
  FSheetNumber = 1;
}

void TExcelWriter::BeforeWork() {
  CreateFileFolder();
  FPendingNewSheet = true;
  CheckColumnLimit();
  if (LowerExtension(FileName()) == ".xlsb") throw conversion::EConversion(kXlsbMessage);
  DefaultRecordLimit();
  FHasFieldTypes = !FieldTypes().empty();
  OpenOrCreate();
  if (FIsNewFile) {
    DeleteAllSheets();
    AddCurrentSheet();
  } else if (platform::LowerCaseText(FSaveType) == "replace") {
    DeleteCurrentSheet();
    AddCurrentSheet();
  } else {
    PrepareAppendSheet();
  }
  FPendingNewSheet = false;
  SelectSheet();
}

void TExcelWriter::CheckColumnLimit() const {
  if (LowerExtension(FileName()) == ".xls" && GetColumnCount() > kMaxXlsColumns)
    throw conversion::EConversion(kColumnLimitMessage);
}

void TExcelWriter::DefaultRecordLimit() {
  if (FRecordLimit <= 0)
    FRecordLimit = IsXlsxFamily(FileName()) ? kXlsxDefaultRecordLimit : kXlsDefaultRecordLimit;
}

void TExcelWriter::OpenOrCreate() {
  std::error_code error;
  FIsNewFile = FStartNewWorkbook || !std::filesystem::exists(FileName(), error);
  OpenWorkbook();
}

void TExcelWriter::NextSheet() {
  ++FSheetNumber;
  FCurrentSheetName = FBaseSheetName + "_" + std::to_string(FSheetNumber);
  DeleteCurrentSheet();
  AddCurrentSheet();
  SelectSheet();
}

void TExcelWriter::BeginRecord() {
  FRecordSize = 0;
}

void TExcelWriter::StartValue() {
  if (!FPendingNewSheet) return;
  FPendingNewSheet = false;
  NextSheet();
}

void TExcelWriter::SetValue(int columnIndex, const std::string& value) {
  StartValue();
  if (FRecordSize == FRecord.size()) FRecord.emplace_back();
  TPendingCell& cell = FRecord[FRecordSize++];
  cell.Column = columnIndex;
  cell.IsNull = false;
  cell.Text.assign(value);
}

void TExcelWriter::SetNull(int columnIndex) {
  StartValue();
  if (FRecordSize == FRecord.size()) FRecord.emplace_back();
  TPendingCell& cell = FRecord[FRecordSize++];
  cell.Column = columnIndex;
  cell.IsNull = true;
  cell.Text.clear();
}

void TExcelWriter::Write() {
  // Every place of the row is checked before the first cell goes in: a record the sheet cannot
  // hold fails whole.
  for (std::size_t at = 0; at < FRecordSize; ++at)
    sscore::TXLSCellMMU::CheckPosition(FRecord[at].Column, FCurrentRow);
  for (std::size_t at = 0; at < FRecordSize; ++at)
    WriteCell(FRecord[at].Column, FRecord[at].Text, FRecord[at].IsNull);
  FRecordSize = 0;
  EndRow();
  ++FCurrentRow;
  if (FCurrentRow == FRecordLimit) FPendingNewSheet = true;
}

// --- TDirectExcelWriter -------------------------------------------------------------------------

TDirectExcelWriter::TDirectExcelWriter() = default;

TDirectExcelWriter::~TDirectExcelWriter() = default;

void TDirectExcelWriter::OpenWorkbook() {
  // The lock and the temporary file first: a destination another run is writing, or one that
  // is not a regular file, is refused before anything is read.
  FStaged.Begin(FileName());
  FWorkbook = std::make_unique<sscore::TTessaroon5>();
  FWorkbook->SetDirectRead(false);
  FWorkbook->SetDirectWrite(false);
  FWorkbook->SetFilename(FileName());
  FWorkbook->SetVersion(IsXlsxFamily(FileName()) ? ssruntime::xvExcel2007 : ssruntime::xvExcel97);
  if (!IsNewFile()) FWorkbook->Read();

  FNumberColumns.assign(static_cast<std::size_t>(GetColumnCount()), 0);
  if (!HasFieldTypes()) return;
  const auto& sources = SourceFieldNames();
  for (std::size_t column = 0; column < FNumberColumns.size() && column < sources.size();
       ++column) {
    auto found = FieldTypes().find(sources[column]);
    if (found == FieldTypes().end()) {
      for (auto it = FieldTypes().begin(); it != FieldTypes().end(); ++it)
        if (platform::SameTextIgnoringCase(it->first, sources[column])) found = it;
    }
    if (found != FieldTypes().end())
      FNumberColumns[column] = foundation::IsNumberType(found->second) ? 1 : 0;
  }
}

void TDirectExcelWriter::CloseWorkbook() {
  if (FWorkbook == nullptr) return;
  FWorkbook->WriteToFile(FStaged.TemporaryPath());
  FWorkbook.reset();
  FStaged.Commit();
}

void TDirectExcelWriter::AbortWork() noexcept {
  FWorkbook.reset();
  FStaged.Abandon();
}

void TDirectExcelWriter::RefreshSheetNames() {
  FSheetNames.clear();
  for (int index = 0; index < FWorkbook->Count(); ++index)
    FSheetNames.push_back(FWorkbook->GetItems(index).GetName());
}

int TDirectExcelWriter::IndexOfSheet(const std::string& name) const {
  for (std::size_t index = 0; index < FSheetNames.size(); ++index)
    if (platform::SameTextIgnoringCase(FSheetNames[index], name)) return static_cast<int>(index);
  return -1;
}

void TDirectExcelWriter::DeleteAllSheets() {
  for (int index = FWorkbook->Count() - 1; index >= 0; --index) FWorkbook->Delete(index, 1);
  FSheetNames.clear();
}

void TDirectExcelWriter::DeleteCurrentSheet() {
  RefreshSheetNames();
  const int index = IndexOfSheet(CurrentSheetName());
  if (index < 0) return;
  FWorkbook->Delete(index, 1);
  RefreshSheetNames();
}

void TDirectExcelWriter::AddCurrentSheet() {
  RefreshSheetNames();
  const int index = FWorkbook->Count() > 0 ? FWorkbook->Count() - 1 : 0;
  FWorkbook->Insert(index, 1);
  // Without a configured name the sheet keeps the workbook's own unique one.
  if (!CurrentSheetName().empty()) FWorkbook->GetItems(index).SetName(CurrentSheetName());
  FCurrentSheetIndex = index;
  RefreshSheetNames();
  SetCurrentRow(0);
}

void TDirectExcelWriter::PrepareAppendSheet() {
  RefreshSheetNames();
  sscore::TXLSWorksheet* sheet = FWorkbook->SheetByName(CurrentSheetName());
  // A workbook without the sheet gets it, as a new file would.
  if (sheet == nullptr) {
    AddCurrentSheet();
    return;
  }
  SetCurrentRow(sheet->GetLastRow() + 1);
}

void TDirectExcelWriter::SelectSheet() {
  const int found = IndexOfSheet(CurrentSheetName());
  if (found >= 0) FCurrentSheetIndex = found;
  if (FCurrentSheetIndex < 0 || FCurrentSheetIndex >= FWorkbook->Count())
    throw conversion::EConversion("The workbook has no sheet \"" + CurrentSheetName() + "\"");
  if (CurrentRow() == 0) WriteHeaderRow();
}

void TDirectExcelWriter::WriteHeaderRow() {
  sscore::TXLSWorksheet& sheet = FWorkbook->GetItems(FCurrentSheetIndex);
  const auto& names = GetFieldNames();
  for (std::size_t column = 0; column < names.size(); ++column)
    sheet.SetAsString(static_cast<int>(column), 0, names[column]);
  SetCurrentRow(1);
}

bool TDirectExcelWriter::IsNumberColumn(int columnIndex) const {
  return columnIndex >= 0 && static_cast<std::size_t>(columnIndex) < FNumberColumns.size() &&
         FNumberColumns[static_cast<std::size_t>(columnIndex)] != 0;
}

void TDirectExcelWriter::WriteCell(int columnIndex, const std::string& text, bool isNull) {
  if (isNull) return;
  sscore::TXLSWorksheet& sheet = FWorkbook->GetItems(FCurrentSheetIndex);
  if (IsNumberColumn(columnIndex)) {
    if (text.empty()) return;
    if (const std::optional<double> number = ParseCellNumber(text)) {
      sheet.SetAsFloat(columnIndex, CurrentRow(), *number);
      return;
    }
    // A numeric field whose text is no number keeps its text.
  }
  sheet.SetAsString(columnIndex, CurrentRow(), text);
}

}  // namespace exporters

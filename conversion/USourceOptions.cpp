#include "conversion/USourceOptions.h"

#include "conversion/EConversion.h"
#include "conversion/USessionIni.h"
#include "conversion/USessionObjectFactory.h"

#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"

#include <algorithm>
#include <charconv>

namespace conversion {

using foundation::TrimText;

namespace {

int ParseColumnNumber(const std::string& text, const std::string& value) {
  int number = 0;
  const std::string trimmed = TrimText(text);
  const auto [ptr, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
  if (trimmed.empty() || ec != std::errc() || ptr != trimmed.data() + trimmed.size())
    throw EConversion("'" + text + "' is not a valid column number in Columns=" + value);
  return number;
}

}  // namespace

std::vector<std::string> SplitTrimmed(const std::string& text, char separator) {
  if (TrimText(text).empty()) return {};
  return foundation::SplitString(text, separator);
}

std::string JoinTexts(const std::vector<std::string>& items, const std::string& separator) {
  std::string result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) result += separator;
    result += items[i];
  }
  return result;
}

void LogWarning(const std::string& text) {
  foundation::TLog::Global().Log(foundation::kLogWarn, text);
}

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  std::vector<std::string> columns;
  for (int index : FSelectedIndexes) columns.push_back(std::to_string(index + 1));
  TSessionIniWriter ini(fileName);
  ini.WriteString(section, "Columns", JoinTexts(columns, "|"));
  ini.WriteString(section, "SelectedColumnNames", JoinTexts(FSelectedNames, "|"));
  ini.WriteBool(section, "MapColumns", FMapColumns);
  ini.Save();
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSessionIniReader ini(fileName);
  const std::string columns = ini.ReadString(section, "Columns");
  if (!TrimText(columns).empty()) {
    FSelectedIndexes.clear();
    for (const std::string& item : SplitTrimmed(columns, '|'))
      FSelectedIndexes.push_back(ParseColumnNumber(item, columns) - 1);
  }
  const std::string names = ini.ReadString(section, "SelectedColumnNames");
  if (!TrimText(names).empty()) FSelectedNames = SplitTrimmed(names, '|');
  FMapColumns = ini.ReadBool(section, "MapColumns", false);
}

bool TSourceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TSourceOptions*>(&other);
  return o != nullptr && FSelectedIndexes == o->FSelectedIndexes &&
         FSelectedNames == o->FSelectedNames && FMapColumns == o->FMapColumns;
}

TDataReader* TSourceOptions::BaseReader() {
  if (!FReaderCreated) {
    FDataReader = CreateDataReader();
    FReaderCreated = FDataReader != nullptr;
  }
  return FDataReader.get();
}

void TSourceOptions::Refresh() {
  ClearSourceInfo();
  TDataReader* reader = BaseReader();
  if (reader == nullptr) return;
  SetupSampleReader();
  reader->OpenFirst(kSampleRowCount);
  const std::int64_t total = reader->GetTotalRows();
  const int columns = reader->GetColumnCount();
  for (int column = 0; column < columns; ++column)
    FOriginNames.push_back(reader->GetFieldName(column));
  // An unknown total (negative) still reads up to the sample size while rows follow.
  const std::int64_t wanted =
      total < 0 ? kSampleRowCount : std::min<std::int64_t>(total, kSampleRowCount);
  for (std::int64_t row = 0; row < wanted; ++row) {
    if (row > 0) reader->Next();
    if (!reader->HasNext()) break;
    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column) values.push_back(reader->GetValue(column));
    FSampleRows.push_back(std::move(values));
  }
  reader->Close();
}

std::string TSourceOptions::GetDescription() const {
  return TDataConvertModel::GetDescription() + "\r\nSource:" + GetSourceDescription();
}

std::unique_ptr<TTableStruct> TSourceOptions::InitTableStruct() {
  return std::make_unique<TTableStruct>();
}

TTableStruct& TSourceOptions::TableStruct() {
  if (!FTableStruct) FTableStruct = InitTableStruct();
  return *FTableStruct;
}

TDataReader* TSourceOptions::DataReader() {
  TDataReader* reader = BaseReader();
  if (reader == nullptr || AllColumnsSelected()) return reader;
  UpdateColumnIndexes();
  return &FColumnAdapter.Wrap(*reader, FSelectedIndexes);
}

void TSourceOptions::LoadTableStruct() {
  TableStruct().SetFieldNames(FSelectedNames);
}

std::vector<std::string> TSourceOptions::GetSelectedOriginColumnNames() const {
  std::vector<std::string> result;
  for (int index : FSelectedIndexes)
    result.push_back(index >= 0 && index < OriginColumnCount()
                         ? FOriginNames[static_cast<std::size_t>(index)]
                         : std::string());
  return result;
}

void TSourceOptions::ValidateColumnSelection() {
  for (std::size_t i = 0; i < FSelectedIndexes.size(); ++i) {
    if (FSelectedIndexes[i] <= OriginColumnCount() - 1) continue;
    const std::string name = i < FSelectedNames.size() ? FSelectedNames[i] : std::string();
    LogWarning("Selected column " + std::to_string(FSelectedIndexes[i] + 1) +
               (name.empty() ? std::string() : " (" + name + ")") + " of " + FItemName +
               " lies beyond the source's " + std::to_string(OriginColumnCount()) +
               " columns; all columns are exported");
    FSelectedIndexes.clear();
    return;
  }
}

int TSourceOptions::IndexOfColumn(const std::string& name) const {
  return IndexOfText(FOriginNames, name);
}

void TSourceOptions::PrepareConvert() {
  BeforePrepareConvert();
  RefreshForRun();
  ValidateColumnSelection();
  if (FSelectedIndexes.empty()) SelectAllColumns();
  LoadTableStruct();
  SetupDataReader();
}

void TSourceOptions::ClearSourceInfo() {
  FOriginNames.clear();
  FSampleRows.clear();
  if (FTableStruct) FTableStruct->Clear();
}

void TSourceOptions::ClearColumnsIfNotMapped() {
  if (!FMapColumns) ClearSelectedColumns();
}

void TSourceOptions::UpdateColumnIndexes() {
  if (FSelectedNames.empty()) return;
  FSelectedIndexes.clear();
  for (const std::string& name : FSelectedNames) {
    const int index = IndexOfColumn(name);
    if (index < 0)
      LogWarning("Selected column " + name + " is not in the source " + FItemName +
                 "; it is exported empty");
    FSelectedIndexes.push_back(index);
  }
}

void TSourceOptions::SelectAllColumns() {
  FSelectedIndexes.clear();
  for (int i = 0; i < OriginColumnCount(); ++i) FSelectedIndexes.push_back(i);
  FSelectedNames = FOriginNames;
}

bool TSourceOptions::AllColumnsSelected() const {
  if (HasColumnNames() && !FSelectedNames.empty())
    return TrimText(JoinTexts(FSelectedNames, "\r\n")) == TrimText(JoinTexts(FOriginNames, "\r\n"));
  return SelectedColumnCount() == OriginColumnCount();
}

int TSourceOptions::SelectedPositionOf(int index) const {
  const auto found = std::find(FSelectedIndexes.begin(), FSelectedIndexes.end(), index);
  return found == FSelectedIndexes.end() ? -1 : static_cast<int>(found - FSelectedIndexes.begin());
}

void TSourceOptions::ClearSelectedColumns() {
  FSelectedIndexes.clear();
  FSelectedNames.clear();
}

void TSourceOptions::AddSelectedColumn(int sourceColumnIndex, const std::string& sourceColumnName) {
  FSelectedIndexes.push_back(sourceColumnIndex);
  FSelectedNames.push_back(sourceColumnName);
}

void TSourceOptions::SetItemNames(const std::string& itemName, const std::string& originItemName) {
  FItemName = itemName;
  FOriginItemName = originItemName;
}

TSourceSetOptions::TSourceSetOptions(const std::string& sourceType)
    : FSourceType(sourceType),
      FSourceOptions(SessionObjectFactory().NewSourceOptions(sourceType)) {}

TSourceSetOptions::~TSourceSetOptions() = default;

}  // namespace conversion

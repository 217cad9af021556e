#include "conversion/UDataReader.h"

#include "foundation/UFileUtil.h"

#include "platform/TextCase.h"
#include "platform/TypeName.h"

#include <algorithm>
#include <filesystem>

namespace conversion {

std::string TDataReader::GetPositionText() const {
  return " Row " + std::to_string(GetCurrentIndex());
}

std::string TDataReader::GetDescription() const {
  return "DataReader class " + platform::ShortClassName(typeid(*this)) +
         "\r\n Desc: " + GetSourceDescription();
}

void TDataReader::OpenFirst(std::int64_t /*rowCount*/) {
  Open();
}

std::string TDBReader::GetSourceDescription() const {
  if (FSourceKind != "Table") return "From Query: " + FSql;
  return "From Table: " + (FSchema.empty() ? FTableName : FSchema + "." + FTableName);
}

std::string TDBReader::GetBadFileName() const {
  const std::string folder = foundation::GetDocumentsPath() + "/Brannoch";
  std::error_code ignored;
  std::filesystem::create_directory(folder, ignored);
  return folder + "/" + platform::LowerCaseText(FTableName) + "_bad.csv";
}

std::int64_t TPartRowDataReader::GetTotalRows() const {
  const std::int64_t inner = Inner().GetTotalRows();
  if (inner < 0) return inner;
  std::int64_t total = inner + 1 - FFirstRow;
  if (FRowCount > 0) total = std::min(total, FRowCount);
  return std::max<std::int64_t>(total, 0);
}

bool TPartRowDataReader::HasNext() {
  // No row before FirstRow is ever offered, however the reader was moved.
  if (Inner().GetCurrentIndex() < FFirstRow) Inner().GotoIndex(FFirstRow);
  if (Inner().GetCurrentIndex() < FFirstRow) return false;
  if (FRowCount > 0 && GetCurrentIndex() > FRowCount) return false;
  return Inner().HasNext();
}

std::string TFilterDataReader::GetDescription() const {
  return "FilterDataReader class " + platform::ShortClassName(typeid(*this)) + "\r\n " +
         FInner->GetDescription();
}

std::string TPartColumnDataReader::GetFieldName(int column) const {
  const int inner = FColumnIndexes.at(static_cast<std::size_t>(column));
  return inner < 0 ? std::string() : Inner().GetFieldName(inner);
}

std::string TPartColumnDataReader::GetValue(int column) const {
  const int inner = FColumnIndexes.at(static_cast<std::size_t>(column));
  return inner < 0 ? std::string() : Inner().GetValue(inner);
}

std::string TPartColumnDataReader::FilteredValue(int column) const {
  const int inner = FColumnIndexes.at(static_cast<std::size_t>(column));
  return inner < 0 ? std::string() : Inner().FilteredValue(inner);
}

void TPartColumnDataReader::ReadFilteredValue(int column, std::string& value) const {
  const int inner = FColumnIndexes.at(static_cast<std::size_t>(column));
  if (inner < 0)
    value.clear();
  else
    Inner().ReadFilteredValue(inner, value);
}

bool TPartColumnDataReader::IsNull(int column) const {
  const int inner = FColumnIndexes.at(static_cast<std::size_t>(column));
  return inner < 0 || Inner().IsNull(inner);
}

bool TPartColumnDataReader::ReadCell(int column, std::string& value) const {
  const int inner = FColumnIndexes.at(static_cast<std::size_t>(column));
  if (inner >= 0) return Inner().ReadCell(inner, value);
  value.clear();
  return false;
}

bool TPartColumnDataReader::ReadNumber(int column, double& value) const {
  const int inner = FColumnIndexes.at(static_cast<std::size_t>(column));
  return inner >= 0 && Inner().ReadNumber(inner, value);
}

TDataReader& TPartColumnDataReaderAdapter::Wrap(TDataReader& reader, std::vector<int> indexes) {
  FReader.reset();
  FReader = std::make_unique<TPartColumnDataReader>(reader, std::move(indexes));
  return *FReader;
}

}  // namespace conversion

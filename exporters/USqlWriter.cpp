#include "exporters/USqlWriter.h"

#include "conversion/EConversion.h"
#include "conversion/UTableStruct.h"

#include "foundation/URttiUtil.h"

#include "platform/TextCase.h"

namespace exporters {

namespace {

constexpr const char* kStatementEnd = ";\r\n";

}  // namespace

BRANNOCH_REGISTER_CLASS(TSqlWriter);

TSqlWriter::TSqlWriter() : FSqlCreator(std::make_unique<conversion::TSqlCreator>()) {}

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableStruct(conversion::TTableStruct* structure) {
  TFlatFileWriter::SetTableStruct(structure);
  FSqlCreator->SetTableStruct(structure);
}

void TSqlWriter::InitBySourceTableStruct(conversion::TTableStruct& structure) {
  TFlatFileWriter::InitBySourceTableStruct(structure);
  FSqlCreator->SetFieldTypes(structure.FieldTypes());
  conversion::TTableStruct* destination = TableStruct();
  if (destination != nullptr && destination->ColumnNames().empty())
    destination->SetFieldNames(GetFieldNames());
}

void TSqlWriter::ReadSourceSample(const std::vector<std::vector<std::string>>& rows) {
  FSqlCreator->ReadSourceSample(rows);
}

void TSqlWriter::BeforeWork() {
  if (TableStruct() == nullptr)
    throw conversion::EConversion("The SQL script " + FileName() + " has no table structure");
  FStatementTemplate = FSqlCreator->GetStatementTemplate() + kStatementEnd;
  FStatement.emplace(FSqlCreator->NewStatement());
  OpenFile();
  WriteReplacePrelude();
}

void TSqlWriter::WriteReplacePrelude() {
  if (platform::LowerCaseText(TableStruct()->DestMode()) == "replace")
    WriteText(FSqlCreator->GetDeleteSql() + kStatementEnd);
}

void TSqlWriter::BeginRecord() {
  ForgetNotedValues();
  FStatement->Reset();
}

void TSqlWriter::SetValue(int columnIndex, const std::string& value) {
  FSqlCreator->FillValue(*FStatement, columnIndex, value);
  NoteValue(columnIndex, value);
}

void TSqlWriter::SetNull(int columnIndex) {
  FSqlCreator->FillNull(*FStatement, columnIndex);
}

void TSqlWriter::Write() {
  std::string& line = Line();
  line.clear();
  FStatement->AppendTo(line);
  line += kStatementEnd;
  WriteText(line);
}

}  // namespace exporters

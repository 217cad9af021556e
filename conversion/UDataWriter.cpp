#include "conversion/UDataWriter.h"

#include "conversion/EConversion.h"
#include "conversion/UTableStruct.h"

#include "foundation/UDataTypeUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"

#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/TypeName.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <filesystem>

namespace conversion {

namespace {

struct TEncodingName {
  const char* Name;
  TTextEncoding Encoding;
};
constexpr TEncodingName kEncodings[] = {
    {"ANSI", TTextEncoding::Ansi},
    {"UTF-8", TTextEncoding::Utf8},
    {"UTF-8 + BOM", TTextEncoding::Utf8Bom},
    {"Unicode", TTextEncoding::Utf16LE},
    {"Unicode Big Endian", TTextEncoding::Utf16BE},
};

void AppendUtf16(std::string_view text, bool bigEndian, std::string& out) {
  const std::u16string units = platform::Utf8ToUtf16(text);
  out.reserve(out.size() + units.size() * 2);
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
  }
}

}  // namespace

std::string TDataWriter::GetDescription() const {
  return "DataWriter class " + platform::ShortClassName(typeid(*this)) +
         "\r\n Desc: " + GetDestDescription();
}

std::string ExistingFileDestination(const TDataWriter& writer) {
  const auto* file = dynamic_cast<const TFileWriter*>(&writer);
  if (file == nullptr || file->FileName().empty()) return {};
  std::error_code error;
  return std::filesystem::exists(file->FileName(), error) ? file->FileName() : std::string();
}

void TFileWriter::SetFileName(const std::string& name) {
  FRawFileName = name;
  FFileName = foundation::ReplaceDatePlaceholders(name);
}

void TFileWriter::InitBySourceTableStruct(TTableStruct& structure) {
  FTableName = structure.TableName();
  if (FFieldNames.empty()) FFieldNames = structure.ColumnNames();
  FSourceFieldNames = structure.ColumnNames();
  FFieldTypes.clear();
  for (const auto& [name, type] : structure.FieldTypes())
    if (!name.empty()) FFieldTypes[name] = type;
}

void TFileWriter::SetTableStruct(TTableStruct* structure) {
  FTableStruct = structure;
  if (structure != nullptr) FFieldNames = structure->ColumnNames();
}

void TFileWriter::CreateFileFolder() const {
  const std::filesystem::path folder = std::filesystem::path(FFileName).parent_path();
  if (!folder.empty()) foundation::ForceDirectoryPath(folder.string());
}

TTextEncoding ParseEncodingName(const std::string& name) {
  if (name.empty()) return TTextEncoding::Utf16LE;
  for (const TEncodingName& known : kEncodings)
    if (platform::SameTextIgnoringCase(name, known.Name)) return known.Encoding;
  throw EConversion("Unknown encoding '" + name +
                    "'; use ANSI, UTF-8, UTF-8 + BOM, Unicode or Unicode Big Endian");
}

TFlatFileWriter::TFlatFileWriter() = default;
TFlatFileWriter::~TFlatFileWriter() = default;

void TFlatFileWriter::AfterWork() {
  try {
    FStream.Close();
    FStaged.Commit();
  } catch (...) {
    FStaged.Abandon();
    throw;
  }
  LogLostCharacters();
}

void TFlatFileWriter::NoteAnsiValue(int columnIndex, std::string_view value) {
  if (columnIndex < 0) return;
  // Text in ASCII fits every encoding: only other values are tried.
  if (std::all_of(value.begin(), value.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return;
  FEncoded.clear();
  if (FAnsiEncoder->Append(value, FEncoded) != 0)
    FNotedColumns.push_back(static_cast<std::size_t>(columnIndex));
}

void TFlatFileWriter::LogLostCharacters() const {
  const std::vector<std::string>& names = GetFieldNames();
  for (std::size_t column = 0; column < FLostValues.size(); ++column) {
    if (FLostValues[column] == 0) continue;
    const std::string name = column < names.size() ? names[column] : std::to_string(column + 1);
    const std::string text = "Column " + name +
                             ": characters that ANSI (Windows-1252) cannot hold were written as "
                             "\"?\" in " +
                             std::to_string(FLostValues[column]) +
                             (FLostValues[column] == 1 ? " value" : " values");
    foundation::TLog::GetLogger("cmdline").Log(foundation::kLogWarn, text);
    foundation::TLog::Global().Log(foundation::kLogWarn, text);
  }
}

void TFlatFileWriter::AbortWork() noexcept {
  FStream.Discard();
  FStaged.Abandon();
}

void TFlatFileWriter::OpenFile() {
  FOpenEncoding = ParseEncodingName(Encoding());
  FLostValues.clear();
  FNotedColumns.clear();
  if (FOpenEncoding == TTextEncoding::Ansi && !FAnsiEncoder)
    FAnsiEncoder = std::make_unique<platform::TWindows1252Encoder>();
  CreateFileFolder();
  FStream.Discard();
  FStaged.Begin(FileName());
  FStream.Create(FStaged.TemporaryPath(), FileName());
  WriteBom();
}

void TFlatFileWriter::WriteBom() {
  switch (FOpenEncoding) {
    case TTextEncoding::Utf8Bom:
      FStream.Write("\xEF\xBB\xBF");
      break;
    case TTextEncoding::Utf16LE:
      if (!Encoding().empty()) FStream.Write("\xFF\xFE");
      break;
    case TTextEncoding::Utf16BE:
      FStream.Write("\xFE\xFF");
      break;
    default:
      break;
  }
}

void TFlatFileWriter::WriteText(std::string_view text) {
  for (const std::size_t column : FNotedColumns) {
    if (FLostValues.size() <= column) FLostValues.resize(column + 1);
    ++FLostValues[column];
  }
  FNotedColumns.clear();
  switch (FOpenEncoding) {
    case TTextEncoding::Utf8:
    case TTextEncoding::Utf8Bom:
      FStream.Write(text);
      return;
    case TTextEncoding::Ansi:
      FEncoded.clear();
      FAnsiEncoder->Append(text, FEncoded);
      break;
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
      FEncoded.clear();
      AppendUtf16(text, FOpenEncoding == TTextEncoding::Utf16BE, FEncoded);
      break;
  }
  FStream.Write(FEncoded);
}

}  // namespace conversion

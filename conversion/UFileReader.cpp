#include "conversion/UFileReader.h"

#include "conversion/EConversion.h"
#include "conversion/UDataWriter.h"

#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "platform/Utf16.h"

#include <filesystem>

namespace conversion {

namespace {

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(
        static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
  }
  // An odd last byte cannot be a character: it is dropped like a broken surrogate.
  return platform::Utf16ToUtf8(units);
}

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

}  // namespace

std::string DecodeTextFileBytes(std::string_view bytes, const std::string& encoding) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return platform::SanitizeUtf8(bytes.substr(3));
  if (StartsWith(bytes, "\xFF\xFE")) return Utf16BytesToUtf8(bytes.substr(2), false);
  if (StartsWith(bytes, "\xFE\xFF")) return Utf16BytesToUtf8(bytes.substr(2), true);
  switch (ParseEncodingName(encoding)) {
    case TTextEncoding::Ansi:
      return platform::Windows1252ToUtf8(bytes);
    case TTextEncoding::Utf8:
    case TTextEncoding::Utf8Bom:
      return platform::SanitizeUtf8(bytes);
    case TTextEncoding::Utf16LE:
      return Utf16BytesToUtf8(bytes, false);
    case TTextEncoding::Utf16BE:
      return Utf16BytesToUtf8(bytes, true);
  }
  return std::string(bytes);
}

bool TFileReader::IsFileNameColumn(int column) const {
  return FAddFileNameColumn && column == GetRawColumnCount();
}

int TFileReader::GetColumnCount() const {
  return GetRawColumnCount() + (FAddFileNameColumn ? 1 : 0);
}

std::string TFileReader::GetFieldName(int column) const {
  return IsFileNameColumn(column) ? "FileName" : GetRawFieldName(column);
}

std::string TFileReader::GetValue(int column) const {
  if (!IsFileNameColumn(column)) return GetRawValue(column);
  const std::filesystem::path path(FFileName);
  return (FFileNameWithoutExt ? path.stem() : path.filename()).string();
}

std::string TFileReader::GetSourceDescription() const {
  return "From File: " + FFileName;
}

std::string TFileReader::GetBadFileName() const {
  std::filesystem::path path(FFileName);
  const std::string extension = path.extension().string();
  const bool csv = extension == ".txt" || extension == ".xls" || extension == ".xlsx";
  path.replace_extension();
  return path.string() + "_bad" + (csv ? ".csv" : ".txt");
}

TTxtFileReader::TTxtFileReader() {
  SetHasHeader(true);
}

void TTxtFileReader::Open() {
  Close();
  if (FDelimiter == '\r' || FDelimiter == '\n' || FDelimiter == FQuote)
    throw EConversion("The delimiter can be neither a line end nor the quote character");
  FText = DecodeTextFileBytes(platform::ReadFileBytes(FileName()), FEncoding);
  std::vector<std::string> first;
  if (!ReadRecord(first)) return;
  if (HasHeader()) {
    FColumnNames = std::move(first);
    ReadRow();
  } else {
    for (std::size_t i = 1; i <= first.size(); ++i)
      FColumnNames.push_back("Column" + std::to_string(i));
    FValues = std::move(first);
    FHasRow = true;
  }
  SetCurrentIndex(1);
}

void TTxtFileReader::Close() {
  FText.clear();
  FText.shrink_to_fit();
  FPosition = 0;
  FLine = 0;
  FColumnNames.clear();
  FValues.clear();
  FHasRow = false;
  SetCurrentIndex(0);
}

void TTxtFileReader::GotoIndex(std::int64_t index) {
  if (index < GetCurrentIndex()) Open();
  while (GetCurrentIndex() < index && HasNext()) Next();
}

void TTxtFileReader::Next() {
  ReadRow();
  SetCurrentIndex(GetCurrentIndex() + 1);
}

void TTxtFileReader::ReadRow() {
  FHasRow = ReadRecord(FValues);
  if (!FHasRow) return;
  if (FValues.size() > FColumnNames.size())
    throw EConversion("Line " + std::to_string(FLine) + " of " + FileName() + " has " +
                      std::to_string(FValues.size()) + " values; the file has " +
                      std::to_string(FColumnNames.size()) + " columns");
  // A short row leaves its last columns empty.
  FValues.resize(FColumnNames.size());
}

std::string TTxtFileReader::GetRawFieldName(int column) const {
  return FColumnNames.at(static_cast<std::size_t>(column));
}

std::string TTxtFileReader::GetRawValue(int column) const {
  return FValues.at(static_cast<std::size_t>(column));
}

bool TTxtFileReader::ReadRecord(std::vector<std::string>& values) {
  values.clear();
  // Empty lines hold no record.
  while (FPosition < FText.size() && (FText[FPosition] == '\r' || FText[FPosition] == '\n')) {
    if (FText[FPosition] == '\n' || FText.compare(FPosition, 2, "\r\n") != 0) ++FLine;
    ++FPosition;
  }
  if (FPosition >= FText.size()) return false;
  ++FLine;
  std::string value;
  const std::size_t size = FText.size();
  while (true) {
    value.clear();
    if (FQuote != kNoQuote && FPosition < size && FText[FPosition] == FQuote) {
      ++FPosition;
      while (true) {
        const std::size_t quote = FText.find(FQuote, FPosition);
        if (quote == std::string::npos) {
          throw EConversion("Line " + std::to_string(FLine) + " of " + FileName() +
                            ": a quoted value is not closed");
        }
        for (std::size_t i = FPosition; i < quote; ++i)
          if (FText[i] == '\n') ++FLine;
        value.append(FText, FPosition, quote - FPosition);
        FPosition = quote + 1;
        if (FPosition < size && FText[FPosition] == FQuote) {
          value.push_back(FQuote);
          ++FPosition;
          continue;
        }
        break;
      }
    }
    // Unquoted text, or text after a closing quote, runs to the delimiter or the line end.
    const std::size_t end = FText.find_first_of(std::string{FDelimiter, '\r', '\n'}, FPosition);
    const std::size_t stop = end == std::string::npos ? size : end;
    value.append(FText, FPosition, stop - FPosition);
    FPosition = stop;
    values.push_back(value);
    if (FPosition < size && FText[FPosition] == FDelimiter) {
      ++FPosition;
      continue;
    }
    if (FPosition < size && FText[FPosition] == '\r') ++FPosition;
    if (FPosition < size && FText[FPosition] == '\n') ++FPosition;
    return true;
  }
}

}  // namespace conversion

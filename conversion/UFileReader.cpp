#include "conversion/UFileReader.h"

#include "conversion/EConversion.h"
#include "conversion/UDataWriter.h"

#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "platform/Utf16.h"

#include <algorithm>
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

// Decodes a file's bytes piece by piece: a character cut at the end of one piece is kept until
// the next one completes it.
class TTextChunkDecoder {
 public:
  explicit TTextChunkDecoder(TTextEncoding encoding) : FEncoding(encoding) {}

  void Decode(std::string_view bytes, bool last, std::string& out) {
    switch (FEncoding) {
      case TTextEncoding::Ansi:
        out += platform::Windows1252ToUtf8(bytes);
        return;
      case TTextEncoding::Utf8:
      case TTextEncoding::Utf8Bom:
        DecodeUtf8(bytes, last, out);
        return;
      case TTextEncoding::Utf16LE:
      case TTextEncoding::Utf16BE:
        DecodeUtf16(bytes, last, FEncoding == TTextEncoding::Utf16BE, out);
        return;
    }
  }

 private:
  void DecodeUtf8(std::string_view bytes, bool last, std::string& out) {
    // The piece is decoded where it lies unless a cut character waits for its rest.
    std::string_view text = bytes;
    if (!FPending.empty()) {
      FPending.append(bytes);
      text = FPending;
    }
    std::size_t keep = 0;
    if (!last) {
      // A lead byte among the last three whose sequence runs past the end waits for the rest.
      for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) keep = back;
        break;
      }
    }
    platform::AppendSanitizedUtf8(out, text.substr(0, text.size() - keep));
    std::string rest(text.substr(text.size() - keep));
    FPending.swap(rest);
  }

  void DecodeUtf16(std::string_view bytes, bool last, bool bigEndian, std::string& out) {
    FPending.append(bytes);
    std::size_t usable = FPending.size() & ~static_cast<std::size_t>(1);
    if (!last && usable >= 2) {
      // A high surrogate waits for its low half.
      const auto first = static_cast<unsigned char>(FPending[usable - 2]);
      const auto second = static_cast<unsigned char>(FPending[usable - 1]);
      const unsigned unit = bigEndian ? (first << 8) | second : (second << 8) | first;
      if (unit >= 0xD800 && unit <= 0xDBFF) usable -= 2;
    }
    if (last) usable = FPending.size();
    out += Utf16BytesToUtf8(std::string_view(FPending).substr(0, usable), bigEndian);
    FPending.erase(0, usable);
  }

  TTextEncoding FEncoding;
  std::string FPending;  // bytes of a character not yet complete
};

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

TTxtFileReader::~TTxtFileReader() = default;

void TTxtFileReader::Open() {
  Close();
  if (FDelimiter == '\r' || FDelimiter == '\n' || FDelimiter == FQuote)
    throw EConversion("The delimiter can be neither a line end nor the quote character");
  const TTextEncoding named = ParseEncodingName(FEncoding);
  FStream = std::make_unique<platform::TFileReadStream>(FileName());
  // The first bytes decide the encoding when they are a byte-order mark.
  FRaw.resize(std::max<std::size_t>(ReadStep(), 3));
  std::size_t count = 0;
  while (count < 3) {
    const std::size_t read = FStream->Read(FRaw.data() + count, FRaw.size() - count);
    if (read == 0) break;
    count += read;
  }
  FBytesRead = count;
  std::string_view first(FRaw.data(), count);
  TTextEncoding encoding = named;
  if (StartsWith(first, "\xEF\xBB\xBF")) {
    encoding = TTextEncoding::Utf8;
    first.remove_prefix(3);
  } else if (StartsWith(first, "\xFF\xFE")) {
    encoding = TTextEncoding::Utf16LE;
    first.remove_prefix(2);
  } else if (StartsWith(first, "\xFE\xFF")) {
    encoding = TTextEncoding::Utf16BE;
    first.remove_prefix(2);
  }
  FDecoder = std::make_unique<TTextChunkDecoder>(encoding);
  FDecoder->Decode(first, false, FText);
  FEndOfFile = false;
  std::vector<std::string> header;
  if (!ReadRecord(header)) return;
  if (HasHeader()) {
    FColumnNames = std::move(header);
    ReadRow();
  } else {
    for (std::size_t i = 1; i <= header.size(); ++i)
      FColumnNames.push_back("Column" + std::to_string(i));
    FValues = std::move(header);
    FHasRow = true;
  }
  SetCurrentIndex(1);
}

void TTxtFileReader::Close() {
  FStream.reset();
  FDecoder.reset();
  FRaw.clear();
  FRaw.shrink_to_fit();
  FText.clear();
  FText.shrink_to_fit();
  FPosition = 0;
  FEndOfFile = false;
  FBytesRead = 0;
  FLine = 0;
  FColumnNames.clear();
  FValues.clear();
  FHasRow = false;
  SetCurrentIndex(0);
}

void TTxtFileReader::Refill() {
  FText.erase(0, FPosition);
  FPosition = 0;
  if (FEndOfFile) return;
  // A record is parsed again from its start after each read: reading as much again as it holds
  // keeps a long record linear.
  FRaw.resize(std::max(ReadStep(), FText.size()));
  const std::size_t count = FStream->Read(FRaw.data(), FRaw.size());
  FBytesRead += count;
  FEndOfFile = count == 0;
  FDecoder->Decode(std::string_view(FRaw.data(), count), FEndOfFile, FText);
}

std::size_t TTxtFileReader::ReadStep() const {
  return std::min(FChunkBytes, std::max(kFirstReadBytes, FBytesRead));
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
  for (;;) {
    const TParse result = ParseRecord(values);
    if (result != TParse::NeedMore) return result == TParse::Record;
    if (FText.size() - FPosition > FMaxRecordBytes) FailLongRecord();
    Refill();
  }
}

void TTxtFileReader::FailLongRecord() const {
  // FLine is the last line before the record.
  throw EConversion("Line " + std::to_string(FLine + 1) + " of " + FileName() + " is longer than " +
                    (FMaxRecordBytes % (std::size_t{1} << 20) == 0
                         ? std::to_string(FMaxRecordBytes >> 20) + " MB"
                         : std::to_string(FMaxRecordBytes) + " bytes"));
}

TTxtFileReader::TParse TTxtFileReader::ParseRecord(std::vector<std::string>& values) {
  const bool final = FEndOfFile;
  const std::size_t size = FText.size();
  std::size_t pos = FPosition;
  std::int64_t line = FLine;
  // Empty lines hold no record.
  while (pos < size && (FText[pos] == '\r' || FText[pos] == '\n')) {
    // A CR at the end of the text may be the first half of a CR LF.
    if (FText[pos] == '\r' && pos + 1 == size && !final) break;
    if (FText[pos] == '\n' || FText.compare(pos, 2, "\r\n") != 0) ++line;
    ++pos;
  }
  FPosition = pos;
  FLine = line;
  if (pos >= size) return final ? TParse::End : TParse::NeedMore;
  if (FText[pos] == '\r') return TParse::NeedMore;
  ++line;
  // The values' strings are reused row after row.
  std::size_t count = 0;
  const auto nextValue = [&]() -> std::string& {
    if (count == values.size()) values.emplace_back();
    std::string& value = values[count++];
    value.clear();
    return value;
  };
  const char stops[] = {FDelimiter, '\r', '\n', '\0'};
  const std::string_view stopSet(stops, 3);
  while (true) {
    std::string& value = nextValue();
    if (FQuote != kNoQuote && pos < size && FText[pos] == FQuote) {
      ++pos;
      while (true) {
        const std::size_t quote = FText.find(FQuote, pos);
        if (quote == std::string::npos) {
          if (!final) return TParse::NeedMore;
          throw EConversion("Line " + std::to_string(line) + " of " + FileName() +
                            ": a quoted value is not closed");
        }
        // The character after a quote tells whether it is doubled.
        if (quote + 1 == size && !final) return TParse::NeedMore;
        for (std::size_t i = pos; i < quote; ++i)
          if (FText[i] == '\n') ++line;
        value.append(FText, pos, quote - pos);
        pos = quote + 1;
        if (pos < size && FText[pos] == FQuote) {
          value.push_back(FQuote);
          ++pos;
          continue;
        }
        break;
      }
    }
    // Unquoted text, or text after a closing quote, runs to the delimiter or the line end.
    const std::size_t end = FText.find_first_of(stopSet, pos);
    if (end == std::string::npos && !final) return TParse::NeedMore;
    const std::size_t stop = end == std::string::npos ? size : end;
    value.append(FText, pos, stop - pos);
    pos = stop;
    if (pos < size && FText[pos] == FDelimiter) {
      ++pos;
      continue;
    }
    if (pos < size && FText[pos] == '\r') {
      if (pos + 1 == size && !final) return TParse::NeedMore;
      ++pos;
    }
    if (pos < size && FText[pos] == '\n') ++pos;
    if (pos - FPosition > FMaxRecordBytes) FailLongRecord();
    values.resize(count);
    FPosition = pos;
    FLine = line;
    return TParse::Record;
  }
}

}  // namespace conversion

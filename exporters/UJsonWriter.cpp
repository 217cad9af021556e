#include "exporters/UJsonWriter.h"

#include "exporters/EExporters.h"

#include "conversion/UByteSet.h"
#include "conversion/UTableStruct.h"

#include "foundation/UDataTypeUtil.h"
#include "foundation/UDateFormatParser.h"
#include "foundation/UDateTime.h"
#include "foundation/UFileUtil.h"

#include "platform/FormatSettings.h"
#include "platform/TextCase.h"

#include <cctype>
#include <optional>

namespace exporters {

BRANNOCH_REGISTER_CLASS(TJsonWriter);

namespace {

constexpr int kMaxJsonDepth = 256;
constexpr std::string_view kRecordSeparator = ",\r\n";
// Local time written with a Z, as the files of this format have always carried it.
constexpr std::string_view kIsoFormat = "yyyy-mm-dd\"T\"hh:nn:ss.zzz\"Z\"";

struct TLayoutText {
  std::string_view RecordBegin;
  std::string_view FieldIndent;
  std::string_view FieldEnd;
  std::string_view RecordEnd;
};

// A small recursive-descent check of RFC 8259 text over a view; Pos only moves forward.
class TJsonChecker {
 public:
  explicit TJsonChecker(std::string_view text) : FText(text) {}

  bool WholeText() {
    SkipBlanks();
    if (!Value(0)) return false;
    SkipBlanks();
    return FPos == FText.size();
  }

 private:
  bool Value(int depth) {
    if (depth > kMaxJsonDepth || FPos >= FText.size()) return false;
    switch (FText[FPos]) {
      case '{':
        return Object(depth + 1);
      case '[':
        return Array(depth + 1);
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  bool Object(int depth) {
    ++FPos;
    SkipBlanks();
    if (Peek('}')) return ++FPos, true;
    for (;;) {
      SkipBlanks();
      if (!Peek('"') || !String()) return false;
      SkipBlanks();
      if (!Peek(':')) return false;
      ++FPos;
      SkipBlanks();
      if (!Value(depth)) return false;
      SkipBlanks();
      if (Peek('}')) return ++FPos, true;
      if (!Peek(',')) return false;
      ++FPos;
    }
  }

  bool Array(int depth) {
    ++FPos;
    SkipBlanks();
    if (Peek(']')) return ++FPos, true;
    for (;;) {
      SkipBlanks();
      if (!Value(depth)) return false;
      SkipBlanks();
      if (Peek(']')) return ++FPos, true;
      if (!Peek(',')) return false;
      ++FPos;
    }
  }

  bool String() {
    ++FPos;
    while (FPos < FText.size()) {
      const auto c = static_cast<unsigned char>(FText[FPos++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (FPos >= FText.size()) return false;
      const char escaped = FText[FPos++];
      if (escaped == 'u') {
        for (int i = 0; i < 4; ++i, ++FPos)
          if (FPos >= FText.size() || !std::isxdigit(static_cast<unsigned char>(FText[FPos])))
            return false;
      } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }

  bool Word(std::string_view word) {
    if (FText.compare(FPos, word.size(), word) != 0) return false;
    FPos += word.size();
    return true;
  }

  bool Number() {
    const std::size_t start = FPos;
    while (FPos < FText.size() &&
           std::string_view("+-.eE0123456789").find(FText[FPos]) != std::string_view::npos)
      ++FPos;
    return FPos > start && IsJsonNumber(FText.substr(start, FPos - start));
  }

  bool Peek(char c) const { return FPos < FText.size() && FText[FPos] == c; }
  void SkipBlanks() {
    while (FPos < FText.size() &&
           std::string_view(" \t\r\n").find(FText[FPos]) != std::string_view::npos)
      ++FPos;
  }

  std::string_view FText;
  std::size_t FPos = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool IsJsonArray(std::string_view text) {
  return !text.empty() && text.front() == '[' && text.back() == ']';
}

bool IsJsonObject(std::string_view text) {
  return !text.empty() && text.front() == '{' && text.back() == '}';
}

bool IsJsonText(std::string_view text) {
  return TJsonChecker(text).WholeText();
}

bool IsJsonNumber(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size()) return false;
  if (text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

// The bytes a JSON string cannot hold as they are: controls, the quote and the backslash.
constexpr conversion::TByteSet kJsonEscaped(0x20, {'"', '\\'});

void AppendJsonEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t copyFrom = 0;  // most values hold none of them and are copied whole
  for (std::size_t i = kJsonEscaped.Find(text); i != std::string_view::npos;
       i = kJsonEscaped.Find(text, copyFrom)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text, copyFrom, i - copyFrom);
    copyFrom = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
    }
  }
  out.append(text, copyFrom, text.size() - copyFrom);
}

void TJsonWriter::DetectRawJsonSource(const std::string& sourceType) {
  const std::string lower = platform::LowerCaseText(sourceType);
  FRawJsonSource =
      lower.find("mongo") != std::string::npos || lower.find("json") != std::string::npos;
}

TJsonWriter::TLayout TJsonWriter::Layout() const {
  if (FJsonFormat == "Array With Name") return TLayout::ArrayWithName;
  if (FJsonFormat == "Array Without Name") return TLayout::ArrayWithoutName;
  if (FJsonFormat == "One By One") return TLayout::OneByOne;
  return TLayout::OnePerLine;  // "MongoDB Export Format", "JSON Lines" and any other text
}

namespace {

const TLayoutText& LayoutText(int layout) {
  static const TLayoutText kTexts[] = {
      {"\t\t{\r\n", "\t\t\t", "\r\n", "\t\t}"},
      {"\t{\r\n", "\t\t", "\r\n", "\t}"},
      {"{\r\n", "\t", "\r\n", "}"},
      {"{", "", "", "}\r\n"},
  };
  return kTexts[layout];
}

}  // namespace

void TJsonWriter::PrepareColumns() {
  const std::vector<std::string>& names = GetFieldNames();
  const std::vector<std::string>& sourceNames = SourceFieldNames();
  const conversion::TTableStruct* structure = TableStruct();
  FColumns.assign(names.size(), TColumn{});
  for (std::size_t i = 0; i < names.size(); ++i) {
    TColumn& column = FColumns[i];
    column.Key = "\"";
    AppendJsonEscaped(column.Key, names[i]);
    column.Key += "\":";
    const TLayoutText& text = LayoutText(static_cast<int>(FLayout));
    column.FirstLead.assign(text.FieldIndent).append(column.Key);
    column.NextLead.assign(",").append(text.FieldEnd).append(column.FirstLead);
    // Date formats and number columns are kept by destination name in the structure.
    if (structure != nullptr) {
      const std::string format = structure->DateFormats().Value(names[i]);
      if (!format.empty() && !platform::SameTextIgnoringCase(format, "Not A Date")) {
        column.Kind = TValueKind::Date;
        column.DateFormat = format;
        continue;
      }
    }
    if (!FieldTypes().empty()) {
      const auto found =
          i < sourceNames.size() ? FieldTypes().find(sourceNames[i]) : FieldTypes().end();
      if (found == FieldTypes().end()) continue;
      if (found->second == foundation::TFieldType::ftBoolean)
        column.Kind = TValueKind::Boolean;
      else if (found->second == foundation::TFieldType::ftFloat && FDecimalSeparator != '.')
        column.Kind = TValueKind::Float;
      else if (foundation::IsNumberType(found->second))
        column.Kind = TValueKind::Number;
    } else if (structure != nullptr &&
               conversion::IndexOfText(structure->NumberColumns(), names[i]) >= 0) {
      column.Kind = TValueKind::Number;
    }
  }
}

void TJsonWriter::BeforeWork() {
  FDecimalSeparator = platform::FormatSettings().DecimalSeparator;
  FColumnCount = static_cast<int>(GetFieldNames().size());
  FLayout = Layout();
  FRecordWritten = false;
  PrepareColumns();
  OpenFile();
  if (FArrayName.empty())
    FArrayName = TableName().empty() ? foundation::FileNameWithoutExt(FileName()) : TableName();
  std::string& line = Line();
  line.clear();
  if (FLayout == TLayout::ArrayWithName) {
    line = "{\r\n\t\"";
    AppendJsonEscaped(line, FArrayName);
    line += "\":\r\n\t[\r\n";
  } else if (FLayout == TLayout::ArrayWithoutName) {
    line = "[\r\n";
  }
  if (!line.empty()) WriteText(line);
  line.clear();
}

void TJsonWriter::AfterWork() {
  if (IsOpen()) {
    // The last record went out without its "," CR LF (it is written before the next record),
    // so the document closes cleanly whatever the byte width of the encoding.
    switch (FLayout) {
      case TLayout::ArrayWithName:
        WriteText("\r\n\t]\r\n}");
        break;
      case TLayout::ArrayWithoutName:
        WriteText("\r\n]");
        break;
      case TLayout::OneByOne:
        // Objects one by one: without a record the file stays empty.
        if (FRecordWritten) WriteText("\r\n");
        break;
      case TLayout::OnePerLine:
        break;
    }
  }
  TFlatFileWriter::AfterWork();
}

void TJsonWriter::BeginRecord() {
  ForgetNotedValues();
  FFieldsInRecord = 0;
  Line().assign(LayoutText(static_cast<int>(FLayout)).RecordBegin);
}

void TJsonWriter::SetValue(int columnIndex, const std::string& value) {
  BeginField(columnIndex);
  FormatJsonValue(FColumns[static_cast<std::size_t>(columnIndex)], value);
  NoteValue(columnIndex, value);
}

void TJsonWriter::SetNull(int columnIndex) {
  BeginField(columnIndex);
  Line() += "null";
}

void TJsonWriter::BeginField(int columnIndex) {
  const auto index = static_cast<std::size_t>(columnIndex);
  if (columnIndex < 0 || index >= FColumns.size())
    throw EExporters("JSON writer: column index " + std::to_string(columnIndex) +
                     " is beyond the " + std::to_string(FColumns.size()) + " destination columns");
  // The comma goes after a field only once another follows, so a record never ends in one.
  const TColumn& column = FColumns[index];
  Line() += FFieldsInRecord > 0 ? column.NextLead : column.FirstLead;
  ++FFieldsInRecord;
}

void TJsonWriter::Write() {
  const TLayoutText& text = LayoutText(static_cast<int>(FLayout));
  std::string& line = Line();
  if (FFieldsInRecord > 0) line += text.FieldEnd;
  line += text.RecordEnd;
  if (FLayout != TLayout::OnePerLine && FRecordWritten) line.insert(0, kRecordSeparator);
  WriteText(line);
  FRecordWritten = true;
}

void TJsonWriter::ReadSourceSample(const std::vector<std::vector<std::string>>& rows) {
  if (TableStruct() != nullptr) TableStruct()->ReadSourceSampleForToFile(rows);
}

void TJsonWriter::FormatJsonValue(const TColumn& column, const std::string& value) {
  std::string& line = Line();
  if (column.Kind == TValueKind::Date) {
    if (value.empty()) {
      line += "null";
      return;
    }
    const std::optional<foundation::TDateTime> date =
        TableStruct()->DateParser().TryParseDateTime(value, column.DateFormat);
    line += '"';
    if (date)
      line += foundation::FormatDateTime(kIsoFormat, *date);
    else
      AppendJsonEscaped(line, value);  // an unreadable date keeps its own text
    line += '"';
    return;
  }
  if (column.Kind == TValueKind::Float) {
    const std::size_t separator = value.find(FDecimalSeparator);
    if (separator != std::string::npos) {
      FNumber = value;
      FNumber[separator] = '.';
      QuoteJsonValue(column, FNumber);
      return;
    }
  }
  QuoteJsonValue(column, value);
}

bool TJsonWriter::NeedsQuotes(const TColumn& column, std::string_view value) const {
  if (FRawJsonSource && (IsJsonArray(value) || IsJsonObject(value)) && IsJsonText(value))
    return false;
  switch (column.Kind) {
    case TValueKind::Number:
    case TValueKind::Float:
      return !value.empty() && !IsJsonNumber(value);
    case TValueKind::Boolean:
      return !value.empty() && !platform::SameTextIgnoringCase(value, "True") &&
             !platform::SameTextIgnoringCase(value, "False");
    default:
      return true;
  }
}

void TJsonWriter::QuoteJsonValue(const TColumn& column, std::string_view value) {
  std::string& line = Line();
  if (NeedsQuotes(column, value)) {
    line += '"';
    if (FRawJsonSource)
      line += value;
    else
      AppendJsonEscaped(line, value);
    line += '"';
  } else if (value.empty()) {
    line += "null";
  } else if (column.Kind == TValueKind::Boolean && !IsJsonArray(value) && !IsJsonObject(value)) {
    line += platform::SameTextIgnoringCase(value, "True") ? "true" : "false";
  } else {
    line += value;
  }
}

}  // namespace exporters

#include "exporters/UXmlWriter.h"

#include "exporters/EExporters.h"
#include "exporters/UCharsetName_p.h"
#include "exporters/URunLog_p.h"

#include "conversion/UByteSet.h"

#include "foundation/UDataTypeUtil.h"

#include "platform/Utf16.h"
#include "platform/XmlName.h"

#include <algorithm>

namespace exporters {

BRANNOCH_REGISTER_CLASS(TXmlWriter);

namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view kCrLf = "\r\n";

// U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters either.
bool IsNonCharacterAt(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
         static_cast<unsigned char>(text[i + 1]) == 0xBF &&
         (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE;
}

// The bytes that may need a substitute: markup characters, controls and the lead byte of
// U+FFFE/U+FFFF. Most values hold none and are copied whole.
constexpr conversion::TByteSet kMayEscape(0x20, {'&', '<', '>', '\'', '"', 0xEF});

// The bytes a CDATA section may not hold as they are: the "]" that may close it, controls other
// than tab and line feed (a CR would be read as LF) and the lead byte of U+FFFE/U+FFFF.
constexpr conversion::TByteSet kMayBreakCData = [] {
  conversion::TByteSet set(0x20, {']', 0xEF});
  set.Remove('\t');
  set.Remove('\n');
  return set;
}();

}  // namespace

bool TXmlWriter::AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  bool replaced = false;
  std::size_t copyFrom = 0;  // start of the run that goes out as it is
  for (std::size_t i = kMayEscape.Find(text); i != std::string_view::npos;
       i = kMayEscape.Find(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::string_view substitute;
    std::size_t width = 1;
    switch (c) {
      case '&':
        substitute = "&amp;";
        break;
      case '<':
        substitute = "&lt;";
        break;
      case '>':
        substitute = "&gt;";
        break;
      case '\'':
        substitute = "&apos;";
        break;
      case '"':
        substitute = "&quot;";
        break;
      case '\r':
        substitute = "&#13;";
        break;
      case '\n':
        if (attribute) substitute = "&#10;";
        break;
      case '\t':
        if (attribute) substitute = "&#9;";
        break;
      case 0xEF:
        if (IsNonCharacterAt(text, i)) {
          substitute = kReplacementChar;
          width = 3;
        }
        break;
      default:
        substitute = kReplacementChar;  // the other controls
        break;
    }
    if (substitute.empty()) continue;
    replaced = replaced || substitute == kReplacementChar;
    out.append(text, copyFrom, i - copyFrom);
    out += substitute;
    i += width - 1;
    copyFrom = i + 1;
  }
  out.append(text, copyFrom, text.size() - copyFrom);
  return replaced;
}

bool TXmlWriter::AppendCData(std::string& out, std::string_view value) {
  if (value.empty()) return false;
  bool replaced = false;
  out += "\r\n<![CDATA[\r\n";
  std::size_t copyFrom = 0;
  for (std::size_t i = kMayBreakCData.Find(value); i != std::string_view::npos;
       i = kMayBreakCData.Find(value, i + 1)) {
    const auto c = static_cast<unsigned char>(value[i]);
    std::string_view substitute;
    std::size_t width = 1;
    if (c == ']' && value.compare(i, 3, "]]>") == 0) {
      substitute = "]]]]><![CDATA[>";  // the section ends between "]]" and ">"
      width = 3;
    } else if (c == '\r') {
      substitute = "]]>&#13;<![CDATA[";  // a CR inside a section would be read as LF
    } else if (c < 0x20 || IsNonCharacterAt(value, i)) {
      substitute = kReplacementChar;
      width = c < 0x20 ? 1 : 3;
      replaced = true;
    } else {
      continue;
    }
    out.append(value, copyFrom, i - copyFrom);
    out += substitute;
    i += width - 1;
    copyFrom = i + 1;
  }
  out.append(value, copyFrom, value.size() - copyFrom);
  out += "\r\n]]>\r\n    ";
  return replaced;
}

std::string TXmlWriter::ValidXmlName(std::string_view name) {
  std::string result;
  std::size_t pos = 0;
  bool first = true;
  bool changed = false;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = platform::DecodeUtf8(name, pos);
    if (first && !platform::IsXmlNameStartChar(c)) {
      changed = true;
      if (platform::IsXmlNameChar(c)) {
        result += '_';
        result.append(name, start, pos - start);
      } else {
        result += '_';
      }
    } else if (!platform::IsXmlNameChar(c)) {
      changed = true;
      result += '_';
    } else {
      result.append(name, start, pos - start);
    }
    first = false;
  }
  if (result.empty()) return "_";
  return changed ? result : std::string(name);
}

void TXmlWriter::PrepareColumns() {
  const std::vector<std::string>& names = GetFieldNames();
  const std::vector<std::string>& sourceNames = SourceFieldNames();
  FChildElements = ChildElementMode();
  FColumnTags.clear();
  FOpenTags.clear();
  FCloseTags.clear();
  FCDataColumns.assign(names.size(), false);
  FWarned.assign(names.size(), false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string tag = ValidXmlName(names[i]);
    // An element may repeat a child name, but a repeated attribute makes the file malformed.
    if (!ChildElementMode()) {
      const std::string base = tag;
      for (int n = 2; std::find(FColumnTags.begin(), FColumnTags.end(), tag) != FColumnTags.end();
           ++n)
        tag = base + "_" + std::to_string(n);
    }
    FOpenTags.push_back("    <" + tag + ">");
    FCloseTags.push_back("</" + tag + ">\r\n");
    FColumnTags.push_back(std::move(tag));
    if (ChildElementMode() && !FieldTypes().empty() && i < sourceNames.size()) {
      const auto found = FieldTypes().find(sourceNames[i]);
      FCDataColumns[i] = found != FieldTypes().end() && foundation::IsLobType(found->second);
    }
  }
}

void TXmlWriter::BeforeWork() {
  if (FRecordName.empty()) FRecordName = TableName().empty() ? "Record" : TableName();
  if (FRootName.empty()) FRootName = "DataSet";
  if (FFieldNodeType.empty()) FFieldNodeType = "Child Element";
  FRootTag = ValidXmlName(FRootName);
  FRecordTag = ValidXmlName(FRecordName);
  PrepareColumns();
  OpenFile();
  std::string& line = Line();
  line = "<?xml version=\"1.0\" encoding=\"" + CharsetOfEncoding(Encoding()) + "\"?>\r\n<" +
         FRootTag + ">\r\n";
  WriteText(line);
  line.clear();
}

void TXmlWriter::AfterWork() {
  if (IsOpen()) WriteText("</" + FRootTag + ">");
  FRecordName.clear();
  TFlatFileWriter::AfterWork();
}

void TXmlWriter::BeginRecord() {
  ForgetNotedValues();
  std::string& line = Line();
  line.assign("  <");
  line += FRecordTag;
  line += FChildElements ? ">\r\n" : " ";
}

void TXmlWriter::WarnReplaced(std::size_t column) {
  if (FWarned[column]) return;
  FWarned[column] = true;
  const std::string text = "Column " + GetFieldNames()[column] +
                           ": characters that XML 1.0 cannot hold were written as U+FFFD";
  LogWriterWarning(text);
}

void TXmlWriter::AppendChildElement(std::size_t column, const std::string& value) {
  std::string& line = Line();
  line += FOpenTags[column];
  const bool replaced =
      FCDataColumns[column] ? AppendCData(line, value) : AppendEscaped(line, value, false);
  line += FCloseTags[column];
  if (replaced) WarnReplaced(column);
}

void TXmlWriter::AppendAttribute(std::size_t column, const std::string& value) {
  std::string& line = Line();
  line += FColumnTags[column];
  line += "=\"";
  const bool replaced = AppendEscaped(line, value, true);
  line += "\" ";
  if (replaced) WarnReplaced(column);
}

void TXmlWriter::ThrowColumnBeyond(int columnIndex) const {
  throw EExporters("XML writer: column index " + std::to_string(columnIndex) + " is beyond the " +
                   std::to_string(FColumnTags.size()) + " destination columns");
}

void TXmlWriter::SetNull(int columnIndex) {
  CheckColumn(columnIndex);
}

void TXmlWriter::SetValue(int columnIndex, const std::string& value) {
  CheckColumn(columnIndex);
  const auto column = static_cast<std::size_t>(columnIndex);
  if (FChildElements)
    AppendChildElement(column, value);
  else
    AppendAttribute(column, value);
  NoteValue(columnIndex, value);
}

void TXmlWriter::Write() {
  std::string& line = Line();
  if (FChildElements) {
    line += "  </";
    line += FRecordTag;
    line += '>';
  } else {
    line += "/>";
  }
  line += kCrLf;
  WriteText(line);
}

}  // namespace exporters

#include "conversion/UTxtWriter.h"

#include "conversion/EConversion.h"

#include "foundation/UDataTypeUtil.h"

namespace conversion {

BRANNOCH_REGISTER_CLASS(TTxtWriter);

void TTxtWriter::SetDelimiter(const std::string& text) {
  // One character assigned by count: g++ 12 at -O3 warns falsely (-Wrestrict) on assigning the
  // one-character literals.
  if (text == "TAB")
    FDelimiter.assign(1, '\t');
  else if (text == "WHITESPACE")
    FDelimiter.assign(1, ' ');
  else
    FDelimiter = text;
}

void TTxtWriter::PrepareColumns() {
  const std::vector<std::string>& sourceNames = SourceFieldNames();
  FColumnCount = static_cast<int>(GetFieldNames().size());
  FBareColumns.assign(GetFieldNames().size(), 0);
  if (!FQuotedNumber) {
    for (std::size_t i = 0; i < FBareColumns.size() && i < sourceNames.size(); ++i) {
      const auto found = FieldTypes().find(sourceNames[i]);
      FBareColumns[i] =
          found != FieldTypes().end() && foundation::IsNumberType(found->second) ? 1 : 0;
    }
  }
  // The bytes that send a value down the slow path; most values hold none of them.
  FSpecialBytes = TByteSet();
  const auto mark = [this](char c) { FSpecialBytes.Add(static_cast<unsigned char>(c)); };
  mark('\r');
  mark('\n');
  if (!FQuote.empty()) {
    mark(FQuote.front());
  } else {
    mark('"');
    if (!FDelimiter.empty()) mark(FDelimiter.front());
  }
  FColumnsPrepared = true;
}

void TTxtWriter::BeforeWork() {
  OpenFile();
  PrepareColumns();
  if (!FHeader) return;
  const std::vector<std::string>& names = GetFieldNames();
  std::string& line = Line();
  line.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names are quoted as values are: a quote inside one is doubled.
    line += FQuote;
    AppendCleaned(names[i]);
    line += FQuote;
    if (i + 1 < names.size() || FTrailing) line += FDelimiter;
  }
  line += "\r\n";
  WriteText(line);
  line.clear();
}

void TTxtWriter::CheckUnquoted(int columnIndex, std::string_view value) const {
  const bool breaks = !FReplaceCRLF && value.find_first_of("\r\n") != std::string_view::npos;
  const bool delimiter = !FDelimiter.empty() && value.find(FDelimiter) != std::string_view::npos;
  if (!breaks && !delimiter && value.find('"') == std::string_view::npos) return;
  const std::vector<std::string>& names = GetFieldNames();
  const auto column = static_cast<std::size_t>(columnIndex);
  throw EConversion("Column " + (column < names.size() ? names[column] : std::to_string(column)) +
                    ": the value holds the delimiter, a quote or a line break, which an "
                    "unquoted file cannot hold (DestQuotedBy=None)");
}

void TTxtWriter::AppendCleaned(std::string_view value) {
  std::string& line = Line();
  const bool hasQuote = !FQuote.empty() && value.find(FQuote) != std::string_view::npos;
  const bool hasBreak = FReplaceCRLF && value.find_first_of("\r\n") != std::string_view::npos;
  if (!hasBreak && !hasQuote) {
    line += value;
    return;
  }
  // Whatever the quote is, it is doubled inside the value: a reader then gets the value back.
  // A line break (CR LF, a bare CR or a bare LF) becomes one blank when ReplaceCRLF is on.
  for (std::size_t i = 0; i < value.size();) {
    if (hasQuote && value.compare(i, FQuote.size(), FQuote) == 0) {
      line += FQuote;
      line += FQuote;
      i += FQuote.size();
      continue;
    }
    const char c = value[i++];
    if (!FReplaceCRLF || (c != '\r' && c != '\n')) {
      line += c;
      continue;
    }
    line += ' ';
    if (c == '\r' && i < value.size() && value[i] == '\n') ++i;
  }
}

void TTxtWriter::SetValue(int columnIndex, const std::string& value) {
  if (!FColumnsPrepared) PrepareColumns();
  const auto column = static_cast<std::size_t>(columnIndex);
  std::string& line = Line();
  if (column < FBareColumns.size() && FBareColumns[column] != 0) {
    line += value;
  } else if (FSpecialBytes.Find(value) == std::string_view::npos) {
    line += FQuote;
    line += value;
    line += FQuote;
  } else {
    if (FQuote.empty()) CheckUnquoted(columnIndex, value);
    line += FQuote;
    AppendCleaned(value);
    line += FQuote;
  }
  if (columnIndex + 1 < FColumnCount || FTrailing) line += FDelimiter;
  NoteValue(columnIndex, value);
}

void TTxtWriter::Write() {
  Line() += "\r\n";
  WriteText(Line());
}

}  // namespace conversion

// The rows of an item as JSON objects in one of five layouts: one named array inside an
// object, a bare array, a MongoDB export or JSON Lines (one object per line, the same bytes),
// or objects one by one separated by commas. Values are typed by the source field types:
// numbers and booleans bare, dates in ISO form, NULL as null, everything else an escaped string.
#pragma once

#include "conversion/UDataWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace exporters {

// The value begins with "[" and ends with "]" (exactly; no trimming).
bool IsJsonArray(std::string_view text);
// The value begins with "{" and ends with "}".
bool IsJsonObject(std::string_view text);
// The whole text is one JSON value (RFC 8259). Nesting deeper than 256 levels counts as not
// JSON, so that a hostile value cannot exhaust the stack.
bool IsJsonText(std::string_view text);
// The text is a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text);
// Appends the text as the inside of a JSON string: quote, backslash and every control character
// escaped as RFC 8259 says.
void AppendJsonEscaped(std::string& out, std::string_view text);

class TJsonWriter : public conversion::TFlatFileWriter {
 public:
  // Opens the file, defaults ArrayName (the table name, else the file name without folder and
  // extension) and writes the layout's header.
  void BeforeWork() override;
  // Ends the last record without its separator, closes the array layouts and the file.
  void AfterWork() override;
  void BeginRecord() override;
  // Throws EExporters for a column index beyond the destination columns.
  void SetValue(int columnIndex, const std::string& value) override;
  // The key with null, whatever the column's kind.
  void SetNull(int columnIndex) override;
  void Write() override;
  bool NeedReadSourceSample() const override { return true; }
  void SetSourceType(const std::string& sourceType) override { DetectRawJsonSource(sourceType); }
  // Date formats and number columns of the table structure from the sample rows.
  void ReadSourceSample(const std::vector<std::vector<std::string>>& rows) override;

  const std::string& JsonFormat() const { return FJsonFormat; }
  void SetJsonFormat(std::string value) { FJsonFormat = std::move(value); }
  const std::string& ArrayName() const { return FArrayName; }
  void SetArrayName(std::string value) { FArrayName = std::move(value); }
  // The source is itself JSON (its type holds "mongo" or "json", any case): string values
  // then go out without escaping.
  void DetectRawJsonSource(const std::string& sourceType);
  bool RawJsonSource() const { return FRawJsonSource; }

 private:
  enum class TLayout { ArrayWithName, ArrayWithoutName, OneByOne, OnePerLine };
  enum class TValueKind { Text, Number, Float, Boolean, Date };
  struct TColumn {
    std::string Key;  // the escaped destination name between quotes, with the colon
    // What goes before the value: the layout's indent and Key, for the record's first field;
    // a comma, the layout's field end, the indent and Key, for the others.
    std::string FirstLead;
    std::string NextLead;
    TValueKind Kind = TValueKind::Text;
    std::string DateFormat;
  };

  TLayout Layout() const;
  // The separator, indent and key of the column; checks the index.
  void BeginField(int columnIndex);
  // Decided once per file: each column's key and how its values are written.
  void PrepareColumns();
  // Appends the value as its column's kind asks: a date in ISO form, a float with "." as its
  // point, then QuoteJsonValue.
  void FormatJsonValue(const TColumn& column, const std::string& value);
  // Between quotes when NeedsQuotes; else bare, or null for the empty value.
  void QuoteJsonValue(const TColumn& column, std::string_view value);
  // Values of a JSON source that already are JSON go out bare; numbers and booleans only when
  // they are valid JSON numbers and booleans; everything else (a text that looks like JSON
  // too) is a string.
  bool NeedsQuotes(const TColumn& column, std::string_view value) const;

  std::string FJsonFormat;
  std::string FArrayName;
  bool FRawJsonSource = false;
  char FDecimalSeparator = '.';
  int FColumnCount = 0;
  TLayout FLayout = TLayout::OnePerLine;
  std::vector<TColumn> FColumns;
  int FFieldsInRecord = 0;
  bool FRecordWritten = false;  // the record separator is written before the next record
  std::string FNumber;          // reused buffer of a float with its separator replaced
};

}  // namespace exporters

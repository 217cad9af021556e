// The JSON writer: the five layouts byte for byte, the end of the last record in every
// encoding, typed values, dates in ISO form, escaping, and sample rows.
#include "exporters/UJsonWriter.h"

#include "conversion/EConversion.h"

#include "platform/FormatSettings.h"
#include "platform/TextCodec.h"
#include "platform/Utf16.h"

#include "WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace exporters {
namespace {

using foundation::TFieldType;
using testing::RunWriter;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testing::TRunSetup;
using testing::TTempFolder;

const std::vector<testing::TColumnSpec> kColumns = {{"ID", TFieldType::ftInteger},
                                                    {"NAME", TFieldType::ftString}};

std::string RunJson(TJsonWriter& writer, const TRunSetup& setup) {
  const TTempFolder folder;
  return RunWriter(writer, folder, setup);
}

std::string RunFormat(const std::string& format, const testing::TRows& rows) {
  TJsonWriter writer;
  writer.SetJsonFormat(format);
  writer.SetArrayName("ORDERS");
  return RunJson(writer, TRunSetup{kColumns, rows});
}

TEST(JsonWriter, FiveLayoutsByteForByte) {
  const testing::TRows oneRow = {{"1", "a\"b"}};
  const testing::TRows twoRows = {{"1", "a\"b"}, {"2", "c"}};
  struct TCase {
    const char* Format;
    testing::TRows Rows;
    const char* Expected;
  };
  const TCase cases[] = {
      {"Array With Name", oneRow,
       "{\r\n\t\"ORDERS\":\r\n\t[\r\n\t\t{\r\n\t\t\t\"ID\":1,\r\n\t\t\t\"NAME\":\"a\\\"b\"\r\n"
       "\t\t}\r\n\t]\r\n}"},
      {"Array With Name", twoRows,
       "{\r\n\t\"ORDERS\":\r\n\t[\r\n\t\t{\r\n\t\t\t\"ID\":1,\r\n\t\t\t\"NAME\":\"a\\\"b\"\r\n"
       "\t\t},\r\n\t\t{\r\n\t\t\t\"ID\":2,\r\n\t\t\t\"NAME\":\"c\"\r\n\t\t}\r\n\t]\r\n}"},
      // Zero rows: an empty line in the empty array, nothing cut.
      {"Array With Name", {}, "{\r\n\t\"ORDERS\":\r\n\t[\r\n\r\n\t]\r\n}"},
      {"Array Without Name", twoRows,
       "[\r\n\t{\r\n\t\t\"ID\":1,\r\n\t\t\"NAME\":\"a\\\"b\"\r\n\t},\r\n"
       "\t{\r\n\t\t\"ID\":2,\r\n\t\t\"NAME\":\"c\"\r\n\t}\r\n]"},
      {"One By One", twoRows,
       "{\r\n\t\"ID\":1,\r\n\t\"NAME\":\"a\\\"b\"\r\n},\r\n{\r\n\t\"ID\":2,\r\n\t\"NAME\":"
       "\"c\"\r\n}\r\n"},
      // No object: an empty file, not a lone line end.
      {"One By One", {}, ""},
      {"JSON Lines", oneRow, "{\"ID\":1,\"NAME\":\"a\\\"b\"}\r\n"},
      {"MongoDB Export Format", twoRows,
       "{\"ID\":1,\"NAME\":\"a\\\"b\"}\r\n{\"ID\":2,\"NAME\":\"c\"}\r\n"},
      {"anything else", oneRow, "{\"ID\":1,\"NAME\":\"a\\\"b\"}\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " with " + std::to_string(c.Rows.size()) + " rows");
    EXPECT_EQ(RunFormat(c.Format, c.Rows), c.Expected);
  }
}

// The closing cut used to assume 3 bytes (6 for names with "Unicode") for ", CR LF": every
// encoding now ends its last record cleanly.
TEST(JsonWriter, EveryEncodingEndsTheArrayCleanly) {
  const std::string expected =
      "[\r\n\t{\r\n\t\t\"ID\":1,\r\n\t\t\"NAME\":\"\xC3\xBC\"\r\n\t},\r\n"
      "\t{\r\n\t\t\"ID\":2,\r\n\t\t\"NAME\":\"c\"\r\n\t}\r\n]";
  for (const char* encoding : {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"}) {
    SCOPED_TRACE(encoding);
    TJsonWriter writer;
    writer.SetJsonFormat("Array Without Name");
    TRunSetup setup{kColumns, {{"1", "\xC3\xBC"}, {"2", "c"}}};
    setup.Encoding = encoding;
    const std::string bytes = RunJson(writer, setup);
    std::string text;
    const std::string name = encoding;
    if (name == "ANSI") {
      text = platform::Windows1252ToUtf8(bytes);
    } else if (name.starts_with("UTF-8")) {
      text = name == "UTF-8" ? bytes : bytes.substr(3);
    } else {
      const bool bigEndian = name == "Unicode Big Endian";
      std::u16string units;
      for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
      }
      text = platform::Utf16ToUtf8(units);
    }
    EXPECT_EQ(text, expected);
  }
}

// One column, one value per case, in the one-object-per-line layout.
std::string OneValue(TFieldType type, const std::string& value, bool rawSource = false) {
  TJsonWriter writer;
  writer.SetJsonFormat("JSON Lines");
  if (rawSource) writer.DetectRawJsonSource("MongoCollectionSet");
  const std::string line = RunJson(writer, TRunSetup{{{"C", type}}, {{value}}});
  return line.substr(5, line.size() - 8);  // between {"C": and }CR LF
}

TEST(JsonWriter, ValuesByFieldType) {
  struct TCase {
    const char* Name;
    TFieldType Type;
    std::string Value;
    const char* Expected;
  };
  const TCase cases[] = {
      {"integer", TFieldType::ftInteger, "12", "12"},
      {"NULL integer", TFieldType::ftInteger, "", "null"},
      {"decimal", TFieldType::ftBCD, "-1234.50", "-1234.50"},
      {"float exponent", TFieldType::ftFloat, "1e+20", "1e+20"},
      {"float no JSON number", TFieldType::ftFloat, "inf", "\"inf\""},
      {"number with plus", TFieldType::ftLargeint, "+5", "\"+5\""},
      {"NULL text", TFieldType::ftString, "", "\"\""},
      // Booleans used to come out as bare True/False.
      {"boolean true", TFieldType::ftBoolean, "True", "true"},
      {"boolean false", TFieldType::ftBoolean, "False", "false"},
      {"NULL boolean", TFieldType::ftBoolean, "", "null"},
      {"boolean other", TFieldType::ftBoolean, "maybe", "\"maybe\""},
      // A text that looks like JSON is still a text: only a JSON source writes it bare.
      {"text array", TFieldType::ftString, "[1,2]", "\"[1,2]\""},
      {"text object", TFieldType::ftMemo, "{\"admin\":true}", "\"{\\\"admin\\\":true}\""},
      // Text shaped like an array used to go out bare and break the file.
      {"note in brackets", TFieldType::ftString, "[see below]", "\"[see below]\""},
      {"braces", TFieldType::ftString, "{x}", "\"{x}\""},
      {"quotes and backslash", TFieldType::ftString, "a\"b\\c", "\"a\\\"b\\\\c\""},
      // Control characters, CR, LF and tab used to be written raw.
      {"line breaks", TFieldType::ftString, "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {"controls", TFieldType::ftString, std::string("\x01\x1F\b\f", 4) + std::string(1, '\0'),
       "\"\\u0001\\u001f\\b\\f\\u0000\""},
      {"non-ASCII", TFieldType::ftWideString, "\xE6\x97\xA5 \xF0\x9F\x98\x80",
       "\"\xE6\x97\xA5 \xF0\x9F\x98\x80\""},
      {"column without type", TFieldType::ftUnknown, "12", "\"12\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(OneValue(c.Type, c.Value), c.Expected);
  }
  // A source that is JSON already hands over escaped text, and its JSON values go out bare.
  EXPECT_EQ(OneValue(TFieldType::ftString, "a\\\"b", true), "\"a\\\"b\"");
  EXPECT_EQ(OneValue(TFieldType::ftMemo, "{\"a\": [true, null]}", true), "{\"a\": [true, null]}");
}

TEST(JsonWriter, DatesInIsoFormAndWhatDoesNotParse) {
  conversion::TTableStruct destination;
  destination.DateFormats().SetValue("D", "yyyy-mm-dd");
  destination.DateFormats().SetValue("TS", "yyyy-mm-dd hh24:mi:ss.ffffff");
  destination.DateFormats().SetValue("X", "Not A Date");
  TJsonWriter writer;
  writer.SetJsonFormat("JSON Lines");
  TRunSetup setup{
      {{"D", TFieldType::ftDate}, {"TS", TFieldType::ftTimeStamp}, {"X", TFieldType::ftString}},
      {{"2020-07-13", "2020-07-13 08:05:09.123456", "2020-07-13"},
       // NULL used to become 1900-01-01T00:00:00.000Z, and so did unreadable text.
       {"", "soon", ""}}};
  setup.Destination = &destination;
  EXPECT_EQ(RunJson(writer, setup),
            "{\"D\":\"2020-07-13T00:00:00.000Z\",\"TS\":\"2020-07-13T08:05:09.123Z\","
            "\"X\":\"2020-07-13\"}\r\n"
            "{\"D\":null,\"TS\":\"soon\",\"X\":\"\"}\r\n");
}

TEST(JsonWriter, FloatsWithTheLocaleDecimalComma) {
  const platform::TFormatSettingsGuard guard;
  platform::FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(OneValue(TFieldType::ftFloat, "1,5"), "1.5");
  EXPECT_EQ(OneValue(TFieldType::ftBCD, "1,5"), "\"1,5\"");  // only floats are rewritten
}

// Without field types (a file source) the sample rows tell dates and numbers.
TEST(JsonWriter, SampleRowsGiveDateFormatsAndNumberColumns) {
  conversion::TTableStruct destination;
  TJsonWriter writer;
  writer.SetJsonFormat("JSON Lines");
  TRunSetup setup{{{"D", TFieldType::ftUnknown},
                   {"N", TFieldType::ftUnknown},
                   {"T", TFieldType::ftUnknown},
                   {"YM", TFieldType::ftUnknown}},
                  {{"2021-03-04", "12", "x", "202001"}}};
  setup.WithFieldTypes = false;
  setup.Destination = &destination;
  setup.SampleRows = {{"2021-03-04", "12", "x", "202001"}, {"2021-03-05", "N/A", "7", "202002"}};
  EXPECT_EQ(RunJson(writer, setup),
            "{\"D\":\"2021-03-04T00:00:00.000Z\",\"N\":12,\"T\":\"x\",\"YM\":202001}\r\n");
}

TEST(JsonWriter, SampleRowsNarrowerThanTheColumnsAreRefused) {
  conversion::TTableStruct destination;
  destination.SetFieldNames({"A", "B"});
  TJsonWriter writer;
  writer.SetTableStruct(&destination);
  EXPECT_THAT([&] { writer.ReadSourceSample({{"1"}}); },
              ThrowsMessage<conversion::EConversion>(
                  StrEq("TTableStruct.ReadSourceSampleForToFile, FieldName: B FieldIndex: 1 >  "
                        "Source Column Count: 1 - 1")));
}

TEST(JsonWriter, ArrayNameDefaultsAndNamesAreEscaped) {
  {
    TJsonWriter writer;
    writer.SetJsonFormat("Array With Name");
    TRunSetup setup{{{"A\"B", TFieldType::ftInteger}}, {{"1"}}};
    setup.TableName = "T\\1";
    EXPECT_EQ(RunJson(writer, setup),
              "{\r\n\t\"T\\\\1\":\r\n\t[\r\n\t\t{\r\n\t\t\t\"A\\\"B\":1\r\n\t\t}\r\n\t]\r\n}");
  }
  TJsonWriter writer;
  writer.SetJsonFormat("Array With Name");
  TRunSetup setup{kColumns, {}};
  setup.TableName = "";
  setup.FileName = "orders 2024.json";
  EXPECT_EQ(RunJson(writer, setup), "{\r\n\t\"orders 2024\":\r\n\t[\r\n\r\n\t]\r\n}");
}

TEST(JsonWriter, JsonTextChecks) {
  struct TCase {
    const char* Text;
    bool Json;
  };
  const TCase cases[] = {
      {"[]", true},       {"[1, 2.5e-3, -0]", true}, {"{\"a\":{\"b\":[\"\\u00e9\"]}}", true},
      {" [ ] ", true},    {"[1,]", false},           {"[01]", false},
      {"{a:1}", false},   {"[\"a\tb\"]", false},     {"[\"\\x\"]", false},
      {"[1] [2]", false}, {"[see below]", false},    {"", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(IsJsonText(c.Text), c.Json);
  }
  EXPECT_TRUE(IsJsonText(std::string(200, '[') + std::string(200, ']')));
  EXPECT_FALSE(IsJsonText(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_TRUE(
      IsJsonArray("[x"
                  "]"));
  EXPECT_FALSE(IsJsonArray(" []"));
  EXPECT_TRUE(IsJsonObject("{}"));
}

}  // namespace
}  // namespace exporters

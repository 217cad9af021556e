// The flat-file writer bases and the delimited text writer: encodings and marks, the ".bak"
// copy, folders, date placeholders, delimiters, quoting, header and trailing delimiter.
#include "conversion/UTxtWriter.h"

#include "conversion/EConversion.h"
#include "conversion/UTableStruct.h"

#include "platform/OutputFile.h"

#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace conversion {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testing::TTempFolder;

struct TTxtSettings {
  std::string Delimiter = ",";
  std::string Quote = "\"";
  bool Header = false;
  bool Trailing = false;
  bool QuotedNumber = true;
  bool ReplaceCRLF = true;
  std::string Encoding = "UTF-8";
};

// Writes the rows with a text writer over columns A, B (A an integer column) and returns the
// file's bytes.
std::string WriteRows(const TTempFolder& folder, const TTxtSettings& settings,
                      const std::vector<std::vector<std::string>>& rows) {
  TTxtWriter writer;
  writer.SetFileName(folder.File("out.txt"));
  writer.SetEncoding(settings.Encoding);
  writer.SetDelimiter(settings.Delimiter);
  writer.SetQuotedBy(settings.Quote);
  writer.SetHeader(settings.Header);
  writer.SetTrailing(settings.Trailing);
  writer.SetQuotedNumber(settings.QuotedNumber);
  writer.SetReplaceCRLF(settings.ReplaceCRLF);
  TTableStruct structure;
  structure.SetFieldNames({"A", "B"});
  structure.FieldTypes()["A"] = foundation::TFieldType::ftInteger;
  structure.FieldTypes()["B"] = foundation::TFieldType::ftString;
  writer.InitBySourceTableStruct(structure);
  writer.BeforeWork();
  for (const auto& row : rows) {
    writer.BeginRecord();
    for (std::size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
    writer.Write();
  }
  writer.AfterWork();
  return TTempFolder::Read(folder.File("out.txt"));
}

TEST(TxtWriter, DelimitersQuotesHeaderAndLineBreaks) {
  struct TCase {
    const char* Name;
    TTxtSettings Settings;
    std::vector<std::vector<std::string>> Rows;
    std::string Expected;
  };
  TTxtSettings tab;
  tab.Delimiter = "TAB";
  tab.Header = true;
  TTxtSettings single;
  single.Quote = "'";
  TTxtSettings bareNumbers;
  bareNumbers.QuotedNumber = false;
  TTxtSettings keepBreaks;
  keepBreaks.ReplaceCRLF = false;
  TTxtSettings trailing;
  trailing.Trailing = true;
  trailing.Header = true;
  TTxtSettings blank;
  blank.Delimiter = "WHITESPACE";
  blank.Quote = "";
  TTxtSettings literalTab;
  literalTab.Delimiter = "tab";
  const TCase cases[] = {
      {"tab and doubled double quote",
       tab,
       {{"1", "x\"y"}},
       "\"A\"\t\"B\"\r\n\"1\"\t\"x\"\"y\"\r\n"},
      // A single quote as the quote is doubled too, so the value reads back.
      {"single quote doubled", single, {{"1", "it's"}}, "'1','it''s'\r\n"},
      {"numbers bare", bareNumbers, {{"12", "a"}}, "12,\"a\"\r\n"},
      {"NULL in a bare number column", bareNumbers, {{"", ""}}, ",\"\"\r\n"},
      // A bare LF used to be removed, joining the words around it.
      {"each line break becomes one blank",
       TTxtSettings{},
       {{"1", "a\r\nb\nc\rd\n\re"}},
       "\"1\",\"a b c d  e\"\r\n"},
      {"line breaks kept", keepBreaks, {{"1", "a\r\nb"}}, "\"1\",\"a\r\nb\"\r\n"},
      {"trailing delimiter on every line",
       trailing,
       {{"1", "b"}},
       "\"A\",\"B\",\r\n\"1\",\"b\",\r\n"},
      {"blank delimiter, no quote", blank, {{"1", "x,y"}}, "1 x,y\r\n"},
      {"lower-case tab is literal", literalTab, {{"1", "2"}}, "\"1\"tab\"2\"\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder folder;
    EXPECT_EQ(WriteRows(folder, c.Settings, c.Rows), c.Expected);
  }
}

// A header name is quoted like a value: a quote inside it is doubled (A"B used to read back
// as AB").
TEST(TxtWriter, HeaderNamesAreQuotedLikeValues) {
  TTempFolder folder;
  TTxtWriter writer;
  writer.SetFileName(folder.File("out.txt"));
  writer.SetEncoding("UTF-8");
  writer.SetDelimiter(",");
  writer.SetQuotedBy("\"");
  writer.SetHeader(true);
  writer.SetFieldNames({"A\"B", "C\nD"});
  writer.BeforeWork();
  writer.AfterWork();
  EXPECT_EQ(TTempFolder::Read(folder.File("out.txt")), "\"A\"\"B\",\"C D\"\r\n");
}

// Without a quote, a value that holds the delimiter, a double quote or a kept line break
// cannot be read back: the row is refused with the column's name, the others go out.
TEST(TxtWriter, UnquotedValuesThatCannotBeReadBackAreRowErrors) {
  TTxtSettings unquoted;
  unquoted.Quote = "";
  TTxtSettings unquotedKeepBreaks = unquoted;
  unquotedKeepBreaks.ReplaceCRLF = false;
  const std::string message =
      "Column B: the value holds the delimiter, a quote or a line break, which an unquoted file "
      "cannot hold (DestQuotedBy=None)";
  for (const auto& [settings, value] : std::vector<std::pair<TTxtSettings, std::string>>{
           {unquoted, "x,y"}, {unquoted, "say \"hi\""}, {unquotedKeepBreaks, "a\nb"}}) {
    SCOPED_TRACE(value);
    TTempFolder folder;
    EXPECT_THAT(
        [&] {
          WriteRows(folder, settings, {{"1", value}});
        },
        ThrowsMessage<EConversion>(StrEq(message)));
  }
  TTempFolder folder;
  EXPECT_EQ(WriteRows(folder, unquoted, {{"1", "a\r\nb"}, {"2", "c"}}), "1,a b\r\n2,c\r\n");
}

TEST(TxtWriter, EncodingsAndMarks) {
  struct TCase {
    const char* Encoding;
    std::string Expected;
  };
  const TCase cases[] = {
      {"UTF-8 + BOM",
       "\xEF\xBB\xBF"
       "A\xC3\xA9\r\n"},
      {"utf-8", "A\xC3\xA9\r\n"},
      {"ANSI", "A\xE9\r\n"},
      {"Unicode", std::string("\xFF\xFE"
                              "A\0\xE9\0\r\0\n\0",
                              10)},
      {"Unicode Big Endian", std::string("\xFE\xFF\0A\0\xE9\0\r\0\n", 10)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Encoding);
    TTempFolder folder;
    TTxtSettings settings;
    settings.Encoding = c.Encoding;
    settings.Quote = "";
    settings.Delimiter = "";
    EXPECT_EQ(WriteRows(folder, settings, {{"A\xC3\xA9"}}), c.Expected);
  }
}

TEST(TxtWriter, AnsiWritesQuestionMarksForCharactersTheCodePageLacks) {
  TTempFolder folder;
  TTxtSettings settings;
  settings.Encoding = "ANSI";
  settings.Quote = "";
  EXPECT_EQ(WriteRows(folder, settings, {{"\xE2\x82\xAC", "\xE4\xB8\xAD"}}), "\x80,?\r\n");
}

TEST(TxtWriter, UnknownEncodingIsRefusedBeforeAnyFileIsMade) {
  TTempFolder folder;
  TTxtWriter writer;
  writer.SetFileName(folder.File("out.csv"));
  writer.SetEncoding("UTF-16");
  EXPECT_THAT([&] { writer.BeforeWork(); },
              ThrowsMessage<EConversion>(StrEq("Unknown encoding 'UTF-16'; use ANSI, UTF-8, "
                                               "UTF-8 + BOM, Unicode or Unicode Big Endian")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("out.csv")));
}

TEST(TxtWriter, EmptyExportHoldsOnlyTheMark) {
  for (const auto& [encoding, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"UTF-8 + BOM", "\xEF\xBB\xBF"}, {"ANSI", ""}}) {
    TTempFolder folder;
    TTxtSettings settings;
    settings.Encoding = encoding;
    EXPECT_EQ(WriteRows(folder, settings, {}), bytes) << encoding;
  }
}

TEST(TxtWriter, SecondAndThirdRunKeepTheLastResultAsBak) {
  TTempFolder folder;
  TTxtSettings settings;
  WriteRows(folder, settings, {{"1", "first"}});
  WriteRows(folder, settings, {{"2", "second"}});
  EXPECT_EQ(TTempFolder::Read(folder.File("out.txt.bak")), "\"1\",\"first\"\r\n");
  WriteRows(folder, settings, {{"3", "third"}});
  EXPECT_EQ(TTempFolder::Read(folder.File("out.txt.bak")), "\"2\",\"second\"\r\n");
  EXPECT_EQ(TTempFolder::Read(folder.File("out.txt")), "\"3\",\"third\"\r\n");
}

TEST(TxtWriter, NestedFoldersAndDatePlaceholdersInTheName) {
  TTempFolder folder;
  TTxtWriter writer;
  writer.SetFileName(folder.File("a/b/c/out_#YYYY##mm#.csv"));
  EXPECT_EQ(writer.RawFileName(), folder.File("a/b/c/out_#YYYY##mm#.csv"));
  EXPECT_EQ(writer.FileName().find('#'), std::string::npos);
  writer.SetEncoding("UTF-8");
  writer.SetFieldNames({"A"});
  writer.BeforeWork();
  writer.AfterWork();
  EXPECT_TRUE(std::filesystem::exists(writer.FileName()));
  EXPECT_EQ(writer.GetDescription(),
            "DataWriter class TTxtWriter\r\n Desc: To File: " + writer.FileName());
}

TEST(TxtWriter, CreationFailureNamesTheSystemError) {
  TTempFolder folder;
  folder.Write("plain", "a file where a folder should be");
  TTxtWriter writer;
  writer.SetFileName(folder.File("plain/out.csv"));
  writer.SetEncoding("UTF-8");
  EXPECT_THAT([&] { writer.BeforeWork(); },
              ThrowsMessage<platform::EOutputFile>(StrEq("I/O error 20: Not a directory (\"" +
                                                         folder.File("plain/out.csv") + "\")")));
}

TEST(TxtWriter, DestinationNamesOfTheOptionsWinOverTheSourceNames) {
  TTxtWriter writer;
  TTableStruct destination;
  destination.SetFieldNames({"X", "Y"});
  writer.SetTableStruct(&destination);
  TTableStruct source;
  source.SetFieldNames({"A", "B"});
  source.SetTableName("T");
  writer.InitBySourceTableStruct(source);
  EXPECT_EQ(writer.GetFieldNames(), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(writer.SourceFieldNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(writer.TableName(), "T");
}

}  // namespace
}  // namespace conversion

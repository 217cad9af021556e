#include "conversion/UFileReader.h"

#include "conversion/EConversion.h"

#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace conversion {
namespace {

TEST(FileReader, BadRowFileNameFollowsTheExtension) {
  const struct {
    const char* File;
    const char* Bad;
  } cases[] = {
      {"/in/data.txt", "/in/data_bad.csv"},  {"/in/data.xls", "/in/data_bad.csv"},
      {"/in/data.xlsx", "/in/data_bad.csv"}, {"/in/data.json", "/in/data_bad.txt"},
      {"/in/data.csv", "/in/data_bad.txt"},  {"/in/data.TXT", "/in/data_bad.txt"},
      {"/in/data", "/in/data_bad.txt"},
  };
  TTxtFileReader reader;
  for (const auto& item : cases) {
    reader.SetFileName(item.File);
    EXPECT_EQ(reader.GetBadFileName(), item.Bad) << item.File;
  }
  EXPECT_EQ(reader.GetSourceDescription(), "From File: /in/data");
}

TEST(FileReader, GotoIndexMovesForwardAndBackAndTheTotalStaysUnknown) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "brannoch_file_reader_goto.csv";
  std::ofstream(path, std::ios::binary) << "n\r\n1\r\n2\r\n3\r\n";
  TTxtFileReader reader;
  reader.SetFileName(path.string());
  reader.Open();
  EXPECT_TRUE(reader.IsTotalUnknown());
  EXPECT_LT(reader.GetTotalRows(), 0);
  reader.GotoIndex(3);
  EXPECT_EQ(reader.GetCurrentIndex(), 3);
  EXPECT_EQ(reader.GetValue(0), "3");
  reader.GotoIndex(1);
  EXPECT_EQ(reader.GetValue(0), "1");
  reader.GotoIndex(9);
  EXPECT_FALSE(reader.HasNext());
  reader.Close();
  std::filesystem::remove(path);
}

// Every row of the file, the column names first.
std::vector<std::vector<std::string>> ReadAll(TTxtFileReader& reader) {
  std::vector<std::vector<std::string>> rows;
  reader.Open();
  std::vector<std::string> row;
  for (int column = 0; column < reader.GetColumnCount(); ++column)
    row.push_back(reader.GetFieldName(column));
  rows.push_back(row);
  for (; reader.HasNext(); reader.Next()) {
    row.clear();
    for (int column = 0; column < reader.GetColumnCount(); ++column)
      row.push_back(reader.GetValue(column));
    rows.push_back(row);
  }
  reader.Close();
  return rows;
}

// The file is read a piece at a time: wherever a piece ends (inside a quoted value, between a
// doubled quote, between CR and LF, inside a UTF-8 sequence or a UTF-16 surrogate pair), the
// rows are those of the whole file read at once.
TEST(FileReader, RowsDoNotDependOnWhereTheReadsCutTheFile) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "brannoch_file_reader_chunks.csv";
  const std::string text =
      "id,\"na\"\"me\"\r\n\r\n1,\"x\r\ny\"\"\"\r\n2,\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\n3,\"a,"
      "b\"";
  const std::vector<std::vector<std::string>> expected = {
      {"id", "na\"me"},
      {"1", "x\r\ny\""},
      {"2", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"3", "a,b"}};
  const std::u16string wide = platform::Utf8ToUtf16(text);
  std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (const char16_t unit : wide) {
    utf16le += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    utf16be += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
  }
  const struct {
    const char* Name;
    std::string Bytes;
  } files[] = {{"UTF-8", text},
               {"UTF-8 BOM", "\xEF\xBB\xBF" + text},
               {"UTF-16LE", utf16le},
               {"UTF-16BE", utf16be}};
  for (const auto& file : files) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file.Bytes;
    for (std::size_t chunk = 1; chunk <= 9; ++chunk) {
      SCOPED_TRACE(std::string(file.Name) + ", reads of " + std::to_string(chunk) + " bytes");
      TTxtFileReader reader;
      reader.SetFileName(path.string());
      reader.SetChunkBytes(chunk);
      EXPECT_EQ(ReadAll(reader), expected);
    }
  }
  std::filesystem::remove(path);
}

// A record past the bound fails with the line it starts on, whether the reads cut it or not
// and whether it is one unquoted line or a quoted value over lines; one just below it reads.
TEST(FileReader, RecordLongerThanTheBoundFailsWithItsLineNumber) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "brannoch_file_reader_long.csv";
  const std::string longLine(3000, 'x');
  const std::string longQuoted =
      "\"" + std::string(1500, 'y') + "\n" + std::string(1500, 'y') + "\"";
  struct TCase {
    const char* What;
    std::string Text;
    const char* Message;  // empty: reads
  };
  const TCase cases[] = {
      {"unquoted", "n\n1\n\n" + longLine + "\n2\n", "Line 4 of "},
      {"quoted over lines", "n\n" + longQuoted + "\n", "Line 2 of "},
      {"below the bound", "n\n" + std::string(900, 'z') + "\n", ""},
  };
  for (const TCase& c : cases) {
    for (const std::size_t chunk : {std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.What) + ", reads of " + std::to_string(chunk));
      std::ofstream(path, std::ios::binary | std::ios::trunc) << c.Text;
      TTxtFileReader reader;
      reader.SetFileName(path.string());
      reader.SetChunkBytes(chunk);
      reader.SetMaxRecordBytes(1000);
      if (c.Message[0] == '\0') {
        EXPECT_EQ(ReadAll(reader).size(), 2u);
        continue;
      }
      try {
        ReadAll(reader);
        ADD_FAILURE() << "no error";
      } catch (const EConversion& error) {
        EXPECT_EQ(std::string(error.what()),
                  c.Message + path.string() + " is longer than 1000 bytes");
      }
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace conversion

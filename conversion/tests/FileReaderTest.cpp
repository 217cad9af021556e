#include "conversion/UFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace conversion

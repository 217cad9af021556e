#include "spreadsheet/runtime/UStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ssruntime {
namespace {

using ::testing::StartsWith;
using ::testing::ThrowsMessage;

TEST(Stream, MemoryStreamWritesSeeksAndGrows) {
  TMemoryStream stream;
  stream.WriteBuffer("hello world", 11);
  stream.SetPosition(6);
  stream.WriteBuffer("there!", 6);  // overwrites and extends
  EXPECT_EQ(stream.ToString(), "hello there!");
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), 11);
  stream.SetSize(3);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(stream.ToString(), "hel");
  char rest[4] = {};
  EXPECT_EQ(stream.Read(rest, 4), 0u);
  EXPECT_THROW(stream.Seek(-4, TSeekOrigin::soCurrent), ESpreadsheet);
  EXPECT_THROW(stream.ReadBuffer(rest, 1), ESpreadsheet);
}

TEST(Stream, FileStreamRoundTripsAndCopies) {
  const auto path = std::filesystem::temp_directory_path() / "brannoch_stream_test.bin";
  TMemoryStream source;
  source.WriteBuffer("0123456789", 10);
  source.SaveToFile(path);
  TMemoryStream loaded;
  loaded.LoadFromFile(path);
  EXPECT_EQ(loaded.ToString(), "0123456789");

  TFileStream file(path, TFileMode::fmOpenReadWrite);
  EXPECT_EQ(file.Size(), 10);
  file.SetPosition(4);
  TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(file, 3), 3);
  EXPECT_EQ(copy.ToString(), "456");
  EXPECT_EQ(copy.CopyFrom(file, 0), 10);  // 0 copies everything from the start
  EXPECT_EQ(copy.ToString(), "4560123456789");
  file.Close();
  std::filesystem::remove(path);

  EXPECT_THAT([&] { TFileStream missing(path.string() + ".none", TFileMode::fmOpenRead); },
              ThrowsMessage<ESpreadsheet>(StartsWith("Cannot open file \"")));
}

// A stream that gives at most a few bytes a read, as a stream inflated in blocks does at a block's
// end.
class TPiecewiseStream : public TMemoryStream {
 public:
  std::size_t Read(void* buffer, std::size_t count) override {
    return TMemoryStream::Read(buffer, std::min<std::size_t>(count, 3));
  }
};

TEST(Stream, ReadBufferAndCopyReadAStreamThatGivesBytesInPieces) {
  TPiecewiseStream source;
  source.WriteBuffer("0123456789", 10);
  source.SetPosition(1);
  char got[8] = {};
  source.ReadBuffer(got, 8);
  EXPECT_EQ(std::string(got, 8), "12345678");
  EXPECT_THAT([&] { source.ReadBuffer(got, 2); },
              ThrowsMessage<ESpreadsheet>(StartsWith("Stream read error")));
  TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(source, 0), 10);
  EXPECT_EQ(copy.ToString(), "0123456789");
}

}  // namespace
}  // namespace ssruntime

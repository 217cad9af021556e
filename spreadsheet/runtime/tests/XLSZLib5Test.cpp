#include "spreadsheet/runtime/XLSZLib5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace ssruntime {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Deterministic sheet-like bytes that compress but not to nothing.
std::string SampleBytes(std::size_t count) {
  std::string bytes;
  std::uint32_t state = 12345;
  while (bytes.size() < count) {
    state = state * 1103515245u + 12345u;
    bytes += "<c r=\"A" + std::to_string(state % 1000) + "\"><v>" + std::to_string(state >> 8) +
             "</v></c>";
  }
  bytes.resize(count);
  return bytes;
}

std::string InflateRaw(TStream& compressed, std::int64_t budget) {
  compressed.SetPosition(0);
  TDecompressionStream inflater(compressed, budget);
  std::string out;
  char block[1000];
  while (const std::size_t n = inflater.Read(block, sizeof block)) out.append(block, n);
  return out;
}

TEST(ZlibStreams, ByteByByteAndWholeWritesGiveTheSameDataAndCrc) {
  const std::string data = SampleBytes(100000);
  const auto expectedCrc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), 100000));
  TMemoryStream oneByOne, atOnce;
  {
    TCompressionStream deflater(1, true, oneByOne);
    for (const char byte : data) deflater.WriteBuffer(&byte, 1);
    deflater.Flush();
    EXPECT_EQ(deflater.TotalIn(), 100000u);
    EXPECT_EQ(deflater.Seek(0, TSeekOrigin::soCurrent), 100000);
    EXPECT_EQ(deflater.CRC32(), expectedCrc);
    deflater.Finish();
  }
  {
    TCompressionStream deflater(1, true, atOnce);
    deflater.WriteBuffer(data.data(), data.size());
    deflater.Finish();
    EXPECT_EQ(deflater.CRC32(), expectedCrc);
  }
  EXPECT_EQ(InflateRaw(oneByOne, oneByOne.Size()), data);
  EXPECT_EQ(InflateRaw(atOnce, atOnce.Size()), data);
}

TEST(ZlibStreams, WrongDirectionsAndSeeksAreInvalidOperations) {
  TMemoryStream target;
  TCompressionStream deflater(1, true, target);
  char byte = 0;
  EXPECT_THAT([&] { (void)deflater.Read(&byte, 1); },
              ThrowsMessage<ECompressionError>(StrEq("Invalid stream operation")));
  EXPECT_THAT([&] { deflater.Seek(1, TSeekOrigin::soCurrent); },
              ThrowsMessage<ECompressionError>(StrEq("Invalid stream operation")));
  TDecompressionStream inflater(target, 0);
  EXPECT_THAT([&] { inflater.Write(&byte, 1); },
              ThrowsMessage<EDecompressionError>(StrEq("Invalid stream operation")));
  EXPECT_THAT([&] { inflater.Seek(-1, TSeekOrigin::soCurrent); },
              ThrowsMessage<EDecompressionError>(StrEq("Invalid stream operation")));
}

TEST(ZlibStreams, BudgetLimitsWhatIsTakenFromTheSource) {
  const std::string data = SampleBytes(200000);
  TMemoryStream compressed;
  {
    TCompressionStream deflater(3, true, compressed);
    deflater.WriteBuffer(data.data(), data.size());
    deflater.Finish();
  }
  const std::int64_t budget = compressed.Size() / 2;
  compressed.WriteBuffer("trailing bytes of the next entry", 32);
  compressed.SetPosition(0);
  TDecompressionStream inflater(compressed, budget);
  std::string out(data.size(), '\0');
  const std::size_t got = inflater.Read(out.data(), out.size());
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, data.size());  // it stops with what the budget gave
  EXPECT_EQ(out.substr(0, got), data.substr(0, got));
  EXPECT_LE(compressed.Position(), budget);
  EXPECT_EQ(inflater.Read(out.data(), out.size()), 0u);
}

TEST(ZlibStreams, SeeksForwardAndRestartsAtTheFirstCompressedByte) {
  const std::string data = SampleBytes(50000);
  TMemoryStream archive;
  archive.WriteBuffer("HEADER", 6);  // the deflate data starts inside the stream, as in a zip
  {
    TCompressionStream deflater(1, true, archive);
    deflater.WriteBuffer(data.data(), data.size());
    deflater.Finish();
  }
  archive.SetPosition(6);
  TDecompressionStream inflater(archive, archive.Size() - 6);
  char block[10];
  EXPECT_EQ(inflater.Seek(30000, TSeekOrigin::soBeginning), 30000);
  inflater.ReadBuffer(block, 10);
  EXPECT_EQ(std::string(block, 10), data.substr(30000, 10));
  EXPECT_EQ(inflater.Seek(100, TSeekOrigin::soCurrent), 30110);
  EXPECT_EQ(inflater.Seek(0, TSeekOrigin::soCurrent), 30110);
  EXPECT_EQ(inflater.Seek(0, TSeekOrigin::soBeginning), 0);
  inflater.ReadBuffer(block, 10);
  EXPECT_EQ(std::string(block, 10), data.substr(0, 10));
  EXPECT_THROW(inflater.Seek(5, TSeekOrigin::soBeginning), EDecompressionError);
}

TEST(ZlibStreams, DamagedDataRaisesZlibError) {
  const std::string data = SampleBytes(20000);
  TMemoryStream compressed;
  {
    TCompressionStream deflater(1, true, compressed);
    deflater.WriteBuffer(data.data(), data.size());
    deflater.Finish();
  }
  compressed.Data()[0] = 0xFF;  // block type 3 does not exist
  compressed.SetPosition(0);
  TDecompressionStream inflater(compressed, compressed.Size());
  std::string out(100, '\0');
  EXPECT_THAT([&] { (void)inflater.Read(out.data(), out.size()); },
              ThrowsMessage<EDecompressionError>(StrEq("ZLib decompress error")));
}

// Inflates raw deflate data with zlib itself; fails unless it ends with a last block.
std::string InflateWhole(const std::string& compressed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  int result = Z_OK;
  while (result == Z_OK) {
    char block[4096];
    z.next_out = reinterpret_cast<Bytef*>(block);
    z.avail_out = sizeof block;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(block, sizeof block - z.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
  return out;
}

TEST(ZlibStreams, DeflatedBlocksCopiedBetweenWritesReadAsTheWhole) {
  // The middle repeats what comes before and after it: blocks that referred across the seams
  // would inflate to other bytes.
  const std::string before = SampleBytes(70000);
  const std::string middle = before + SampleBytes(5000);
  const std::string after = middle.substr(0, 40000);
  for (const bool background : {false, true}) {
    for (const bool empty : {false, true}) {
      SCOPED_TRACE(std::to_string(background) + std::to_string(empty));
      const std::string head = empty ? "" : before;
      const std::string tail = empty ? "" : after;
      TMemoryStream blocks;
      TCompressionStream part(1, true, blocks);
      if (background) part.RunInBackground();
      part.WriteBuffer(middle.data(), middle.size());
      const std::uint64_t size = part.TotalIn();
      const std::uint32_t crc = part.CRC32();
      part.FinishBlocks();
      const std::string copied = blocks.ToString();

      TMemoryStream whole;
      TCompressionStream target(1, true, whole);
      if (background) target.RunInBackground();
      target.WriteBuffer(head.data(), head.size());
      blocks.SetPosition(0);
      const std::uint32_t copiedCrc = target.AppendDeflated(blocks, blocks.Size(), size, crc);
      EXPECT_EQ(copiedCrc,
                static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(copied.data()),
                                                 static_cast<uInt>(copied.size()))));
      target.WriteBuffer(tail.data(), tail.size());
      const std::string expected = head + middle + tail;
      EXPECT_EQ(target.TotalIn(), expected.size());
      EXPECT_EQ(target.CRC32(),
                static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(expected.data()),
                                                 static_cast<uInt>(expected.size()))));
      target.Finish();
      const std::string result = InflateWhole(whole.ToString());
      EXPECT_TRUE(result == expected) << result.size() << " bytes against " << expected.size();
    }
  }
}

TEST(ZlibBuffers, RoundTripAndErrors) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{256}, std::size_t{70000}}) {
    SCOPED_TRACE(size);
    const std::string data = SampleBytes(size);
    const auto packed = ZlibCompressBuffer(data.data(), data.size());
    EXPECT_EQ(packed.at(0), 0x78);  // zlib format header
    const auto withEstimate = ZlibDecompressBuffer(packed.data(), packed.size(), data.size());
    EXPECT_EQ(std::string(withEstimate.begin(), withEstimate.end()), data);
    const auto withoutEstimate = ZlibDecompressBuffer(packed.data(), packed.size(), 0);
    EXPECT_EQ(std::string(withoutEstimate.begin(), withoutEstimate.end()), data);
  }
  const std::string random = SampleBytes(1000);
  auto packed = ZlibCompressBuffer(random.data(), random.size());
  // Cut short: an error, never an endless growth of the output.
  EXPECT_THAT([&] { (void)ZlibDecompressBuffer(packed.data(), packed.size() / 2, 0); },
              ThrowsMessage<EDecompressionError>(StrEq("ZLib decompress error")));
  packed[2] ^= 0xFF;
  EXPECT_THAT([&] { (void)ZlibDecompressBuffer(packed.data(), packed.size(), 0); },
              ThrowsMessage<EDecompressionError>(StrEq("ZLib decompress error")));
}

}  // namespace
}  // namespace ssruntime

// The RC4 encryption of the workbook stream: which bytes stay plain, the password check, and a
// stream enciphered by the writer's pass and deciphered by reading, checked byte by byte
// against the keystream of each 1,024-byte block.
#include "platform/CompoundFile.h"
#include "platform/Rc4.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ssxls {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kINTERFACEHDR = 0x00E1;
constexpr std::uint16_t kWRITEACCESS = 0x005C;
constexpr std::uint16_t kLABELSST = 0x00FD;

Bytes Pattern(std::size_t size, std::uint8_t start) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * 7);
  return bytes;
}

TFilePassData RC4FilePass(TXLSStream& stream, const std::string& password) {
  TFilePassData data{};
  data[0] = 1;
  data[2] = 1;
  data[4] = 1;
  stream.CreateFilePass(data, password);
  return data;
}

TEST(XLSEncryption, PlainPartsAndFilePassKindsGoByRecordId) {
  struct TPlainCase {
    std::uint16_t id;
    std::size_t length;
    std::size_t plain;
  };
  const TPlainCase plainCases[] = {
      {kRecIdBOF, 16, 16},
      {kRecIdFILEPASS, 54, 54},
      {0x0194, 2, 2},    // USREXCL
      {0x0195, 20, 20},  // FILELOCK
      {kINTERFACEHDR, 2, 2},
      {0x0196, 8, 8},    // RRDINFO
      {0x0138, 16, 16},  // RRDHEAD
      {kRecIdBOUNDSHEET, 14, 4},
      {kRecIdBOUNDSHEET, 3, 3},  // only the BOF offset
      {kWRITEACCESS, 112, 0},
      {kRecIdCONTINUE, 100, 0},
      {0x1009, 8, 0},  // a chart record whose low byte is that of a BOF
  };
  for (const auto& c : plainCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(PlainDataBytes(c.id, c.length), c.plain);
  }

  struct TKindCase {
    Bytes data;
    TFilePassKind kind;
  };
  const TKindCase kindCases[] = {
      {{1, 0, 1, 0, 1, 0}, TFilePassKind::Rc4},
      {{1, 0, 2, 0, 2, 0}, TFilePassKind::CryptoApi},
      {{1, 0, 3, 0, 2, 0}, TFilePassKind::CryptoApi},
      {{1, 0, 4, 0, 2, 0}, TFilePassKind::CryptoApi},
      {{0, 0, 0x34, 0x12, 0x78, 0x56}, TFilePassKind::Xor},
      {{1, 0, 4, 0, 4, 0}, TFilePassKind::Unknown},  // the agile form does not occur in xls
      {{2, 0, 1, 0, 1, 0}, TFilePassKind::Unknown},
      {{1, 0}, TFilePassKind::Unknown},
      {{}, TFilePassKind::Unknown},
  };
  for (const auto& c : kindCases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    EXPECT_EQ(FilePassKind(c.data), c.kind);
  }
}

TEST(XLSEncryption, OnlyTheRightPasswordOpensAFilePass) {
  TXLSStream writer(nullptr);
  writer.OpenMemory();
  const TFilePassData filePass = RC4FilePass(writer, kDefaultXlsPassword);
  writer.Close();

  TXLSStream reader(nullptr);
  EXPECT_FALSE(reader.CheckPassword(filePass, "VelvetSweatshop "));
  EXPECT_FALSE(reader.CheckPassword(filePass, ""));
  EXPECT_FALSE(reader.Encrypted());
  // Too short, or another kind with the same bytes behind: never right.
  EXPECT_FALSE(reader.CheckPassword(std::span(filePass).first(53), kDefaultXlsPassword));
  TFilePassData cryptoApi = filePass;
  cryptoApi[2] = 4;
  cryptoApi[4] = 2;
  EXPECT_FALSE(reader.CheckPassword(cryptoApi, kDefaultXlsPassword));
  EXPECT_TRUE(reader.CheckPassword(filePass, kDefaultXlsPassword));
  EXPECT_TRUE(reader.Encrypted());
}

// The stream as the writer leaves it: BOF, FILEPASS, then records that the pass enciphers or
// leaves plain; one record runs across the first 1,024-byte boundary.
struct TWritten {
  Bytes Plain;      // the workbook stream before the pass
  Bytes Encrypted;  // after it
};

TWritten WriteEncrypted(std::uint16_t firstAfterFilePass) {
  ssruntime::TMemoryStream target;
  TXLSStream stream(nullptr);
  stream.SetTargetStream(&target);
  stream.OpenWrite("", ssruntime::xvExcel97);
  const auto record = [&](std::uint16_t id, const Bytes& data) {
    stream.WriteHeader(id, static_cast<std::uint16_t>(data.size()));
    stream.WriteRaw(data.data(), data.size());
  };
  record(kRecIdBOF, Pattern(16, 1));
  const TFilePassData filePass = RC4FilePass(stream, kDefaultXlsPassword);
  record(kRecIdFILEPASS, Bytes(filePass.begin(), filePass.end()));
  record(firstAfterFilePass, Pattern(2, 2));
  record(kRecIdBOUNDSHEET, Pattern(14, 3));
  record(kLABELSST, Pattern(1200, 4));  // from 104 to 1,308: crosses 1,024
  record(kRecIdCONTINUE, Pattern(30, 5));
  record(0x0042, {});  // empty
  record(kRecIdBOF, Pattern(16, 6));
  record(kRecIdEOF, {});
  stream.Seek(0, 0);
  TWritten written;
  written.Plain.resize(static_cast<std::size_t>(stream.Seek(0, 2)));
  stream.Seek(0, 0);
  EXPECT_EQ(stream.ReadRaw(written.Plain.data(), written.Plain.size()), written.Plain.size());
  stream.Seek(0, 2);
  stream.EncryptStream();
  stream.Close();
  const platform::TCompoundFile file = platform::TCompoundFile::Open(std::span(
      static_cast<const std::uint8_t*>(target.Memory()), static_cast<std::size_t>(target.Size())));
  written.Encrypted = file.Root().Find(std::string_view("Workbook"))->Bytes();
  return written;
}

// Byte o of the stream XORed with byte o % 1,024 of block o / 1,024's keystream.
std::uint8_t KeystreamAt(std::size_t offset, const platform::TMd5Digest& digest) {
  platform::TRc4 rc4;
  rc4.SetKey(platform::OfficeRc4BlockKey(
      digest, static_cast<std::uint32_t>(offset / platform::kOfficeRc4BlockSize)));
  rc4.Skip(offset % platform::kOfficeRc4BlockSize);
  std::uint8_t byte = 0;
  rc4.Crypt(&byte, 1);
  return byte;
}

TEST(XLSEncryption, ThePassEnciphersByPositionAndReadingDeciphers) {
  for (const std::uint16_t first : {kINTERFACEHDR, kWRITEACCESS}) {
    SCOPED_TRACE(first);
    const TWritten written = WriteEncrypted(first);
    ASSERT_EQ(written.Encrypted.size(), written.Plain.size());
    platform::TOfficeSalt salt{};
    std::copy_n(written.Plain.begin() + 24 + 6, 16, salt.begin());  // FILEPASS data at 24
    const platform::TMd5Digest digest = platform::OfficeRc4PasswordDigest(u"VelvetSweatshop", salt);
    // Offsets: BOF 0, FILEPASS 20, first 78, BOUNDSHEET 84, LABELSST 102, CONTINUE 1306,
    // the empty record 1340, BOF 1344, EOF 1364.
    const auto enciphered = [&](std::size_t from, std::size_t to) {
      for (std::size_t at = from; at < to; ++at)
        if (written.Encrypted[at] != (written.Plain[at] ^ KeystreamAt(at, digest))) return false;
      return true;
    };
    const auto plain = [&](std::size_t from, std::size_t to) {
      return std::equal(written.Encrypted.begin() + static_cast<std::ptrdiff_t>(from),
                        written.Encrypted.begin() + static_cast<std::ptrdiff_t>(to),
                        written.Plain.begin() + static_cast<std::ptrdiff_t>(from));
    };
    EXPECT_TRUE(plain(0, 82));  // BOF, FILEPASS, the header of the next record
    EXPECT_EQ(plain(82, 84), first == kINTERFACEHDR);
    EXPECT_EQ(enciphered(82, 84), first != kINTERFACEHDR);
    EXPECT_TRUE(plain(84, 92));  // BOUNDSHEET header and its BOF offset
    EXPECT_TRUE(enciphered(92, 102));
    EXPECT_TRUE(plain(102, 106));
    EXPECT_TRUE(enciphered(106, 1306));  // the key changes at 1,024 inside this record
    EXPECT_TRUE(plain(1306, 1310));
    EXPECT_TRUE(enciphered(1310, 1340));
    EXPECT_TRUE(plain(1340, written.Plain.size()));

    // Reading: the password opens it, every record's data comes back as written.
    ssruntime::TMemoryStream source;
    platform::TCompoundFile file;
    file.Root().CreateStream("Workbook", written.Encrypted);
    const Bytes fileBytes = file.SaveToBytes();
    source.WriteBuffer(fileBytes.data(), fileBytes.size());
    TXLSStream reader(nullptr);
    reader.SetSourceStream(&source);
    ASSERT_EQ(reader.OpenRead(""), ssruntime::xvExcel97);
    std::size_t position = 0;
    for (;;) {
      TBIFFHeader header;
      if (reader.ReadHeader(header) < 4) break;
      Bytes data(header.Length);
      ASSERT_EQ(reader.Read(data.data(), data.size()), data.size());
      EXPECT_TRUE(std::equal(data.begin(), data.end(),
                             written.Plain.begin() + static_cast<std::ptrdiff_t>(position + 4)))
          << "record at " << position;
      if (header.RecID == kRecIdFILEPASS) {
        ASSERT_TRUE(reader.CheckPassword(data, kDefaultXlsPassword));
      }
      position += 4 + data.size();
    }
    EXPECT_EQ(position, written.Plain.size());
  }
}

}  // namespace
}  // namespace ssxls

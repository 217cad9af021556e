// The RC4 encryption of the workbook stream (MS-OFFCRYPTO 2.3.6, MS-XLS 2.2.10): the password
// check against FILEPASS, the FILEPASS of a workbook written encrypted, and the keystream that
// deciphers reads and enciphers the finished stream. Every byte of the stream has its own
// keystream byte, by its position: record headers and the records that stay plain use theirs up
// without being changed.
#include "spreadsheet/xls/BIFF_Stream5.h"

#include "platform/Utf16.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"

#include <algorithm>
#include <cstring>

namespace ssxls {

const char* const kDefaultXlsPassword = "VelvetSweatshop";

namespace {

constexpr std::uint16_t kRecIdINTERFACEHDR = 0x00E1;
constexpr std::uint16_t kRecIdRRDHEAD = 0x0138;
constexpr std::uint16_t kRecIdUSREXCL = 0x0194;
constexpr std::uint16_t kRecIdFILELOCK = 0x0195;
constexpr std::uint16_t kRecIdRRDINFO = 0x0196;
constexpr std::size_t kBoundsheetPlainBytes = 4;  // the sheet BOF's stream offset

// FILEPASS fields (RC4): type, major and minor version, salt, verifier, verifier hash.
constexpr std::size_t kSaltAt = 6;
constexpr std::size_t kVerifierAt = 22;
constexpr std::size_t kVerifierHashAt = 38;
constexpr std::size_t kFieldSize = 16;

// Any values serve; fixed ones keep our output the same from one save to the next.
constexpr platform::TOfficeSalt kSalt{0x42, 0x72, 0x61, 0x6E, 0x6E, 0x6F, 0x63, 0x68,
                                      0x20, 0x78, 0x6C, 0x73, 0x20, 0x73, 0x61, 0x6C};
constexpr std::array<std::uint8_t, kFieldSize> kVerifier{
    0x76, 0x65, 0x72, 0x69, 0x66, 0x69, 0x65, 0x72, 0x20, 0x6F, 0x66, 0x20, 0x52, 0x43, 0x34, 0x21};

std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

platform::TMd5Digest Md5Of(const std::uint8_t* bytes, std::size_t count) {
  return platform::Md5(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

}  // namespace

std::size_t PlainDataBytes(std::uint16_t id, std::size_t length) {
  switch (id) {
    case kRecIdBOF:
    case kRecIdBOF_BIFF2:
    case kRecIdBOF_BIFF3:
    case kRecIdBOF_BIFF4:
    case kRecIdFILEPASS:
    case kRecIdUSREXCL:
    case kRecIdFILELOCK:
    case kRecIdINTERFACEHDR:
    case kRecIdRRDINFO:
    case kRecIdRRDHEAD:
      return length;
    case kRecIdBOUNDSHEET:
      return std::min(length, kBoundsheetPlainBytes);
    default:
      return 0;
  }
}

TFilePassKind FilePassKind(std::span<const std::uint8_t> data) {
  if (data.size() < 2) return TFilePassKind::Unknown;
  const std::uint16_t type = Get16(data.data());
  if (type == 0) return TFilePassKind::Xor;
  if (type != 1 || data.size() < 6) return TFilePassKind::Unknown;
  const std::uint16_t major = Get16(data.data() + 2);
  const std::uint16_t minor = Get16(data.data() + 4);
  if (major == 1 && minor == 1) return TFilePassKind::Rc4;
  if (major >= 2 && major <= 4 && minor == 2) return TFilePassKind::CryptoApi;
  return TFilePassKind::Unknown;
}

void TXLSStream::Crypt(std::uint8_t* data, std::size_t count, std::int64_t position) {
  constexpr auto kBlock = static_cast<std::int64_t>(platform::kOfficeRc4BlockSize);
  while (count > 0) {
    const std::int64_t block = position / kBlock;
    if (block != FKeyBlock || position < FKeyPosition) {
      const platform::TMd5Digest key =
          platform::OfficeRc4BlockKey(FPasswordDigest, static_cast<std::uint32_t>(block));
      FRc4.SetKey(key);
      FKeyBlock = block;
      FKeyPosition = block * kBlock;
    }
    FRc4.Skip(static_cast<std::size_t>(position - FKeyPosition));
    const auto part = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), (block + 1) * kBlock - position));
    if (data != nullptr) {
      FRc4.Crypt(data, part);
      data += part;
    } else {
      FRc4.Skip(part);
    }
    position += static_cast<std::int64_t>(part);
    FKeyPosition = position;
    count -= part;
  }
}

void TXLSStream::PassKeystream(std::int64_t position, std::size_t count) {
  Crypt(nullptr, count, position);
}

void TXLSStream::CryptRecordData(std::uint8_t* data, std::size_t count, std::int64_t position) {
  const std::int64_t dataStart = FRecordDataEnd - FRecordLength;
  const std::int64_t plainEnd =
      dataStart + static_cast<std::int64_t>(PlainDataBytes(FRecordId, FRecordLength));
  // Reads never start before the record's data; the plain part is a prefix of it.
  const std::int64_t plain =
      std::clamp<std::int64_t>(plainEnd - position, 0, static_cast<std::int64_t>(count));
  if (static_cast<std::size_t>(plain) < count)
    Crypt(data + plain, count - static_cast<std::size_t>(plain), position + plain);
}

bool TXLSStream::CheckPassword(std::span<const std::uint8_t> filePass, std::string_view password) {
  if (FilePassKind(filePass) != TFilePassKind::Rc4 || filePass.size() < kFilePassLength)
    return false;
  platform::TOfficeSalt salt{};
  std::copy_n(filePass.begin() + kSaltAt, salt.size(), salt.begin());
  const platform::TMd5Digest digest =
      platform::OfficeRc4PasswordDigest(platform::Utf8ToUtf16(password), salt);
  std::array<std::uint8_t, 2 * kFieldSize> check{};
  std::copy_n(filePass.begin() + kVerifierAt, check.size(), check.begin());
  platform::TRc4 rc4;
  rc4.SetKey(platform::OfficeRc4BlockKey(digest, 0));
  rc4.Crypt(check.data(), check.size());
  const platform::TMd5Digest verifierHash = Md5Of(check.data(), kFieldSize);
  if (!std::equal(verifierHash.begin(), verifierHash.end(), check.begin() + kFieldSize))
    return false;
  FPasswordDigest = digest;
  FHasDigest = true;
  FEncrypted = true;
  FKeyBlock = -1;
  return true;
}

void TXLSStream::CreateFilePass(TFilePassData& data, std::string_view password) {
  FPasswordDigest = platform::OfficeRc4PasswordDigest(platform::Utf8ToUtf16(password), kSalt);
  FHasDigest = true;
  FKeyBlock = -1;
  std::copy(kSalt.begin(), kSalt.end(), data.begin() + kSaltAt);
  std::copy(kVerifier.begin(), kVerifier.end(), data.begin() + kVerifierAt);
  const platform::TMd5Digest hash = Md5Of(kVerifier.data(), kVerifier.size());
  std::copy(hash.begin(), hash.end(), data.begin() + kVerifierHashAt);
  platform::TRc4 rc4;
  rc4.SetKey(platform::OfficeRc4BlockKey(FPasswordDigest, 0));
  rc4.Crypt(data.data() + kVerifierAt, 2 * kFieldSize);
}

// Record by record over the stream as written: everything up to and including FILEPASS stays
// as it is; after it, headers and plain data keep their bytes and the rest is enciphered where
// it stands. A piece shorter than a header at the end is left alone.
void TXLSStream::EncryptStream() {
  if (!FHasDigest || !FWriter) throw ESpreadsheetXls("No FILEPASS created for the encryption");
  if (FMemoryWriter == nullptr)
    throw ESpreadsheetXls("An encrypted workbook stream is written in memory, not on disk");
  ssruntime::TMemoryStream& stream = *FMemoryWriter;
  const std::int64_t size = stream.Size();
  std::uint8_t* bytes = stream.Data();
  std::int64_t position = 0;
  bool afterFilePass = false;
  while (position + 4 <= size) {
    const std::uint16_t id = Get16(bytes + position);
    const std::size_t length = Get16(bytes + position + 2);
    const std::int64_t dataStart = position + 4;
    const auto available = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(length), size - dataStart));
    if (afterFilePass) {
      const std::size_t plain = std::min(PlainDataBytes(id, length), available);
      Crypt(bytes + dataStart + plain, available - plain,
            dataStart + static_cast<std::int64_t>(plain));
    }
    if (id == kRecIdFILEPASS) afterFilePass = true;
    position = dataStart + static_cast<std::int64_t>(available);
  }
  if (!afterFilePass) throw ESpreadsheetXls("No FILEPASS record in the workbook stream");
}

}  // namespace ssxls

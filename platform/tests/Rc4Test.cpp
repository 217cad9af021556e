#include "platform/Rc4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    text += pair;
  }
  return text;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Rc4, MatchesThePublishedKeystreams) {
  struct TCase {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const TCase cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "45A01F645FC35B383552544B9BF5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TRc4 rc4;
    rc4.SetKey(Bytes(c.key));
    std::vector<std::uint8_t> data = Bytes(c.plain);
    rc4.Crypt(data.data(), data.size());
    EXPECT_EQ(Hex(data.data(), data.size()), c.cipher);
    // The same operation deciphers.
    rc4.SetKey(Bytes(c.key));
    rc4.Crypt(data.data(), data.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), c.plain);
  }
}

// RFC 6229, 40-bit key 0102030405: keystream bytes 0-15 and 1,520-1,535 (after skipping).
TEST(Rc4, SkipMovesTheKeystreamAsCryptDoes) {
  const std::vector<std::uint8_t> key{1, 2, 3, 4, 5};
  TRc4 rc4;
  rc4.SetKey(key);
  std::vector<std::uint8_t> zeros(16, 0);
  rc4.Crypt(zeros.data(), 8);
  rc4.Crypt(zeros.data() + 8, 8);  // split calls continue the keystream
  EXPECT_EQ(Hex(zeros.data(), zeros.size()), "B2396305F03DC027CCC3524A0A1118A8");
  rc4.Skip(1520 - 16);
  std::vector<std::uint8_t> later(16, 0);
  rc4.Crypt(later.data(), later.size());
  EXPECT_EQ(Hex(later.data(), later.size()), "3294F744D8F9790507E70F62E5BBCEEA");
}

// The worked example of password "password1" used by an independent decrypter of such files:
// the block-0 key, and an encrypted verifier whose MD5 is the encrypted hash.
TEST(Rc4, OfficeKeyDerivationMatchesAWorkedExample) {
  const TOfficeSalt salt{0xE8, 0x77, 0x2C, 0x1D, 0x91, 0xC5, 0x6A, 0x37,
                         0x96, 0x47, 0x61, 0xB2, 0x80, 0x18, 0x32, 0x17};
  const TMd5Digest digest = OfficeRc4PasswordDigest(u"password1", salt);
  const TMd5Digest key = OfficeRc4BlockKey(digest, 0);
  EXPECT_EQ(Hex(key.data(), key.size()), "20BF32DDF540858C513744AF0F24E03C");

  std::uint8_t verifier[16] = {0xC9, 0xE9, 0x97, 0xD4, 0x54, 0x97, 0x3D, 0x31,
                               0x0B, 0xB1, 0xBA, 0x70, 0x14, 0x26, 0x83, 0x7E};
  std::uint8_t verifierHash[16] = {0xB1, 0xDE, 0x17, 0x8F, 0x07, 0xE9, 0x89, 0xC4,
                                   0x4D, 0xAE, 0x5E, 0x4C, 0xF9, 0x6A, 0xC4, 0x07};
  TRc4 rc4;
  rc4.SetKey(key);
  rc4.Crypt(verifier, sizeof verifier);
  rc4.Crypt(verifierHash, sizeof verifierHash);
  const TMd5Digest check = Md5(std::string_view(reinterpret_cast<const char*>(verifier), 16));
  EXPECT_EQ(Hex(check.data(), check.size()), Hex(verifierHash, sizeof verifierHash));

  // Another block changes the key; characters after the 31st do not change the digest.
  EXPECT_NE(OfficeRc4BlockKey(digest, 1), key);
  const std::u16string password31(31, u'x');
  EXPECT_EQ(OfficeRc4PasswordDigest(password31 + u"yz", salt),
            OfficeRc4PasswordDigest(password31, salt));
  EXPECT_NE(OfficeRc4PasswordDigest(password31.substr(0, 30), salt),
            OfficeRc4PasswordDigest(password31, salt));
}

}  // namespace
}  // namespace platform

// The RC4 stream cipher and the key derivation of the RC4 encryption of Office binary documents
// (MS-OFFCRYPTO 2.3.6): the password digest from a password and a salt, and the key of each
// 1,024-byte block derived from that digest. Enciphering and deciphering are the same XOR.
#pragma once

#include "platform/Crypto.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

class TRc4 {
 public:
  // The key schedule; any key length from 1 to 256 bytes (longer keys are cut to 256).
  void SetKey(std::span<const std::uint8_t> key);
  // XORs the next count keystream bytes into data.
  void Crypt(std::uint8_t* data, std::size_t count);
  // Moves the keystream over count bytes without using them.
  void Skip(std::size_t count);

 private:
  std::uint8_t Next();

  std::array<std::uint8_t, 256> FState{};
  std::uint8_t FI = 0;
  std::uint8_t FJ = 0;
};

using TOfficeSalt = std::array<std::uint8_t, 16>;

constexpr std::size_t kOfficeRc4BlockSize = 1024;     // a new key every 1,024 bytes of the stream
constexpr std::size_t kOfficeMaxPasswordLength = 31;  // UTF-16 code units; the rest is ignored

// H1: MD5 of sixteen repetitions of (the first 5 bytes of MD5 of the password's UTF-16LE
// bytes, then the salt). The password is cut to its first 31 code units.
TMd5Digest OfficeRc4PasswordDigest(std::u16string_view password, const TOfficeSalt& salt);
// The 16-byte RC4 key of a block: MD5 of the first 5 bytes of the digest and the block number
// as a little-endian u32.
TMd5Digest OfficeRc4BlockKey(const TMd5Digest& digest, std::uint32_t block);

}  // namespace platform

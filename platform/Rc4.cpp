#include "platform/Rc4.h"

#include <algorithm>
#include <string>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t kTruncatedHash = 5;  // bytes of a digest that enter the next step
constexpr int kDigestRepeats = 16;

std::string_view AsText(const std::uint8_t* bytes, std::size_t count) {
  return {reinterpret_cast<const char*>(bytes), count};
}

}  // namespace

void TRc4::SetKey(std::span<const std::uint8_t> key) {
  for (std::size_t i = 0; i < FState.size(); ++i) FState[i] = static_cast<std::uint8_t>(i);
  FI = 0;
  FJ = 0;
  if (key.empty()) return;
  const std::size_t length = std::min<std::size_t>(key.size(), FState.size());
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < FState.size(); ++i) {
    j = static_cast<std::uint8_t>(j + FState[i] + key[i % length]);
    std::swap(FState[i], FState[j]);
  }
}

std::uint8_t TRc4::Next() {
  FI = static_cast<std::uint8_t>(FI + 1);
  FJ = static_cast<std::uint8_t>(FJ + FState[FI]);
  std::swap(FState[FI], FState[FJ]);
  return FState[static_cast<std::uint8_t>(FState[FI] + FState[FJ])];
}

void TRc4::Crypt(std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) data[i] ^= Next();
}

void TRc4::Skip(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) static_cast<void>(Next());
}

TMd5Digest OfficeRc4PasswordDigest(std::u16string_view password, const TOfficeSalt& salt) {
  password = password.substr(0, std::min(password.size(), kOfficeMaxPasswordLength));
  std::string bytes;
  bytes.reserve(2 * password.size());
  for (const char16_t unit : password) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  const TMd5Digest h0 = Md5(bytes);
  std::string buffer;
  buffer.reserve(kDigestRepeats * (kTruncatedHash + salt.size()));
  for (int repeat = 0; repeat < kDigestRepeats; ++repeat) {
    buffer.append(AsText(h0.data(), kTruncatedHash));
    buffer.append(AsText(salt.data(), salt.size()));
  }
  return Md5(buffer);
}

TMd5Digest OfficeRc4BlockKey(const TMd5Digest& digest, std::uint32_t block) {
  std::uint8_t bytes[kTruncatedHash + 4];
  std::copy_n(digest.begin(), kTruncatedHash, bytes);
  for (int shift = 0; shift < 4; ++shift)
    bytes[kTruncatedHash + static_cast<std::size_t>(shift)] =
        static_cast<std::uint8_t>(block >> (8 * shift));
  return Md5(AsText(bytes, sizeof bytes));
}

}  // namespace platform

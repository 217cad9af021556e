// The MD4 digest (RFC 1320), which the xls picture store uses as the identity of picture data.
// Not for anything that needs a secure hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

using TMd4Digest = std::array<std::uint8_t, 16>;

TMd4Digest Md4(const void* data, std::size_t size);

// Two lower-case hexadecimal digits per byte, as digests are usually shown.
std::string Md4Hex(const TMd4Digest& digest);

// Initialise, update any number of times, finish. Update and Finish raise "Hash not
// initialized" before Initialize; Finish resets the object, so a new digest needs Initialize.
class TMD4Hash {
 public:
  TMD4Hash();
  ~TMD4Hash();
  TMD4Hash(const TMD4Hash&) = delete;
  TMD4Hash& operator=(const TMD4Hash&) = delete;

  void Initialize();
  void Update(const void* data, std::size_t size);
  TMd4Digest Finish();

 private:
  struct TState;
  std::unique_ptr<TState> FState;  // nullptr while not initialised
};

}  // namespace platform

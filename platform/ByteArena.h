// Values gathered by the thousand and dropped together (a batch's parameter values, the texts
// kept for its rows): each is appended after the ones before and found again by where it
// starts. An append costs a copy of its bytes, not the bookkeeping of a string of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace platform {

// Copies n bytes; values of a few bytes (most of a table's) without a call.
inline void CopyBytes(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

class TByteArena {
 public:
  std::size_t Size() const { return FUsed; }
  const char* Data() const { return FBytes.get(); }
  std::string_view View(std::size_t offset, std::size_t length) const {
    return {FBytes.get() + offset, length};
  }
  // Drops every value; the room stays for the next ones.
  void Clear() { FUsed = 0; }
  // Appends the bytes; returns where they start.
  std::size_t Append(const char* bytes, std::size_t length) {
    if (length > FCapacity - FUsed) Grow(length);
    const std::size_t at = FUsed;
    CopyBytes(FBytes.get() + at, bytes, length);
    FUsed += length;
    return at;
  }
  std::size_t Append(std::string_view bytes) { return Append(bytes.data(), bytes.size()); }

 private:
  // Room for length more bytes, the values so far kept.
  void Grow(std::size_t length);

  std::unique_ptr<char[]> FBytes;
  std::size_t FCapacity = 0;
  std::size_t FUsed = 0;
};

}  // namespace platform

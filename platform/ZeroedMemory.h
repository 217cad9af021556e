// Zeroed memory for a large table read at random places, such as a hash: a table of many
// megabytes gets pages of its own, asked to be huge pages, so that a lookup seldom misses the
// TLB as well as the cache; its pages come zeroed from the system, never written first.
#pragma once

#include <cstddef>

namespace platform {

class TZeroedMemory {
 public:
  TZeroedMemory() = default;
  // bytes zeroed bytes; raises std::bad_alloc when there is no memory for them.
  explicit TZeroedMemory(std::size_t bytes);
  ~TZeroedMemory();
  TZeroedMemory(TZeroedMemory&& other) noexcept;
  TZeroedMemory& operator=(TZeroedMemory&& other) noexcept;
  TZeroedMemory(const TZeroedMemory&) = delete;
  TZeroedMemory& operator=(const TZeroedMemory&) = delete;

  void* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

 private:
  void Release() noexcept;

  void* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FMapped = 0;  // bytes of the mapping of a large table; 0 for a small one
};

}  // namespace platform

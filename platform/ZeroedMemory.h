// Zeroed memory for a large table read at random places, such as a hash: a table of many
// megabytes gets pages of its own, asked to be huge pages, so that a lookup seldom misses the
// TLB as well as the cache; its pages come zeroed from the system, never written first.
// Such a table may be given address space to grow into: growing then adds zeroed pages after
// the ones in use instead of a new table beside the old one, so a table that doubles step by
// step takes fresh pages (which cost a fault and their clearing each) for its final size only.
#pragma once

#include <cstddef>

namespace platform {

class TZeroedMemory {
 public:
  TZeroedMemory() = default;
  // bytes zeroed bytes; raises std::bad_alloc when there is no memory for them.
  explicit TZeroedMemory(std::size_t bytes);
  // The same with address space for up to reserve bytes (taken as bytes when smaller) that
  // GrowInPlace can use. The space costs no memory until written. A table too small for pages
  // of its own (under 2 MB) comes from the heap and does not grow in place, nor one where the
  // system refuses the space.
  TZeroedMemory(std::size_t bytes, std::size_t reserve);
  ~TZeroedMemory();
  TZeroedMemory(TZeroedMemory&& other) noexcept;
  TZeroedMemory& operator=(TZeroedMemory&& other) noexcept;
  TZeroedMemory(const TZeroedMemory&) = delete;
  TZeroedMemory& operator=(const TZeroedMemory&) = delete;

  void* Data() const { return FData; }
  std::size_t Size() const { return FSize; }
  // Makes Size() bytes (more than now) without moving Data(): the bytes past the old size are
  // zero, as they were never written. False, and nothing changed, when the address space
  // reserved does not reach that far; the caller then makes a new table.
  [[nodiscard]] bool GrowInPlace(std::size_t bytes);

 private:
  // Maps bytes (rounded up to whole huge pages) at a huge-page boundary with the protection
  // given; false when refused.
  bool Map(std::size_t bytes, int protection);
  // Opens the first bytes of the mapping (rounded up to whole huge pages) to reading and
  // writing; false when they lie past the mapping or the system refuses.
  bool MakeWritable(std::size_t bytes);
  void Release() noexcept;

  void* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FMapped = 0;    // bytes of the mapping of a large table; 0 for a small one
  std::size_t FWritable = 0;  // of them, the first ones open to reading and writing
  // Users write only the first FSize bytes: every byte past them, up to FMapped, is still
  // zero, so growth within the mapping needs no clearing.
};

}  // namespace platform

#include "platform/ZeroedMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace platform {

namespace {

// The size of a huge page on x86-64: smaller tables come from the heap.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t WholeHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

TZeroedMemory::TZeroedMemory(std::size_t bytes) : TZeroedMemory(bytes, bytes) {}

TZeroedMemory::TZeroedMemory(std::size_t bytes, std::size_t reserve) : FSize(bytes) {
  if (bytes == 0) return;
  if (bytes < kHugePage) {
    FData = std::calloc(bytes, 1);
    if (FData == nullptr) throw std::bad_alloc();
    return;
  }
  // Address space beyond what is used now is only reserved, without access: it takes no memory
  // nor, where the system keeps strict account of what it has promised, any of that account
  // until the table grows into it. Where the system refuses that much, the table gets what it
  // asked.
  if (reserve > bytes && Map(reserve, PROT_NONE)) {
    if (MakeWritable(bytes)) return;
    Release();
    FSize = bytes;
  }
  if (!Map(bytes, PROT_READ | PROT_WRITE)) throw std::bad_alloc();
  FWritable = FMapped;
}

// A mapping a huge page longer than asked, trimmed to start and end on huge-page boundaries:
// only whole aligned pages can become huge pages.
bool TZeroedMemory::Map(std::size_t bytes, int protection) {
  const std::size_t rounded = WholeHugePages(bytes);
  const std::size_t mapped = rounded + kHugePage;
  void* start = mmap(nullptr, mapped, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return false;
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > address) munmap(start, aligned - address);
  const std::uintptr_t end = address + mapped;
  if (end > aligned + rounded)
    munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
  FData = reinterpret_cast<void*>(aligned);
  FMapped = rounded;
  // Only advice: where the system has no huge pages the table works the same in small ones.
  madvise(FData, FMapped, MADV_HUGEPAGE);
  return true;
}

bool TZeroedMemory::MakeWritable(std::size_t bytes) {
  const std::size_t rounded = WholeHugePages(bytes);
  if (rounded <= FWritable) return true;
  if (rounded > FMapped) return false;
  if (mprotect(static_cast<char*>(FData) + FWritable, rounded - FWritable,
               PROT_READ | PROT_WRITE) != 0)
    return false;
  FWritable = rounded;
  return true;
}

bool TZeroedMemory::GrowInPlace(std::size_t bytes) {
  if (FMapped == 0 || !MakeWritable(bytes)) return false;
  if (bytes > FSize) FSize = bytes;
  return true;
}

TZeroedMemory::~TZeroedMemory() {
  Release();
}

TZeroedMemory::TZeroedMemory(TZeroedMemory&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FSize(std::exchange(other.FSize, 0)),
      FMapped(std::exchange(other.FMapped, 0)),
      FWritable(std::exchange(other.FWritable, 0)) {}

TZeroedMemory& TZeroedMemory::operator=(TZeroedMemory&& other) noexcept {
  if (this == &other) return *this;
  Release();
  FData = std::exchange(other.FData, nullptr);
  FSize = std::exchange(other.FSize, 0);
  FMapped = std::exchange(other.FMapped, 0);
  FWritable = std::exchange(other.FWritable, 0);
  return *this;
}

void TZeroedMemory::Release() noexcept {
  if (FData == nullptr) return;
  if (FMapped != 0)
    munmap(FData, FMapped);
  else
    std::free(FData);
  FData = nullptr;
  FSize = FMapped = FWritable = 0;
}

}  // namespace platform

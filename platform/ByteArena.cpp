#include "platform/ByteArena.h"

#include <cstdint>
#include <new>

namespace platform {

void TByteArena::Grow(std::size_t length) {
  if (length > (SIZE_MAX >> 2) - FUsed) throw std::bad_alloc();
  std::size_t capacity = FCapacity < 4096 ? 4096 : FCapacity * 2;
  while (capacity - FUsed < length) capacity *= 2;
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (FUsed > 0) std::memcpy(bytes.get(), FBytes.get(), FUsed);
  FBytes = std::move(bytes);
  FCapacity = capacity;
}

}  // namespace platform

#include "platform/ZeroedMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A table grows in place only within the address space it was given, and only a table with
// pages of its own: what it held stays where it was, and what it adds reads as zeros.
TEST(ZeroedMemory, GrowsInPlaceOnlyWithinItsReservedSpace) {
  struct TCase {
    const char* name;
    std::size_t bytes, reserve, grown;
    bool grows;
  };
  const TCase cases[] = {
      {"doubling within the space", 2 * kMiB, 64 * kMiB, 4 * kMiB, true},
      {"up to the whole space", 4 * kMiB, 16 * kMiB, 16 * kMiB, true},
      {"past the space", 4 * kMiB, 8 * kMiB, 16 * kMiB, false},
      {"no space reserved", 4 * kMiB, 4 * kMiB, 8 * kMiB, false},
      {"a heap table", 64 * 1024, 64 * kMiB, 128 * 1024, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TZeroedMemory memory(c.bytes, c.reserve);
    auto* bytes = static_cast<unsigned char*>(memory.Data());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(memory.Size(), c.bytes);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[c.bytes - 1], 0);
    std::memset(bytes, 0xA5, c.bytes);
    EXPECT_EQ(memory.GrowInPlace(c.grown), c.grows);
    EXPECT_EQ(memory.Data(), bytes);
    EXPECT_EQ(memory.Size(), c.grows ? c.grown : c.bytes);
    EXPECT_EQ(bytes[c.bytes - 1], 0xA5);
    if (!c.grows) continue;
    for (std::size_t at = c.bytes; at < c.grown; at += 4096) ASSERT_EQ(bytes[at], 0) << at;
    bytes[c.grown - 1] = 1;  // writable to its end
  }
}

// The protection of the mapping that holds address, as /proc/self/maps shows it ("rw-p").
std::string ProtectionAt(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream fields(line);
    fields >> std::hex >> from >> dash >> to;
    std::string protection;
    fields >> protection;
    if (wanted >= from && wanted < to) return protection;
  }
  return {};
}

// Space reserved for growth is open to no access until the table grows into it: a system that
// keeps strict account of the memory it promises (database servers often do) then counts only
// what the table uses, not the whole reserve.
TEST(ZeroedMemory, ReservedSpaceTakesNoAccessUntilUsed) {
  TZeroedMemory memory(4 * kMiB, 256 * kMiB);
  const auto* bytes = static_cast<const unsigned char*>(memory.Data());
  EXPECT_EQ(ProtectionAt(bytes), "rw-p");
  EXPECT_EQ(ProtectionAt(bytes + 4 * kMiB - 1), "rw-p");
  EXPECT_EQ(ProtectionAt(bytes + 4 * kMiB), "---p");
  EXPECT_EQ(ProtectionAt(bytes + 256 * kMiB - 1), "---p");
  ASSERT_TRUE(memory.GrowInPlace(64 * kMiB));
  EXPECT_EQ(ProtectionAt(bytes + 64 * kMiB - 1), "rw-p");
  EXPECT_EQ(ProtectionAt(bytes + 64 * kMiB), "---p");
}

}  // namespace
}  // namespace platform

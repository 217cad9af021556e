#include "platform/ByteArena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Every length is copied whole and alone: the short ones by their overlapping words, the bytes
// on either side of the copy untouched.
TEST(ByteArena, CopiesEveryLengthExactly) {
  std::string source(80, '\0');
  for (std::size_t at = 0; at < source.size(); ++at) source[at] = static_cast<char>(at * 7 + 1);
  for (std::size_t length = 0; length <= 70; ++length) {
    std::string target(length + 8, '#');
    CopyBytes(target.data() + 4, source.data() + 3, length);
    EXPECT_EQ(target.substr(0, 4), "####") << length;
    EXPECT_EQ(target.substr(4, length), source.substr(3, length)) << length;
    EXPECT_EQ(target.substr(4 + length), "####") << length;
  }
}

// Values appended across many growths stay where they were appended and as they were; after
// Clear the room is used again from the start.
TEST(ByteArena, KeepsEveryValueThroughGrowthAndStartsAgainAfterClear) {
  TByteArena arena;
  std::vector<std::pair<std::size_t, std::string>> kept;
  for (int value = 0; value < 3000; ++value) {
    const std::string text(static_cast<std::size_t>(value % 37),
                           static_cast<char>('a' + value % 26));
    kept.emplace_back(arena.Append(text), text);
  }
  kept.emplace_back(arena.Append(std::string(20000, 'z')), std::string(20000, 'z'));
  for (const auto& [offset, text] : kept) EXPECT_EQ(arena.View(offset, text.size()), text);
  arena.Clear();
  EXPECT_EQ(arena.Size(), 0U);
  EXPECT_EQ(arena.Append("again"), 0U);
  EXPECT_EQ(arena.View(0, 5), "again");
}

}  // namespace
}  // namespace platform

// Doubling an open-addressing hash in the memory it already has. The shared-string table keeps
// its slots in memory that can grow in place (platform::TZeroedMemory::GrowInPlace): the slots
// move within the doubled table instead of into a new one, and only the added half takes fresh
// pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sscore {

// slots holds 2 * oldSize slots (a power of two): the first half a linearly probed table whose
// slots are placed by Hash & (oldSize - 1), the second half empty. Afterwards the whole is a
// table placed by Hash & (2 * oldSize - 1) holding every entry of the first half once, deleted
// markers dropped. TSlot has a 32-bit Hash and Entry; Entry is empty or deleted for a slot
// without an entry. The first half must hold an empty slot. Returns the entries kept.
//
// The slots are taken in order from the one after an empty slot, so that no run of full slots
// reaches back past the start; each one is cleared and inserted again. An insert then passes
// only slots already taken, or slots of the second half, which hold only inserted entries:
// until the walk comes round to the first slot, an entry's new place is at most its old one or
// that plus oldSize, and the second half holds no more entries placed at or after any of its
// slots than there are such slots, so no probe runs off its end onto slots not yet taken.
template <typename TSlot>
std::size_t DoubleInPlace(TSlot* slots, std::size_t oldSize, std::uint32_t empty,
                          std::uint32_t deleted) {
  const std::size_t mask = oldSize * 2 - 1;
  std::size_t start = 0;
  while (slots[start].Entry != empty) ++start;
  std::size_t kept = 0;
  for (std::size_t step = 1; step <= oldSize; ++step) {
    const std::size_t at = (start + step) & (oldSize - 1);
    const TSlot slot = slots[at];
    if (slot.Entry == empty) continue;
    slots[at] = TSlot{};
    slots[at].Entry = empty;
    if (slot.Entry == deleted) continue;
    std::size_t place = slot.Hash & mask;
    while (slots[place].Entry != empty) place = (place + 1) & mask;
    slots[place] = slot;
    ++kept;
  }
  return kept;
}

}  // namespace sscore

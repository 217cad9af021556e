#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12HashDoubling_p.h"

#include "platform/Utf16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace sscore {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

int AddUse(TXc12DataSST& table, std::string_view text) {
  const int index = table.AddString(text);
  table.AddRef(index);
  return index;
}

TEST(SharedStrings, EqualTextsShareOneEntryCountedByAddRef) {
  TXc12DataSST table(nullptr);
  const int abc = table.AddString("abc");
  EXPECT_EQ(table.AddString("abc"), abc);
  EXPECT_EQ(SSTEntryRefCount(table.GetItems(abc)), 0);
  table.AddRef(abc);
  EXPECT_EQ(SSTEntryRefCount(table.GetItems(abc)), 1);
  EXPECT_NE(table.AddString("ABC"), abc);  // case-sensitive

  struct TCase {
    const char* text;
    bool wide;
  };
  constexpr TCase kCases[] = {{"", false},
                              {"abc", false},
                              {"caf\xC3\xA9", false},  // U+00E9
                              {"\xC4\x80", true},      // U+0100
                              {"\xF0\x9F\x98\x80", true}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const int index = table.AddString(c.text);
    EXPECT_EQ(table.GetItemText(index), c.text);
    EXPECT_EQ((SSTEntryKind(table.GetItems(index)) & kSSTWide) != 0, c.wide);
    EXPECT_FALSE(table.IsFormatted(index));
  }
}

TEST(SharedStrings, LiteralEscapePatternsAreEscapedOnlyForXlsx) {
  struct TCase {
    const char* text;
    const char* xlsx;  // stored in an xlsx workbook; an xls one stores the text unchanged
  };
  constexpr TCase kCases[] = {
      {"_x0041_ and _x0042_", "_x005F_x0041_ and _x005F_x0042_"},
      {"a_x000D_b", "a_x005F_x000D_b"},
      {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},  // patterns sharing an underscore
      {"_xzz_y_", "_x005F_xzz_y_"},                    // the four characters are not examined
      {"_X0041_", "_X0041_"},                          // upper-case x is no pattern
      {"_x004_", "_x004_"},
      {"_x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9_", "_x005F_x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9_"},
      {"plain", "plain"},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.text);
    TXc12DataSST xlsx(nullptr), xls(nullptr);
    xls.SetIsExcel97(true);
    const int stored = xlsx.AddString(c.text);
    EXPECT_EQ(xlsx.GetItemText(stored), c.xlsx);
    EXPECT_EQ(xlsx.AddString(c.text), stored);  // found again by its escaped form
    EXPECT_EQ(xlsx.GetDisplayText(stored), c.text);
    EXPECT_EQ(xls.GetItemText(xls.AddString(c.text)), c.text);
  }
}

TEST(SharedStrings, DisplayTextDecodesTheEscapesOfTextsReadFromFiles) {
  struct TCase {
    const char* stored;
    const char* shown;
  };
  constexpr TCase kCases[] = {
      {"line_x000D_\nnext", "line\r\nnext"},
      {"_x005F_x0041_", "_x0041_"},
      {"_x0041__x0062_", "Ab"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
      {"_xD83D_x",
       "\xEF\xBF\xBD"
       "x"},  // a lone surrogate is no character
      {"_x00e9_", "\xC3\xA9"},
      {"_x00G9_", "_x00G9_"},
      {"_x12", "_x12"},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.stored);
    TXc12DataSST table(nullptr);
    const int index = table.AppendString(c.stored);  // readers keep what the file holds
    EXPECT_EQ(table.GetItemText(index), c.stored);
    EXPECT_EQ(table.GetDisplayText(index), c.shown);
  }
}

TEST(SharedStrings, FreedSlotsAreReusedAndReportedAsErrors) {
  TXc12DataSST table(nullptr);
  for (const char* text : {"a", "b", "c", "d"}) AddUse(table, text);
  table.Release(3);  // the last entry: Count goes down
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.FreeSlots(), 0);
  table.Release(1);  // a middle entry: a nil slot
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.FreeSlots(), 1);
  EXPECT_EQ(table.GetItems(1), nullptr);
  table.Release(1);  // nothing happens on a nil slot
  EXPECT_EQ(table.FreeSlots(), 1);
  EXPECT_THAT([&] { table.AddRef(1); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("SST String is Nil")));
  EXPECT_THAT([&] { table.GetItemText(3); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("Index out of range")));
  EXPECT_THAT([&] { table.GetItems(-1); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("Index out of range")));
  EXPECT_THAT([&] { table.Release(7); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("Index out of range")));
  EXPECT_EQ(table.AddString("b"), 1);  // the freed text is gone from the hash: a new entry
  EXPECT_EQ(table.FreeSlots(), 0);
  EXPECT_EQ(table.AddString("e"), 3);
  table.AddRef(0);
  table.Release(0);  // two uses, one given back: still there
  EXPECT_EQ(table.GetItemText(0), "a");
}

// What an entry kept from its file (its phonetic runs) goes with the entry: a text stored later
// in the freed slot must not be written back with another text's reading.
TEST(SharedStrings, KeptElementIsFreedWithItsEntry) {
  TXc12DataSST table(nullptr);
  const int first = table.AppendString("kept");
  table.AddRef(first);
  const int last = table.AppendString("last");
  table.AddRef(last);
  TXc12KeptXml kept;
  kept.SetXml("<si><t>kept</t><rPh sb=\"0\" eb=\"1\"><t>k</t></rPh></si>");
  table.SetKept(first, kept);
  ASSERT_NE(table.GetKept(first), nullptr);
  EXPECT_EQ(table.GetKept(first)->Xml(), kept.Xml());
  EXPECT_EQ(table.GetKept(last), nullptr);
  table.Release(first);
  EXPECT_EQ(AddUse(table, "other"), first);
  EXPECT_EQ(table.GetKept(first), nullptr);
  table.SetKept(last, kept);
  table.Clear();
  EXPECT_EQ(table.AppendString("again"), 0);
  EXPECT_EQ(table.GetKept(0), nullptr);
  EXPECT_THAT([&] { table.SetKept(5, kept); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("Index out of range")));
}

TEST(SharedStrings, HashFollowsAppendsAndRebuilds) {
  TXc12DataSST table(nullptr);
  EXPECT_EQ(table.AppendString("x"), 0);
  EXPECT_EQ(table.AppendString("x"), 1);  // appends never look up
  EXPECT_FALSE(table.HashValid());
  EXPECT_EQ(table.AddString("x"), 0);  // the first AddString builds the hash; first entry wins
  EXPECT_TRUE(table.HashValid());
  EXPECT_EQ(table.AppendString("y"), 2);
  EXPECT_EQ(table.AddString("y"), 3);  // appended after the build: not in the hash
  table.AddRef(1);
  table.Release(1);  // a duplicate the hash never held: the hash keeps "x" -> 0
  EXPECT_EQ(table.AddString("x"), 0);
  table.AddRef(0);
  table.Release(0);
  EXPECT_EQ(table.AddString("x"), 0);  // a fresh entry in the freed slot 0
  table.RebuildHash();
  EXPECT_EQ(table.AddString("y"), 2);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_FALSE(table.HashValid());
  EXPECT_EQ(table.AddString("y"), 0);
}

TEST(SharedStrings, LongTextsKeepEveryCharacterAndRun) {
  // 70,000 characters, a fifth of them outside the BMP: longer than 65,535 in both bytes and
  // UTF-16 units.
  std::string text;
  for (int i = 0; i < 70'000; ++i)
    text += i % 5 == 0 ? "\xF0\x9F\x98\x80" : std::string(1, char('a' + i % 26));
  TXc12DataStyleSheet styles;
  TXc12Font probe(nullptr);
  probe.SetName("Run");
  TXc12Font& font = styles.XFEditor().UseFont(probe);
  TXc12DataSST table(&styles);
  const int plain = AddUse(table, text);
  const TXc12FontRun runs[] = {{0, styles.Fonts().GetDefault()}, {70'001, &font}};
  const int rich = table.AddRichString(text, runs);
  EXPECT_EQ(table.GetItemText(plain), text);
  EXPECT_EQ(platform::Utf16Length(table.GetItemText(plain)), 84'000u);
  EXPECT_EQ(AddUse(table, text), plain);
  ASSERT_EQ(table.GetRunCount(rich), 2u);
  EXPECT_EQ(table.GetItemText(rich), text);
  EXPECT_EQ(table.GetFontRuns(rich)[1].FirstChar, 70'001u);
  EXPECT_EQ(table.GetFontRuns(rich)[1].Font, &font);
  // Dropping the formatted entry gives its run fonts back: the run-only font goes.
  table.AddRef(rich);
  table.Release(rich);
  EXPECT_EQ(styles.Fonts().Count(), 1u);
  EXPECT_EQ(styles.Fonts().GetDefault()->RefCount(), -1);  // its run was never counted here
  // The freed block and slot serve the next long text; the first one is untouched.
  const std::string other(90'000, 'z');
  EXPECT_EQ(AddUse(table, other), rich);
  EXPECT_EQ(table.GetItemText(rich), other);
  EXPECT_EQ(table.GetItemText(plain), text);
}

TEST(SharedStrings, RandomAddsAndReleasesAgreeWithAReferenceModel) {
  // Many distinct texts force the hash through several rehashes with deleted slots among them.
  std::mt19937 random(42);
  TXc12DataSST table(nullptr);
  std::map<std::string, std::pair<int, int>> model;  // text -> index, uses
  for (int step = 0; step < 60'000; ++step) {
    const std::string text = "t" + std::to_string(random() % 5'000);
    auto found = model.find(text);
    if (random() % 3 != 0 || found == model.end()) {
      const int index = AddUse(table, text);
      if (found != model.end()) {
        ASSERT_EQ(index, found->second.first) << text;
        ++found->second.second;
      } else {
        for (const auto& [other, entry] : model) ASSERT_NE(entry.first, index) << other;
        model[text] = {index, 1};
      }
    } else {
      table.Release(found->second.first);
      if (--found->second.second == 0) model.erase(found);
    }
  }
  int live = 0;
  for (int index = 0; index < table.Count(); ++index) live += table.GetItems(index) != nullptr;
  EXPECT_EQ(live, static_cast<int>(model.size()));
  EXPECT_EQ(table.Count() - table.FreeSlots(), live);
  for (const auto& [text, entry] : model) {
    EXPECT_EQ(table.GetItemText(entry.first), text);
    EXPECT_EQ(SSTEntryRefCount(table.GetItems(entry.first)), entry.second);
  }
  table.RebuildHash();
  for (const auto& [text, entry] : model) EXPECT_EQ(table.AddString(text), entry.first);
}

TEST(SharedStrings, ATextAddedWithItsPrefetchedHashIsTheEntryEveryLookupFinds) {
  // The hash Prefetch hands on is of the text as given: a text the table escapes is stored
  // in another form, which later lookups and the freeing of the entry hash.
  const char* const texts[] = {"plain", "", "a_x0041_b", "_x005F_", "wide \xC4\x80", "tail _x"};
  for (const bool excel97 : {false, true}) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + (excel97 ? " (97)" : ""));
      TXc12DataSST table(nullptr);
      table.SetIsExcel97(excel97);
      AddUse(table, "other");
      const int index = table.AddString(text, table.Prefetch(text));
      table.AddRef(index);
      EXPECT_EQ(table.AddString(text), index);
      EXPECT_EQ(table.AddString(text, table.Prefetch(text)), index);
      EXPECT_EQ(table.GetDisplayText(index), text);
      AddUse(table, "after");  // the freed entry stays a slot of its own
      table.Release(index);
      ASSERT_EQ(table.GetItems(index), nullptr);
      // The freed entry left the hash: the text comes back as a new entry, found again.
      const int again = AddUse(table, text);
      EXPECT_EQ(table.GetDisplayText(again), text);
      EXPECT_EQ(table.AddString(text, table.Prefetch(text)), again);
    }
  }
}

TEST(SharedStrings, ATableOfManyTextsFindsEachAgainAfterGrowingAndClearing) {
  // Past some hundred thousand texts the hash outgrows the heap's blocks into pages of its own.
  constexpr int kTexts = 300'000;
  TXc12DataSST table(nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int n = 0; n < kTexts; ++n) {
      const std::string text = "name " + std::to_string(n * 7 + round);
      table.Prefetch(text);
      ASSERT_EQ(AddUse(table, text), n);
    }
    for (int n = kTexts; n-- > 0;) {
      const std::string text = "name " + std::to_string(n * 7 + round);
      ASSERT_EQ(table.AddString(text), n);
    }
    EXPECT_EQ(table.Count(), kTexts);
    table.Clear();
    EXPECT_EQ(table.AddString("name 0"), 0);
    table.Clear();
  }
}

// A hash of linearly probed slots as the table keeps them, filled and checked the plain way.
struct TProbeSlot {
  std::uint32_t Hash = 0;
  std::uint32_t Entry = 0;
};
constexpr std::uint32_t kNoEntry = 0;
constexpr std::uint32_t kDeleted = 0xFFFFFFFF;

void ProbeInsert(std::vector<TProbeSlot>& slots, std::size_t size, std::uint32_t hash,
                 std::uint32_t entry) {
  std::size_t place = hash & (size - 1);
  while (slots[place].Entry != kNoEntry && slots[place].Entry != kDeleted)
    place = (place + 1) & (size - 1);
  slots[place] = {hash, entry};
}

void ProbeDelete(std::vector<TProbeSlot>& slots, std::size_t size, std::uint32_t entry) {
  for (std::size_t place = 0; place < size; ++place)
    if (slots[place].Entry == entry) slots[place].Entry = kDeleted;
}

// Every entry is found from its place before an empty slot, once, and nothing else is left.
void ExpectFoundAfterDoubling(std::vector<TProbeSlot> slots, std::size_t oldSize,
                              const std::map<std::uint32_t, std::uint32_t>& live) {
  const std::size_t kept = DoubleInPlace(slots.data(), oldSize, kNoEntry, kDeleted);
  EXPECT_EQ(kept, live.size());
  const std::size_t size = oldSize * 2;
  for (const auto& [entry, hash] : live) {
    std::size_t place = hash & (size - 1);
    std::size_t probes = 0;
    while (slots[place].Entry != entry && slots[place].Entry != kNoEntry && probes++ < size)
      place = (place + 1) & (size - 1);
    EXPECT_EQ(slots[place].Entry, entry) << "entry " << entry << " of hash " << hash;
  }
  std::size_t held = 0;
  for (const TProbeSlot& slot : slots) {
    EXPECT_NE(slot.Entry, kDeleted);
    held += slot.Entry != kNoEntry;
  }
  EXPECT_EQ(held, live.size());
}

TEST(SharedStrings, AHashDoubledInItsOwnMemoryFindsEveryEntry) {
  // Old tables of 8 slots, filled step by step: {hash, entry} inserts, {entry, 0} deletes:
  // runs that come round from the last slot to the first, entries whose doubled place is the
  // last slot with its run full to the end, deleted slots in the middle of runs.
  struct TCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> steps;
  };
  const TCase cases[] = {
      {"run round the end", {{6, 1}, {6, 2}, {7, 3}, {14, 4}}},
      {"doubled run full to the end", {{15, 1}, {15, 2}, {7, 3}, {14, 4}}},
      {"deleted in a run", {{3, 1}, {3, 2}, {3, 3}, {2, 0}, {11, 4}}},
      {"deleted run round the end", {{7, 1}, {7, 2}, {15, 3}, {1, 0}, {3, 0}, {6, 4}}},
      {"all in one place", {{5, 1}, {13, 2}, {5, 3}}},
  };
  constexpr std::size_t kOld = 8;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TProbeSlot> slots(kOld * 2);
    std::map<std::uint32_t, std::uint32_t> live;
    for (const auto& [hash, entry] : c.steps) {
      if (entry == 0) {
        ProbeDelete(slots, kOld, hash);
        live.erase(hash);
        continue;
      }
      ProbeInsert(slots, kOld, hash, entry);
      live[entry] = hash;
    }
    ExpectFoundAfterDoubling(slots, kOld, live);
  }
  // Random tables up to half full, with deleted slots among their runs.
  std::mt19937 random(7);
  for (int round = 0; round < 2'000; ++round) {
    const std::size_t size = std::size_t{4} << (round % 4);
    std::vector<TProbeSlot> slots(size * 2);
    std::map<std::uint32_t, std::uint32_t> live;
    std::size_t used = 0;
    for (std::uint32_t entry = 1; (used + 1) * 2 <= size; ++entry) {
      const std::uint32_t hash = static_cast<std::uint32_t>(random());
      ProbeInsert(slots, size, hash, entry);
      live[entry] = hash;
      used = 0;
      for (std::size_t place = 0; place < size; ++place) used += slots[place].Entry != kNoEntry;
      if (random() % 3 == 0) {
        ProbeDelete(slots, size, entry);
        live.erase(entry);
      }
    }
    SCOPED_TRACE(round);
    ExpectFoundAfterDoubling(slots, size, live);
    if (testing::Test::HasFailure()) break;
  }
}

TEST(SharedStrings, TextsStayFoundWhileALargeHashGrowsWithFreedEntries) {
  // Hundreds of thousands of texts take the hash past its heap block into memory it doubles in;
  // every third text is freed on the way, leaving deleted slots for the doublings to drop.
  constexpr int kTexts = 400'000;
  TXc12DataSST table(nullptr);
  std::vector<int> indexes(kTexts, -1);
  for (int n = 0; n < kTexts; ++n) {
    indexes[n] = AddUse(table, "text " + std::to_string(n));
    if (n % 3 == 1) table.Release(indexes[n - 1]);
  }
  int live = 0;
  for (int n = 0; n < kTexts; ++n) {
    if (n % 3 == 0 && n + 1 < kTexts) continue;  // freed, its slot taken by a later text
    const std::string text = "text " + std::to_string(n);
    ASSERT_EQ(table.AddString(text), indexes[n]) << text;
    ++live;
  }
  EXPECT_EQ(table.Count() - table.FreeSlots(), live);
}

// A bound reserves the slots of all the entries it can hold at once; they count toward it only as
// they are used, so the bound still decides when entries go to the file.
TEST(SharedStrings, SlotsReservedForABoundCountAsTheyAreUsed) {
  TXc12DataStyleSheet styles;
  TXc12DataSST bounded(&styles);
  TXc12DataSST unbounded(&styles);
  const std::size_t empty = bounded.MemoryUsed();
  bounded.SpillPast(std::size_t{64} << 20);
  EXPECT_EQ(bounded.MemoryUsed(), empty);
  for (int n = 0; n < 5'000; ++n) {
    const std::string text = "text " + std::to_string(n);
    ASSERT_EQ(bounded.AddString(text), unbounded.AddString(text));
  }
  EXPECT_LE(bounded.MemoryUsed(), unbounded.MemoryUsed());
  EXPECT_EQ(bounded.SpilledFrom(), std::numeric_limits<int>::max());
  // Past a small bound the same texts go to the file after those it holds.
  TXc12DataSST small(&styles);
  small.SpillPast(unbounded.MemoryUsed() - 64 * 1024);
  for (int n = 0; n < 5'000; ++n) small.AddString("text " + std::to_string(n));
  ASSERT_GT(small.SpilledFrom(), 0);
  EXPECT_LT(small.SpilledFrom(), 5'000);
  for (int index : {0, small.SpilledFrom() - 1, small.SpilledFrom(), 4'999})
    EXPECT_EQ(small.GetItemText(index), "text " + std::to_string(index));
}

TEST(SharedStrings, EntriesPastTheBoundLeaveMemoryAndReadBackInAnyOrder) {
  TXc12DataStyleSheet styles;
  TXc12DataSST table(&styles);
  const int freed = AddUse(table, "gone");
  const int dept = AddUse(table, "Dept 1");
  table.Release(freed);
  table.SpillPast(table.MemoryUsed() - 1);
  const std::size_t before = table.MemoryUsed();
  // Texts of every kind past the bound, more than one mark apart, some long.
  std::vector<std::string> texts;
  for (int n = 0; n < 1'000; ++n) {
    std::string text = "row " + std::to_string(n);
    if (n % 10 == 1) text += " _x0041_";
    if (n % 10 == 2) text += " \xC4\x80";
    if (n % 100 == 3) text += std::string(70'000, 'x');
    texts.push_back(text);
  }
  std::vector<int> indexes;
  for (const std::string& text : texts) indexes.push_back(AddUse(table, text));
  // Only the offsets of every 64th entry stay in memory.
  EXPECT_LT(table.MemoryUsed(), before + 1'024);
  ASSERT_EQ(table.SpilledFrom(), 2);
  EXPECT_EQ(indexes.front(), 2);  // no freed slot is taken again past the bound
  EXPECT_EQ(indexes.back(), 1'001);
  // Texts held before the bound are still found; those past it get an entry each time.
  EXPECT_EQ(AddUse(table, "Dept 1"), dept);
  EXPECT_EQ(table.AddString("row 5"), 1'002);
  EXPECT_EQ(table.GetItems(freed), nullptr);

  const TXc12FontRun runs[] = {{0, styles.Fonts().GetDefault()}, {2, styles.Fonts().GetDefault()}};
  const int rich = table.AddRichString("rich text", runs);
  EXPECT_EQ(rich, 1'003);
  ASSERT_EQ(table.GetFontRuns(rich).size(), 2u);
  EXPECT_EQ(table.GetFontRuns(rich)[1].FirstChar, 2u);

  const auto expect = [&](std::size_t n) {
    SCOPED_TRACE(n);
    std::string stored = texts[n];
    TXc12DataSST::EscapeX005F(stored);
    ASSERT_EQ(table.GetItemText(indexes[n]), stored);
    EXPECT_EQ(table.GetDisplayText(indexes[n]), texts[n]);
    EXPECT_EQ((SSTEntryKind(table.GetItems(indexes[n])) & kSSTWide) != 0, n % 10 == 2);
    EXPECT_FALSE(table.IsFormatted(indexes[n]));
  };
  for (std::size_t n = 0; n < texts.size(); ++n) expect(n);
  for (std::size_t n = texts.size(); n-- > 0;) expect(n);
  for (std::size_t n : {500u, 3u, 999u, 64u, 63u, 0u, 128u, 127u}) expect(n);
  // Uses of entries in the file are not counted and free nothing.
  table.AddRef(indexes[7]);
  table.Release(indexes[7]);
  table.Release(indexes[7]);
  expect(7);
  EXPECT_EQ(table.GetItemText(dept), "Dept 1");
  EXPECT_THAT([&] { table.GetItems(1'004); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("Index out of range")));

  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.AddString("again"), 0);
}

}  // namespace
}  // namespace sscore

/*
 * Pins the byte layout of row vectors and the bookkeeping of the block that holds them. Cells go
 * in through a block manager, which finds or creates the row's vector, makes room in the shared
 * buffer and returns the place for the payload. The tests then compare whole vectors as hex text,
 * or look cells up again. The vector manager works on the row selected last, so its sizes and
 * column bounds mean something only after a call that selects a row.
 */
#include "spreadsheet/core/cells/XLSMMU5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace sscore {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// These are type codes, not sizes: the payload of type 2 is one byte. MMUEntrySize gives the size
// for a type.
constexpr std::uint8_t kInt8 = 2;
constexpr std::uint8_t kInt32 = 4;
constexpr std::uint8_t kDouble = 8;

std::string Hex(const std::uint8_t* bytes, int size) {
  std::string text;
  // Room for a blank, two hex digits and the closing null.
  char byte[4];
  for (int at = 0; at < size; ++at) {
    std::snprintf(byte, sizeof byte, at == 0 ? "%02X" : " %02X", bytes[at]);
    text += byte;
  }
  return text;
}

// One block and its manager, as a store holds them; cells written by column and type, the
// payload filled with the column number.
class TBlockFixture {
 public:
  TBlockFixture() { FManager.SetBlock(&FBlock); }

  void Add(int slot, int column, std::uint8_t type) {
    // The payload must be filled before the next add, which may move the vector. Only the low byte
    // of the column is kept, so column 300 fills with 2C.
    std::uint8_t* payload = FManager.AddEntry(slot, column, type);
    for (int at = 0; at < MMUEntrySize(type); ++at) payload[at] = static_cast<std::uint8_t>(column);
  }
  void AddVar(int slot, int column, int length) {
    // The returned pointer is at the two-byte length, which AddVarEntry has already written; the
    // data starts behind it. Type 20 (hex 14) appears in the vector as 94, with the top bit set.
    std::uint8_t* word = FManager.AddVarEntry(slot, column, length, 20);
    for (int at = 0; at < length; ++at) word[2 + at] = static_cast<std::uint8_t>(0xA0 + at);
  }
  std::string Dump(int slot) {
    // GetVector also selects the row, which VectorSize below relies on.
    std::uint8_t* vector = FManager.GetVector(slot);
    if (vector == nullptr) return {};
    return Hex(vector, FManager.Vectors().VectorSize());
  }
  TXLSMMUBlock FBlock;
  TXLSMMUBlockManager FManager;
};

struct TWrite {
  int column;
  std::uint8_t type;
};

// A vector starts with 12 bytes, low byte first in each number: two hold the last column plus one,
// the next four the offset of the last run. Skips and runs follow. A skip byte is hex 80 plus the
// number of empty columns, at most 127; a run is a count, a type and the payloads. For column 300
// alone, FF FF AE skips 127 + 127 + 46 columns, so the run 01 02 2C starts at 12 + 3 = 15, hex 0F.
TEST(MMURowVector, WritesTheBytesOfRunsSkipsAndRebuilds) {
  struct TCase {
    const char* name;
    std::vector<TWrite> writes;
    const char* bytes;
  };
  // A column behind the last one is appended, one before it rebuilds the row. The two cases with a
  // gap of 127 write the same cells both ways and so expect the same bytes.
  const TCase cases[] = {
      {"gap of 300 before the first cell",
       {{300, kInt8}},
       "2D 01 0F 00 00 00 00 00 00 00 2C 01 FF FF AE 01 02 2C"},
      {"column 0 after column 5 rebuilds; the count stays 6",
       {{5, kInt8}, {0, kInt8}},
       "06 00 10 00 00 00 00 00 00 00 2C 01 01 02 00 84 01 02 05"},
      {"appending the same type extends the run",
       {{0, kInt8}, {1, kInt8}, {2, kInt8}},
       "03 00 0C 00 00 00 00 00 00 00 2C 01 03 02 00 01 02"},
      {"a change of type starts a run",
       {{0, kInt8}, {1, kInt32}},
       "02 00 0F 00 00 00 00 00 00 00 2C 01 01 02 00 01 04 01 01 01 01"},
      {"column 3 between 2 and 4 of one type joins them",
       {{2, kInt8}, {4, kInt8}, {3, kInt8}},
       "05 00 0D 00 00 00 00 00 00 00 2C 01 82 03 02 02 03 04"},
      {"a gap of exactly 127 is one FF",
       {{0, kInt8}, {128, kInt8}},
       "81 00 10 00 00 00 00 00 00 00 2C 01 01 02 00 FF 01 02 80"},
      {"a gap of 127 made by a rebuild",
       {{128, kInt8}, {0, kInt8}},
       "81 00 10 00 00 00 00 00 00 00 2C 01 01 02 00 FF 01 02 80"},
      {"a gap of 254 made by a rebuild",
       {{255, kInt8}, {0, kInt8}},
       "00 01 11 00 00 00 00 00 00 00 2C 01 01 02 00 FF FF 01 02 FF"},
      {"overwriting a cell with another type splits its run",
       {{0, kInt8}, {1, kInt8}, {2, kInt8}, {1, kDouble}},
       "03 00 19 00 00 00 00 00 00 00 2C 01 01 02 00 01 08 01 01 01 01 01 01 01 01 01 02 02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBlockFixture fixture;
    for (const auto& write : c.writes) fixture.Add(0, write.column, write.type);
    EXPECT_EQ(fixture.Dump(0), c.bytes);
  }
}

TEST(MMURowVector, RunsHoldAtMost127Entries) {
  for (const bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt ? "rebuilt" : "appended");
    TBlockFixture fixture;
    // With column 127 in place first, the columns below it are inserted before the end instead of
    // appended.
    if (rebuilt) fixture.Add(0, 127, kInt8);
    for (int column = 0; column < 128; ++column) fixture.Add(0, column, kInt8);
    std::uint8_t* vector = fixture.FManager.GetVector(0);
    EXPECT_EQ(MMUGetU16(vector), 128);
    // A count byte with its top bit set would read as a skip, so 127 is the largest run and the
    // 128th cell opens a second one.
    EXPECT_EQ(vector[12], 127);          // the first run: 127 entries
    EXPECT_EQ(vector[12 + 2 + 127], 1);  // the second: one
    EXPECT_EQ(MMUGetU32(vector + 2), 12u + 2 + 127);
    EXPECT_EQ(fixture.FManager.Vectors().VectorSize(), 12 + 2 + 127 + 2 + 1);
    TXLSCellItem item;
    for (const int column : {0, 126, 127}) {
      ASSERT_NE(fixture.FManager.FindEntry(0, column, item), nullptr);
      EXPECT_EQ(*item.Data, column);
    }
  }
}

TEST(MMURowVector, VariableEntriesStandAloneAndSurviveRebuilds) {
  TBlockFixture fixture;
  fixture.AddVar(0, 1, 3);
  fixture.Add(0, 2, kInt8);
  fixture.Add(0, 0, kInt8);  // rebuild: the variable entry is copied as it was
  EXPECT_EQ(fixture.Dump(0),
            "03 00 16 00 00 00 00 00 00 00 2C 01 01 02 00 01 94 03 00 A0 A1 A2 01 02 02");
  // The entry shrinks by two bytes, so the offset of the last run must drop from hex 16 to 14.
  fixture.AddVar(0, 1, 1);  // replaced by a shorter one
  EXPECT_EQ(fixture.Dump(0),
            "03 00 14 00 00 00 00 00 00 00 2C 01 01 02 00 01 94 01 00 A0 01 02 02");
}

TEST(MMURowVector, LookupsAndColumnBounds) {
  TBlockFixture fixture;
  fixture.Add(3, 200, kInt32);
  fixture.FManager.EditRowAttrs(7);
  TXLSMMUVectorManager& vectors = fixture.FManager.Vectors();
  fixture.FManager.SelectRow(3);
  EXPECT_EQ(vectors.FirstCol(), 200);
  EXPECT_EQ(vectors.LastCol(), 200);
  fixture.FManager.SelectRow(7);
  // A row with attributes but no cells is just the 12-byte header, and -1 stands for its missing
  // columns.
  EXPECT_EQ(vectors.FirstCol(), -1);
  EXPECT_EQ(vectors.LastCol(), -1);
  EXPECT_EQ(vectors.VectorSize(), 12);

  TXLSCellItem item;
  // The misses cover a column inside the skip, one behind the last, a negative one and a row that
  // does not exist.
  EXPECT_EQ(fixture.FManager.FindEntry(3, 199, item), nullptr);
  EXPECT_EQ(fixture.FManager.FindEntry(3, 201, item), nullptr);
  EXPECT_EQ(fixture.FManager.FindEntry(3, -1, item), nullptr);
  EXPECT_EQ(fixture.FManager.FindEntry(4, 0, item), nullptr);
  ASSERT_NE(fixture.FManager.FindEntry(3, 200, item), nullptr);
  EXPECT_EQ(item.Type, kInt32);
  // The search runs in row 3, selected by the FindEntry above, and moves column from 0 to the
  // first cell it meets.
  int column = 0;
  ASSERT_NE(vectors.FindNextEntry(column, item), nullptr);
  EXPECT_EQ(column, 200);
}

TEST(MMUBlock, AreaAndNextRow) {
  TBlockFixture fixture;
  fixture.FManager.EditRowAttrs(7);
  int firstSlot = 0, lastSlot = 0, firstCol = 0, lastCol = 0;
  fixture.FManager.CalcArea(firstSlot, lastSlot, firstCol, lastCol);
  EXPECT_EQ(firstSlot, 7);
  EXPECT_EQ(lastSlot, 7);
  // A row without cells counts for the rows but not for the columns, whose bounds stay inverted,
  // first above last. Callers must expect that before looping over them.
  EXPECT_EQ(firstCol, INT_MAX);
  EXPECT_EQ(lastCol, -INT_MAX + 1);

  fixture.Add(9, 4, kInt8);
  fixture.Add(2, 6, kInt8);
  fixture.FManager.CalcArea(firstSlot, lastSlot, firstCol, lastCol);
  EXPECT_EQ(firstSlot, 2);
  EXPECT_EQ(lastSlot, 9);
  EXPECT_EQ(firstCol, 4);
  EXPECT_EQ(lastCol, 6);

  // The slot is both input and result: it moves to the row found, or to -1 when there is none.
  int slot = 3;
  EXPECT_NE(fixture.FManager.NextRow(slot), nullptr);
  EXPECT_EQ(slot, 7);
  slot = 255;
  EXPECT_EQ(fixture.FManager.NextRow(slot), nullptr);
  EXPECT_EQ(slot, -1);
}

// Rows written in turn interleave in the buffer: growing one moves the vectors behind it, and
// only offsets find them again.
TEST(MMUBlock, GrowingARowMovesTheRowsBehindIt) {
  TBlockFixture fixture;
  for (int round = 0; round < 40; ++round)
    for (int slot = 0; slot < 5; ++slot) fixture.Add(slot, round * 3 + slot % 2, kInt32);
  EXPECT_GE(fixture.FBlock.Capacity, fixture.FBlock.Used);
  for (int slot = 0; slot < 5; ++slot) {
    SCOPED_TRACE(slot);
    TXLSCellItem item;
    for (int round = 0; round < 40; ++round) {
      const int column = round * 3 + slot % 2;
      ASSERT_NE(fixture.FManager.FindEntry(slot, column, item), nullptr);
      // The highest column is 39 * 3 + 1 = 118, so one payload byte is enough to identify the
      // cell.
      EXPECT_EQ(item.Data[0], column);
    }
  }
}

// Whatever order the cells of a block arrive in (rows whose attributes came first, as a file's
// ROW records come before its cells; column by column; variable entries among fixed ones), each
// row holds the same bytes as when filled alone, and the bytes that moved rows left behind stay
// below half the buffer.
TEST(MMUBlock, RowsFilledInAnyOrderHoldTheSameBytes) {
  constexpr int kRows = 60;
  constexpr int kCols = 24;
  const auto cellType = [](int slot, int column) {
    return (slot + column) % 7 == 0 ? kDouble : column % 3 == 0 ? kInt32 : kInt8;
  };
  const auto fill = [&](TBlockFixture& fixture, int slot, int column) {
    // The content depends on slot and column alone, so the order of filling cannot change it. This
    // test comes before the fixed types: slot 1, column 6 gives 11 % 11 = 0 and a variable entry
    // of 1 + 7 % 9 = 8 bytes, though cellType would make it a double.
    if ((slot * 5 + column) % 11 == 0)
      fixture.AddVar(slot, column, 1 + (slot + column) % 9);
    else
      fixture.Add(slot, column, cellType(slot, column));
  };
  std::vector<std::string> alone(kRows);
  for (int slot = 0; slot < kRows; ++slot) {
    TBlockFixture fixture;
    for (int column = 0; column < kCols; ++column) fill(fixture, slot, column);
    alone[static_cast<std::size_t>(slot)] = fixture.Dump(slot);
  }
  struct TOrder {
    const char* name;
    bool attributesFirst;
    bool byColumn;
  };
  for (const TOrder& order : {TOrder{"rows", false, false}, TOrder{"attributes first", true, false},
                              TOrder{"columns", false, true}, TOrder{"both", true, true}}) {
    SCOPED_TRACE(order.name);
    TBlockFixture fixture;
    if (order.attributesFirst)
      for (int slot = 0; slot < kRows; ++slot) fixture.FManager.EditRowAttrs(slot);
    for (int outer = 0; outer < (order.byColumn ? kCols : kRows); ++outer) {
      for (int inner = 0; inner < (order.byColumn ? kRows : kCols); ++inner) {
        fill(fixture, order.byColumn ? inner : outer, order.byColumn ? outer : inner);
        // Checked after each cell, because a later compaction could hide a peak. The constant
        // leaves room for small buffers, where half of the used bytes is very little.
        ASSERT_LE(fixture.FBlock.Unused, fixture.FBlock.Used / 2 + 4096);
      }
    }
    int live = 0;
    for (int slot = 0; slot < kRows; ++slot) {
      EXPECT_EQ(fixture.Dump(slot), alone[static_cast<std::size_t>(slot)]) << "row " << slot;
      // Dump has just selected this row, so the size is that of its vector.
      live += fixture.FManager.Vectors().VectorSize();
    }
    // Each used byte belongs to a live vector or is counted as unused; a move that miscounts what
    // it leaves behind shows up here.
    EXPECT_EQ(fixture.FBlock.Used - fixture.FBlock.Unused, live);
    EXPECT_GE(fixture.FBlock.Capacity, fixture.FBlock.Used);
  }
}

TEST(MMUTables, EntrySizeIndexAbove255IsRefused) {
  EXPECT_THAT([] { MMUSetEntrySize(256, 1); },
              ThrowsMessage<ssruntime::ESpreadsheet>(StrEq("Index out of range")));
  EXPECT_EQ(MMUEntrySize(0x48), 10);  // a double with its XF
  // One skip byte covers up to 127 columns: 254 is exactly two of them, and 255 needs a third.
  EXPECT_EQ(MMUSkipBytes(254), 2);
  EXPECT_EQ(MMUSkipBytes(255), 3);
}

}  // namespace
}  // namespace sscore

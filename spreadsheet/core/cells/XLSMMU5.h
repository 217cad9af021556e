// The memory layout under a sheet's cell store: rows grouped in blocks of 256, each block one
// growable byte buffer holding one row vector per existing row. A row vector is the row's
// attribute record followed by its cells as runs in column order (skips, fixed runs of one type,
// variable entries). Only offsets into a buffer are kept; an address into it is good until the
// next operation that grows or moves bytes.
#pragma once

#include "spreadsheet/core/ESpreadsheetCore.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace sscore {

static_assert(std::endian::native == std::endian::little,
              "row vectors are read and written in the host's byte order");

constexpr int kMMURowsPerBlock = 256;
constexpr int kMMUVectorHeaderSize = 12;  // count u16, last-run offset u32, attributes
constexpr int kMMURowAttrsOffset = 6;     // the attribute record inside a vector
constexpr int kMMURowAttrsSize = 6;       // options, XF u16, outline level, height u16
constexpr int kMMUMaxRunEntries = 127;    // a run's count lives in 7 bits
constexpr std::uint8_t kMMUSkipFlag = 0x80;
constexpr std::uint8_t kMMUVarEntryFlag = 0x80;      // in the type byte
constexpr std::uint16_t kMMUDefaultRowHeight = 300;  // twentieths of a point: 15 pt

inline std::uint16_t MMUGetU16(const std::uint8_t* p) {
  std::uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
inline std::uint32_t MMUGetU32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
inline void MMUPutU16(std::uint8_t* p, std::uint16_t value) {
  std::memcpy(p, &value, sizeof value);
}
inline void MMUPutU32(std::uint8_t* p, std::uint32_t value) {
  std::memcpy(p, &value, sizeof value);
}

// The attribute record of a row, as it lies at offset 6 of its vector.
struct TXLSMMURowAttrs {
  std::uint8_t Options = 0;  // bit 0 hidden, 1 custom height, 2 collapsed, 3/4 thick top/bottom
  std::uint16_t XF = 0;
  std::uint8_t OutlineLevel = 0;
  std::uint16_t Height = kMMUDefaultRowHeight;  // 0xFFFF: not set

  static TXLSMMURowAttrs Read(const std::uint8_t* record);
  void Write(std::uint8_t* record) const;
};

// The locator of one cell: its type byte and the address of its data (the payload of a fixed
// entry, the length word of a variable one; null when there is no cell). Good until the next
// write to the same store.
struct TXLSCellItem {
  std::uint8_t Type = 0;
  std::uint8_t* Data = nullptr;
};

// One block of 256 rows. The buffer grows by doubling; Used counts the bytes up to the end of
// the last vector. A vector that grows while many bytes lie behind it moves to the end of the
// buffer instead of moving them: the bytes it leaves are Unused until the buffer is compacted.
struct TXLSMMUBlock {
  std::int32_t Used = 0;
  std::int32_t Capacity = 0;
  std::int32_t LastOffset = -1;  // the vector that ends the buffer: nothing to move behind it
  std::int32_t Unused = 0;       // bytes of vectors that moved, below Used
  std::unique_ptr<std::uint8_t[]> Buffer;              // null until the block's first row vector
  std::array<std::int32_t, kMMURowsPerBlock> Offsets;  // -1: the row has no vector

  TXLSMMUBlock() { Offsets.fill(-1); }
};

// Size of a fixed entry by its whole type byte (0 for codes without a fixed size).
int MMUEntrySize(std::uint8_t type);
// The unit-level table: every cell store fills it with the same values. Raises "Index out of
// range" for an index above 255.
void MMUSetEntrySize(int index, int size);
// Bytes of the run that starts at run (skip 1, fixed count * size + 2, variable L + 4).
int MMURunSize(const std::uint8_t* run);
// The skip bytes of a gap of n columns: n / 127 bytes 0xFF and 0x80 + n % 127 when not zero.
int MMUSkipBytes(int gap);
std::uint8_t* MMUWriteSkip(std::uint8_t* out, int gap);
// Bytes of the vector: its header and its runs.
int MMUVectorSize(const std::uint8_t* vector);
// First column holding a cell (-1: none) and count - 1 (-1 for an attribute-only row).
int MMUVectorFirstCol(const std::uint8_t* vector);
int MMUVectorLastCol(const std::uint8_t* vector);
// The 6 bytes copied into every new row's attribute record.
const std::uint8_t* MMURowAttrsTemplate();
void MMUSetRowAttrsTemplate(const TXLSMMURowAttrs& attrs);

// A cursor over the runs of one row vector.
class TXLSMMUVectorIterator {
 public:
  void Reset(std::uint8_t* vector);
  // True when the column holds a cell (Located() then points at its data). A column inside a
  // skip run is moved to the run's last column.
  bool Seek(int& column);
  // True when a cell lies at or after the column; the column becomes the cell's.
  bool SeekNext(int& column);
  std::uint8_t* Located() const { return FLocated; }
  std::uint8_t RunType() const { return FType; }

 private:
  void LoadHeader();

  std::uint8_t* FVector = nullptr;
  int FCount = 0;
  std::uint8_t* FRun = nullptr;
  int FFirstCol = -1;
  int FEntries = 0;
  bool FSkip = false;
  std::uint8_t FType = 0;
  std::uint8_t* FLocated = nullptr;
};

class TXLSMMUBlockManager;

// Works on the current row vector of the block manager.
class TXLSMMUVectorManager {
 public:
  explicit TXLSMMUVectorManager(TXLSMMUBlockManager& blocks) : FBlocks(blocks) {}

  std::uint8_t* Vector() const { return FVector; }
  // Makes vector current; the iterator is reset on it unless it already is the current one.
  void SetVector(std::uint8_t* vector);
  // Re-reads the vector after its bytes changed (the iterator's cached run is stale).
  void Refresh(std::uint8_t* vector);

  // Returns the address of the new payload, which the caller fills.
  std::uint8_t* AddEntry(int column, std::uint8_t type);
  // Returns the address of the entry's length word (holding length); the caller writes the
  // length bytes behind it. The stored type byte gets bit 7.
  std::uint8_t* AddVarEntry(int column, std::uint8_t type, int length);
  std::uint8_t* FindEntry(int column, TXLSCellItem& item);
  std::uint8_t* FindNextEntry(int& column, TXLSCellItem& item);

  int FirstCol() const;
  int LastCol() const;
  int VectorSize() const;
  // Appends an attribute-only vector (count 0, last-run offset 12) carrying the template.
  std::uint8_t* NewEmptyVector();

 private:
  // Places a run of one entry (runSize bytes) at column in a row without cells: returns it.
  std::uint8_t* NewVector(int column, int runSize, std::uint8_t type);
  // Appends a run of one entry after the last run (column at or after the count).
  std::uint8_t* AppendRun(int column, int runSize, std::uint8_t type);
  static void WriteRunHeader(std::uint8_t* run, std::uint8_t type, int runSize);
  std::uint8_t* Rebuild(int column, std::uint8_t type, int length, bool variable);

  TXLSMMUBlockManager& FBlocks;
  std::uint8_t* FVector = nullptr;
  TXLSMMUVectorIterator FIterator;
};

// The current block of a store and the current row slot in it.
class TXLSMMUBlockManager {
 public:
  TXLSMMUBlockManager();

  // The store points the manager at one of its blocks: no current slot, no current vector.
  void SetBlock(TXLSMMUBlock* block);
  TXLSMMUBlock* Block() const { return FBlock; }
  int CurrentSlot() const { return FCurrentSlot; }
  TXLSMMUVectorManager& Vectors() { return *FVectors; }

  void SelectRow(int slot);
  std::uint8_t* GetVector(int slot);
  std::uint8_t* GetRowAttrs(int slot) const;
  std::uint8_t* EditRowAttrs(int slot);
  std::uint8_t* AddEntry(int slot, int column, std::uint8_t type);
  std::uint8_t* AddVarEntry(int slot, int column, int length, std::uint8_t type);
  std::uint8_t* FindEntry(int slot, int column, TXLSCellItem& item);
  // From slot upward, the first row with a vector: it becomes current and its vector is
  // returned. None left: slot -1 and null.
  std::uint8_t* NextRow(int& slot);
  // Rows with a vector (attribute-only rows included) and the columns holding cells; the
  // column values keep their start values (INT_MAX, -INT_MAX + 1) when no row holds a cell.
  void CalcArea(int& firstSlot, int& lastSlot, int& firstCol, int& lastCol) const;

  // Buffer primitives; each re-derives the current vector's address before returning.
  std::uint8_t* AppendBytes(int count);
  std::uint8_t* InsertBytes(std::uint8_t* address, int count);
  void ResizeVector(int oldSize, int newSize);

 private:
  void Reserve(std::int64_t size);
  std::uint8_t* CurrentVectorAddress() const;
  void ShiftOffsetsAfterCurrent(int delta);
  // Before the current vector grows by growth bytes: when more bytes lie behind it than it
  // holds, it moves to the end of the buffer (compacting the buffer first when half of it is
  // unused), so that rows filled in any order cost what rows filled one after another cost.
  void MoveCurrentToEnd(int growth);
  // Writes the vectors anew one after another, in row order, leaving no unused bytes.
  void Compact(std::int64_t room);

  TXLSMMUBlock* FBlock = nullptr;
  std::unique_ptr<TXLSMMUVectorManager> FVectors;
  int FCurrentSlot = -1;
  std::int32_t FSizeHint = 0;  // bytes in use of the largest block this manager left
};

}  // namespace sscore

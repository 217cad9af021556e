// Row vectors, their runs and the block buffers that hold them.
#include "spreadsheet/core/cells/XLSMMU5.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <string>

namespace sscore {

namespace {

// Sizes of the fixed entries by whole type byte: codes 2-12, the same with the XF prefix
// (+0x40, two bytes more), and the formula codes 20-23 with XF, which are never stored fixed.
constexpr std::array<std::int32_t, 256> MakeEntrySizes() {
  // Types left out of the list keep size 0. Code 1 is one of them: its cells have no payload at
  // all, and with the XF prefix (65) only the two XF bytes remain.
  std::array<std::int32_t, 256> sizes{};
  const std::pair<int, int> filled[] = {
      {2, 1},   {3, 2},  {4, 4},  {5, 4},  {6, 4},  {7, 4},   {8, 8},  {9, 2},  {10, 4},
      {11, 1},  {12, 1}, {65, 2}, {66, 3}, {67, 4}, {68, 6},  {69, 6}, {70, 6}, {71, 6},
      {72, 10}, {73, 4}, {74, 6}, {75, 3}, {76, 3}, {84, 10}, {85, 4}, {86, 3}, {87, 3}};
  for (const auto& [index, size] : filled) sizes[static_cast<std::size_t>(index)] = size;
  return sizes;
}

// One table for every vector in the process. Runs do not store their entry size, so changing the
// size of a type that is already stored would make each walk over existing vectors step to the
// wrong byte.
std::array<std::int32_t, 256> gEntrySizes = MakeEntrySizes();
// Laid out as TXLSMMURowAttrs::Write lays out a record: the last two bytes read as 0x012C, the 300
// of kMMUDefaultRowHeight.
std::array<std::uint8_t, kMMURowAttrsSize> gRowAttrsTemplate = {0, 0, 0, 0, 0x2C, 0x01};

// Drops the flag bit, so 0xFF gives 127 columns and 0xAE gives 46.
int GapColumns(std::uint8_t skipByte) {
  return skipByte & 0x7F;
}

// Re-encodes one row when a cell is placed inside it: every column gets a slot pointing at a
// copy of its record (type byte, then payload; or type byte, length word and bytes) in a work
// buffer; the new record overrides its column's slot; the runs are then written anew.
class TXLSMMURebuildVector {
 public:
  // Marks a column without a cell. Zero could not serve, because the first record lies at offset 0
  // of FWork.
  static constexpr std::int32_t kEmpty = std::numeric_limits<std::int32_t>::max();

  // Copies everything out of the vector, so the caller may resize and overwrite the vector's bytes
  // afterwards. The column count stays fixed from here on: a rebuild can fill or replace a column
  // below the count but not extend the row.
  explicit TXLSMMURebuildVector(const std::uint8_t* vector) {
    const int count = MMUGetU16(vector);
    FSlots.assign(static_cast<std::size_t>(count), kEmpty);
    FWork.reserve(static_cast<std::size_t>(count) * 4 + 64);
    Expand(vector, count);
  }

  // Appends the record of a cell at column (size payload bytes, or a variable entry of length
  // bytes) with its bytes left zero, and points the column's slot at it.
  void SetEntry(int column, std::uint8_t type, int length, bool variable) {
    // A record the column had before stays in FWork without a slot pointing at it. CalcSize and
    // WriteVector go by the slots, so the replaced cell simply drops out. For a variable entry,
    // type must already carry bit 7, since IsVariable reads it from the record.
    const auto offset = static_cast<std::int32_t>(FWork.size());
    FWork.push_back(type);
    if (variable) {
      std::uint8_t word[2];
      MMUPutU16(word, static_cast<std::uint16_t>(length));
      FWork.insert(FWork.end(), word, word + 2);
    }
    FWork.resize(FWork.size() + static_cast<std::size_t>(length));
    FSlots[static_cast<std::size_t>(column)] = offset;
  }

  // Must agree byte for byte with WriteVector, because the buffer is resized to this result before
  // anything is written. Example: five cells of type 4 take 2 + 5 * 4 = 22 bytes; putting a type 3
  // cell on the middle one gives runs of 10, 4 and 10 bytes, so 24 after the 12-byte header.
  int CalcSize() const {
    int size = kMMUVectorHeaderSize;
    const int count = SlotCount();
    int column = 0;
    while (column < count) {
      const int runEnd = RunEnd(column);
      const std::int32_t slot = FSlots[static_cast<std::size_t>(column)];
      if (slot == kEmpty) {
        const int gap = runEnd - column;
        // Rounds up to whole skip bytes: a gap of 130 columns needs (130 + 126) / 127 = 2.
        size += (gap + kMMUMaxRunEntries - 1) / kMMUMaxRunEntries;
      } else {
        size += 2 + RecordPayloadSize(slot) * (runEnd - column);
        // The length word; with the two header bytes a variable run comes to length + 4, as
        // MMURunSize counts it.
        if (IsVariable(slot)) size += 2;
      }
      column = runEnd;
    }
    return size;
  }

  // Writes the runs into vector (header bytes 0..5; the attribute record stays). Returns the
  // vector size written and the address of column's payload or length word.
  int WriteVector(std::uint8_t* vector, int column, std::uint8_t*& located) const {
    const int count = SlotCount();
    std::uint8_t* out = vector + kMMUVectorHeaderSize;
    std::uint8_t* lastRun = out;
    int at = 0;
    while (at < count) {
      const int runEnd = RunEnd(at);
      const std::int32_t slot = FSlots[static_cast<std::size_t>(at)];
      if (slot == kEmpty) {
        out = MMUWriteSkip(out, runEnd - at);
        at = runEnd;
        continue;
      }
      // Only runs holding cells are remembered, since the header's last-run offset is what
      // MMUVectorSize and AddEntry use to reach the final run.
      lastRun = out;
      *out++ = static_cast<std::uint8_t>(runEnd - at);
      *out++ = FWork[static_cast<std::size_t>(slot)];
      if (IsVariable(slot)) {
        const int length = RecordPayloadSize(slot);
        // A variable run covers one column, so comparing with its start is enough.
        if (column == at) located = out;
        std::memcpy(out, &FWork[static_cast<std::size_t>(slot) + 1],
                    static_cast<std::size_t>(length) + 2);
        out += length + 2;
      } else {
        const int size = RecordPayloadSize(slot);
        for (int entry = at; entry < runEnd; ++entry) {
          // Neighbouring cells of a run need not be neighbours in FWork (a replaced one lies at
          // its end), so each is copied through its own slot.
          const auto entrySlot = static_cast<std::size_t>(FSlots[static_cast<std::size_t>(entry)]);
          if (entry == column) located = out;
          // A record without payload may be the last thing in FWork, and indexing the byte behind
          // it would then run past the vector's end.
          if (size > 0) std::memcpy(out, &FWork[entrySlot + 1], static_cast<std::size_t>(size));
          out += size;
        }
      }
      at = runEnd;
    }
    MMUPutU16(vector, static_cast<std::uint16_t>(count));
    MMUPutU32(vector + 2, static_cast<std::uint32_t>(lastRun - vector));
    return static_cast<int>(out - vector);
  }

 private:
  int SlotCount() const { return static_cast<int>(FSlots.size()); }
  bool IsVariable(std::int32_t slot) const {
    return (FWork[static_cast<std::size_t>(slot)] & kMMUVarEntryFlag) != 0;
  }
  // Payload bytes of a fixed record, L of a variable one.
  int RecordPayloadSize(std::int32_t slot) const {
    const auto at = static_cast<std::size_t>(slot);
    if ((FWork[at] & kMMUVarEntryFlag) != 0) return MMUGetU16(&FWork[at + 1]);
    return MMUEntrySize(FWork[at]);
  }
  // One past the last column of the run that starts at column: a gap runs to the next cell,
  // a variable record stands alone, a fixed run ends at a change of type or after 127 entries.
  int RunEnd(int column) const {
    // Because runs are cut anew from the slots, equal types that have become adjacent merge, and
    // 200 cells of one type come out as runs of 127 and 73.
    const int count = SlotCount();
    const std::int32_t first = FSlots[static_cast<std::size_t>(column)];
    int end = column + 1;
    if (first == kEmpty) {
      while (end < count && FSlots[static_cast<std::size_t>(end)] == kEmpty) ++end;
      return end;
    }
    if (IsVariable(first)) return end;
    const std::uint8_t type = FWork[static_cast<std::size_t>(first)];
    while (end < count && end - column < kMMUMaxRunEntries) {
      const std::int32_t slot = FSlots[static_cast<std::size_t>(end)];
      if (slot == kEmpty || FWork[static_cast<std::size_t>(slot)] != type) break;
      ++end;
    }
    return end;
  }

  // The inverse of WriteVector. Columns in a skip keep kEmpty; the runs must add up to exactly
  // count columns, as the slots are indexed without a check.
  void Expand(const std::uint8_t* vector, int count) {
    const std::uint8_t* run = vector + kMMUVectorHeaderSize;
    int column = 0;
    while (column < count) {
      const std::uint8_t head = run[0];
      if ((head & kMMUSkipFlag) != 0) {
        column += GapColumns(head);
        ++run;
        continue;
      }
      const int entries = head;
      const std::uint8_t type = run[1];
      if ((type & kMMUVarEntryFlag) != 0) {
        // The length word is copied along with the bytes, so the record is type, word and bytes,
        // the shape RecordPayloadSize and WriteVector expect.
        const int length = MMUGetU16(run + 2);
        FSlots[static_cast<std::size_t>(column)] = static_cast<std::int32_t>(FWork.size());
        FWork.push_back(type);
        FWork.insert(FWork.end(), run + 2, run + 4 + length);
        run += length + 4;
        ++column;
        continue;
      }
      const int size = MMUEntrySize(type);
      const std::uint8_t* payload = run + 2;
      for (int entry = 0; entry < entries; ++entry, ++column, payload += size) {
        FSlots[static_cast<std::size_t>(column)] = static_cast<std::int32_t>(FWork.size());
        FWork.push_back(type);
        FWork.insert(FWork.end(), payload, payload + size);
      }
      run = payload;
    }
  }

  std::vector<std::uint8_t> FWork;
  std::vector<std::int32_t> FSlots;
};

}  // namespace

// --- Unit-level tables ----------------------------------------------------------------------

int MMUEntrySize(std::uint8_t type) {
  return gEntrySizes[type];
}

void MMUSetEntrySize(int index, int size) {
  // Negative indexes are refused as well as those above 255.
  if (index < 0 || index > 255) throw ESpreadsheetCore("Index out of range");
  gEntrySizes[static_cast<std::size_t>(index)] = size;
}

int MMURunSize(const std::uint8_t* run) {
  // The skip flag has to be tested first: a skip is a single byte, and the byte after it belongs
  // to the next run.
  if ((run[0] & kMMUSkipFlag) != 0) return 1;
  if ((run[1] & kMMUVarEntryFlag) != 0) return MMUGetU16(run + 2) + 4;
  return run[0] * MMUEntrySize(run[1]) + 2;
}

int MMUSkipBytes(int gap) {
  // No byte for a gap of 0, one for 127, two for 128.
  return gap / kMMUMaxRunEntries + (gap % kMMUMaxRunEntries != 0);
}

std::uint8_t* MMUWriteSkip(std::uint8_t* out, int gap) {
  // Writes exactly MMUSkipBytes(gap) bytes, the room its callers have made. A gap of 300 becomes
  // 0xFF 0xFF 0xAE (127 + 127 + 46); a remainder of zero writes nothing.
  for (int full = gap / kMMUMaxRunEntries; full > 0; --full) *out++ = 0xFF;
  if (gap % kMMUMaxRunEntries != 0)
    *out++ = static_cast<std::uint8_t>(kMMUSkipFlag + gap % kMMUMaxRunEntries);
  return out;
}

const std::uint8_t* MMURowAttrsTemplate() {
  return gRowAttrsTemplate.data();
}

void MMUSetRowAttrsTemplate(const TXLSMMURowAttrs& attrs) {
  // Reaches only rows created afterwards, since each vector holds its own copy of the six bytes.
  attrs.Write(gRowAttrsTemplate.data());
}

// Goes field by field because the record is packed: XF sits at the odd offset 1, where the struct
// would have padding.
TXLSMMURowAttrs TXLSMMURowAttrs::Read(const std::uint8_t* record) {
  return {record[0], MMUGetU16(record + 1), record[3], MMUGetU16(record + 4)};
}

void TXLSMMURowAttrs::Write(std::uint8_t* record) const {
  record[0] = Options;
  MMUPutU16(record + 1, XF);
  record[3] = OutlineLevel;
  MMUPutU16(record + 4, Height);
}

// --- Iterator -------------------------------------------------------------------------------

void TXLSMMUVectorIterator::Reset(std::uint8_t* vector) {
  FVector = vector;
  FLocated = nullptr;
  FCount = vector != nullptr ? MMUGetU16(vector) : 0;
  // A vector with count 0 has no run behind its header, so no run byte may be read; FCount of 0
  // then makes every Seek fail at its first test.
  if (FCount > 0) {
    FRun = vector + kMMUVectorHeaderSize;
    FFirstCol = 0;
    LoadHeader();
  } else {
    FRun = nullptr;
    FFirstCol = -1;
    FEntries = 0;
    FSkip = false;
  }
}

void TXLSMMUVectorIterator::LoadHeader() {
  const std::uint8_t head = FRun[0];
  FSkip = (head & kMMUSkipFlag) != 0;
  FEntries = head & 0x7F;
  // A skip has no type byte; reading one would take the next run's first byte.
  FType = FSkip ? 0 : FRun[1];
}

// Continues from the run found last, so lookups in rising column order walk the row once; a column
// before that run starts again from the first. On failure FLocated and FType do not describe the
// column asked for, so they count only after a true result.
bool TXLSMMUVectorIterator::Seek(int& column) {
  if (column < 0 || column >= FCount) return false;
  if (column < FFirstCol) {
    FRun = FVector + kMMUVectorHeaderSize;
    FFirstCol = 0;
    LoadHeader();
  }
  while (column >= FFirstCol + FEntries) {
    FRun += MMURunSize(FRun);
    FFirstCol += FEntries;
    LoadHeader();
  }
  if (FSkip) {
    // Lets SeekNext cross the gap in one step: with a skip over columns 5 to 9, asking for 6
    // returns false with column 9, and the next try is at 10.
    column = FFirstCol + FEntries - 1;
    return false;
  }
  if ((FType & kMMUVarEntryFlag) != 0)
    FLocated = FRun + 2;
  else
    FLocated = FRun + 2 + (column - FFirstCol) * MMUEntrySize(FType);
  return true;
}

bool TXLSMMUVectorIterator::SeekNext(int& column) {
  if (column < 0) column = 0;
  while (column < FCount) {
    if (Seek(column)) return true;
    ++column;
  }
  return false;
}

// --- Vector manager -------------------------------------------------------------------------

void TXLSMMUVectorManager::SetVector(std::uint8_t* vector) {
  // The same address keeps the iterator's position, which is what makes repeated lookups in one
  // row cheap. Code that has changed the bytes must call Refresh instead, as an unchanged address
  // says nothing about the contents.
  if (vector != nullptr && vector == FVector) return;
  Refresh(vector);
}

void TXLSMMUVectorManager::Refresh(std::uint8_t* vector) {
  FVector = vector;
  FIterator.Reset(vector);
}

int MMUVectorSize(const std::uint8_t* vector) {
  // An attribute-only vector stores last-run offset 12, where no run exists, so the count decides
  // before the offset is followed.
  if (MMUGetU16(vector) == 0) return kMMUVectorHeaderSize;
  // Reaches the end without walking the runs. It holds only while the header describes the bytes,
  // so code that grows a vector takes the old size before it writes the new count and offset.
  const std::uint32_t lastRun = MMUGetU32(vector + 2);
  return static_cast<int>(lastRun) + MMURunSize(vector + lastRun);
}

int TXLSMMUVectorManager::VectorSize() const {
  return MMUVectorSize(FVector);
}

int TXLSMMUVectorManager::LastCol() const {
  return MMUVectorLastCol(FVector);
}

int TXLSMMUVectorManager::FirstCol() const {
  return MMUVectorFirstCol(FVector);
}

int MMUVectorLastCol(const std::uint8_t* vector) {
  // Works because the last counted column holds a cell: appends set the count to the new column
  // plus one, and a rebuild leaves it alone.
  return static_cast<int>(MMUGetU16(vector)) - 1;
}

int MMUVectorFirstCol(const std::uint8_t* vector) {
  const int count = MMUGetU16(vector);
  const std::uint8_t* run = vector + kMMUVectorHeaderSize;
  int column = 0;
  // Only leading skips are passed; the first run that is not a skip starts at the answer.
  while (column < count) {
    if ((run[0] & kMMUSkipFlag) == 0) return column;
    column += GapColumns(run[0]);
    ++run;
  }
  return -1;
}

std::uint8_t* TXLSMMUVectorManager::NewEmptyVector() {
  std::uint8_t* vector = FBlocks.AppendBytes(kMMUVectorHeaderSize);
  MMUPutU16(vector, 0);
  MMUPutU32(vector + 2, kMMUVectorHeaderSize);
  std::memcpy(vector + kMMURowAttrsOffset, MMURowAttrsTemplate(), kMMURowAttrsSize);
  // AppendBytes has already refreshed, but before the header was complete.
  Refresh(vector);
  return vector;
}

std::uint8_t* TXLSMMUVectorManager::NewVector(int column, int runSize, std::uint8_t type) {
  const int skip = MMUSkipBytes(column);
  const int size = kMMUVectorHeaderSize + skip + runSize;
  // Without a vector, AppendBytes makes one and sets FVector through Refresh, which is why FVector
  // can be used on the next line. An attribute-only row is grown behind its header instead, so its
  // attributes survive.
  if (FVector == nullptr) {
    FBlocks.AppendBytes(size);
    std::memcpy(FVector + kMMURowAttrsOffset, MMURowAttrsTemplate(), kMMURowAttrsSize);
  } else {
    FBlocks.ResizeVector(kMMUVectorHeaderSize, size);
  }
  std::uint8_t* run = MMUWriteSkip(FVector + kMMUVectorHeaderSize, column);
  // For column 300 and a type 4 cell (runSize 6) the vector is 12 + 3 + 6 = 21 bytes, with count
  // 301 and last-run offset 15.
  MMUPutU16(FVector, static_cast<std::uint16_t>(column + 1));
  MMUPutU32(FVector + 2, static_cast<std::uint32_t>(run - FVector));
  WriteRunHeader(run, type, runSize);
  FIterator.Reset(FVector);
  return run;
}

std::uint8_t* TXLSMMUVectorManager::AppendRun(int column, int runSize, std::uint8_t type) {
  const int count = MMUGetU16(FVector);
  const int oldSize = VectorSize();
  const int skip = MMUSkipBytes(column - count);
  // The header must still show the old size here, because InsertBytes may move the vector and
  // measures it by its header. The call also updates FVector, so addresses are taken from it again
  // below.
  FBlocks.InsertBytes(FVector + oldSize, skip + runSize);
  std::uint8_t* run = MMUWriteSkip(FVector + oldSize, column - count);
  MMUPutU16(FVector, static_cast<std::uint16_t>(column + 1));
  MMUPutU32(FVector + 2, static_cast<std::uint32_t>(run - FVector));
  WriteRunHeader(run, type, runSize);
  FIterator.Reset(FVector);
  return run;
}

// A run of one entry: count 1, the type byte, and the length word of a variable entry (whose
// run takes its length + 4 bytes), so that the iterator reads a whole header.
void TXLSMMUVectorManager::WriteRunHeader(std::uint8_t* run, std::uint8_t type, int runSize) {
  // The new bytes hold whatever the buffer held before, so every header byte has to be written.
  run[0] = 1;
  run[1] = type;
  if ((type & kMMUVarEntryFlag) != 0) MMUPutU16(run + 2, static_cast<std::uint16_t>(runSize - 4));
}

// Chooses by column: a row without cells gets its first run, a column below the count goes through
// Rebuild (replacing a cell that is there), one just past the end may lengthen the last run, and
// the rest append a run. Rebuild returns zeroed payload; the other ways leave old buffer bytes, so
// the caller must fill all of it.
std::uint8_t* TXLSMMUVectorManager::AddEntry(int column, std::uint8_t type) {
  const int size = MMUEntrySize(type);
  if (FVector == nullptr || MMUGetU16(FVector) == 0) return NewVector(column, size + 2, type) + 2;
  const int count = MMUGetU16(FVector);
  if (column < count) return Rebuild(column, type, size, false);
  if (column == count) {
    std::uint8_t* lastRun = FVector + MMUGetU32(FVector + 2);
    // At 127 entries the count byte is full: one more would set bit 7 and turn the run into a
    // skip.
    if ((lastRun[0] & kMMUSkipFlag) == 0 && lastRun[1] == type && lastRun[0] < kMMUMaxRunEntries) {
      const int oldSize = VectorSize();
      FBlocks.InsertBytes(FVector + oldSize, size);
      // Inserting may have moved the vector or replaced the buffer, so the run is located again.
      // Growing a run of five type 4 cells this way costs 4 bytes, where a new run would cost 6.
      lastRun = FVector + MMUGetU32(FVector + 2);
      ++lastRun[0];
      MMUPutU16(FVector, static_cast<std::uint16_t>(column + 1));
      FIterator.Reset(FVector);
      return FVector + oldSize;
    }
  }
  return AppendRun(column, size + 2, type) + 2;
}

std::uint8_t* TXLSMMUVectorManager::AddVarEntry(int column, std::uint8_t type, int length) {
  // Bit 7 is what makes every reader take a length word from the run. The length has to fit that
  // 16-bit word; a length of 0 is a valid run of 4 bytes.
  const auto stored = static_cast<std::uint8_t>(type | kMMUVarEntryFlag);
  if (FVector == nullptr || MMUGetU16(FVector) == 0)
    return NewVector(column, length + 4, stored) + 2;
  if (column < MMUGetU16(FVector)) return Rebuild(column, stored, length, true);
  return AppendRun(column, length + 4, stored) + 2;
}

std::uint8_t* TXLSMMUVectorManager::Rebuild(int column, std::uint8_t type, int length,
                                            bool variable) {
  // The order matters: the old runs are copied out first, then the vector is resized while its
  // header still gives the old size, and only then is it written. The new vector can be smaller
  // than the old one when a cell is replaced by a shorter one.
  TXLSMMURebuildVector rebuild(FVector);
  rebuild.SetEntry(column, type, length, variable);
  const int newSize = rebuild.CalcSize();
  FBlocks.ResizeVector(VectorSize(), newSize);
  std::uint8_t* located = nullptr;
  const int written = rebuild.WriteVector(FVector, column, located);
  // Guards the agreement of CalcSize with WriteVector; a difference would leave the last run
  // ending somewhere other than where the next vector begins.
  if (written != newSize || located == nullptr) throw ESpreadsheetCore("Rebuild ex mem error");
  FIterator.Reset(FVector);
  return located;
}

std::uint8_t* TXLSMMUVectorManager::FindEntry(int column, TXLSCellItem& item) {
  item = {};
  // Seek may move column when it lies in a gap, but here that is a local copy, so the caller's
  // value stays.
  if (FVector == nullptr || !FIterator.Seek(column)) return nullptr;
  item.Type = FIterator.RunType();
  item.Data = FIterator.Located();
  return item.Data;
}

std::uint8_t* TXLSMMUVectorManager::FindNextEntry(int& column, TXLSCellItem& item) {
  item = {};
  if (FVector == nullptr || !FIterator.SeekNext(column)) return nullptr;
  item.Type = FIterator.RunType();
  item.Data = FIterator.Located();
  return item.Data;
}

// --- Block manager --------------------------------------------------------------------------

TXLSMMUBlockManager::TXLSMMUBlockManager()
    : FVectors(std::make_unique<TXLSMMUVectorManager>(*this)) {}

void TXLSMMUBlockManager::SetBlock(TXLSMMUBlock* block) {
  // Reads the block being left, so that block must still exist when the store switches to another
  // or to none.
  if (FBlock != nullptr) FSizeHint = std::max(FSizeHint, FBlock->Used);
  FBlock = block;
  FCurrentSlot = -1;
  FVectors->Refresh(nullptr);
}

std::uint8_t* TXLSMMUBlockManager::CurrentVectorAddress() const {
  if (FCurrentSlot < 0 || FBlock->Buffer == nullptr) return nullptr;
  const std::int32_t offset = FBlock->Offsets[static_cast<std::size_t>(FCurrentSlot)];
  // An offset at or past Used points at no vector bytes, so it counts as no vector.
  if (offset < 0 || offset >= FBlock->Used) return nullptr;
  return FBlock->Buffer.get() + offset;
}

void TXLSMMUBlockManager::SelectRow(int slot) {
  // Safe to leave early because the buffer primitives refresh the vector manager themselves: for
  // an unchanged slot its address is current. The slot must be 0 to 255; it is not checked.
  if (slot == FCurrentSlot) return;
  FCurrentSlot = slot;
  std::int32_t& offset = FBlock->Offsets[static_cast<std::size_t>(slot)];
  if (offset < 0 || FBlock->Buffer == nullptr) {
    offset = -1;
    FVectors->Refresh(nullptr);
    return;
  }
  FVectors->SetVector(FBlock->Buffer.get() + offset);
}

std::uint8_t* TXLSMMUBlockManager::GetVector(int slot) {
  SelectRow(slot);
  return FVectors->Vector();
}

// Leaves the current row as it is, unlike GetVector and EditRowAttrs, and creates nothing: a row
// without a vector gives null.
std::uint8_t* TXLSMMUBlockManager::GetRowAttrs(int slot) const {
  const std::int32_t offset = FBlock->Offsets[static_cast<std::size_t>(slot)];
  if (offset < 0 || FBlock->Buffer == nullptr) return nullptr;
  return FBlock->Buffer.get() + offset + kMMURowAttrsOffset;
}

std::uint8_t* TXLSMMUBlockManager::EditRowAttrs(int slot) {
  SelectRow(slot);
  std::uint8_t* vector = FVectors->Vector();
  // Asking to edit is enough to create the row; it then counts in NextRow and CalcArea even
  // without cells.
  if (vector == nullptr) vector = FVectors->NewEmptyVector();
  return vector + kMMURowAttrsOffset;
}

std::uint8_t* TXLSMMUBlockManager::AddEntry(int slot, int column, std::uint8_t type) {
  SelectRow(slot);
  return FVectors->AddEntry(column, type);
}

std::uint8_t* TXLSMMUBlockManager::AddVarEntry(int slot, int column, int length,
                                               std::uint8_t type) {
  SelectRow(slot);
  return FVectors->AddVarEntry(column, type, length);
}

std::uint8_t* TXLSMMUBlockManager::FindEntry(int slot, int column, TXLSCellItem& item) {
  SelectRow(slot);
  return FVectors->FindEntry(column, item);
}

std::uint8_t* TXLSMMUBlockManager::NextRow(int& slot) {
  // To go on after a found row, the caller passes its slot plus one; passing the same slot finds
  // the same row again.
  for (int at = std::max(slot, 0); at < kMMURowsPerBlock; ++at) {
    if (FBlock->Offsets[static_cast<std::size_t>(at)] < 0) continue;
    SelectRow(at);
    slot = at;
    return FVectors->Vector();
  }
  FCurrentSlot = -1;
  FVectors->Refresh(nullptr);
  slot = -1;
  return nullptr;
}

void TXLSMMUBlockManager::CalcArea(int& firstSlot, int& lastSlot, int& firstCol,
                                   int& lastCol) const {
  firstSlot = INT_MAX;
  lastSlot = -INT_MAX + 1;
  firstCol = INT_MAX;
  lastCol = -INT_MAX + 1;
  if (FBlock->Buffer == nullptr) return;
  for (int slot = 0; slot < kMMURowsPerBlock; ++slot) {
    const std::int32_t offset = FBlock->Offsets[static_cast<std::size_t>(slot)];
    if (offset < 0) continue;
    firstSlot = std::min(firstSlot, slot);
    lastSlot = std::max(lastSlot, slot);
    const std::uint8_t* vector = FBlock->Buffer.get() + offset;
    const int first = MMUVectorFirstCol(vector);
    const int last = MMUVectorLastCol(vector);
    // An attribute-only row gives -1 for both columns and so widens the row range but not the
    // column range.
    if (first >= 0) firstCol = std::min(firstCol, first);
    if (last >= 0) lastCol = std::max(lastCol, last);
  }
}

// Sizes arrive as 64-bit sums so that the limit is tested before anything can wrap in 32 bits.
// When the buffer is replaced, every address into the old one dies, and the vector manager is not
// told: the callers refresh it.
void TXLSMMUBlockManager::Reserve(std::int64_t size) {
  if (size <= FBlock->Capacity) return;
  constexpr std::int64_t kMaxBlockBytes = std::numeric_limits<std::int32_t>::max();
  if (size > kMaxBlockBytes)
    throw ESpreadsheetCore("cell block holds " + std::to_string(FBlock->Used) + " bytes: " +
                           std::to_string(size - FBlock->Used) + " more would pass 2 GiB");
  // A block's first buffer is sized like the largest block seen: rows written in order fill
  // their blocks alike, and the buffer is then never copied.
  std::int64_t capacity = FBlock->Capacity > 0
                              ? FBlock->Capacity
                              : std::max<std::int64_t>(256, FSizeHint + FSizeHint / 8);
  while (capacity < size) capacity *= 2;
  // Doubling may overshoot what a 32-bit offset can hold; the size asked for has already been
  // checked against that limit.
  capacity = std::min(capacity, kMaxBlockBytes);
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity));
  if (FBlock->Used > 0)
    std::memcpy(buffer.get(), FBlock->Buffer.get(), static_cast<std::size_t>(FBlock->Used));
  FBlock->Buffer = std::move(buffer);
  FBlock->Capacity = static_cast<std::int32_t>(capacity);
}

void TXLSMMUBlockManager::ShiftOffsetsAfterCurrent(int delta) {
  const std::int32_t current = FBlock->Offsets[static_cast<std::size_t>(FCurrentSlot)];
  if (current == FBlock->LastOffset) return;  // no vector lies behind the current one
  // Rows without a vector hold -1 and are not touched, as current is at least 0. The current
  // vector keeps its start, because it grows or shrinks at its inside or end. Delta is negative
  // when it shrinks.
  for (auto& offset : FBlock->Offsets)
    if (offset > current) offset += delta;
  FBlock->LastOffset += delta;
}

std::uint8_t* TXLSMMUBlockManager::AppendBytes(int count) {
  const std::int32_t oldEnd = FBlock->Used;
  Reserve(std::int64_t{oldEnd} + count);
  // Appending is how a row gets its vector: the new bytes start it.
  std::int32_t& offset = FBlock->Offsets[static_cast<std::size_t>(FCurrentSlot)];
  if (offset < 0) {
    offset = oldEnd;
    // The buffer's new bytes are not cleared: until the caller writes the vector's header, the
    // vector reads as empty, so the iterator never walks runs that are not there.
    MMUPutU16(FBlock->Buffer.get() + oldEnd, 0);
  }
  // The current vector now ends the buffer, so a row filled next to it can grow without moving
  // others.
  FBlock->LastOffset = offset;
  FBlock->Used += count;
  FVectors->Refresh(CurrentVectorAddress());
  return FBlock->Buffer.get() + oldEnd;
}

void TXLSMMUBlockManager::MoveCurrentToEnd(int growth) {
  const std::int32_t start = FBlock->Offsets[static_cast<std::size_t>(FCurrentSlot)];
  if (start < 0 || start == FBlock->LastOffset) return;
  const int size = MMUVectorSize(FBlock->Buffer.get() + start);
  // With 80 bytes behind a vector of 100 it stays and those 80 are shifted; with 5000 behind it,
  // copying the 100 is cheaper.
  if (FBlock->Used - (start + size) <= size) return;  // moving them costs no more
  // Counts the hole this move would leave. With Used 10000, Unused 4500 and a vector of 600, 5100
  // passes 5000 and the buffer is compacted, which also puts the current vector last.
  if (FBlock->Unused + size > FBlock->Used / 2) {
    Compact(growth);
    return;
  }
  // Includes the growth to come, so the insertion that follows finds room without copying the
  // buffer a second time.
  Reserve(std::int64_t{FBlock->Used} + size + growth);
  std::uint8_t* buffer = FBlock->Buffer.get();
  std::memcpy(buffer + FBlock->Used, buffer + start, static_cast<std::size_t>(size));
  FBlock->Offsets[static_cast<std::size_t>(FCurrentSlot)] = FBlock->Used;
  FBlock->LastOffset = FBlock->Used;
  FBlock->Used += size;
  // The abandoned bytes stay counted in Used as well, so the live bytes are Used minus Unused.
  FBlock->Unused += size;
  FVectors->Refresh(CurrentVectorAddress());
}

void TXLSMMUBlockManager::Compact(std::int64_t room) {
  const std::uint8_t* old = FBlock->Buffer.get();
  const std::int64_t live = std::int64_t{FBlock->Used} - FBlock->Unused;
  std::int64_t capacity = std::max<std::int64_t>(FBlock->Capacity, 256);
  while (capacity < live + room) capacity *= 2;
  capacity = std::min<std::int64_t>(capacity, std::numeric_limits<std::int32_t>::max());
  // Raised before any offset changes, so the block is still intact when this throws.
  if (live + room > capacity)
    throw ESpreadsheetCore("cell block holds " + std::to_string(live) +
                           " bytes: " + std::to_string(room) + " more would pass 2 GiB");
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity));
  std::int32_t used = 0;
  const auto copy = [&](int slot) {
    std::int32_t& offset = FBlock->Offsets[static_cast<std::size_t>(slot)];
    // Measured in the old buffer, before the slot's offset is switched to the new one; the old
    // buffer therefore has to live until all vectors are copied.
    const int size = MMUVectorSize(old + offset);
    std::memcpy(buffer.get() + used, old + offset, static_cast<std::size_t>(size));
    offset = used;
    used += size;
  };
  // The current vector goes last: it is the one about to grow.
  for (int slot = 0; slot < kMMURowsPerBlock; ++slot)
    if (slot != FCurrentSlot && FBlock->Offsets[static_cast<std::size_t>(slot)] >= 0) copy(slot);
  if (FCurrentSlot >= 0 && FBlock->Offsets[static_cast<std::size_t>(FCurrentSlot)] >= 0)
    copy(FCurrentSlot);
  FBlock->LastOffset = -1;
  // Found anew from the offsets, since the vector that ended the old buffer may now lie anywhere.
  // An empty block keeps -1.
  for (const std::int32_t offset : FBlock->Offsets)
    FBlock->LastOffset = std::max(FBlock->LastOffset, offset);
  FBlock->Buffer = std::move(buffer);
  FBlock->Capacity = static_cast<std::int32_t>(capacity);
  FBlock->Used = used;
  FBlock->Unused = 0;
  FVectors->Refresh(CurrentVectorAddress());
}

std::uint8_t* TXLSMMUBlockManager::InsertBytes(std::uint8_t* address, int count) {
  if (const std::uint8_t* vector = CurrentVectorAddress()) {
    // The address is kept as a distance from the vector's start, because the move can shift the
    // vector or replace the buffer under it.
    const std::ptrdiff_t inVector = address - vector;
    MoveCurrentToEnd(count);
    address = CurrentVectorAddress() + inVector;
  }
  // Turned into an offset before Reserve, which may replace the buffer once more.
  const auto at = static_cast<std::int32_t>(address - FBlock->Buffer.get());
  Reserve(std::int64_t{FBlock->Used} + count);
  std::uint8_t* gap = FBlock->Buffer.get() + at;
  if (at < FBlock->Used)
    std::memmove(gap + count, gap, static_cast<std::size_t>(FBlock->Used - at));
  ShiftOffsetsAfterCurrent(count);
  FBlock->Used += count;
  FVectors->Refresh(CurrentVectorAddress());
  // The gap's bytes are not cleared, and the vector's header does not know of them yet; the caller
  // writes both.
  return gap;
}

void TXLSMMUBlockManager::ResizeVector(int oldSize, int newSize) {
  const int delta = newSize - oldSize;
  if (delta == 0) return;
  // Measures the vector by its header, so that must still describe oldSize bytes. Shrinking needs
  // no move.
  if (delta > 0) MoveCurrentToEnd(delta);
  // Read only now, as the move may have given the vector a new offset.
  const std::int32_t start = FBlock->Offsets[static_cast<std::size_t>(FCurrentSlot)];
  const std::int32_t oldEnd = start + oldSize;
  if (delta > 0) Reserve(std::int64_t{FBlock->Used} + delta);
  std::uint8_t* buffer = FBlock->Buffer.get();
  // Shifts everything behind the vector, bytes of moved vectors included. When growing, the bytes
  // between the old and new end are left for the caller to write; when shrinking, the tail of the
  // old runs is overwritten, so those must have been copied out before.
  std::memmove(buffer + oldEnd + delta, buffer + oldEnd,
               static_cast<std::size_t>(FBlock->Used - oldEnd));
  ShiftOffsetsAfterCurrent(delta);
  FBlock->Used += delta;
  FVectors->Refresh(CurrentVectorAddress());
}

}  // namespace sscore

// The shared-string table: every text cell value of a workbook once, counted by its users.
// Plain texts are found again through a hash, so equal texts share one entry; freed slots are
// reused. Text is UTF-8 throughout.
//
// A table given a bound (SpillPast) keeps its entries in memory up to that many bytes; every
// new entry after that goes to a temporary file at the end of the table, so a workbook of
// millions of distinct texts does not hold them all. Such entries are not looked up again (an
// equal text added later gets an entry of its own), are never freed, and are read back from the
// file when asked for.
#pragma once

#include "spreadsheet/core/model/Xc12KeptXml5.h"
#include "spreadsheet/core/styles/Xc12Common5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include "platform/ZeroedMemory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ssruntime {
class TSpillFile;
}

namespace sscore {

// Kind bits of an entry.
constexpr std::uint8_t kSSTWide = 0x01;       // some character is U+0100 or above
constexpr std::uint8_t kSSTPhonetic = 0x04;   // never created here; recognised only
constexpr std::uint8_t kSSTFormatted = 0x08;  // carries font runs

// One entry is one block in the table's storage, read and written through these accessors:
//   use count (i32), length in bytes (u32), kind (u8), [run count (u32) when formatted],
//   the UTF-8 bytes, [runs: first character in UTF-16 units (u32), font (pointer)].
// The block is not aligned: fields are copied in and out.
using PXLSString = const std::byte*;

std::int32_t SSTEntryRefCount(PXLSString entry);
std::uint8_t SSTEntryKind(PXLSString entry);
std::uint32_t SSTEntryLength(PXLSString entry);
// Raises "SST: Unhandled string type." for a kind the table does not know.
std::string_view SSTEntryText(PXLSString entry);

class TXc12DataSST : public TXc12Data {
 public:
  // styleSheet (not owned, may be null in tests) gives back the fonts of formatted entries.
  explicit TXc12DataSST(TXc12DataStyleSheet* styleSheet);
  ~TXc12DataSST() override;
  TXc12DataSST(const TXc12DataSST&) = delete;
  TXc12DataSST& operator=(const TXc12DataSST&) = delete;

  // The index of the plain entry holding text (escaped first unless IsExcel97), added when
  // there is none. Adds no use: the caller pairs it with AddRef.
  int AddString(std::string_view text);
  // The same with the hash Prefetch gave for this very text, so that it is not hashed again.
  int AddString(std::string_view text, std::uint64_t prefetched);
  // The same for a text in the form a file stores it (its escapes are not escaped again).
  int AddStoredString(std::string_view text);
  // Starts reading the place where text is looked up, for a caller that adds several texts
  // soon (the cells of a row): their places are read together instead of one after another.
  // The text in its stored form; any other form only makes the call useless. Returns the
  // text's hash, for AddString to take back with the same text.
  std::uint64_t Prefetch(std::string_view text) const;
  // Appends a plain entry as it is, without lookup and without touching the hash (readers).
  int AppendString(std::string_view text);
  // The xls reader's appends; the caller has turned the 8-bit or 16-bit characters into UTF-8.
  int AddString8(std::string_view text);
  int AddString16(std::string_view text);
  // Appends a formatted entry with a copy of every run; the fonts' uses are the caller's.
  int AddRichString(std::string_view text, std::span<const TXc12FontRun> runs);
  // Raises "SST String is Nil" for a freed slot, "Index out of range" outside 0..Count-1.
  void AddRef(int index);
  // One use less; an entry left without uses is freed (its run fonts given back).
  void Release(int index);

  // The entry, null for a freed slot; raises "Index out of range". An entry in the temporary
  // file is read into a buffer of the table, valid until another such entry is asked for.
  PXLSString GetItems(int index) const;
  // The stored text (in its escaped form for an xlsx workbook), valid until the entry is freed
  // or the table cleared (for an entry in the temporary file: until another such entry is
  // asked for); raises "Index out of range" and "SST String is Nil".
  std::string_view GetItemText(int index) const;
  // The text as a user sees it: the escapes of an xlsx workbook decoded.
  std::string GetDisplayText(int index) const;
  bool IsFormatted(int index) const;
  // The runs of a formatted entry; empty for other kinds.
  TXc12DynFontRunArray GetFontRuns(int index) const;
  std::uint32_t GetRunCount(int index) const;
  // What an entry read from a file holds beyond its text and runs (phonetic runs and
  // properties): its whole element as read, written back in place of the one the table would
  // make. Freed with the entry; null when there is none.
  void SetKept(int index, TXc12KeptXml kept);
  const TXc12KeptXml* GetKept(int index) const;

  int Count() const { return FCount; }

  // Entries added once the table holds more than bytes (MemoryUsed) go to a temporary file
  // (ssruntime::TSpillFile: raises when it can not be written); 0, the default, keeps every
  // entry in memory. Only entries added after the call are concerned. The slots of as many
  // entries as the bound can hold are reserved at once (address space: a page takes memory
  // when a slot on it is first used, and MemoryUsed counts the slots in use).
  void SpillPast(std::size_t bytes);
  // Entries in the temporary file: those from SpilledFrom() to Count() - 1.
  int SpilledFrom() const { return FSpillFirst; }

  // The part's extension list as read, and its document element's declarations.
  TXc12KeptXml ExtLst;
  TXc12KeptDeclarations Declarations;

  int FreeSlots() const { return FFreeSlotCount; }
  bool HashValid() const { return FHashValid; }
  bool IsExcel97() const { return FIsExcel97; }
  void SetIsExcel97(bool value) { FIsExcel97 = value; }

  // The characters of an entry (SSTEntryText).
  static std::string_view GetTextPtr(PXLSString entry) { return SSTEntryText(entry); }
  // True when some character is U+0100 or above.
  static bool IsWideText(std::string_view text);
  // Stores a literal "_xHHHH_" pattern as "_x005F_xHHHH_" (every pattern of the text).
  static void EscapeX005F(std::string& text);
  // The inverse for display: "_xHHHH_" becomes its character, "_x005F_" an underscore.
  static std::string DecodeX005F(std::string_view text);

  void RebuildHash();
  // After a read the hash is built by the first lookup: a workbook only read never needs it.
  void AfterRead() { FHashValid = false; }
  // Room for that many entries, when a reader knows their count.
  void Reserve(std::size_t count) { FItems.reserve(count); }
  // Frees every entry (formatted ones give back their run fonts); the table is empty after it.
  void Clear();
  // Bytes held by entries, slots and the hash (benchmarks).
  std::size_t MemoryUsed() const;

 private:
  class TBlockStore;

  // The handle of a new entry in the storage.
  std::uint32_t MakeEntry(std::string_view text, std::uint8_t kind,
                          std::span<const TXc12FontRun> runs);
  // Into the lowest freed slot, else at the end.
  int Store(std::uint32_t handle);
  int AppendEntry(std::uint32_t handle);
  // A new entry at the end of the temporary file; true when the table writes there now.
  bool Spilling();
  int SpillEntry(std::uint32_t handle);
  // A new plain entry of text straight into the file, made there as MakeEntry makes it.
  int SpillPlain(std::string_view text);
  // Appends one entry to the file: its block is head followed by tail.
  int WriteSpilled(std::span<const std::byte> head, std::string_view tail);
  const std::byte* SpilledEntry(int index) const;
  // The entry of a slot (null when freed); At does not check the index.
  std::byte* Entry(int index) const;
  std::byte* At(std::size_t index) const;
  void CheckIndex(int index) const;
  void FreeEntry(int index);
  // AddStoredString with the text's hash worked out already.
  int AddHashed(std::string_view text, std::uint64_t hash);
  // Open-addressing hash of plain entries, keyed by their bytes.
  int HashFind(std::string_view text, std::uint64_t hash) const;
  void HashInsert(int index, std::uint32_t hash);
  void HashRemove(int index);
  void HashGrow();
  static std::size_t HashCapacity(std::size_t liveCount);
  void HashReset(std::size_t liveCount);

  TXc12DataStyleSheet* FStyleSheet;
  std::unique_ptr<TBlockStore> FStore;
  std::vector<std::uint32_t> FItems;  // storage handles; a freed slot holds the nil handle
  std::size_t FItemsReserved = 0;     // FItems' capacity as SpillPast reserved it
  int FCount = 0;
  int FFreeSlotCount = 0;
  std::priority_queue<int, std::vector<int>, std::greater<int>> FFreeSlots;
  // The hash: per slot 32 bits of the text's hash, which place the slot and spare most probes
  // reading an entry (and let the table grow without reading the texts again), and the entry
  // index plus one (0 an empty slot, kDeletedEntry a deleted one): one memory read per probe.
  struct THashSlot {
    std::uint32_t Hash = 0;
    std::uint32_t Entry = 0;
  };
  // The slots in zeroed memory of their own (an empty slot is all zeros): a large table is
  // read at random, one slot a lookup.
  platform::TZeroedMemory FHashMemory;
  THashSlot* FHash = nullptr;
  std::size_t FHashSize = 0;
  std::unordered_map<int, TXc12KeptXml> FKept;  // few entries have any
  std::size_t FHashUsed = 0;                    // slots holding an index or a deleted marker
  std::size_t FHashLive = 0;                    // slots holding an index
  bool FHashValid = false;
  bool FIsExcel97 = false;

  // Entries past the bound: the file holds per entry its block size (u32) and its block (use
  // count left at 1). The offset of every kSpillMarkEvery-th entry is kept, and where the last
  // read ended, so that reading in order seeks nothing.
  static constexpr int kSpillMarkEvery = 64;
  std::size_t FSpillBound = 0;
  int FSpillFirst = std::numeric_limits<int>::max();
  std::unique_ptr<ssruntime::TSpillFile> FSpill;
  std::int64_t FSpillSize = 0;
  bool FSpillFormatted = false;  // some entry in the file carries font runs
  std::vector<std::int64_t> FSpillMarks;
  mutable int FSpillNext = -1;  // the entry after the last one read, at FSpillNextOffset
  mutable std::int64_t FSpillNextOffset = 0;
  mutable int FSpillLoaded = -1;  // the entry in FSpillBlock
  mutable std::vector<std::byte> FSpillBlock;
  mutable std::vector<std::byte> FSpillRead;  // read-ahead of the file, from FSpillReadAt
  mutable std::int64_t FSpillReadAt = 0;
};

}  // namespace sscore

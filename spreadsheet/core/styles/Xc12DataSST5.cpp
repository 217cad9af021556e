#include "spreadsheet/core/styles/Xc12DataSST5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/styles/Xc12HashDoubling_p.h"
#include "spreadsheet/runtime/XLSSpillFile5.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace sscore {

namespace {

// Entry layout (see the header): fixed head, then the text, then the runs.
constexpr std::size_t kRefCountOffset = 0;
constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kKindOffset = 8;
constexpr std::size_t kPlainHead = 9;
constexpr std::size_t kRunCountOffset = 9;
constexpr std::size_t kFormattedHead = 13;
constexpr std::size_t kRunSize = sizeof(std::uint32_t) + sizeof(TXc12Font*);

constexpr std::uint32_t kEmptyEntry = 0;
constexpr std::uint32_t kDeletedEntry = 0xFFFFFFFF;
constexpr std::size_t kMinHashSlots = 16;
// Address space a large hash is given to double into without moving (1 GiB, 128 M slots): it
// costs no memory until slots are written there.
constexpr std::size_t kHashReserveBytes = std::size_t{1} << 30;

template <typename T>
T Load(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void StoreValue(std::byte* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

bool KnownKind(std::uint8_t kind) {
  return kind == 0 || kind == kSSTWide || kind == kSSTFormatted ||
         kind == (kSSTFormatted | kSSTWide);
}

std::size_t HeadSize(std::uint8_t kind) {
  return (kind & kSSTFormatted) ? kFormattedHead : kPlainHead;
}

std::uint32_t RunCountOf(PXLSString entry) {
  return (SSTEntryKind(entry) & kSSTFormatted) ? Load<std::uint32_t>(entry + kRunCountOffset) : 0;
}

std::size_t BlockSize(PXLSString entry) {
  const std::uint8_t kind = SSTEntryKind(entry);
  return HeadSize(kind) + SSTEntryLength(entry) + RunCountOf(entry) * kRunSize;
}

std::uint64_t Mix(std::uint64_t value) {
  value ^= value >> 33;
  value *= 0xFF51AFD7ED558CCDull;
  value ^= value >> 33;
  value *= 0xC4CEB9FE1A85EC53ull;
  return value ^ (value >> 33);
}

// A fast 64-bit hash of the bytes, eight at a time.
std::uint64_t HashText(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = kMultiplier ^ text.size();
  std::size_t position = 0;
  for (; position + 8 <= text.size(); position += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + position, 8);
    hash = std::rotl((hash ^ Mix(word)) * kMultiplier, 29);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, text.data() + position, text.size() - position);
  return Mix(hash ^ Mix(tail + 1));
}

// The 32 bits a hash slot keeps of the text's hash.
std::uint32_t SlotHash(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash >> 32);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of "_xHHHH_" at text[position]; -1 when there is no such pattern.
int EscapedUnit(std::string_view text, std::size_t position) {
  if (position + 7 > text.size() || text[position] != '_' || text[position + 1] != 'x' ||
      text[position + 6] != '_')
    return -1;
  int unit = 0;
  for (std::size_t i = position + 2; i < position + 6; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

[[noreturn]] void OutOfRange() {
  throw ESpreadsheetCore("Index out of range");
}

[[noreturn]] void TooLong(std::size_t bytes) {
  throw ESpreadsheetCore("Text of " + std::to_string(bytes) +
                         " bytes is too long for the shared-string table");
}

[[noreturn]] void NilString() {
  throw ESpreadsheetCore("SST String is Nil");
}

}  // namespace

std::int32_t SSTEntryRefCount(PXLSString entry) {
  return Load<std::int32_t>(entry + kRefCountOffset);
}

std::uint8_t SSTEntryKind(PXLSString entry) {
  return static_cast<std::uint8_t>(entry[kKindOffset]);
}

std::uint32_t SSTEntryLength(PXLSString entry) {
  return Load<std::uint32_t>(entry + kLengthOffset);
}

std::string_view SSTEntryText(PXLSString entry) {
  const std::uint8_t kind = SSTEntryKind(entry);
  if (!KnownKind(kind)) throw ESpreadsheetCore("SST: Unhandled string type.");
  return {reinterpret_cast<const char*>(entry + HeadSize(kind)), SSTEntryLength(entry)};
}

// Storage of the entries, addressed by 32-bit handles (half the size of a pointer per slot).
// Small blocks are cut from 1 MiB chunks and reused through free lists by exact size, so
// millions of short texts cost no allocator overhead each; larger ones get a block of their own.
// A small handle is chunk number << 20 | offset; a large one has the top bit set. The first
// chunk comes from the heap; the others two at a time from memory of their own asked to be a
// huge page: a table of millions of texts is written page after page, and one fault for 2 MiB
// costs far less than 512 for 4 KiB.
class TXc12DataSST::TBlockStore {
 public:
  static constexpr std::uint32_t kNil = 0xFFFFFFFF;

  std::uint32_t Allocate(std::size_t size) {
    if (size > kMaxPooled) return AllocateLarge(size);
    if (const std::uint32_t reused = FFreeHeads[size]; reused != kNil) {
      FFreeHeads[size] = Load<std::uint32_t>(Address(reused));
      return reused;
    }
    if (FChunks.empty() || FChunkUsed + size > kChunkSize) {
      if (FChunks.size() == kMaxChunks)
        throw ESpreadsheetCore("The shared-string table is full (" +
                               std::to_string(kMaxChunks * kChunkSize) + " bytes of short texts)");
      FChunks.push_back(NewChunk());
      FChunkUsed = 0;
    }
    const auto handle =
        static_cast<std::uint32_t>(((FChunks.size() - 1) << kOffsetBits) | FChunkUsed);
    FChunkUsed += size;
    return handle;
  }

  std::byte* Address(std::uint32_t handle) const {
    if (handle & kLargeFlag) return FLarge[handle & ~kLargeFlag].get();
    return FChunks[handle >> kOffsetBits] + (handle & kOffsetMask);
  }

  void Free(std::uint32_t handle, std::size_t size) {
    if (handle & kLargeFlag) {
      FLarge[handle & ~kLargeFlag].reset();
      FFreeLarge.push_back(handle & ~kLargeFlag);
      FLargeBytes -= size;
      return;
    }
    StoreValue(Address(handle), FFreeHeads[size]);  // every block is larger than a handle
    FFreeHeads[size] = handle;
  }

  void Clear() {
    FChunks.clear();
    FFirstChunk.reset();
    FSlabs.clear();
    FChunkUsed = 0;
    FLarge.clear();
    FFreeLarge.clear();
    FLargeBytes = 0;
    std::fill(FFreeHeads.begin(), FFreeHeads.end(), kNil);
  }

  std::size_t BytesReserved() const {
    return FChunks.size() * kChunkSize + FLargeBytes +
           FLarge.capacity() * sizeof(std::unique_ptr<std::byte[]>) +
           FFreeHeads.size() * sizeof(std::uint32_t);
  }

 private:
  static constexpr unsigned kOffsetBits = 20;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kOffsetBits;
  static constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
  static constexpr std::uint32_t kLargeFlag = 0x80000000;
  static constexpr std::size_t kMaxChunks = 2047;  // 11 bits of chunk number, never all ones
  static constexpr std::size_t kMaxPooled = 4096;
  static constexpr std::size_t kChunksPerSlab = 2;  // a huge page of 2 MiB

  std::byte* NewChunk() {
    if (FChunks.empty()) {
      FFirstChunk = std::make_unique_for_overwrite<std::byte[]>(kChunkSize);
      return FFirstChunk.get();
    }
    const std::size_t inSlab = (FChunks.size() - 1) % kChunksPerSlab;
    if (inSlab == 0) FSlabs.emplace_back(kChunkSize * kChunksPerSlab);
    return static_cast<std::byte*>(FSlabs.back().Data()) + inSlab * kChunkSize;
  }

  std::uint32_t AllocateLarge(std::size_t size) {
    std::uint32_t slot = 0;
    if (!FFreeLarge.empty()) {
      slot = FFreeLarge.back();
      FFreeLarge.pop_back();
    } else {
      if (FLarge.size() >= kLargeFlag - 1)
        throw ESpreadsheetCore("The shared-string table is full");
      slot = static_cast<std::uint32_t>(FLarge.size());
      FLarge.emplace_back();
    }
    FLarge[slot] = std::make_unique_for_overwrite<std::byte[]>(size);
    FLargeBytes += size;
    return slot | kLargeFlag;
  }

  std::unique_ptr<std::byte[]> FFirstChunk;  // enough for a small workbook
  std::vector<platform::TZeroedMemory> FSlabs;
  std::vector<std::byte*> FChunks;  // into FFirstChunk and FSlabs
  std::size_t FChunkUsed = 0;
  std::vector<std::uint32_t> FFreeHeads = std::vector<std::uint32_t>(kMaxPooled + 1, kNil);
  std::vector<std::unique_ptr<std::byte[]>> FLarge;
  std::vector<std::uint32_t> FFreeLarge;
  std::size_t FLargeBytes = 0;
};

TXc12DataSST::TXc12DataSST(TXc12DataStyleSheet* styleSheet)
    : FStyleSheet(styleSheet), FStore(std::make_unique<TBlockStore>()) {}

// Frees the storage only: the style sheet may be gone already when the model is torn down.
TXc12DataSST::~TXc12DataSST() = default;

bool TXc12DataSST::IsWideText(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    if (static_cast<unsigned char>(text[position]) < 0x80) {
      ++position;
      continue;
    }
    if (platform::DecodeUtf8(text, position) >= 0x100) return true;
  }
  return false;
}

void TXc12DataSST::EscapeX005F(std::string& text) {
  std::size_t position = 0;
  while (position + 1 < text.size()) {
    if (text[position] != '_' || text[position + 1] != 'x') {
      ++position;
      continue;
    }
    // The four characters between "_x" and the closing "_" are not examined.
    std::size_t end = position + 2;
    for (int i = 0; i < 4 && end < text.size(); ++i) platform::DecodeUtf8(text, end);
    if (end >= text.size() || text[end] != '_') {
      ++position;
      continue;
    }
    text.insert(position, "_x005F");
    // Go on at the closing "_": it may open the next pattern ("_x0041_x0042_"), which a reader
    // decoding from the left would otherwise turn into a character.
    position = end + 6;
  }
}

std::string TXc12DataSST::DecodeX005F(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string decoded;
  decoded.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const int unit = EscapedUnit(text, position);
    if (unit < 0) {
      decoded.push_back(text[position++]);
      continue;
    }
    position += 7;
    char32_t codePoint = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = EscapedUnit(text, position);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                    (static_cast<char32_t>(low) - 0xDC00);
        position += 7;
      } else {
        codePoint = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      codePoint = 0xFFFD;
    }
    platform::AppendUtf8(decoded, codePoint);
  }
  return decoded;
}

void TXc12DataSST::CheckIndex(int index) const {
  if (index < 0 || index >= FCount) OutOfRange();
}

std::byte* TXc12DataSST::At(std::size_t index) const {
  const std::uint32_t handle = FItems[index];
  return handle == TBlockStore::kNil ? nullptr : FStore->Address(handle);
}

std::byte* TXc12DataSST::Entry(int index) const {
  CheckIndex(index);
  if (index >= FSpillFirst) return const_cast<std::byte*>(SpilledEntry(index));
  return At(static_cast<std::size_t>(index));
}

// --- Entries past the bound ---------------------------------------------------------------------

bool TXc12DataSST::Spilling() {
  if (FSpill) return true;
  if (FSpillBound == 0 || MemoryUsed() <= FSpillBound) return false;
  FSpill = std::make_unique<ssruntime::TSpillFile>();
  FSpillFirst = FCount;
  return true;
}

void TXc12DataSST::SpillPast(std::size_t bytes) {
  FSpillBound = bytes;
  // An entry takes at least its head and its slot of the bound; a bound beyond any workbook
  // reserves no more than the slots of 16 M entries.
  const std::size_t most =
      std::min(bytes / (kPlainHead + sizeof(std::uint32_t)), std::size_t{1} << 24);
  if (most <= FItems.capacity()) return;
  FItems.reserve(most);
  FItemsReserved = FItems.capacity();
}

int TXc12DataSST::SpillEntry(std::uint32_t handle) {
  std::byte* entry = FStore->Address(handle);
  const std::size_t size = BlockSize(entry);
  // The block leaves memory whatever becomes of the write.
  struct TFree {
    TBlockStore& Store;
    std::uint32_t Handle;
    std::size_t Size;
    ~TFree() { Store.Free(Handle, Size); }
  } release{*FStore, handle, size};
  StoreValue<std::int32_t>(entry + kRefCountOffset, 1);
  if (SSTEntryKind(entry) & kSSTFormatted) FSpillFormatted = true;
  return WriteSpilled({entry, size}, {});
}

int TXc12DataSST::SpillPlain(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) TooLong(text.size());
  std::byte head[kPlainHead];
  StoreValue<std::int32_t>(head + kRefCountOffset, 1);
  StoreValue(head + kLengthOffset, static_cast<std::uint32_t>(text.size()));
  head[kKindOffset] = static_cast<std::byte>(IsWideText(text) ? kSSTWide : 0);
  return WriteSpilled(head, text);
}

int TXc12DataSST::WriteSpilled(std::span<const std::byte> head, std::string_view tail) {
  if (FCount == std::numeric_limits<int>::max() - 1)
    throw ESpreadsheetCore("The shared-string table is full");
  if (FSpillSize != FSpill->Seek(0, ssruntime::TSeekOrigin::soEnd))
    throw ssruntime::ETemporaryFile("The temporary file of the shared-string table failed earlier");
  if ((FCount - FSpillFirst) % kSpillMarkEvery == 0) FSpillMarks.push_back(FSpillSize);
  const auto length = static_cast<std::uint32_t>(head.size() + tail.size());
  FSpill->WriteBuffer(&length, sizeof length);
  FSpill->WriteBuffer(head.data(), head.size());
  if (!tail.empty()) FSpill->WriteBuffer(tail.data(), tail.size());
  FSpillSize += static_cast<std::int64_t>(sizeof length + length);
  return FCount++;
}

const std::byte* TXc12DataSST::SpilledEntry(int index) const {
  if (index == FSpillLoaded) return FSpillBlock.data();
  // The bytes at offset, through a read-ahead buffer: entries are mostly read in order.
  const auto read = [this](std::int64_t offset, std::size_t count, std::byte* into) {
    const std::int64_t end = FSpillReadAt + static_cast<std::int64_t>(FSpillRead.size());
    if (offset < FSpillReadAt || offset + static_cast<std::int64_t>(count) > end) {
      FSpillRead.resize(std::max<std::size_t>(count, std::size_t{1} << 16));
      FSpill->SetPosition(offset);
      FSpillRead.resize(FSpill->Read(FSpillRead.data(), FSpillRead.size()));
      FSpillReadAt = offset;
      if (FSpillRead.size() < count)
        throw ssruntime::ETemporaryFile("The temporary file of the shared-string table is short");
    }
    std::memcpy(into, FSpillRead.data() + (offset - FSpillReadAt), count);
  };
  const auto sizeAt = [&](std::int64_t offset) {
    std::byte bytes[sizeof(std::uint32_t)];
    read(offset, sizeof bytes, bytes);
    return Load<std::uint32_t>(bytes);
  };
  int at = index;
  std::int64_t offset = FSpillNextOffset;
  if (index != FSpillNext) {
    const auto mark = static_cast<std::size_t>((index - FSpillFirst) / kSpillMarkEvery);
    at = FSpillFirst + static_cast<int>(mark) * kSpillMarkEvery;
    offset = FSpillMarks[mark];
  }
  for (; at < index; ++at)
    offset += static_cast<std::int64_t>(sizeof(std::uint32_t) + sizeAt(offset));
  const std::uint32_t size = sizeAt(offset);
  FSpillBlock.resize(size);
  read(offset + static_cast<std::int64_t>(sizeof(std::uint32_t)), size, FSpillBlock.data());
  FSpillLoaded = index;
  FSpillNext = index + 1;
  FSpillNextOffset = offset + static_cast<std::int64_t>(sizeof(std::uint32_t) + size);
  return FSpillBlock.data();
}

std::uint32_t TXc12DataSST::MakeEntry(std::string_view text, std::uint8_t kind,
                                      std::span<const TXc12FontRun> runs) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max() ||
      runs.size() > std::numeric_limits<std::uint32_t>::max())
    TooLong(text.size());
  if (IsWideText(text)) kind |= kSSTWide;
  const std::size_t head = HeadSize(kind);
  const std::size_t size = head + text.size() + runs.size() * kRunSize;
  const std::uint32_t handle = FStore->Allocate(size);
  std::byte* entry = FStore->Address(handle);
  StoreValue<std::int32_t>(entry + kRefCountOffset, 0);
  StoreValue(entry + kLengthOffset, static_cast<std::uint32_t>(text.size()));
  entry[kKindOffset] = static_cast<std::byte>(kind);
  if (kind & kSSTFormatted)
    StoreValue(entry + kRunCountOffset, static_cast<std::uint32_t>(runs.size()));
  if (!text.empty()) std::memcpy(entry + head, text.data(), text.size());
  std::byte* run = entry + head + text.size();
  for (const TXc12FontRun& source : runs) {
    StoreValue(run, source.FirstChar);
    StoreValue(run + sizeof(std::uint32_t), source.Font);
    run += kRunSize;
  }
  return handle;
}

int TXc12DataSST::AppendEntry(std::uint32_t handle) {
  if (Spilling()) return SpillEntry(handle);
  if (FCount == std::numeric_limits<int>::max() - 1) {
    FStore->Free(handle, BlockSize(FStore->Address(handle)));
    throw ESpreadsheetCore("The shared-string table is full");
  }
  FItems.push_back(handle);
  return FCount++;
}

int TXc12DataSST::Store(std::uint32_t handle) {
  if (Spilling()) return SpillEntry(handle);
  while (FFreeSlotCount > 0 && !FFreeSlots.empty()) {
    const int slot = FFreeSlots.top();
    FFreeSlots.pop();
    if (slot >= FCount || At(static_cast<std::size_t>(slot))) continue;  // stale
    --FFreeSlotCount;
    FItems[static_cast<std::size_t>(slot)] = handle;
    return slot;
  }
  return AppendEntry(handle);
}

int TXc12DataSST::AddString(std::string_view text) {
  if (FIsExcel97 || text.find("_x") == std::string_view::npos) return AddStoredString(text);
  std::string escaped(text);
  EscapeX005F(escaped);
  return AddStoredString(escaped);
}

int TXc12DataSST::AddString(std::string_view text, std::uint64_t prefetched) {
  // A text with escapes is stored otherwise than Prefetch saw it: its hash is worked out anew.
  if (FIsExcel97 || text.find("_x") == std::string_view::npos) return AddHashed(text, prefetched);
  return AddString(text);
}

int TXc12DataSST::AddStoredString(std::string_view text) {
  return AddHashed(text, HashText(text));
}

int TXc12DataSST::AddHashed(std::string_view text, std::uint64_t hash) {
  if (!FHashValid) RebuildHash();
  if (const int found = HashFind(text, hash); found >= 0) return found;
  // Once the table writes to its file, a new text goes there without a block in memory first.
  if (FSpill) return SpillPlain(text);
  const int index = Store(MakeEntry(text, 0, {}));
  if (index < FSpillFirst) HashInsert(index, SlotHash(hash));
  return index;
}

std::uint64_t TXc12DataSST::Prefetch(std::string_view text) const {
  const std::uint64_t hash = HashText(text);
  if (FHashSize != 0 && FHashValid) __builtin_prefetch(&FHash[SlotHash(hash) & (FHashSize - 1)]);
  return hash;
}

int TXc12DataSST::AppendString(std::string_view text) {
  return AppendEntry(MakeEntry(text, 0, {}));
}

int TXc12DataSST::AddString8(std::string_view text) {
  return AppendString(text);
}

int TXc12DataSST::AddString16(std::string_view text) {
  return AppendString(text);
}

int TXc12DataSST::AddRichString(std::string_view text, std::span<const TXc12FontRun> runs) {
  return AppendEntry(MakeEntry(text, kSSTFormatted, runs));
}

void TXc12DataSST::AddRef(int index) {
  // Entries in the temporary file are never freed: their uses are not counted.
  if (index >= FSpillFirst && index < FCount) return;
  std::byte* entry = Entry(index);
  if (!entry) NilString();
  StoreValue(entry + kRefCountOffset, SSTEntryRefCount(entry) + 1);
}

void TXc12DataSST::Release(int index) {
  if (index >= FSpillFirst && index < FCount) return;
  std::byte* entry = Entry(index);
  if (!entry) return;
  const std::int32_t uses = SSTEntryRefCount(entry) - 1;
  StoreValue(entry + kRefCountOffset, uses);
  if (uses >= 1) return;
  FreeEntry(index);
  if (index == FCount - 1) {
    FItems.pop_back();
    --FCount;
  } else {
    ++FFreeSlotCount;
    FFreeSlots.push(index);
  }
}

void TXc12DataSST::FreeEntry(int index) {
  std::uint32_t& handle = FItems[static_cast<std::size_t>(index)];
  const std::byte* entry = FStore->Address(handle);
  if (SSTEntryKind(entry) & kSSTFormatted) {
    if (FStyleSheet) FStyleSheet->XFEditor().ReleaseFonts(GetFontRuns(index));
  } else {
    HashRemove(index);
  }
  FStore->Free(handle, BlockSize(entry));
  handle = TBlockStore::kNil;
  if (!FKept.empty()) FKept.erase(index);
}

void TXc12DataSST::SetKept(int index, TXc12KeptXml kept) {
  CheckIndex(index);
  if (kept.Empty())
    FKept.erase(index);
  else
    FKept[index] = std::move(kept);
}

const TXc12KeptXml* TXc12DataSST::GetKept(int index) const {
  if (FKept.empty()) return nullptr;
  const auto found = FKept.find(index);
  return found == FKept.end() ? nullptr : &found->second;
}

PXLSString TXc12DataSST::GetItems(int index) const {
  return Entry(index);
}

std::string_view TXc12DataSST::GetItemText(int index) const {
  const std::byte* entry = Entry(index);
  if (!entry) NilString();
  return SSTEntryText(entry);
}

std::string TXc12DataSST::GetDisplayText(int index) const {
  const std::string_view text = GetItemText(index);
  return FIsExcel97 ? std::string(text) : DecodeX005F(text);
}

bool TXc12DataSST::IsFormatted(int index) const {
  const std::byte* entry = Entry(index);
  return entry && (SSTEntryKind(entry) & kSSTFormatted);
}

std::uint32_t TXc12DataSST::GetRunCount(int index) const {
  const std::byte* entry = Entry(index);
  return entry ? RunCountOf(entry) : 0;
}

TXc12DynFontRunArray TXc12DataSST::GetFontRuns(int index) const {
  const std::byte* entry = Entry(index);
  TXc12DynFontRunArray runs;
  if (!entry) return runs;
  const std::uint32_t count = RunCountOf(entry);
  const std::byte* run = entry + HeadSize(SSTEntryKind(entry)) + SSTEntryLength(entry);
  runs.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i, run += kRunSize) {
    runs.push_back({Load<std::uint32_t>(run), Load<TXc12Font*>(run + sizeof(std::uint32_t))});
  }
  return runs;
}

// --- Hash --------------------------------------------------------------------------------------

int TXc12DataSST::HashFind(std::string_view text, std::uint64_t hash) const {
  if (FHashSize == 0) return -1;
  const std::size_t mask = FHashSize - 1;
  const std::uint32_t wanted = SlotHash(hash);
  for (std::size_t slot = wanted & mask;; slot = (slot + 1) & mask) {
    const THashSlot& found = FHash[slot];
    if (found.Entry == kEmptyEntry) return -1;
    if (found.Hash != wanted || found.Entry == kDeletedEntry) continue;
    const std::uint32_t index = found.Entry - 1;
    if (SSTEntryText(At(index)) == text) return static_cast<int>(index);
  }
}

void TXc12DataSST::HashInsert(int index, std::uint32_t hash) {
  if ((FHashUsed + 1) * 2 > FHashSize) HashGrow();
  const std::size_t mask = FHashSize - 1;
  std::size_t slot = hash & mask;
  while (FHash[slot].Entry != kEmptyEntry && FHash[slot].Entry != kDeletedEntry)
    slot = (slot + 1) & mask;
  if (FHash[slot].Entry == kEmptyEntry) ++FHashUsed;
  FHash[slot] = {hash, static_cast<std::uint32_t>(index) + 1};
  ++FHashLive;
}

void TXc12DataSST::HashRemove(int index) {
  if (FHashSize == 0) return;
  const std::size_t mask = FHashSize - 1;
  const std::uint32_t hash = SlotHash(HashText(SSTEntryText(At(static_cast<std::size_t>(index)))));
  const std::uint32_t entry = static_cast<std::uint32_t>(index) + 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    THashSlot& found = FHash[slot];
    if (found.Entry == kEmptyEntry) return;  // an appended entry that the hash never held
    if (found.Entry == entry) {
      found.Entry = kDeletedEntry;
      --FHashLive;
      return;
    }
  }
}

// The slots of an empty hash at most half full once liveCount entries are in.
std::size_t TXc12DataSST::HashCapacity(std::size_t liveCount) {
  std::size_t capacity = kMinHashSlots;
  while (capacity < (liveCount + 1) * 2 + 2) capacity *= 2;
  return capacity;
}

void TXc12DataSST::HashReset(std::size_t liveCount) {
  const std::size_t capacity = HashCapacity(liveCount);
  const std::size_t bytes = capacity * sizeof(THashSlot);
  FHashMemory = platform::TZeroedMemory(bytes, std::max(kHashReserveBytes, bytes * 4));
  FHash = static_cast<THashSlot*>(FHashMemory.Data());
  FHashSize = capacity;
  FHashUsed = FHashLive = 0;
}

// Doubles in the table's own memory where it can (deleted markers dropped); else rehashes into
// a new table from the kept hash bits. Either way no text is read again, and the table takes
// the size it always takes for that many entries.
void TXc12DataSST::HashGrow() {
  const std::size_t oldSize = FHashSize;
  const std::size_t capacity = HashCapacity(FHashLive);
  if (capacity == oldSize * 2 && FHashMemory.GrowInPlace(capacity * sizeof(THashSlot))) {
    FHashSize = capacity;
    FHashUsed = FHashLive = DoubleInPlace(FHash, oldSize, kEmptyEntry, kDeletedEntry);
    return;
  }
  const platform::TZeroedMemory old = std::move(FHashMemory);
  const std::span<const THashSlot> slots(FHash, oldSize);
  HashReset(FHashLive);
  // The new places are read some slots ahead of their inserts: each lands at random in a
  // table larger than the caches.
  constexpr std::size_t kAhead = 16;
  const std::size_t mask = FHashSize - 1;
  for (std::size_t at = 0; at < slots.size(); ++at) {
    if (at + kAhead < slots.size()) __builtin_prefetch(&FHash[slots[at + kAhead].Hash & mask], 1);
    const THashSlot& slot = slots[at];
    if (slot.Entry != kEmptyEntry && slot.Entry != kDeletedEntry)
      HashInsert(static_cast<int>(slot.Entry - 1), slot.Hash);
  }
}

void TXc12DataSST::RebuildHash() {
  std::size_t plain = 0;
  for (std::size_t index = 0; index < FItems.size(); ++index) {
    const std::byte* entry = At(index);
    if (entry && !(SSTEntryKind(entry) & kSSTFormatted)) ++plain;
  }
  HashReset(plain);
  for (int index = 0; index < static_cast<int>(FItems.size()); ++index) {
    const std::byte* entry = At(static_cast<std::size_t>(index));
    if (!entry || (SSTEntryKind(entry) & kSSTFormatted)) continue;
    const std::string_view text = SSTEntryText(entry);
    const std::uint64_t hash = HashText(text);
    // Equal texts: the first one.
    if (HashFind(text, hash) < 0) HashInsert(index, SlotHash(hash));
  }
  FHashValid = true;
}

void TXc12DataSST::Clear() {
  for (std::size_t index = 0; index < FItems.size(); ++index) {
    const std::byte* entry = At(index);
    if (entry && (SSTEntryKind(entry) & kSSTFormatted) && FStyleSheet)
      FStyleSheet->XFEditor().ReleaseFonts(GetFontRuns(static_cast<int>(index)));
  }
  // Formatted entries in the file give their fonts back too, unless the file fails: clearing
  // a table whose file failed (a full disk) must not raise.
  if (FSpillFormatted && FStyleSheet) {
    try {
      for (int index = FSpillFirst; index < FCount; ++index) {
        if (SSTEntryKind(SpilledEntry(index)) & kSSTFormatted)
          FStyleSheet->XFEditor().ReleaseFonts(GetFontRuns(index));
      }
    } catch (const std::exception&) {
    }
  }
  FSpillFormatted = false;
  FSpill.reset();
  FSpillFirst = std::numeric_limits<int>::max();
  FSpillSize = 0;
  FSpillMarks = {};
  FSpillNext = FSpillLoaded = -1;
  FSpillNextOffset = FSpillReadAt = 0;
  FSpillBlock = {};
  FSpillRead = {};
  FItems = {};
  FItemsReserved = 0;
  FCount = 0;
  FFreeSlotCount = 0;
  FFreeSlots = {};
  FHashMemory = {};
  FHash = nullptr;
  FHashSize = 0;
  FHashUsed = FHashLive = 0;
  FHashValid = false;
  FKept.clear();
  ExtLst.Clear();
  Declarations.clear();
  FStore->Clear();
}

std::size_t TXc12DataSST::MemoryUsed() const {
  // Slots reserved by SpillPast count as they are used; a capacity grown past it, whole.
  const std::size_t slots = FItems.capacity() == FItemsReserved ? FItems.size() : FItems.capacity();
  return FStore->BytesReserved() + slots * sizeof(std::uint32_t) + FHashSize * sizeof(THashSlot) +
         static_cast<std::size_t>(FFreeSlotCount) * sizeof(int) +
         FSpillMarks.capacity() * sizeof(std::int64_t) + FSpillBlock.capacity() +
         FSpillRead.capacity();
}

}  // namespace sscore

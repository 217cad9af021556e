// Writing the element tree as a version 3 compound file (512-byte sectors). Sectors are laid
// out as: FAT, DIFAT, directory, mini FAT, mini stream, then each regular stream in directory
// order. Streams under 4,096 bytes live in the mini stream. Each storage's children form a
// red-black tree: a balanced tree over the sorted names, all black but for the nodes of an
// incomplete last level, which are red, so that every path holds the same number of black nodes.
#include "platform/CompoundFile.h"

#include "platform/CompoundFile_p.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

using namespace cfb;

constexpr std::uint32_t kSectorSize = kVersion3SectorSize;
constexpr std::uint32_t kEntriesPerSector = kSectorSize / 4;
constexpr std::uint32_t kDifatEntriesPerSector = kEntriesPerSector - 1;  // the last is the link
// Version 3 stream sizes are 32-bit; MS-CFB keeps them below 2 GB.
constexpr std::uint64_t kMaxVersion3StreamSize = 0x80000000ULL;
// Bytes of a stream read from its source at a time while the file is written.
constexpr std::uint64_t kSourcePiece = 1 << 20;

std::uint64_t CeilDiv(std::uint64_t value, std::uint64_t divisor) {
  return (value + divisor - 1) / divisor;
}

struct TEntry {
  const TCfbElement* Element = nullptr;
  std::uint32_t Left = kNoStream;
  std::uint32_t Right = kNoStream;
  std::uint32_t Child = kNoStream;
  std::uint8_t Color = kColorBlack;
  std::uint32_t StartSector = kEndOfChain;
  std::uint64_t Size = 0;
  bool InMiniStream = false;
};

class TCfbWriter {
 public:
  explicit TCfbWriter(const TCompoundFile& file) : FFile(file) {}
  void Write(const std::function<void(const std::uint8_t*, std::size_t)>& sink);

 private:
  void Enumerate(const TCfbElement& storage, std::uint32_t storageEntry);
  std::uint32_t BuildTree(std::uint32_t first, std::uint32_t count, unsigned depth,
                          unsigned lastLevel, bool perfect);
  void Layout();
  void WriteSectors(const std::function<void(const std::uint8_t*, std::size_t)>& sink);
  void Chain(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint64_t count);

  const TCompoundFile& FFile;
  std::vector<TEntry> FEntries;
  std::uint64_t FMiniSectors = 0;
  std::uint32_t FFatSectors = 0;
  std::uint32_t FDifatSectors = 0;
  std::uint32_t FDirectorySectors = 0;
  std::uint32_t FMiniFatSectors = 0;
  std::uint32_t FMiniStreamSectors = 0;
  std::uint32_t FFirstDirectory = 0;
  std::uint32_t FFirstMiniFat = kEndOfChain;
  std::uint64_t FTotalSectors = 0;
  std::vector<std::uint32_t> FFat;
  std::vector<std::uint32_t> FMiniFat;
  std::vector<std::size_t> FMiniOrder;  // the entries of the mini stream, in their places
};

// Children of a storage take consecutive entries (in name order), then each child storage's
// own children follow, depth first.
void TCfbWriter::Enumerate(const TCfbElement& storage, std::uint32_t storageEntry) {
  const auto count = static_cast<std::uint32_t>(storage.Count());
  if (count == 0) return;
  const auto first = static_cast<std::uint32_t>(FEntries.size());
  for (std::uint32_t i = 0; i < count; ++i) FEntries.push_back({&storage.Child(i)});
  unsigned lastLevel = 0;
  while ((2ULL << lastLevel) - 1 < count) ++lastLevel;
  const bool perfect = (2ULL << lastLevel) - 1 == count;
  FEntries[storageEntry].Child = BuildTree(first, count, 0, lastLevel, perfect);
  for (std::uint32_t i = 0; i < count; ++i)
    if (storage.Child(i).IsStorage()) Enumerate(storage.Child(i), first + i);
}

std::uint32_t TCfbWriter::BuildTree(std::uint32_t first, std::uint32_t count, unsigned depth,
                                    unsigned lastLevel, bool perfect) {
  if (count == 0) return kNoStream;
  const std::uint32_t middle = first + (count - 1) / 2;
  TEntry& entry = FEntries[middle];
  entry.Color = (!perfect && depth == lastLevel) ? kColorRed : kColorBlack;
  entry.Left = BuildTree(first, middle - first, depth + 1, lastLevel, perfect);
  FEntries[middle].Right =
      BuildTree(middle + 1, first + count - middle - 1, depth + 1, lastLevel, perfect);
  return middle;
}

void TCfbWriter::Chain(std::vector<std::uint32_t>& table, std::uint32_t first,
                       std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i)
    table[first + i] = i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain;
}

void TCfbWriter::Layout() {
  std::uint64_t regularSectors = 0;
  for (TEntry& entry : FEntries) {
    if (!entry.Element->IsStream()) continue;
    entry.Size = entry.Element->StreamSize();
    if (entry.Size >= kMaxVersion3StreamSize)
      throw ECompoundFile("compound file: stream " + Quoted(entry.Element->NameUtf16()) +
                          " is too large for a version 3 file");
    if (entry.Size == 0) continue;
    entry.InMiniStream = entry.Size < kMiniStreamCutoff;
    if (entry.InMiniStream)
      FMiniSectors += CeilDiv(entry.Size, kMiniSectorSize);
    else
      regularSectors += CeilDiv(entry.Size, kSectorSize);
  }
  FDirectorySectors =
      static_cast<std::uint32_t>(CeilDiv(FEntries.size() * kDirectoryEntrySize, kSectorSize));
  FMiniFatSectors = static_cast<std::uint32_t>(CeilDiv(FMiniSectors * 4, kSectorSize));
  FMiniStreamSectors =
      static_cast<std::uint32_t>(CeilDiv(FMiniSectors * kMiniSectorSize, kSectorSize));
  const std::uint64_t dataSectors =
      FDirectorySectors + FMiniFatSectors + FMiniStreamSectors + regularSectors;

  // The FAT covers itself and the DIFAT sectors that list it beyond the header's 109.
  for (;;) {
    const std::uint64_t total = dataSectors + FFatSectors + FDifatSectors;
    const auto fat = static_cast<std::uint32_t>(CeilDiv(total, kEntriesPerSector));
    const auto difat = static_cast<std::uint32_t>(
        fat > kHeaderDifatEntries ? CeilDiv(fat - kHeaderDifatEntries, kDifatEntriesPerSector) : 0);
    if (fat == FFatSectors && difat == FDifatSectors) break;
    FFatSectors = fat;
    FDifatSectors = difat;
  }
  FTotalSectors = dataSectors + FFatSectors + FDifatSectors;
  if (FTotalSectors > kMaxRegularSector)
    throw ECompoundFile("compound file: the tree is too large for a version 3 file");

  FFat.assign(static_cast<std::size_t>(FFatSectors) * kEntriesPerSector, kFreeSector);
  std::uint32_t next = 0;
  for (std::uint32_t i = 0; i < FFatSectors; ++i) FFat[next++] = kFatSector;
  for (std::uint32_t i = 0; i < FDifatSectors; ++i) FFat[next++] = kDifatSector;
  FFirstDirectory = next;
  Chain(FFat, next, FDirectorySectors);
  next += FDirectorySectors;
  if (FMiniFatSectors > 0) {
    FFirstMiniFat = next;
    Chain(FFat, next, FMiniFatSectors);
    next += FMiniFatSectors;
  }
  TEntry& root = FEntries.front();
  root.Size = FMiniSectors * kMiniSectorSize;
  if (FMiniStreamSectors > 0) {
    root.StartSector = next;
    Chain(FFat, next, FMiniStreamSectors);
    next += FMiniStreamSectors;
  }
  FMiniFat.assign(static_cast<std::size_t>(FMiniFatSectors) * kEntriesPerSector, kFreeSector);
  // The largest stream of the mini stream starts it, the others follow in entry order: some
  // readers find a small workbook stream only at the start of the mini stream.
  for (std::size_t index = 0; index < FEntries.size(); ++index)
    if (FEntries[index].InMiniStream) FMiniOrder.push_back(index);
  const auto larger = std::max_element(
      FMiniOrder.begin(), FMiniOrder.end(),
      [&](std::size_t a, std::size_t b) { return FEntries[a].Size < FEntries[b].Size; });
  if (larger != FMiniOrder.end()) std::rotate(FMiniOrder.begin(), larger, larger + 1);
  std::uint32_t nextMini = 0;
  for (const std::size_t index : FMiniOrder) {
    TEntry& entry = FEntries[index];
    const std::uint64_t count = CeilDiv(entry.Size, kMiniSectorSize);
    entry.StartSector = nextMini;
    Chain(FMiniFat, nextMini, count);
    nextMini += static_cast<std::uint32_t>(count);
  }
  for (TEntry& entry : FEntries) {
    if (!entry.Element->IsStream() || entry.Size == 0 || entry.InMiniStream) continue;
    const std::uint64_t count = CeilDiv(entry.Size, kSectorSize);
    entry.StartSector = next;
    Chain(FFat, next, count);
    next += static_cast<std::uint32_t>(count);
  }
}

void TCfbWriter::WriteSectors(const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
  std::vector<std::uint8_t> block(kSectorSize);
  const auto writeTable = [&](const std::vector<std::uint32_t>& table) {
    std::vector<std::uint8_t> bytes(table.size() * 4);
    for (std::size_t i = 0; i < table.size(); ++i) Put32(bytes.data() + 4 * i, table[i]);
    sink(bytes.data(), bytes.size());
  };
  // Pads what was written of the current sector (used bytes) to a whole sector.
  const auto pad = [&](std::uint64_t used, std::uint64_t unit) {
    const std::uint64_t rest = (unit - used % unit) % unit;
    std::fill(block.begin(), block.end(), 0);
    sink(block.data(), rest);
  };

  // Header.
  std::fill(block.begin(), block.end(), 0);
  std::copy(std::begin(kSignature), std::end(kSignature), block.begin());
  Put16(&block[kOffMinorVersion], 0x003E);
  Put16(&block[kOffMajorVersion], 3);
  Put16(&block[kOffByteOrder], 0xFFFE);
  Put16(&block[kOffSectorShift], 9);
  Put16(&block[kOffMiniSectorShift], 6);
  Put32(&block[kOffFatSectors], FFatSectors);
  Put32(&block[kOffFirstDirectorySector], FFirstDirectory);
  Put32(&block[kOffMiniStreamCutoff], kMiniStreamCutoff);
  Put32(&block[kOffFirstMiniFatSector], FFirstMiniFat);
  Put32(&block[kOffMiniFatSectors], FMiniFatSectors);
  Put32(&block[kOffFirstDifatSector], FDifatSectors > 0 ? FFatSectors : kEndOfChain);
  Put32(&block[kOffDifatSectors], FDifatSectors);
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    Put32(&block[kOffHeaderDifat + 4 * i],
          i < FFatSectors ? static_cast<std::uint32_t>(i) : kFreeSector);
  sink(block.data(), block.size());

  writeTable(FFat);

  // DIFAT sectors: FAT sector numbers after the header's 109, each sector linked to the next.
  std::uint32_t fatIndex = kHeaderDifatEntries;
  for (std::uint32_t d = 0; d < FDifatSectors; ++d) {
    std::vector<std::uint32_t> difat(kEntriesPerSector, kFreeSector);
    for (std::uint32_t i = 0; i < kDifatEntriesPerSector && fatIndex < FFatSectors; ++i)
      difat[i] = fatIndex++;
    difat.back() = d + 1 < FDifatSectors ? FFatSectors + d + 1 : kEndOfChain;
    writeTable(difat);
  }

  // Directory.
  std::vector<std::uint8_t> directory(std::size_t{FDirectorySectors} * kSectorSize, 0);
  for (std::size_t i = 0; i < directory.size() / kDirectoryEntrySize; ++i) {
    std::uint8_t* out = directory.data() + i * kDirectoryEntrySize;
    Put32(out + kOffLeftSibling, kNoStream);
    Put32(out + kOffRightSibling, kNoStream);
    Put32(out + kOffChild, kNoStream);
    if (i >= FEntries.size()) continue;
    const TEntry& entry = FEntries[i];
    const TCfbElement& element = *entry.Element;
    const std::u16string& name = i == 0 ? std::u16string(u"Root Entry") : element.NameUtf16();
    for (std::size_t c = 0; c < name.size(); ++c) Put16(out + 2 * c, name[c]);
    Put16(out + kOffNameLength, static_cast<std::uint16_t>((name.size() + 1) * 2));
    out[kOffObjectType] = i == 0 ? kTypeRoot : element.IsStorage() ? kTypeStorage : kTypeStream;
    out[kOffColor] = entry.Color;
    Put32(out + kOffLeftSibling, entry.Left);
    Put32(out + kOffRightSibling, entry.Right);
    Put32(out + kOffChild, entry.Child);
    std::copy(element.Clsid().begin(), element.Clsid().end(), out + kOffClsid);
    Put32(out + kOffStateBits, element.StateBits());
    Put64(out + kOffCreationTime, element.CreationTime());
    Put64(out + kOffModificationTime, element.ModificationTime());
    const bool hasData = i == 0 || element.IsStream();
    Put32(out + kOffStartSector, hasData ? entry.StartSector : 0);
    Put64(out + kOffStreamSize, hasData ? entry.Size : 0);
  }
  sink(directory.data(), directory.size());

  writeTable(FMiniFat);

  // A stream's bytes: held ones at once, those of a source a piece at a time.
  std::vector<std::uint8_t> piece;
  const auto stream = [&](const TCfbElement& element, std::uint64_t size) {
    if (!element.HasSource()) {
      sink(element.Bytes().data(), size);
      return;
    }
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSourcePiece)));
    for (std::uint64_t done = 0; done < size;) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kSourcePiece));
      element.ReadStream(done, piece.data(), count);
      sink(piece.data(), count);
      done += count;
    }
  };

  // The mini stream: each small stream padded to whole mini sectors, the whole to a sector.
  for (const std::size_t index : FMiniOrder) {
    const TEntry& entry = FEntries[index];
    stream(*entry.Element, entry.Size);
    pad(entry.Size, kMiniSectorSize);
  }
  pad(FMiniSectors * kMiniSectorSize, kSectorSize);

  for (const TEntry& entry : FEntries) {
    if (!entry.Element->IsStream() || entry.InMiniStream || entry.Size == 0) continue;
    stream(*entry.Element, entry.Size);
    pad(entry.Size, kSectorSize);
  }
}

void TCfbWriter::Write(const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
  FEntries.push_back({&FFile.Root()});
  Enumerate(FFile.Root(), 0);
  Layout();
  // Sinks see no empty pieces (whose data pointer may be null).
  WriteSectors([&](const std::uint8_t* data, std::size_t size) {
    if (size > 0) sink(data, size);
  });
}

}  // namespace

void TCompoundFile::Save(
    const std::function<void(const std::uint8_t* data, std::size_t size)>& sink) const {
  TCfbWriter(*this).Write(sink);
}

}  // namespace platform

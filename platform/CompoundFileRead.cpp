// Reading a compound file into the element tree. Every number read from the file is checked
// before it is used: sector numbers against the sectors the file holds, chains and the
// directory walk against meeting a sector or an entry twice, stream sizes against their chains,
// so that a damaged file ends in ECompoundFile and no allocation exceeds the file's size.
#include "platform/CompoundFile.h"

#include "platform/CompoundFile_p.h"
#include "platform/Files.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

using namespace cfb;

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// The file's bytes come from memory or, for a file on disk, from the file itself: each stream is
// read into its element where it lies, without a copy of the whole file in between.
class TCfbReader {
 public:
  TCfbReader(std::span<const std::uint8_t> bytes, std::string label)
      : FMemory(bytes.data()), FSize(bytes.size()), FLabel(std::move(label)) {}
  TCfbReader(std::shared_ptr<const TFileAtReader> file, std::string label)
      : FFile(file.get()),
        FSharedFile(std::move(file)),
        FSize(FFile->Size()),
        FLabel(std::move(label)) {}
  // Root streams of these names in regular sectors are left on disk, read by onDisk's readers.
  void LeaveOnDisk(std::span<const std::string_view> names, std::vector<TCfbStreamOnDisk>& onDisk) {
    FLeave = names;
    FOnDisk = &onDisk;
  }
  // A stream whose size or sectors do not hold is left out of the tree and its message put into
  // damaged, where the read would fail otherwise.
  void LeaveOutDamaged(std::vector<std::string>* damaged) { FDamaged = damaged; }

  TCompoundFile Read();

 private:
  [[noreturn]] void Fail(const std::string& detail) const {
    throw ECompoundFile(FLabel + ": " + detail);
  }
  void ReadHeader();
  void ReadFat();
  // The sectors of a chain up to ENDOFCHAIN or the needed count. A sector is used by one chain
  // only: meeting one twice, in this chain or an earlier one, is a loop or a cross-link.
  std::vector<std::uint32_t> Chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                   std::vector<bool>& used, std::uint64_t needed,
                                   const std::string& what) const;
  // The sector's bytes [offset, offset + count), checked against the end of the file; read from
  // a file, they stay valid until the next call.
  const std::uint8_t* SectorData(std::uint32_t sector, std::size_t count,
                                 const std::string& what) const;
  void CheckSector(std::uint32_t sector, std::size_t count, const std::string& what) const;
  // count bytes of the file from offset (checked by the caller) appended to out.
  void AppendBytes(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out) const;
  // The sectors of a stream in regular sectors, each checked against the file.
  std::vector<std::uint32_t> RegularChain(std::uint32_t start, std::uint64_t size,
                                          const std::string& what) const;
  std::vector<std::uint8_t> ReadRegular(std::uint32_t start, std::uint64_t size,
                                        const std::string& what) const;
  bool LeftOnDisk(const TCompoundFile& file, const TCfbElement& element) const;
  std::vector<std::uint8_t> ReadMini(std::uint32_t start, std::uint64_t size,
                                     const std::string& what) const;
  std::uint64_t StreamSize(const std::uint8_t* entry) const;
  void ReadDirectory();
  void ReadMiniStream();
  void WalkTree(TCompoundFile& file);
  // The bytes of the stream of the directory entry, or its reader on disk.
  void ReadStream(const TCompoundFile& file, TCfbElement& element, const std::uint8_t* entry);

  const std::uint8_t* FMemory = nullptr;  // the bytes in memory, or else
  const TFileAtReader* FFile = nullptr;   // the file they are read from
  std::shared_ptr<const TFileAtReader> FSharedFile;
  std::span<const std::string_view> FLeave;
  std::vector<TCfbStreamOnDisk>* FOnDisk = nullptr;
  std::vector<std::string>* FDamaged = nullptr;
  std::uint64_t FSize = 0;
  std::string FLabel;
  std::array<std::uint8_t, kHeaderSize> FHeader{};
  mutable std::vector<std::uint8_t> FSectorBuffer;  // the last sector read from the file
  int FVersion = 0;
  std::uint32_t FSectorSize = 0;
  std::uint64_t FSectorCount = 0;  // sectors whose first byte lies in the file
  std::vector<std::uint32_t> FFat;
  std::vector<std::uint32_t> FMiniFat;
  std::vector<std::uint8_t> FDirectory;
  std::vector<std::uint8_t> FMiniStream;
  std::uint64_t FEntryCount = 0;
  // Sectors and mini sectors taken by a chain so far. Chains are disjoint, so whatever a file
  // claims, the streams read from it add up to no more than its size.
  mutable std::vector<bool> FUsed;
  mutable std::vector<bool> FMiniUsed;
};

void TCfbReader::ReadHeader() {
  if (FSize < kHeaderSize) Fail("the header is cut short (" + Number(FSize) + " bytes)");
  if (FMemory != nullptr)
    std::copy_n(FMemory, kHeaderSize, FHeader.begin());
  else
    FFile->ReadAt(0, FHeader.data(), kHeaderSize);
  if (!TCompoundFile::IsCompoundFile(FHeader)) Fail("not a compound file (no signature)");
  const std::uint8_t* header = FHeader.data();
  if (Get16(header + kOffByteOrder) != 0xFFFE) Fail("the byte order mark is not 0xFFFE");
  FVersion = Get16(header + kOffMajorVersion);
  const unsigned sectorShift = Get16(header + kOffSectorShift);
  if (FVersion != 3 && FVersion != 4)
    Fail("version " + Number(FVersion) + " is not supported (only 3 and 4)");
  if ((FVersion == 3 && sectorShift != 9) || (FVersion == 4 && sectorShift != 12))
    Fail("version " + Number(FVersion) + " with sector shift " + Number(sectorShift));
  if (Get16(header + kOffMiniSectorShift) != 6) Fail("the mini sector shift is not 6");
  if (Get32(header + kOffMiniStreamCutoff) != kMiniStreamCutoff)
    Fail("the mini stream cutoff is not 4096");
  FSectorSize = 1u << sectorShift;
  if (FSize < FSectorSize) Fail("the header sector is cut short");
  FSectorCount = (FSize - FSectorSize + FSectorSize - 1) / FSectorSize;
  FUsed.assign(FSectorCount, false);
}

void TCfbReader::CheckSector(std::uint32_t sector, std::size_t count,
                             const std::string& what) const {
  const std::uint64_t start = (static_cast<std::uint64_t>(sector) + 1) * FSectorSize;
  if (sector >= FSectorCount || start + count > FSize)
    Fail(what + ": sector " + Number(sector) + " lies past the end of the file");
}

const std::uint8_t* TCfbReader::SectorData(std::uint32_t sector, std::size_t count,
                                           const std::string& what) const {
  CheckSector(sector, count, what);
  const std::uint64_t start = (static_cast<std::uint64_t>(sector) + 1) * FSectorSize;
  if (FMemory != nullptr) return FMemory + start;
  FSectorBuffer.resize(count);
  FFile->ReadAt(start, FSectorBuffer.data(), count);
  return FSectorBuffer.data();
}

void TCfbReader::AppendBytes(std::uint64_t offset, std::size_t count,
                             std::vector<std::uint8_t>& out) const {
  if (FMemory != nullptr) {
    out.insert(out.end(), FMemory + offset, FMemory + offset + count);
    return;
  }
  const std::size_t done = out.size();
  out.resize(done + count);
  FFile->ReadAt(offset, out.data() + done, count);
}

void TCfbReader::ReadFat() {
  const std::uint8_t* header = FHeader.data();
  const std::uint64_t fatCount = Get32(header + kOffFatSectors);
  if (fatCount > FSectorCount)
    Fail("the header counts " + Number(fatCount) + " FAT sectors in a file of " +
         Number(FSectorCount) + " sectors");
  std::vector<std::uint32_t> fatSectors;
  fatSectors.reserve(fatCount);
  for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; ++i)
    fatSectors.push_back(Get32(header + kOffHeaderDifat + 4 * i));

  // The DIFAT chain: each sector lists FAT sectors and ends with the next DIFAT sector.
  const std::size_t perDifatSector = FSectorSize / 4 - 1;
  std::uint32_t next = Get32(header + kOffFirstDifatSector);
  while (fatSectors.size() < fatCount) {
    if (next > kMaxRegularSector)
      Fail("the DIFAT lists " + Number(fatSectors.size()) + " of " + Number(fatCount) +
           " FAT sectors");
    const std::uint8_t* data = SectorData(next, FSectorSize, "DIFAT");
    if (FUsed[next]) Fail("the DIFAT chain meets sector " + Number(next) + " twice");
    FUsed[next] = true;
    for (std::size_t i = 0; i < perDifatSector && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(Get32(data + 4 * i));
    next = Get32(data + 4 * perDifatSector);
  }

  FFat.reserve(fatCount * (FSectorSize / 4));
  for (const std::uint32_t sector : fatSectors) {
    const std::uint8_t* data = SectorData(sector, FSectorSize, "FAT");
    if (FUsed[sector]) Fail("the FAT lists sector " + Number(sector) + " twice");
    FUsed[sector] = true;
    for (std::size_t i = 0; i < FSectorSize / 4; ++i) FFat.push_back(Get32(data + 4 * i));
  }
}

std::vector<std::uint32_t> TCfbReader::Chain(std::uint32_t start,
                                             const std::vector<std::uint32_t>& table,
                                             std::vector<bool>& used, std::uint64_t needed,
                                             const std::string& what) const {
  std::vector<std::uint32_t> chain;
  std::uint32_t sector = start;
  while (sector != kEndOfChain && chain.size() < needed) {
    if (sector > kMaxRegularSector)
      Fail(what + ": the chain holds the special sector number " + Number(sector));
    if (sector >= used.size())
      Fail(what + ": sector " + Number(sector) + " lies past the end of the file");
    if (sector >= table.size())
      Fail(what + ": sector " + Number(sector) + " has no entry in its allocation table");
    if (used[sector]) Fail(what + ": the chain meets sector " + Number(sector) + " twice");
    used[sector] = true;
    chain.push_back(sector);
    sector = table[sector];
  }
  return chain;
}

std::vector<std::uint32_t> TCfbReader::RegularChain(std::uint32_t start, std::uint64_t size,
                                                    const std::string& what) const {
  const std::uint64_t needed = (size + FSectorSize - 1) / FSectorSize;
  auto chain = Chain(start, FFat, FUsed, needed, what);
  if (chain.size() < needed)
    Fail(what + " is " + Number(size) + " bytes long but its chain holds " + Number(chain.size()) +
         " sectors");
  // Only the stream's last sector may be taken in part.
  for (std::size_t index = 0; index < chain.size(); ++index)
    CheckSector(
        chain[index],
        index + 1 < chain.size()
            ? FSectorSize
            : static_cast<std::size_t>(size - static_cast<std::uint64_t>(index) * FSectorSize),
        what);
  return chain;
}

std::vector<std::uint8_t> TCfbReader::ReadRegular(std::uint32_t start, std::uint64_t size,
                                                  const std::string& what) const {
  const auto chain = RegularChain(start, size, what);
  // Reserved, not sized: bytes in memory are copied once and not zeroed first. Each run of
  // consecutive sectors (most of a stream, as writers lay them out) is one copy or one read.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  std::size_t first = 0;
  while (first < chain.size()) {
    std::size_t end = first + 1;
    while (end < chain.size() && chain[end] == chain[end - 1] + 1) ++end;
    const std::uint64_t wanted = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(end - first) * FSectorSize, size - bytes.size());
    AppendBytes((static_cast<std::uint64_t>(chain[first]) + 1) * FSectorSize,
                static_cast<std::size_t>(wanted), bytes);
    first = end;
  }
  return bytes;
}

bool TCfbReader::LeftOnDisk(const TCompoundFile& file, const TCfbElement& element) const {
  if (FOnDisk == nullptr || element.Parent() != &file.Root()) return false;
  // Compared as the format compares names; the children are put in order only at the end.
  return std::any_of(FLeave.begin(), FLeave.end(), [&](std::string_view name) {
    return CompareCfbNames(element.NameUtf16(), Utf8ToUtf16(name)) == 0;
  });
}

std::vector<std::uint8_t> TCfbReader::ReadMini(std::uint32_t start, std::uint64_t size,
                                               const std::string& what) const {
  const std::uint64_t needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
  const auto chain = Chain(start, FMiniFat, FMiniUsed, needed, what + " (mini stream)");
  if (chain.size() < needed)
    Fail(what + " is " + Number(size) + " bytes long but its mini chain holds " +
         Number(chain.size()) + " sectors");
  std::vector<std::uint8_t> bytes(size);
  std::uint64_t done = 0;
  for (const std::uint32_t sector : chain) {
    const std::uint64_t count = std::min<std::uint64_t>(kMiniSectorSize, size - done);
    const std::uint64_t offset = static_cast<std::uint64_t>(sector) * kMiniSectorSize;
    if (offset + count > FMiniStream.size())
      Fail(what + ": mini sector " + Number(sector) + " lies past the end of the mini stream");
    std::copy_n(FMiniStream.begin() + static_cast<std::ptrdiff_t>(offset), count,
                bytes.begin() + static_cast<std::ptrdiff_t>(done));
    done += count;
  }
  return bytes;
}

// Version 3 files may hold garbage in the upper half of the size: readers ignore it.
std::uint64_t TCfbReader::StreamSize(const std::uint8_t* entry) const {
  const std::uint64_t size = Get64(entry + kOffStreamSize);
  return FVersion == 3 ? (size & 0xFFFFFFFFu) : size;
}

void TCfbReader::ReadDirectory() {
  const std::uint32_t first = Get32(FHeader.data() + kOffFirstDirectorySector);
  const auto chain =
      Chain(first, FFat, FUsed, std::numeric_limits<std::uint64_t>::max(), "directory");
  if (chain.empty()) Fail("the directory is empty");
  FDirectory.reserve(chain.size() * FSectorSize);
  for (const std::uint32_t sector : chain) {
    const std::uint8_t* data = SectorData(sector, FSectorSize, "directory");
    FDirectory.insert(FDirectory.end(), data, data + FSectorSize);
  }
  FEntryCount = FDirectory.size() / kDirectoryEntrySize;
  if (FDirectory[kOffObjectType] != kTypeRoot)
    Fail("the first directory entry is not the root storage");
}

void TCfbReader::ReadMiniStream() {
  const std::uint8_t* root = FDirectory.data();
  const std::uint64_t size = StreamSize(root);
  if (size > FSize) Fail("the mini stream is " + Number(size) + " bytes long, more than the file");
  if (size > 0) FMiniStream = ReadRegular(Get32(root + kOffStartSector), size, "the mini stream");
  FMiniUsed.assign((FMiniStream.size() + kMiniSectorSize - 1) / kMiniSectorSize, false);

  const std::uint32_t first = Get32(FHeader.data() + kOffFirstMiniFatSector);
  const auto chain =
      Chain(first, FFat, FUsed, std::numeric_limits<std::uint64_t>::max(), "mini FAT");
  FMiniFat.reserve(chain.size() * (FSectorSize / 4));
  for (const std::uint32_t sector : chain) {
    const std::uint8_t* data = SectorData(sector, FSectorSize, "mini FAT");
    for (std::size_t i = 0; i < FSectorSize / 4; ++i) FMiniFat.push_back(Get32(data + 4 * i));
  }
}

void TCfbReader::WalkTree(TCompoundFile& file) {
  struct TPending {
    std::uint32_t Entry;
    TCfbElement* Storage;
    unsigned Depth;
  };
  std::vector<bool> seen(FEntryCount);
  seen[0] = true;
  std::vector<TPending> pending;
  std::vector<TCfbElement*> storages{&file.Root()};
  const std::uint32_t rootChild = Get32(FDirectory.data() + kOffChild);
  if (rootChild != kNoStream) pending.push_back({rootChild, &file.Root(), 1});

  while (!pending.empty()) {
    const TPending item = pending.back();
    pending.pop_back();
    const std::string where = "storage " + Quoted(item.Storage->NameUtf16());
    if (item.Entry >= FEntryCount)
      Fail(where + ": directory entry " + Number(item.Entry) + " lies past the directory");
    if (seen[item.Entry]) Fail("the directory meets entry " + Number(item.Entry) + " twice");
    seen[item.Entry] = true;

    const std::uint8_t* entry = FDirectory.data() + item.Entry * kDirectoryEntrySize;
    const std::uint8_t type = entry[kOffObjectType];
    if (type != kTypeStorage && type != kTypeStream)
      Fail(where + ": directory entry " + Number(item.Entry) + " has the type " + Number(type));
    const std::uint16_t nameBytes = Get16(entry + kOffNameLength);
    if (nameBytes > 64 || nameBytes % 2 != 0)
      Fail(where + ": directory entry " + Number(item.Entry) + " has a name length of " +
           Number(nameBytes));
    std::u16string name;
    for (std::size_t i = 0; i < nameBytes / 2u; ++i)
      name += static_cast<char16_t>(Get16(entry + 2 * i));
    if (!name.empty() && name.back() == 0) name.pop_back();
    if (name.size() > kCfbMaxNameLength)
      Fail(where + ": directory entry " + Number(item.Entry) + " has no name terminator");

    const TCfbKind kind = type == kTypeStorage ? TCfbKind::Storage : TCfbKind::Stream;
    auto owned = std::make_unique<TCfbElement>(kind, name, item.Storage);
    TCfbElement& element = TCfbTreeAccess::Append(*item.Storage, std::move(owned));
    TCfbClsid clsid;
    std::copy_n(entry + kOffClsid, clsid.size(), clsid.begin());
    element.SetClsid(clsid);
    element.SetStateBits(Get32(entry + kOffStateBits));
    element.SetCreationTime(Get64(entry + kOffCreationTime));
    element.SetModificationTime(Get64(entry + kOffModificationTime));

    for (const std::size_t link : {kOffLeftSibling, kOffRightSibling}) {
      const std::uint32_t sibling = Get32(entry + link);
      if (sibling != kNoStream) pending.push_back({sibling, item.Storage, item.Depth});
    }
    if (kind == TCfbKind::Storage) {
      if (item.Depth >= kMaxStorageDepth)
        Fail("storages are nested deeper than " + Number(kMaxStorageDepth));
      storages.push_back(&element);
      const std::uint32_t child = Get32(entry + kOffChild);
      if (child != kNoStream) pending.push_back({child, &element, item.Depth + 1});
      continue;
    }
    try {
      ReadStream(file, element, entry);
    } catch (const ECompoundFile& error) {
      if (FDamaged == nullptr) throw;
      FDamaged->push_back(error.what());
      TCfbTreeAccess::RemoveLast(*item.Storage);  // the element of this entry, appended above
    }
  }

  for (TCfbElement* storage : storages)
    if (const std::u16string* twice = TCfbTreeAccess::SortChildren(*storage))
      Fail("storage " + Quoted(storage->NameUtf16()) + " holds two elements named " +
           Quoted(*twice));
}

void TCfbReader::ReadStream(const TCompoundFile& file, TCfbElement& element,
                            const std::uint8_t* entry) {
  const std::uint64_t size = StreamSize(entry);
  const std::string what = "stream " + Quoted(element.NameUtf16());
  if (size > FSize) Fail(what + " is " + Number(size) + " bytes long, more than the file");
  if (size == 0) return;
  const std::uint32_t start = Get32(entry + kOffStartSector);
  if (size >= kMiniStreamCutoff && LeftOnDisk(file, element)) {
    FOnDisk->emplace_back(FSharedFile, element.Name(), RegularChain(start, size, what), FSectorSize,
                          size);
    return;
  }
  element.SetBytes(size < kMiniStreamCutoff ? ReadMini(start, size, what)
                                            : ReadRegular(start, size, what));
}

TCompoundFile TCfbReader::Read() {
  ReadHeader();
  ReadFat();
  ReadDirectory();
  ReadMiniStream();
  TCompoundFile file;
  const std::uint8_t* root = FDirectory.data();
  TCfbClsid clsid;
  std::copy_n(root + kOffClsid, clsid.size(), clsid.begin());
  file.Root().SetClsid(clsid);
  file.Root().SetStateBits(Get32(root + kOffStateBits));
  file.Root().SetCreationTime(Get64(root + kOffCreationTime));
  file.Root().SetModificationTime(Get64(root + kOffModificationTime));
  WalkTree(file);
  return file;
}

}  // namespace

TCompoundFile TCompoundFile::Open(std::span<const std::uint8_t> bytes,
                                  std::vector<std::string>* damaged) {
  TCfbReader reader(bytes, "compound file");
  reader.LeaveOutDamaged(damaged);
  return reader.Read();
}

TCompoundFile TCompoundFile::OpenFile(const std::string& path) {
  std::vector<TCfbStreamOnDisk> none;
  return OpenFileLeaving(path, {}, none);
}

TCompoundFile TCompoundFile::OpenFileLeaving(const std::string& path,
                                             std::span<const std::string_view> names,
                                             std::vector<TCfbStreamOnDisk>& onDisk,
                                             std::vector<std::string>* damaged) {
  onDisk.clear();
  try {
    TCfbReader reader(std::make_shared<const TFileAtReader>(path),
                      "compound file \"" + path + "\"");
    reader.LeaveOnDisk(names, onDisk);
    reader.LeaveOutDamaged(damaged);
    return reader.Read();
  } catch (const ECompoundFile&) {
    onDisk.clear();
    throw;
  } catch (const EPlatform& error) {
    onDisk.clear();
    throw ECompoundFile(error.what());
  }
}

// --- Streams left on disk -------------------------------------------------------------------

TCfbStreamOnDisk::TCfbStreamOnDisk(std::shared_ptr<const TFileAtReader> file, std::string name,
                                   std::vector<std::uint32_t> sectors, std::uint32_t sectorSize,
                                   std::uint64_t size)
    : FFile(std::move(file)),
      FName(std::move(name)),
      FSectors(std::move(sectors)),
      FSectorSize(sectorSize),
      FSize(size) {}

TCfbStreamOnDisk::TCfbStreamOnDisk(TCfbStreamOnDisk&&) noexcept = default;
TCfbStreamOnDisk& TCfbStreamOnDisk::operator=(TCfbStreamOnDisk&&) noexcept = default;
TCfbStreamOnDisk::~TCfbStreamOnDisk() = default;

std::size_t TCfbStreamOnDisk::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (offset >= FSize) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, FSize - offset));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  try {
    while (done < count) {
      // From the position's sector to the end of its run of consecutive sectors, in one read.
      const std::uint64_t position = offset + done;
      std::size_t index = static_cast<std::size_t>(position / FSectorSize);
      const std::uint64_t within = position % FSectorSize;
      std::uint64_t available = FSectorSize - within;
      const std::size_t first = index;
      while (available < count - done && index + 1 < FSectors.size() &&
             FSectors[index + 1] == FSectors[index] + 1) {
        ++index;
        available += FSectorSize;
      }
      const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(available, count - done));
      FFile->ReadAt((static_cast<std::uint64_t>(FSectors[first]) + 1) * FSectorSize + within,
                    out + done, part);
      done += part;
    }
  } catch (const EPlatform& error) {
    throw ECompoundFile(error.what());
  }
  return done;
}

}  // namespace platform

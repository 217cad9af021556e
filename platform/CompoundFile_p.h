// Layout constants of the compound-file format and the little-endian helpers shared by its
// reader and writer.
#pragma once

#include "platform/CompoundFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::cfb {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Special sector numbers; regular sectors are 0 .. kMaxRegularSector.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;  // DIFSECT: a sector of the DIFAT
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;    // FATSECT: a sector of the FAT
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;   // ENDOFCHAIN
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;   // FREESECT
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;     // NOSTREAM: no sibling or child

constexpr std::uint32_t kMiniStreamCutoff = 4096;  // streams below it live in the mini stream
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kVersion3SectorSize = 512;
constexpr std::uint32_t kVersion4SectorSize = 4096;
constexpr std::size_t kHeaderSize = 512;          // the fields; version 4 pads it to 4,096
constexpr std::size_t kHeaderDifatEntries = 109;  // FAT sector numbers held in the header
constexpr std::size_t kDirectoryEntrySize = 128;

// Directory entry object types and colours.
constexpr std::uint8_t kTypeUnused = 0;
constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;
constexpr std::uint8_t kColorRed = 0;
constexpr std::uint8_t kColorBlack = 1;

// Header field offsets.
constexpr std::size_t kOffMinorVersion = 24;
constexpr std::size_t kOffMajorVersion = 26;
constexpr std::size_t kOffByteOrder = 28;
constexpr std::size_t kOffSectorShift = 30;
constexpr std::size_t kOffMiniSectorShift = 32;
constexpr std::size_t kOffDirectorySectors = 40;
constexpr std::size_t kOffFatSectors = 44;
constexpr std::size_t kOffFirstDirectorySector = 48;
constexpr std::size_t kOffMiniStreamCutoff = 56;
constexpr std::size_t kOffFirstMiniFatSector = 60;
constexpr std::size_t kOffMiniFatSectors = 64;
constexpr std::size_t kOffFirstDifatSector = 68;
constexpr std::size_t kOffDifatSectors = 72;
constexpr std::size_t kOffHeaderDifat = 76;

// Directory entry field offsets.
constexpr std::size_t kOffNameLength = 64;
constexpr std::size_t kOffObjectType = 66;
constexpr std::size_t kOffColor = 67;
constexpr std::size_t kOffLeftSibling = 68;
constexpr std::size_t kOffRightSibling = 72;
constexpr std::size_t kOffChild = 76;
constexpr std::size_t kOffClsid = 80;
constexpr std::size_t kOffStateBits = 96;
constexpr std::size_t kOffCreationTime = 100;
constexpr std::size_t kOffModificationTime = 108;
constexpr std::size_t kOffStartSector = 116;
constexpr std::size_t kOffStreamSize = 120;

// Storages nested deeper than this are refused on reading: the tree is walked and freed
// recursively, and no real file comes near it.
constexpr unsigned kMaxStorageDepth = 256;

inline std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Get64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
inline void Put16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void Put64(std::uint8_t* p, std::uint64_t value) {
  Put32(p, static_cast<std::uint32_t>(value));
  Put32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

// The name for messages: UTF-8, quoted.
std::string Quoted(const std::u16string& name);

// Internal access to the tree for the reader: children appended unsorted and unchecked, then
// put in order once a storage is complete.
struct TCfbTreeAccess {
  static TCfbElement& Append(TCfbElement& storage, std::unique_ptr<TCfbElement> child) {
    return *storage.FChildren.emplace_back(std::move(child));
  }
  // Takes the child appended last away again.
  static void RemoveLast(TCfbElement& storage) { storage.FChildren.pop_back(); }
  // Sorts the children by name; returns the first name found twice, or nullptr.
  static const std::u16string* SortChildren(TCfbElement& storage);
};

}  // namespace platform::cfb

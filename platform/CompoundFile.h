// Compound files (the published MS-CFB format): a tree of storages and streams held in memory,
// read from version 3 (512-byte sectors) and version 4 (4,096-byte sectors) files and written as
// version 3 files. It knows nothing of what the streams hold.
//
// Files are input: every sector number, chain and directory link is checked against the file,
// and a damaged file ends in ECompoundFile with a message, never in a crash, a hang or an
// allocation larger than the file.
#pragma once

#include "platform/EPlatform.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace cfb {
struct TCfbTreeAccess;
}

class ECompoundFile : public EPlatform {
 public:
  using EPlatform::EPlatform;
};

enum class TCfbKind { Storage, Stream };

using TCfbClsid = std::array<std::uint8_t, 16>;

constexpr std::size_t kCfbMaxNameLength = 31;  // UTF-16 code units; the 32nd is the terminator

// One storage or stream. A storage owns its children, kept in the compound file's order of
// names (shorter names first, then by upper-cased UTF-16 code units); names are unique within
// a storage under that comparison, so "Workbook" and "WORKBOOK" are the same element.
class TCfbElement {
 public:
  TCfbElement(TCfbKind kind, std::u16string name, TCfbElement* parent);
  TCfbElement(const TCfbElement&) = delete;
  TCfbElement& operator=(const TCfbElement&) = delete;

  TCfbKind Kind() const { return FKind; }
  bool IsStorage() const { return FKind == TCfbKind::Storage; }
  bool IsStream() const { return FKind == TCfbKind::Stream; }
  // UTF-8 form of the name (unpaired surrogates become U+FFFD); NameUtf16 is the name as stored.
  std::string Name() const;
  const std::u16string& NameUtf16() const { return FName; }
  TCfbElement* Parent() const { return FParent; }

  const TCfbClsid& Clsid() const { return FClsid; }
  void SetClsid(const TCfbClsid& clsid) { FClsid = clsid; }
  std::uint32_t StateBits() const { return FStateBits; }
  void SetStateBits(std::uint32_t bits) { FStateBits = bits; }
  // FILETIME values: 100-ns intervals since 1601-01-01 UTC; 0 when not set.
  std::uint64_t CreationTime() const { return FCreationTime; }
  void SetCreationTime(std::uint64_t time) { FCreationTime = time; }
  std::uint64_t ModificationTime() const { return FModificationTime; }
  void SetModificationTime(std::uint64_t time) { FModificationTime = time; }

  // Stream contents (empty for a storage, and for a stream whose bytes come from a source).
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
  std::vector<std::uint8_t>& Bytes() { return FBytes; }
  void SetBytes(std::vector<std::uint8_t> bytes) {
    FBytes = std::move(bytes);
    FSource = nullptr;
    FSourceSize = 0;
  }
  // Fills buffer with count bytes of the stream from offset; throws when it can not.
  using TStreamSource =
      std::function<void(std::uint64_t offset, std::uint8_t* buffer, std::size_t count)>;
  // A stream whose size bytes are read from source only while the file is saved, a piece at a
  // time, so that a large stream is never held in memory. The source must stay readable until
  // then; its bytes replace any held ones.
  void SetSource(std::uint64_t size, TStreamSource source);
  bool HasSource() const { return static_cast<bool>(FSource); }
  // Bytes of the stream, held or from its source.
  std::uint64_t StreamSize() const { return FSource ? FSourceSize : FBytes.size(); }
  // Reads the stream's bytes from offset, held or from its source; offset + count must lie
  // within StreamSize.
  void ReadStream(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const;

  // Children of a storage in name order.
  std::size_t Count() const { return FChildren.size(); }
  TCfbElement& Child(std::size_t index) const { return *FChildren.at(index); }

  // The child of that name (compared as the format compares names); nullptr when none.
  TCfbElement* Find(std::string_view name) const;
  TCfbElement* Find(std::u16string_view name) const;
  // The element at a path of names separated by "/" below this storage; nullptr when a name on
  // the way is missing or names a stream. An empty path is this element.
  TCfbElement* FindPath(std::string_view path) const;

  // Create a child, replacing an element of the same name with everything below it. Throw
  // ECompoundFile on a stream (which has no children) and on a name that is empty, longer than
  // 31 UTF-16 code units or holds '/', '\', ':' or '!'. A new storage gets the current time as
  // its creation and modification time; a new stream has no times.
  TCfbElement& CreateStorage(std::string_view name);
  TCfbElement& CreateStream(std::string_view name, std::vector<std::uint8_t> bytes = {});
  // The storage of that name, made when missing. Throws when a stream bears the name.
  TCfbElement& OpenOrCreateStorage(std::string_view name);
  // Removes the child of that name with everything below it; false when there is none.
  bool Delete(std::string_view name);

  // Copies every element below this storage into destination, recursively, with names, CLSIDs,
  // state bits, times and bytes; destination also takes this storage's CLSID and state bits.
  // A stream of the same name in destination is replaced; a storage of the same name receives
  // the copied elements beside its own.
  void CopyTo(TCfbElement& destination) const;

 private:
  friend struct cfb::TCfbTreeAccess;
  // Inserts a new child in name order, replacing an element of that name; no checks of the
  // name's characters (names copied from a file stay as they were).
  TCfbElement& Replace(TCfbKind kind, std::u16string name);
  TCfbElement& CreateChecked(TCfbKind kind, std::string_view name);
  std::size_t LowerBound(std::u16string_view name) const;
  void CopyChildrenTo(TCfbElement& destination) const;

  TCfbKind FKind;
  std::u16string FName;
  TCfbElement* FParent;
  TCfbClsid FClsid{};
  std::uint32_t FStateBits = 0;
  std::uint64_t FCreationTime = 0;
  std::uint64_t FModificationTime = 0;
  std::vector<std::uint8_t> FBytes;
  TStreamSource FSource;
  std::uint64_t FSourceSize = 0;
  std::vector<std::unique_ptr<TCfbElement>> FChildren;
};

// The order of names in a storage: by length in UTF-16 code units, then code unit by code
// unit after simple upper-casing. Negative, 0 or positive as with strcmp.
int CompareCfbNames(std::u16string_view left, std::u16string_view right);

class TFileAtReader;

// A stream left in a compound file on disk when the file was opened: it is read where its
// sectors lie, piece by piece, so that a large stream is never held whole. Its chain was checked
// against the file like every other.
class TCfbStreamOnDisk {
 public:
  TCfbStreamOnDisk(std::shared_ptr<const TFileAtReader> file, std::string name,
                   std::vector<std::uint32_t> sectors, std::uint32_t sectorSize,
                   std::uint64_t size);
  TCfbStreamOnDisk(TCfbStreamOnDisk&&) noexcept;
  TCfbStreamOnDisk& operator=(TCfbStreamOnDisk&&) noexcept;
  ~TCfbStreamOnDisk();

  // The element's name (UTF-8) in the root storage.
  const std::string& Name() const { return FName; }
  std::uint64_t Size() const { return FSize; }
  // Up to count bytes from offset, fewer only at the end of the stream. Throws ECompoundFile
  // naming the file when it can no longer be read (cut short since it was opened).
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;

 private:
  std::shared_ptr<const TFileAtReader> FFile;
  std::string FName;
  std::vector<std::uint32_t> FSectors;
  std::uint32_t FSectorSize;
  std::uint64_t FSize;
};

// A whole compound file: its root storage and the element tree below it.
class TCompoundFile {
 public:
  TCompoundFile();
  ~TCompoundFile();
  TCompoundFile(TCompoundFile&&) noexcept;
  TCompoundFile& operator=(TCompoundFile&&) noexcept;

  // True when the bytes start with the compound-file signature.
  static bool IsCompoundFile(std::span<const std::uint8_t> bytes);
  // True when the file exists and starts with the signature; false for anything unreadable.
  static bool IsCompoundFileAt(const std::string& path);

  // Throw ECompoundFile naming what is wrong; reading a file also names the file. With
  // damaged, a stream whose size or sectors do not hold (longer than the file, a chain that
  // breaks off or meets another) is left out of the tree and its message added to damaged; the
  // rest of the file is read as it is.
  static TCompoundFile Open(std::span<const std::uint8_t> bytes,
                            std::vector<std::string>* damaged = nullptr);
  static TCompoundFile OpenFile(const std::string& path);
  // As OpenFile, but the streams of the root storage with these names that lie in regular
  // sectors are not read: the tree holds them empty, and onDisk gets a reader for each.
  static TCompoundFile OpenFileLeaving(const std::string& path,
                                       std::span<const std::string_view> names,
                                       std::vector<TCfbStreamOnDisk>& onDisk,
                                       std::vector<std::string>* damaged = nullptr);

  TCfbElement& Root() { return *FRoot; }
  const TCfbElement& Root() const { return *FRoot; }

  // The tree as a version 3 file. Save hands the bytes to sink piece by piece, in file order.
  void Save(const std::function<void(const std::uint8_t* data, std::size_t size)>& sink) const;
  std::vector<std::uint8_t> SaveToBytes() const;
  // Creates or truncates the file. Throws ECompoundFile naming the file and the system's reason.
  void SaveToFile(const std::string& path) const;

 private:
  std::unique_ptr<TCfbElement> FRoot;
};

}  // namespace platform

// The engine's zip archive: PKZIP local headers, central directory and end record with stored
// and deflated entries (no encryption), and the adapter the OPC package talks to. Writing adds
// ZIP64 records where an entry or the archive passes 4 GB: an entry streamed in (BeginFile)
// keeps room for them in its local header, since its size is known only at its end. Reading
// takes the ZIP64 end record and extra fields of archives made elsewhere. Limit for writing:
// 65,535 entries.
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSZLib5.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {

constexpr std::uint16_t kZipMethodStored = 0;
constexpr std::uint16_t kZipMethodDeflated = 8;

struct TZipCentralRecord {
  std::uint16_t VersionMadeBy = 20;
  std::uint16_t VersionNeeded = 20;
  std::uint16_t Flags = 0;
  std::uint16_t Method = kZipMethodDeflated;
  std::uint32_t DateTime = 0;  // MS-DOS time in the low word, date in the high word
  std::uint32_t CRC32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;
  std::uint16_t DiskNumberStart = 0;
  std::uint16_t InternalAttributes = 0;
  std::uint32_t ExternalAttributes = 0x20;  // archive
  std::uint32_t LocalHeaderOffset = 0;
  std::string Name;
  std::string Extra;
  std::string Comment;
};

struct TZipLocalRecord {
  std::uint16_t VersionNeeded = 20;
  std::uint16_t Flags = 0;
  std::uint16_t Method = kZipMethodDeflated;
  std::uint32_t DateTime = 0;
  std::uint32_t CRC32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;
  std::string Name;
  std::string Extra;
  std::int64_t DataOffset = 0;  // first byte of the entry's data in the archive stream
};

struct TZipEndRecord {
  std::uint16_t DiskNumber = 0;
  std::uint16_t CentralDirectoryDisk = 0;
  std::uint16_t EntriesOnDisk = 0;
  std::uint16_t TotalEntries = 0;
  std::uint32_t CentralDirectorySize = 0;
  std::uint32_t CentralDirectoryOffset = 0;
  std::uint16_t CommentLength = 0;
};

class TXLSZipArchive;

// One entry. Read it as a stream between OpenData and CloseData (sequentially from its start);
// a read that completes the entry checks its CRC-32 and size. A large deflated entry is
// inflated ahead on a second thread while it is read from the start.
class TXLSZipFile : public TStream {
 public:
  explicit TXLSZipFile(TXLSZipArchive& archive);
  ~TXLSZipFile() override;

  const std::string& GetName() const { return FCentral.Name; }
  // Opens the entry for reading; a method other than 0 and 8 leaves it closed.
  void OpenData();
  // Entries whose data is larger than this are inflated ahead on a second thread (tests lower
  // it; 0 reads every deflated entry ahead).
  static void SetReadAheadThreshold(std::uint64_t bytes);
  // Raises "ZIP file is not open" on a closed entry; "File is not a valid ZIP file" when the
  // data ends early or does not match its CRC-32.
  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FUncompressed64); }
  // Raises "Not implemented, write".
  std::size_t Write(const void* buffer, std::size_t count) override;
  void CloseData();
  bool IsOpen() const { return FOpen; }
  // Opens, copies the whole uncompressed data to target, closes.
  void ExtractToStream(TStream& target);

  const TZipCentralRecord& Central() const { return FCentral; }
  const TZipLocalRecord& Local() const { return FLocal; }
  // The sizes and the local header's offset whatever their width (the central record's 32-bit
  // fields hold 0xFFFFFFFF where a ZIP64 field carries the value).
  std::uint64_t UncompressedSize() const { return FUncompressed64; }
  std::uint64_t CompressedSize() const { return FCompressed64; }
  std::uint64_t LocalHeaderOffset() const { return FOffset64; }
  std::uint32_t DateTime() const { return FCentral.DateTime; }
  bool Encrypted() const { return (FCentral.Flags & 1) != 0; }
  bool IsDirectory() const { return (FCentral.ExternalAttributes & 0x10) != 0; }
  // Deflate flag bits 1-2: 0 normal, 1 maximum, 2 fast, 3 super fast; 5 for other methods.
  int CompressionLevel() const;

 private:
  friend class TXLSZipArchive;
  class TReadAhead;
  void CheckComplete();
  void Open(bool readAhead);
  std::size_t ReadData(void* buffer, std::size_t count);
  TXLSZipArchive& FArchive;
  TZipCentralRecord FCentral;
  TZipLocalRecord FLocal;
  std::unique_ptr<TDecompressionStream> FInflater;
  std::unique_ptr<TReadAhead> FReadAhead;  // after FInflater: stopped before it goes
  bool FOpen = false;
  std::int64_t FPosition = 0;  // bytes of uncompressed data read so far
  std::uint32_t FRunningCRC = 0;
  bool FSequential = true;  // read from the start without skipping: the CRC can be checked
  // The sizes and the header offset, whatever their width.
  std::uint64_t FCompressed64 = 0;
  std::uint64_t FUncompressed64 = 0;
  std::uint64_t FOffset64 = 0;
};

class TXLSZipArchive {
 public:
  enum TState { zsClosed, zsReading, zsWriting };

  TXLSZipArchive() = default;
  TXLSZipArchive(const TXLSZipArchive&) = delete;
  TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;
  // Releases only: an archive being written must be closed explicitly to get its directory.
  ~TXLSZipArchive();

  // Closes, then starts a new archive on stream (which must be seekable; not owned).
  void OpenWrite(TStream& stream);
  // Starts an entry; write its data to the returned stream and hand it to EndFile. Raises
  // "There is an active zip" while another entry is open, "Duplicate file \"NAME\" in Zip".
  std::unique_ptr<TCompressionStream> BeginFile(const std::string& name);
  void EndFile(std::unique_ptr<TCompressionStream> stream);
  // A whole entry from source's current position to its end; stored when that is empty.
  void AddFile(const std::string& name, TStream& source);
  // Closes, then reads the directory of the archive on stream (not owned). Raises "File is
  // not a valid ZIP file" for a damaged directory, "Unknown zip file" for a missing header.
  void OpenRead(TStream& stream);
  // Index of the first entry whose name equals name ignoring ASCII case; -1 when none.
  int IndexOf(std::string_view name) const;
  TXLSZipFile& GetItems(int index) const;
  int Count() const { return static_cast<int>(FEntries.size()); }
  // Writing: the central directory and the end record. Then forgets the stream and entries.
  void Close();

  TState State() const { return FState; }
  TStream& Stream() const;
  const TZipEndRecord& EndRecord() const { return FEndRecord; }
  // '\' to '/', drive prefix and "//server/share/" removed.
  static std::string NormalizeName(std::string_view name);
  // Sizes and offsets above this take ZIP64 records (4 GB - 1; tests lower it).
  void SetZip64Threshold(std::uint64_t value) { FZip64Threshold = value; }

 private:
  TXLSZipFile& StartEntry(const std::string& name, std::uint16_t method, bool zip64Room);
  void WriteCentralDirectory();
  void WriteEndRecords(std::uint64_t start, std::uint64_t end);
  void WriteLocalHeader(const TXLSZipFile& entry);
  void FinishEntry(TXLSZipFile& entry, std::uint32_t crc, std::uint64_t uncompressed);
  bool FindEndRecord(std::int64_t size, std::int64_t& position);
  void ReadCentralDirectory(std::int64_t endPosition, std::int64_t size);
  bool ReadZip64EndRecord(std::int64_t endPosition, std::int64_t size, std::uint64_t& entries,
                          std::uint64_t& directorySize, std::uint64_t& directoryOffset,
                          std::int64_t& directoryEnd);
  void ScanLocalHeaders(std::int64_t size);
  // limit: where the entry's data must end (its directory's start, else the archive's end).
  void ReadLocalHeader(TXLSZipFile& entry, std::int64_t size, std::int64_t limit);
  static void CheckEntrySizes(const TXLSZipFile& entry, std::int64_t limit);
  void ReleaseEntries();

  TState FState = zsClosed;
  TStream* FStream = nullptr;  // not owned
  TZipEndRecord FEndRecord;
  std::int64_t FEndRecordOffset = 0;
  std::int64_t FNextHeaderOffset = 0;
  TXLSZipFile* FWritingEntry = nullptr;
  TCompressionStream* FActiveStream = nullptr;  // observed: the caller owns it until EndFile
  std::vector<std::unique_ptr<TXLSZipFile>> FEntries;
  std::uint64_t FZip64Threshold = 0xFFFFFFFFu;
  friend class TXLSZipFile;
  // Held by whoever moves or reads the stream while an entry may be read ahead.
  std::mutex FStreamLock;
};

// The read stream handed out by the adapter: opens its entry when created and closes it when
// destroyed. Writing raises "Not implemented, write".
class TXLSOwnerStream : public TStream {
 public:
  explicit TXLSOwnerStream(TXLSZipFile& entry);
  ~TXLSOwnerStream() override;
  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return FEntry.Size(); }
  const std::string& Name() const { return FEntry.GetName(); }

 private:
  TXLSZipFile& FEntry;
};

// The part name of a stream the zip adapter handed out; empty for any other stream.
std::string StreamPartName(const TStream& stream);

// What the OPC package needs of a zip archive.
class TXLSZipArchiveIntf {
 public:
  virtual ~TXLSZipArchiveIntf() = default;
  virtual int Count() = 0;
  virtual void OpenRead(TStream& stream) = 0;
  virtual int IndexOf(const std::string& name) = 0;
  // Raises "Can not find file NAME in ZIP" when absent, EReadBound for a part that inflates
  // beyond kMaxPartBytes.
  virtual std::unique_ptr<TStream> OpenFile(const std::string& name) = 0;
  // Path split at its last '/' (none, or only a leading one: no directory).
  virtual std::unique_ptr<TStream> CreateFile(const std::string& path) = 0;
  virtual std::unique_ptr<TStream> CreateFileInDir(const std::string& dir,
                                                   const std::string& name) = 0;
  // Raises "Stream is not TCompressionStream" for a stream CreateFile did not give.
  virtual void CloseFile(std::unique_ptr<TStream> stream) = 0;
  virtual void WriteFile(const std::string& path, TStream& stream) = 0;
  virtual void WriteFileInDir(const std::string& dir, const std::string& name, TStream& stream) = 0;
  virtual void OpenWrite(TStream& stream) = 0;
  virtual void Close() = 0;
};

class TXLSZipArchiveIntfXLS : public TXLSZipArchiveIntf {
 public:
  int Count() override { return FArchive.Count(); }
  void OpenRead(TStream& stream) override { FArchive.OpenRead(stream); }
  int IndexOf(const std::string& name) override { return FArchive.IndexOf(name); }
  std::unique_ptr<TStream> OpenFile(const std::string& name) override;
  std::unique_ptr<TStream> CreateFile(const std::string& path) override;
  std::unique_ptr<TStream> CreateFileInDir(const std::string& dir,
                                           const std::string& name) override;
  void CloseFile(std::unique_ptr<TStream> stream) override;
  void WriteFile(const std::string& path, TStream& stream) override;
  void WriteFileInDir(const std::string& dir, const std::string& name, TStream& stream) override;
  void OpenWrite(TStream& stream) override { FArchive.OpenWrite(stream); }
  void Close() override { FArchive.Close(); }
  TXLSZipArchive& Archive() { return FArchive; }

 private:
  TXLSZipArchive FArchive;
};

}  // namespace ssruntime

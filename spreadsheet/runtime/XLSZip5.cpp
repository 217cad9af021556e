/*
 * Writes and reads ZIP archives on a stream that the caller owns, with ZIP64 records where 32-bit
 * fields are too small. Writing takes one entry at a time: a provisional local header, the data,
 * then the same header rewritten with the real sizes and CRC, and on Close the central directory.
 * Reading finds that directory from the end of the stream, or walks the local headers when there
 * is none, and checks positions and sizes before an entry is opened. Entries share the stream, so
 * reads take FStreamLock; large deflated entries are inflated ahead on a second thread.
 */
#include "spreadsheet/runtime/XLSZip5.h"

#include "spreadsheet/runtime/ReadBounds.h"

#include "platform/Clock.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <initializer_list>
#include <thread>
#include <utility>

namespace ssruntime {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50;    // "PK" 3 4
constexpr std::uint32_t kCentralSignature = 0x02014B50;  // "PK" 1 2
constexpr std::uint32_t kEndSignature = 0x06054B50;      // "PK" 5 6
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;  // sizes follow the data
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint32_t kMaxZip32 = 0xFFFFFFFFu;  // a 32-bit field that says "see ZIP64"
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::size_t kZip64LocalExtraSize = 20;  // id, length, uncompressed and compressed size
constexpr std::uint16_t kZip64Version = 45;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;      // "PK" 6 6
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;  // "PK" 6 7
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kMaxEntries = 65535;  // the end record counts in 16 bits
constexpr std::size_t kExtractBlock = 4095;

constexpr const char* kInvalidZip = "File is not a valid ZIP file";
// Deflate turns at most 1,032 bytes into one (a 258-byte match coded in two bits): an entry
// that claims to inflate to more than that is damaged or hostile.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

ESpreadsheet InvalidEntry(const std::string& name) {
  return ESpreadsheet(std::string(kInvalidZip) + ": " + name);
}

// Put16, Put32 and Put64 store the lowest byte first whatever the host's byte order: 0x04034B50
// becomes 50 4B 03 04.
void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, static_cast<std::uint16_t>(value));
  Put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
void Put64(std::uint8_t* at, std::uint64_t value) {
  Put32(at, static_cast<std::uint32_t>(value));
  Put32(at + 4, static_cast<std::uint32_t>(value >> 32));
}
// A ZIP64 extra field holding the values in their order.
std::string Zip64Extra(std::initializer_list<std::uint64_t> values) {
  // Two values make 4 + 16 = 20 bytes with a length field of 16. That total is
  // kZip64LocalExtraSize, by which FinishEntry tells whether room was kept.
  std::string extra(4 + 8 * values.size(), '\0');
  auto* at = reinterpret_cast<std::uint8_t*>(extra.data());
  Put16(at, kZip64ExtraId);
  Put16(at + 2, static_cast<std::uint16_t>(8 * values.size()));
  at += 4;
  for (std::uint64_t value : values) {
    Put64(at, value);
    at += 8;
  }
  return extra;
}
std::uint16_t Get16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(Get16(at)) | (static_cast<std::uint32_t>(Get16(at + 2)) << 16);
}
std::uint64_t Get64(const std::uint8_t* at) {
  return static_cast<std::uint64_t>(Get32(at)) | (static_cast<std::uint64_t>(Get32(at + 4)) << 32);
}

// The values a ZIP64 extra field gives for the 32-bit fields that hold 0xFFFFFFFF: it lists
// them in this order, each only when its field says "see ZIP64". False when the extra data
// lacks the field or one of the values it must hold.
struct TZip64Values {
  std::uint64_t* Uncompressed = nullptr;  // null: its 32-bit field holds the value
  std::uint64_t* Compressed = nullptr;
  std::uint64_t* Offset = nullptr;
};
// Steps over fields with other ids and uses the first ZIP64 one. When just the compressed size is
// asked for, it comes from the first 8 bytes, since values that are not asked for take no room.
// With nothing asked for, the answer is true even without such a field, but a field that claims
// more bytes than remain gives false.
bool ReadZip64Extra(std::string_view extra, const TZip64Values& values) {
  std::size_t at = 0;
  // The position stays within extra.size(), because each advance is checked first, so this
  // subtraction cannot wrap.
  while (extra.size() - at >= 4) {
    const auto* header = reinterpret_cast<const std::uint8_t*>(extra.data() + at);
    const std::uint16_t id = Get16(header);
    const std::size_t length = Get16(header + 2);
    at += 4;
    if (extra.size() - at < length) return false;
    if (id == kZip64ExtraId) {
      const auto* field = reinterpret_cast<const std::uint8_t*>(extra.data() + at);
      std::size_t used = 0;
      for (std::uint64_t* value : {values.Uncompressed, values.Compressed, values.Offset}) {
        if (value == nullptr) continue;
        if (length - used < 8) return false;
        *value = Get64(field + used);
        used += 8;
      }
      return true;
    }
    at += length;
  }
  return values.Uncompressed == nullptr && values.Compressed == nullptr && values.Offset == nullptr;
}

// Local and central headers share one block of fields (from "version needed" to "extra
// length"); it starts at offset 4 of a local header and at offset 6 of a central one.
template <typename TRecord>
void PutSharedFields(std::uint8_t* at, const TRecord& record) {
  // The block takes 2+2+2+4+4+4+4+2+2 = 26 bytes. It therefore ends a local header at 30 and
  // reaches offset 32 of a central one, where the comment length follows. Lengths are cut to 16
  // bits here; StartEntry refuses names that need more.
  Put16(at, record.VersionNeeded);
  Put16(at + 2, record.Flags);
  Put16(at + 4, record.Method);
  Put32(at + 6, record.DateTime);
  Put32(at + 10, record.CRC32);
  Put32(at + 14, record.CompressedSize);
  Put32(at + 18, record.UncompressedSize);
  Put16(at + 22, static_cast<std::uint16_t>(record.Name.size()));
  Put16(at + 24, static_cast<std::uint16_t>(record.Extra.size()));
}

// Reads the shared block; answers the name and extra-field lengths.
template <typename TRecord>
std::pair<std::uint16_t, std::uint16_t> GetSharedFields(const std::uint8_t* at, TRecord& record) {
  record.VersionNeeded = Get16(at);
  record.Flags = Get16(at + 2);
  record.Method = Get16(at + 4);
  record.DateTime = Get32(at + 6);
  record.CRC32 = Get32(at + 10);
  record.CompressedSize = Get32(at + 14);
  record.UncompressedSize = Get32(at + 18);
  return {Get16(at + 22), Get16(at + 24)};
}

std::uint32_t DosDateTime() {
  const platform::TLocalTime now = platform::NowLocal();
  // Seconds are kept in steps of two: 13:45:30 gives 26,624 + 1,440 + 15 = 28,079. Years count
  // from 1980 and earlier ones are raised to it, since a negative difference would spoil the upper
  // bits.
  const auto time =
      static_cast<std::uint32_t>((now.Hour << 11) | (now.Minute << 5) | (now.Second / 2));
  const auto date = static_cast<std::uint32_t>(((std::max(now.Year, 1980) - 1980) << 9) |
                                               (now.Month << 5) | now.Day);
  return (date << 16) | time;
}

// Bytes outside A to Z are compared as they are, so in a UTF-8 name just the ASCII letters match
// regardless of case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Reads count bytes at offset of a stream of the given size; false when they are not all there.
bool ReadAt(TStream& stream, std::int64_t size, std::int64_t offset, void* buffer,
            std::size_t count) {
  // Compares count with size - offset and not offset + count with size, so a huge offset from a
  // damaged file cannot overflow. The difference is not negative, because offset was checked
  // against size before.
  if (offset < 0 || offset > size || static_cast<std::int64_t>(count) > size - offset) return false;
  stream.SetPosition(offset);
  return stream.Read(buffer, count) == count;
}

std::string ReadText(TStream& stream, std::int64_t size, std::int64_t offset, std::size_t count) {
  // Callers pass lengths from 16-bit fields, so at most 65,535 bytes are allocated before ReadAt
  // finds out whether they exist.
  std::string text(count, '\0');
  if (!ReadAt(stream, size, offset, text.data(), count)) throw ESpreadsheet(kInvalidZip);
  return text;
}

}  // namespace

// --- TXLSZipFile -------------------------------------------------------------------------

namespace {
// Deflated entries larger than this, 1 MiB unless set otherwise, get a read-ahead thread when they
// are opened. Atomic, so it may change while other threads open entries.
std::atomic<std::uint64_t> gReadAheadThreshold{1u << 20};
}  // namespace

// Inflates an entry ahead of its reader on a second thread. A few blocks go round between
// the two, reused, so memory stays flat. The archive's stream is only touched under its lock.
class TXLSZipFile::TReadAhead {
 public:
  static constexpr std::size_t kBlockSize = 1 << 17;
  static constexpr std::size_t kBlocks = 4;

  TReadAhead(TDecompressionStream& inflater, std::mutex& streamLock, std::uint64_t size)
      : FInflater(inflater), FStreamLock(streamLock), FLeft(size), FThread([this] { Run(); }) {}
  // The thread may be in the middle of a block and need FStreamLock to finish it, so this must not
  // run while the caller holds that lock. CloseData keeps to this.
  ~TReadAhead() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

  // Up to count bytes; 0 at the end of the data (or when it ended early).
  std::size_t Read(void* buffer, std::size_t count) {
    // A read is served from one block and can come back shorter than asked: with 1,000 bytes left
    // in the block, a request for 4,095 gets 1,000.
    if (FAt == FCurrent.size()) {
      std::unique_lock lock(FMutex);
      // FCurrent has no capacity before the first block. Later the used block goes back here so
      // that the thread can fill it again.
      if (FCurrent.capacity() > 0) {
        FFree.push_back(std::move(FCurrent));
        FChanged.notify_all();
      }
      FCurrent = std::vector<std::uint8_t>();
      FAt = 0;
      FChanged.wait(lock, [this] { return !FReady.empty() || FDone; });
      // Blocks inflated before a failure are delivered first, and the error surfaces when they are
      // used up. FError stays set, so a further read raises it again.
      if (FReady.empty()) {
        if (FError) std::rethrow_exception(FError);
        return 0;
      }
      FCurrent = std::move(FReady.front());
      FReady.pop_front();
    }
    const std::size_t take = std::min(count, FCurrent.size() - FAt);
    std::memcpy(buffer, FCurrent.data() + FAt, take);
    FAt += take;
    return take;
  }

 private:
  void Run() {
    std::size_t created = 0;
    try {
      while (FLeft > 0) {
        std::vector<std::uint8_t> block;
        {
          std::unique_lock lock(FMutex);
          // FStreamLock is not held while waiting for a free block. Otherwise a reader that pauses
          // halfway through its entry would keep other entries from using the stream.
          FChanged.wait(lock, [&] { return FStop || !FFree.empty() || created < kBlocks; });
          if (FStop) break;
          if (!FFree.empty()) {
            block = std::move(FFree.back());
            FFree.pop_back();
          } else {
            ++created;
          }
        }
        // The last block shrinks to what is left: 300,000 bytes come as 131,072, 131,072 and
        // 37,856.
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(FLeft, kBlockSize)));
        std::size_t got = 0;
        {
          // Held for one whole block. Between blocks others may move the stream, and the
          // inflater's Read puts it back through Reposition.
          std::lock_guard streamLock(FStreamLock);
          while (got < block.size()) {
            const std::size_t n = FInflater.Read(block.data() + got, block.size() - got);
            if (n == 0) break;
            got += n;
          }
        }
        block.resize(got);
        FLeft -= got;
        const bool ended = got == 0;
        {
          std::lock_guard lock(FMutex);
          if (!ended) FReady.push_back(std::move(block));
        }
        FChanged.notify_all();
        if (ended) break;  // the data ended before its size: the reader reports it
      }
    } catch (...) {
      std::lock_guard lock(FMutex);
      FError = std::current_exception();
    }
    {
      // Reached after a failure or a stop as well, so a waiting reader wakes up in those cases
      // too.
      std::lock_guard lock(FMutex);
      FDone = true;
    }
    FChanged.notify_all();
  }

  TDecompressionStream& FInflater;
  std::mutex& FStreamLock;
  std::uint64_t FLeft;  // bytes still to inflate (the thread's own)
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::vector<std::uint8_t>> FReady;  // inflated, in order
  std::vector<std::vector<std::uint8_t>> FFree;
  std::vector<std::uint8_t> FCurrent;  // the reader's block (no lock: only the reader uses it)
  std::size_t FAt = 0;
  bool FStop = false;
  bool FDone = false;
  std::exception_ptr FError;
  std::thread FThread;  // last: started once everything above exists
};

TXLSZipFile::TXLSZipFile(TXLSZipArchive& archive) : FArchive(archive) {}

TXLSZipFile::~TXLSZipFile() {
  CloseData();
}

void TXLSZipFile::SetReadAheadThreshold(std::uint64_t bytes) {
  gReadAheadThreshold = bytes;
}

int TXLSZipFile::CompressionLevel() const {
  if (FCentral.Method != kZipMethodDeflated) return 5;
  // The level sits in bits 1 and 2 of the flags: 0x0806 gives 3. The 5 for entries that are not
  // deflated lies outside what these two bits can express.
  return (FCentral.Flags >> 1) & 3;
}

void TXLSZipFile::OpenData() {
  Open(true);
}

void TXLSZipFile::Open(bool readAhead) {
  // Has to come before the lock is taken, since it may join the read-ahead thread and takes
  // FStreamLock itself.
  CloseData();
  std::lock_guard streamLock(FArchive.FStreamLock);
  TStream& stream = FArchive.Stream();
  stream.SetPosition(FLocal.DataOffset);
  FPosition = 0;
  FRunningCRC = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  FSequential = true;
  // An entry with a method other than these two stays closed, and Read and Seek then raise.
  if (FCentral.Method == kZipMethodDeflated) {
    FInflater =
        std::make_unique<TDecompressionStream>(stream, static_cast<std::int64_t>(FCompressed64));
    FOpen = true;
    // FStreamLock is still held here, so the new thread gets to inflate its first block after Open
    // has returned.
    if (readAhead && FUncompressed64 > gReadAheadThreshold)
      FReadAhead = std::make_unique<TReadAhead>(*FInflater, FArchive.FStreamLock, FUncompressed64);
  } else if (FCentral.Method == kZipMethodStored) {
    FOpen = true;
  }
}

void TXLSZipFile::CheckComplete() {
  // The running CRC covers the whole entry only when it was read from the start without a jump;
  // after a Seek elsewhere the comparison is left out.
  if (FSequential && FRunningCRC != FCentral.CRC32) throw ESpreadsheet(kInvalidZip);
}

std::size_t TXLSZipFile::ReadData(void* buffer, std::size_t count) {
  // No lock on this path: the read-ahead thread needs FStreamLock to fill the next block, and a
  // reader holding it while waiting would block both for good.
  if (FReadAhead) return FReadAhead->Read(buffer, count);
  std::lock_guard streamLock(FArchive.FStreamLock);
  if (FInflater) return FInflater->Read(buffer, count);
  TStream& stream = FArchive.Stream();
  // Set for each read, since other entries may have moved the shared stream since the last one.
  stream.SetPosition(FLocal.DataOffset + FPosition);
  return stream.Read(buffer, count);
}

std::size_t TXLSZipFile::Read(void* buffer, std::size_t count) {
  if (!FOpen) throw ESpreadsheet("ZIP file is not open");
  const std::uint64_t left = FUncompressed64 - static_cast<std::uint64_t>(FPosition);
  // Capped at the recorded size: at position 7 of 10, a request for 100 becomes 3. The position
  // does not pass the size, so the difference above cannot wrap.
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, count));
  if (wanted == 0) return 0;
  const std::size_t got = ReadData(buffer, wanted);
  // Data that ends before its recorded size is damaged; reporting a short entry as complete
  // would hand the package reader a cut part.
  if (got == 0) throw ESpreadsheet(kInvalidZip);
  FRunningCRC = static_cast<std::uint32_t>(
      crc32(FRunningCRC, static_cast<const Bytef*>(buffer), static_cast<uInt>(got)));
  FPosition += static_cast<std::int64_t>(got);
  // The read that delivers the last byte also compares the CRC, so wrong content raises there and
  // not at the first read.
  if (FPosition == static_cast<std::int64_t>(FUncompressed64)) CheckComplete();
  return got;
}

std::int64_t TXLSZipFile::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (!FOpen) throw ESpreadsheet("ZIP file is not open");
  const auto size = static_cast<std::int64_t>(FUncompressed64);
  const std::int64_t target = origin == TSeekOrigin::soBeginning ? offset
                              : origin == TSeekOrigin::soCurrent ? FPosition + offset
                                                                 : size + offset;
  // Asking for the current position costs nothing and keeps the CRC check alive. An offset of -22
  // from the end of 1,000 bytes means 978.
  if (target == FPosition) return FPosition;
  if (target == 0) {
    OpenData();  // back to the start: reading from there checks the CRC again
    return 0;
  }
  if (target < 0 || target > size) throw ESpreadsheet("Invalid stream operation");
  if (FReadAhead) {
    // The thread has inflated past the reader: start over without it and skip to the target.
    Open(false);
  }
  // Has to follow Open, which turns the flag on again. Open in turn has to come before the lock
  // below, since it takes the same one.
  FSequential = false;
  std::lock_guard streamLock(FArchive.FStreamLock);
  if (FInflater) {
    // The inflater reports the place it reached, which lies short of the target when the data ends
    // early.
    FPosition = FInflater->Seek(target, TSeekOrigin::soBeginning);
  } else {
    FPosition = target;
  }
  return FPosition;
}

std::size_t TXLSZipFile::Write(const void*, std::size_t) {
  throw ESpreadsheet("Not implemented, write");
}

void TXLSZipFile::CloseData() {
  // The thread uses the inflater, so it is joined before the inflater goes, and outside
  // FStreamLock, which it may be waiting for. The inflater is then destroyed under the lock,
  // because its destructor may move the stream.
  FReadAhead.reset();
  if (FInflater) {
    std::lock_guard streamLock(FArchive.FStreamLock);
    FInflater.reset();
  }
  FOpen = false;
}

void TXLSZipFile::ExtractToStream(TStream& target) {
  OpenData();
  std::uint8_t block[kExtractBlock];
  auto left = static_cast<std::int64_t>(FUncompressed64);
  // Read raises when the data runs out early and compares the CRC at the last byte, so a normal
  // end of this loop means that the entry was complete. After a failure, part of it may already be
  // in the target.
  while (left > 0) {
    const std::size_t got =
        Read(block, static_cast<std::size_t>(std::min<std::int64_t>(left, kExtractBlock)));
    if (got == 0) break;
    target.WriteBuffer(block, got);
    left -= static_cast<std::int64_t>(got);
  }
  if (FUncompressed64 == 0) CheckComplete();  // an empty entry has a CRC too
  CloseData();
}

// --- TXLSZipArchive: writing -------------------------------------------------------------

TXLSZipArchive::~TXLSZipArchive() {
  // Writes no central directory: an archive being written is complete only after Close, which can
  // raise.
  ReleaseEntries();
}

TStream& TXLSZipArchive::Stream() const {
  if (FStream == nullptr) throw ESpreadsheet("ZIP file is not open");
  return *FStream;
}

std::string TXLSZipArchive::NormalizeName(std::string_view name) {
  // C:\data\a.xml becomes data/a.xml, and \\server\share\x\a.xml becomes x/a.xml. Backslashes are
  // turned first so that one search covers both spellings.
  std::string result(name);
  std::replace(result.begin(), result.end(), '\\', '/');
  if (const auto drive = result.find(":/"); drive != std::string::npos) result.erase(0, drive + 2);
  if (const auto unc = result.find("//"); unc != std::string::npos) {
    result.erase(0, unc + 2);
    for (int component = 0; component < 2; ++component) {  // server, then share
      const auto slash = result.find('/');
      result.erase(0, slash == std::string::npos ? result.size() : slash + 1);
    }
  }
  return result;
}

void TXLSZipArchive::OpenWrite(TStream& stream) {
  // Ends a previous archive first and raises if one of its entries is still being written. The new
  // stream is not owned and must live until this archive is closed. Entries begin at its present
  // position, and their offsets count from the stream's start.
  Close();
  FStream = &stream;
  FState = zsWriting;
  FEndRecord = TZipEndRecord{};
  FNextHeaderOffset = stream.Position();
}

TXLSZipFile& TXLSZipArchive::StartEntry(const std::string& name, std::uint16_t method,
                                        bool zip64Room) {
  if (FState != zsWriting) throw ESpreadsheet("ZIP file is not open");
  // One entry at a time, since the data goes straight into the shared stream and its length shows
  // only at the end.
  if (FWritingEntry != nullptr) throw ESpreadsheet("There is an active zip");
  const std::string normalized = NormalizeName(name);
  // IndexOf ignores ASCII case and returns the first match, so a second entry whose name differs
  // in case alone could not be found by name.
  if (IndexOf(normalized) >= 0) throw ESpreadsheet("Duplicate file \"" + normalized + "\" in Zip");
  if (FEntries.size() >= kMaxEntries) {
    throw ESpreadsheet("zip entry '" + normalized +
                       "': an archive without ZIP64 holds at most 65535 entries");
  }
  if (normalized.size() > 0xFFFF)
    throw ESpreadsheet("zip entry name of " + std::to_string(normalized.size()) +
                       " bytes is too long");
  auto entry = std::make_unique<TXLSZipFile>(*this);
  TZipCentralRecord& central = entry->FCentral;
  central.Name = normalized;
  central.Method = method;
  // Names are ASCII part names in practice; any other name is stored as UTF-8 and says so.
  central.Flags = IsAscii(normalized) ? 0 : kFlagUtf8Name;
  central.DateTime = DosDateTime();
  entry->FOffset64 = static_cast<std::uint64_t>(FNextHeaderOffset);
  TZipLocalRecord& local = entry->FLocal;
  local.Flags = central.Flags;
  local.Method = method;
  local.DateTime = central.DateTime;
  local.Name = normalized;
  // The real sizes are not known yet, and the header cannot grow once data follows it, so the
  // ZIP64 field is reserved now with zeros.
  if (zip64Room) {
    local.Extra = Zip64Extra({0, 0});
    local.VersionNeeded = central.VersionNeeded = kZip64Version;
  }
  // At offset 0, the 15-byte name xl/workbook.xml and the 20-byte ZIP64 field put the data at 30 +
  // 15 + 20 = 65.
  local.DataOffset =
      FNextHeaderOffset +
      static_cast<std::int64_t>(kLocalHeaderSize + normalized.size() + local.Extra.size());
  FEntries.push_back(std::move(entry));
  // FEntries holds pointers, so this entry stays where it is when the list grows.
  FWritingEntry = FEntries.back().get();
  FStream->SetPosition(FNextHeaderOffset);
  WriteLocalHeader(*FWritingEntry);
  return *FWritingEntry;
}

// Runs twice per entry, from StartEntry with provisional values and from FinishEntry with the real
// ones. The name and the extra field must have the same length both times, or the second header
// would run into the data.
void TXLSZipArchive::WriteLocalHeader(const TXLSZipFile& entry) {
  const TZipLocalRecord& local = entry.FLocal;
  std::uint8_t header[kLocalHeaderSize];
  Put32(header, kLocalSignature);
  PutSharedFields(header + 4, local);
  FStream->WriteBuffer(header, sizeof header);
  FStream->WriteBuffer(local.Name.data(), local.Name.size());
  FStream->WriteBuffer(local.Extra.data(), local.Extra.size());
}

std::unique_ptr<TCompressionStream> TXLSZipArchive::BeginFile(const std::string& name) {
  // The size is unknown here, so room for the ZIP64 field is kept in each case. The caller owns
  // the returned stream and hands it back to EndFile; FActiveStream serves to recognise it there.
  StartEntry(name, kZipMethodDeflated, true);
  auto stream = std::make_unique<TCompressionStream>(1, true, *FStream);
  // The entry's writer produces its bytes while deflate runs beside it.
  stream->RunInBackground();
  FActiveStream = stream.get();
  return stream;
}

void TXLSZipArchive::FinishEntry(TXLSZipFile& entry, std::uint32_t crc,
                                 std::uint64_t uncompressed) {
  // Expects the stream right behind the entry's compressed data: a DataOffset of 65 and a position
  // of 1,065 give 1,000 compressed bytes.
  const std::int64_t end = FStream->Position();
  const auto compressed = static_cast<std::uint64_t>(end - entry.FLocal.DataOffset);
  const bool large = uncompressed > FZip64Threshold || compressed > FZip64Threshold;
  const bool room = entry.FLocal.Extra.size() == kZip64LocalExtraSize;
  // Without the reserved field there is no place for 64-bit sizes, because the data already
  // follows the header.
  if (large && !room) {
    throw ESpreadsheet("zip entry '" + entry.GetName() + "': " + std::to_string(uncompressed) +
                       " bytes exceed the 4 GB an entry of known size may hold");
  }
  entry.FUncompressed64 = uncompressed;
  entry.FCompressed64 = compressed;
  // Filled for small entries as well, whose 32-bit fields then hold the true sizes too.
  if (room) entry.FLocal.Extra = Zip64Extra({uncompressed, compressed});
  entry.FLocal.CRC32 = crc;
  entry.FCentral.CRC32 = crc;
  // When either size passes the threshold, both 32-bit fields are set to 0xFFFFFFFF, as the ZIP64
  // field carries the two together.
  entry.FLocal.CompressedSize = entry.FCentral.CompressedSize =
      large ? kMaxZip32 : static_cast<std::uint32_t>(compressed);
  entry.FLocal.UncompressedSize = entry.FCentral.UncompressedSize =
      large ? kMaxZip32 : static_cast<std::uint32_t>(uncompressed);
  FStream->SetPosition(static_cast<std::int64_t>(entry.FOffset64));
  WriteLocalHeader(entry);
  FStream->Seek(0, TSeekOrigin::soEnd);
  FNextHeaderOffset = end;
  ++FEndRecord.EntriesOnDisk;
  ++FEndRecord.TotalEntries;
  FWritingEntry = nullptr;
  FActiveStream = nullptr;
}

void TXLSZipArchive::EndFile(std::unique_ptr<TCompressionStream> stream) {
  if (FWritingEntry == nullptr || stream.get() != FActiveStream) {
    throw ESpreadsheet("EndFile: the stream is not the one of the entry being written");
  }
  // TotalIn and CRC32 cover bytes that have reached deflate, so gathered ones are flushed first.
  // Finish has to come before FinishEntry, which takes the stream's position as the end of the
  // data.
  stream->Flush();
  const std::uint64_t uncompressed = stream->TotalIn();
  const std::uint32_t crc = stream->CRC32();
  stream->Finish();
  stream.reset();
  FinishEntry(*FWritingEntry, crc, uncompressed);
}

void TXLSZipArchive::AddFile(const std::string& name, TStream& source) {
  // Chooses the method and the ZIP64 room; the sizes in the headers come from the deflater's own
  // count. An empty source becomes a stored entry with CRC 0 and no data.
  const std::int64_t size = source.Size() - source.Position();
  // Deflate may grow data a little: room for ZIP64 records well before the limit.
  const bool zip64Room = static_cast<std::uint64_t>(size) > FZip64Threshold / 2;
  TXLSZipFile& entry =
      StartEntry(name, size > 0 ? kZipMethodDeflated : kZipMethodStored, zip64Room);
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  std::uint64_t uncompressed = 0;
  if (size > 0) {
    TCompressionStream deflater(1, true, *FStream);
    deflater.CompressStream(source);
    crc = deflater.CRC32();
    uncompressed = deflater.TotalIn();
    deflater.Finish();
  }
  FinishEntry(entry, crc, uncompressed);
}

void TXLSZipArchive::Close() {
  if (FState == zsWriting) {
    // Raised before anything is written or released, so the entry can still be ended and Close
    // called again.
    if (FWritingEntry != nullptr) throw ESpreadsheet("There is an active zip");
    WriteCentralDirectory();
  }
  ReleaseEntries();
}

void TXLSZipArchive::WriteCentralDirectory() {
  FStream->Seek(0, TSeekOrigin::soEnd);
  const auto start = static_cast<std::uint64_t>(FStream->Position());
  for (const auto& entry : FEntries) {
    TZipCentralRecord& central = entry->FCentral;
    // The ZIP64 field holds the values whose 32-bit fields say "see ZIP64", in this order.
    const bool largeSizes = central.UncompressedSize == kMaxZip32;
    const bool farOffset = entry->FOffset64 > FZip64Threshold;
    central.LocalHeaderOffset =
        farOffset ? kMaxZip32 : static_cast<std::uint32_t>(entry->FOffset64);
    if (largeSizes && farOffset)
      central.Extra = Zip64Extra({entry->FUncompressed64, entry->FCompressed64, entry->FOffset64});
    else if (largeSizes)
      central.Extra = Zip64Extra({entry->FUncompressed64, entry->FCompressed64});
    else if (farOffset)
      central.Extra = Zip64Extra({entry->FOffset64});
    // Extra field and versions have to be settled before the header is built, which holds the
    // extra length. A far offset alone gives a field of 12 bytes, large sizes with a far offset
    // one of 28.
    if (largeSizes || farOffset) central.VersionNeeded = central.VersionMadeBy = kZip64Version;
    std::uint8_t header[kCentralHeaderSize];
    Put32(header, kCentralSignature);
    Put16(header + 4, central.VersionMadeBy);
    PutSharedFields(header + 6, central);
    Put16(header + 32, static_cast<std::uint16_t>(central.Comment.size()));
    Put16(header + 34, central.DiskNumberStart);
    Put16(header + 36, central.InternalAttributes);
    Put32(header + 38, central.ExternalAttributes);
    Put32(header + 42, central.LocalHeaderOffset);
    FStream->WriteBuffer(header, sizeof header);
    FStream->WriteBuffer(central.Name.data(), central.Name.size());
    FStream->WriteBuffer(central.Extra.data(), central.Extra.size());
    FStream->WriteBuffer(central.Comment.data(), central.Comment.size());
  }
  WriteEndRecords(start, static_cast<std::uint64_t>(FStream->Position()));
}

// The end record; before it, when the directory lies or reaches past the limit, the ZIP64 end
// record and its locator.
void TXLSZipArchive::WriteEndRecords(std::uint64_t start, std::uint64_t end) {
  const std::uint64_t size = end - start;
  const bool zip64 = start > FZip64Threshold || size > FZip64Threshold;
  if (zip64) {
    // Zero-filled because the disk numbers, at 16 and 20 of the record and at 4 of the locator,
    // are not set below.
    std::uint8_t record[kZip64EndRecordSize + kZip64LocatorSize] = {};
    Put32(record, kZip64EndSignature);
    // The stored length leaves out the signature and this field itself: 56 - 12 = 44.
    Put64(record + 4, kZip64EndRecordSize - 12);
    Put16(record + 12, kZip64Version);
    Put16(record + 14, kZip64Version);
    Put64(record + 24, FEndRecord.EntriesOnDisk);
    Put64(record + 32, FEndRecord.TotalEntries);
    Put64(record + 40, size);
    Put64(record + 48, start);
    std::uint8_t* locator = record + kZip64EndRecordSize;
    Put32(locator, kZip64LocatorSignature);
    // The ZIP64 record is written right where the directory ends, so that position is also the
    // record's own offset.
    Put64(locator + 8, end);
    Put32(locator + 16, 1);
    FStream->WriteBuffer(record, sizeof record);
  }
  // In the ZIP64 case both fields hold 0xFFFFFFFF. The entry counts stay real, as StartEntry
  // admits no more entries than 16 bits can count.
  FEndRecord.CentralDirectorySize = zip64 ? kMaxZip32 : static_cast<std::uint32_t>(size);
  FEndRecord.CentralDirectoryOffset = zip64 ? kMaxZip32 : static_cast<std::uint32_t>(start);
  std::uint8_t record[kEndRecordSize];
  Put32(record, kEndSignature);
  Put16(record + 4, FEndRecord.DiskNumber);
  Put16(record + 6, FEndRecord.CentralDirectoryDisk);
  Put16(record + 8, FEndRecord.EntriesOnDisk);
  Put16(record + 10, FEndRecord.TotalEntries);
  Put32(record + 12, FEndRecord.CentralDirectorySize);
  Put32(record + 16, FEndRecord.CentralDirectoryOffset);
  Put16(record + 20, 0);
  FStream->WriteBuffer(record, sizeof record);
}

void TXLSZipArchive::ReleaseEntries() {
  // An entry that is still open closes its inflater here, and that may move the stream. The stream
  // therefore has to be alive when the archive is closed or destroyed.
  FEntries.clear();
  FStream = nullptr;
  FState = zsClosed;
  FWritingEntry = nullptr;
  FActiveStream = nullptr;
}

int TXLSZipArchive::IndexOf(std::string_view name) const {
  // Looks through the entries in archive order; if an archive holds a name twice, the first one is
  // found.
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    if (EqualsIgnoringAsciiCase(FEntries[i]->GetName(), name)) return static_cast<int>(i);
  }
  return -1;
}

TXLSZipFile& TXLSZipArchive::GetItems(int index) const {
  if (index < 0 || index >= Count())
    throw ESpreadsheet("List index out of bounds (" + std::to_string(index) + ")");
  return *FEntries[static_cast<std::size_t>(index)];
}

// --- TXLSZipArchive: reading -------------------------------------------------------------

bool TXLSZipArchive::FindEndRecord(std::int64_t size, std::int64_t& position) {
  if (size < static_cast<std::int64_t>(kEndRecordSize)) return false;
  struct TWindow {
    std::int64_t Start;
    std::int64_t Length;
  };
  // Overlapping windows that grow with the comment length they allow for; the second and third
  // are searched only in a stream at least as long as the window.
  const TWindow windows[] = {
      {size - 22, size < 256 ? size : 256}, {size - 278, 1024}, {size - 1046, 65536}};
  // Each window is searched backwards. In a stream of 10,000 bytes the first one starts at 9,978,
  // where a record without a comment is found at the first try, and goes down to 9,722; the second
  // takes over at 9,722.
  for (std::size_t w = 0; w < 3; ++w) {
    const TWindow& window = windows[w];
    if (w > 0 && size < window.Length) return false;
    const std::int64_t low = std::max<std::int64_t>(window.Start - window.Length, 0);
    // The 4 bytes above Start keep a signature that begins exactly there in view.
    const std::int64_t high = std::min<std::int64_t>(window.Start + 4, size);
    if (window.Start < 0 || high <= low) continue;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(high - low));
    if (!ReadAt(*FStream, size, low, bytes.data(), bytes.size())) return false;
    for (std::int64_t at = window.Start; at >= low;) {
      const std::uint8_t* here = bytes.data() + (at - low);
      const bool fits = at + 4 <= high;
      if (fits && Get32(here) == kEndSignature) {
        position = at;
        return true;
      }
      // With a 'P' here, a signature starting one, two or three bytes lower would need 'K', 5 or 6
      // in this place.
      at -= here[0] == 'P' ? 4 : 1;  // a signature cannot start in the three bytes before a 'P'
    }
  }
  return false;
}

void TXLSZipArchive::ReadLocalHeader(TXLSZipFile& entry, std::int64_t size, std::int64_t limit) {
  TStream& stream = *FStream;
  // Compared as unsigned before the cast, so a ZIP64 offset beyond the signed range is refused and
  // does not turn negative.
  if (entry.FOffset64 > static_cast<std::uint64_t>(limit)) throw ESpreadsheet(kInvalidZip);
  const auto offset = static_cast<std::int64_t>(entry.FOffset64);
  std::uint8_t header[kLocalHeaderSize];
  // The signature is read alone first, so a wrong one raises its own message even when fewer than
  // 30 bytes are left.
  if (!ReadAt(stream, size, offset, header, 4)) throw ESpreadsheet(kInvalidZip);
  if (Get32(header) != kLocalSignature) throw ESpreadsheet("Unknown zip file");
  if (!ReadAt(stream, size, offset, header, kLocalHeaderSize)) throw ESpreadsheet(kInvalidZip);
  TZipLocalRecord& local = entry.FLocal;
  const auto [nameLength, extraLength] = GetSharedFields(header + 4, local);
  local.Name = ReadText(stream, size, offset + 30, nameLength);
  local.Extra = ReadText(stream, size, offset + 30 + nameLength, extraLength);
  // Goes by the lengths in the local header, since its extra field may differ from the central
  // one: a small entry written by BeginFile has 20 bytes here and none there.
  local.DataOffset = offset + 30 + nameLength + extraLength;
  // With this flag the real values follow the data, so those of the directory are taken over.
  // ScanLocalHeaders, which has no directory, refuses such entries before it calls this.
  if ((local.Flags & kFlagDataDescriptor) != 0) {
    local.CRC32 = entry.FCentral.CRC32;
    local.CompressedSize = entry.FCentral.CompressedSize;
    local.UncompressedSize = entry.FCentral.UncompressedSize;
  }
  CheckEntrySizes(entry, limit);
}

// The sizes an entry's headers give (read as unsigned, whatever their width) must fit the
// archive before any buffer is sized by them: the data lies between its local header and the
// limit, a stored entry is as long as its data, and a deflated one cannot expand beyond what
// deflate can express. Otherwise a size near 2^64 would reach the readers as a negative one.
void TXLSZipArchive::CheckEntrySizes(const TXLSZipFile& entry, std::int64_t limit) {
  const TZipLocalRecord& local = entry.FLocal;
  const std::string& name = entry.FCentral.Name.empty() ? local.Name : entry.FCentral.Name;
  // The subtraction is reached only when DataOffset lies within the limit, and it avoids a sum
  // that could overflow.
  if (local.DataOffset > limit ||
      entry.FCompressed64 > static_cast<std::uint64_t>(limit - local.DataOffset))
    throw InvalidEntry(name);
  const std::uint64_t compressed = entry.FCompressed64;
  const std::uint64_t uncompressed = entry.FUncompressed64;
  if (uncompressed > static_cast<std::uint64_t>(INT64_MAX)) throw InvalidEntry(name);
  if (entry.FCentral.Method == kZipMethodStored && uncompressed != compressed)
    throw InvalidEntry(name);
  // Dividing cannot overflow where multiplying could. It rounds down, so 10 compressed bytes allow
  // up to 11,351 bytes, and 11,352 are refused.
  if (entry.FCentral.Method == kZipMethodDeflated && uncompressed / kMaxDeflateRatio > compressed)
    throw InvalidEntry(name);
}

// The ZIP64 end record through the locator right before the end record; false when there is
// no locator. The record must lie before the locator and the directory before the record.
bool TXLSZipArchive::ReadZip64EndRecord(std::int64_t endPosition, std::int64_t size,
                                        std::uint64_t& entries, std::uint64_t& directorySize,
                                        std::uint64_t& directoryOffset,
                                        std::int64_t& directoryEnd) {
  const std::int64_t locatorAt = endPosition - static_cast<std::int64_t>(kZip64LocatorSize);
  std::uint8_t locator[kZip64LocatorSize];
  if (locatorAt < 0 || !ReadAt(*FStream, size, locatorAt, locator, sizeof locator) ||
      Get32(locator) != kZip64LocatorSignature)
    return false;
  const std::uint64_t recordAt = Get64(locator + 8);
  std::uint8_t record[kZip64EndRecordSize];
  // The order matters: the record must start at or before the locator before the subtraction and
  // the cast are sound, and its 56 bytes must fit in between.
  if (recordAt > static_cast<std::uint64_t>(locatorAt) ||
      static_cast<std::uint64_t>(locatorAt) - recordAt < kZip64EndRecordSize ||
      !ReadAt(*FStream, size, static_cast<std::int64_t>(recordAt), record, sizeof record) ||
      Get32(record) != kZip64EndSignature)
    throw ESpreadsheet(kInvalidZip);
  // The outputs are first written here, so without a locator the caller keeps the values it passed
  // in.
  entries = Get64(record + 24);
  if (Get64(record + 32) != entries) throw ESpreadsheet(kInvalidZip);
  directorySize = Get64(record + 40);
  directoryOffset = Get64(record + 48);
  directoryEnd = static_cast<std::int64_t>(recordAt);
  return true;
}

void TXLSZipArchive::ReadCentralDirectory(std::int64_t endPosition, std::int64_t size) {
  TStream& stream = *FStream;
  std::uint8_t record[kEndRecordSize];
  if (!ReadAt(stream, size, endPosition, record, kEndRecordSize)) throw ESpreadsheet(kInvalidZip);
  FEndRecordOffset = endPosition;
  FEndRecord.DiskNumber = Get16(record + 4);
  FEndRecord.CentralDirectoryDisk = Get16(record + 6);
  FEndRecord.EntriesOnDisk = Get16(record + 8);
  FEndRecord.TotalEntries = Get16(record + 10);
  FEndRecord.CentralDirectorySize = Get32(record + 12);
  FEndRecord.CentralDirectoryOffset = Get32(record + 16);
  FEndRecord.CommentLength = Get16(record + 20);
  // Archives span one disk: an end record whose total differs from its own disk's count
  // announces entries that the directory does not hold.
  if (FEndRecord.TotalEntries != FEndRecord.EntriesOnDisk) throw ESpreadsheet(kInvalidZip);
  // Values from the plain end record, which stand unless ReadZip64EndRecord replaces them. That is
  // why its result is not looked at below.
  std::uint64_t entries = FEndRecord.EntriesOnDisk;
  std::uint64_t directorySize = FEndRecord.CentralDirectorySize;
  std::uint64_t start = FEndRecord.CentralDirectoryOffset;
  std::int64_t directoryEnd = endPosition;
  // An archive past 4 GB or 65,535 entries keeps the true values in the ZIP64 end record.
  ReadZip64EndRecord(endPosition, size, entries, directorySize, start, directoryEnd);
  // The directory must lie before the end records and hold at least the fixed part of every
  // header it counts; both are checked before it is read.
  const auto limit = static_cast<std::uint64_t>(directoryEnd);
  // A directory of 100 bytes holds at most two headers of 46, so a count of 3 is refused. After
  // these checks the buffer below cannot be larger than the stream.
  if (start > limit || directorySize > limit - start ||
      entries > directorySize / kCentralHeaderSize) {
    throw ESpreadsheet(kInvalidZip);
  }
  std::vector<std::uint8_t> directory(directorySize);
  if (!ReadAt(stream, size, static_cast<std::int64_t>(start), directory.data(), directory.size()))
    throw ESpreadsheet(kInvalidZip);
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    // The position does not pass directory.size(), because the fixed part and the three texts are
    // each checked before it moves on, so the subtraction cannot wrap.
    if (directory.size() - at < kCentralHeaderSize) throw ESpreadsheet(kInvalidZip);
    const std::uint8_t* header = directory.data() + at;
    if (Get32(header) != kCentralSignature) throw ESpreadsheet(kInvalidZip);
    auto entry = std::make_unique<TXLSZipFile>(*this);
    TZipCentralRecord& central = entry->FCentral;
    central.VersionMadeBy = Get16(header + 4);
    const auto [nameLength, extraLength] = GetSharedFields(header + 6, central);
    const std::size_t commentLength = Get16(header + 32);
    central.DiskNumberStart = Get16(header + 34);
    central.InternalAttributes = Get16(header + 36);
    central.ExternalAttributes = Get32(header + 38);
    central.LocalHeaderOffset = Get32(header + 42);
    at += kCentralHeaderSize;
    if (directory.size() - at < nameLength + extraLength + commentLength)
      throw ESpreadsheet(kInvalidZip);
    const auto* text = reinterpret_cast<const char*>(directory.data() + at);
    central.Name.assign(text, nameLength);
    // Some writers separate folders by backslashes; part names go by slashes.
    std::replace(central.Name.begin(), central.Name.end(), '\\', '/');
    central.Extra.assign(text + nameLength, extraLength);
    central.Comment.assign(text + nameLength + extraLength, commentLength);
    at += nameLength + extraLength + commentLength;
    // The 32-bit values come first; ReadZip64Extra then overwrites those that hold 0xFFFFFFFF.
    entry->FUncompressed64 = central.UncompressedSize;
    entry->FCompressed64 = central.CompressedSize;
    entry->FOffset64 = central.LocalHeaderOffset;
    TXLSZipFile& read = *entry;
    if (!ReadZip64Extra(central.Extra,
                        {central.UncompressedSize == kMaxZip32 ? &read.FUncompressed64 : nullptr,
                         central.CompressedSize == kMaxZip32 ? &read.FCompressed64 : nullptr,
                         central.LocalHeaderOffset == kMaxZip32 ? &read.FOffset64 : nullptr}))
      throw ESpreadsheet(kInvalidZip);
    FEntries.push_back(std::move(entry));
  }
  // Entries lie before their directory.
  for (const auto& entry : FEntries)
    ReadLocalHeader(*entry, size, static_cast<std::int64_t>(start));
}

void TXLSZipArchive::ScanLocalHeaders(std::int64_t size) {
  TStream& stream = *FStream;
  // Goes from one local header to the next: data at 65 with 1,000 compressed bytes leads to 1,065.
  // Each step advances by at least 30 bytes, and the walk ends quietly at the first place without
  // a local signature, such as a central directory.
  std::int64_t offset = 0;
  for (;;) {
    std::uint8_t header[kLocalHeaderSize];
    if (!ReadAt(stream, size, offset, header, 4) || Get32(header) != kLocalSignature) return;
    if (FEntries.size() >= kMaxEntries) throw ESpreadsheet(kInvalidZip);
    auto entry = std::make_unique<TXLSZipFile>(*this);
    entry->FOffset64 = static_cast<std::uint64_t>(offset);
    entry->FCentral.LocalHeaderOffset =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(entry->FOffset64, kMaxZip32));
    if (!ReadAt(stream, size, offset, header, kLocalHeaderSize)) throw ESpreadsheet(kInvalidZip);
    // Without a directory, sizes kept in a trailing data descriptor cannot be known.
    if ((Get16(header + 6) & kFlagDataDescriptor) != 0) throw ESpreadsheet(kInvalidZip);
    // The sizes: the local ZIP64 field holds both when either 32-bit field says so.
    TZipLocalRecord probe;
    const auto [nameLength, extraLength] = GetSharedFields(header + 4, probe);
    entry->FUncompressed64 = probe.UncompressedSize;
    entry->FCompressed64 = probe.CompressedSize;
    if (probe.UncompressedSize == kMaxZip32 || probe.CompressedSize == kMaxZip32) {
      const std::string extra = ReadText(stream, size, offset + 30 + nameLength, extraLength);
      if (!ReadZip64Extra(extra, {&entry->FUncompressed64, &entry->FCompressed64, nullptr}))
        throw ESpreadsheet(kInvalidZip);
    }
    // ReadLocalHeader runs CheckEntrySizes, which needs the method and the 64-bit sizes, so these
    // are set before the call.
    entry->FCentral.Method = probe.Method;
    ReadLocalHeader(*entry, size, size);
    const TZipLocalRecord& local = entry->FLocal;
    TZipCentralRecord& central = entry->FCentral;
    // The central record is filled from the local header, since the reading methods take the
    // method and the CRC from FCentral.
    central.VersionNeeded = local.VersionNeeded;
    central.Flags = local.Flags;
    central.Method = local.Method;
    central.DateTime = local.DateTime;
    central.CRC32 = local.CRC32;
    central.CompressedSize = local.CompressedSize;
    central.UncompressedSize = local.UncompressedSize;
    central.Name = local.Name;
    std::replace(central.Name.begin(), central.Name.end(), '\\', '/');
    central.ExternalAttributes = !local.Name.empty() && local.Name.back() == '/' ? 0x10 : 0x20;
    offset = local.DataOffset + static_cast<std::int64_t>(entry->FCompressed64);
    FEntries.push_back(std::move(entry));
  }
}

void TXLSZipArchive::OpenRead(TStream& stream) {
  // Ends a previous archive first. The new stream is kept by pointer and read again whenever an
  // entry is read, so it must live until this archive is closed.
  Close();
  FStream = &stream;
  FState = zsReading;
  FEndRecord = TZipEndRecord{};
  try {
    const std::int64_t size = stream.Size();
    std::int64_t endPosition = 0;
    if (FindEndRecord(size, endPosition)) {
      ReadCentralDirectory(endPosition, size);
    } else {
      ScanLocalHeaders(size);
    }
  } catch (const ESpreadsheet&) {
    ReleaseEntries();  // no half-read directory stays behind
    throw;
  }
}

// --- Adapter -----------------------------------------------------------------------------

TXLSOwnerStream::TXLSOwnerStream(TXLSZipFile& entry) : FEntry(entry) {
  // Opening starts the entry over, and the destructor closes it. The position belongs to the entry
  // and not to this stream, so use one such stream per entry at a time.
  FEntry.OpenData();
}

TXLSOwnerStream::~TXLSOwnerStream() {
  FEntry.CloseData();
}

std::string StreamPartName(const TStream& stream) {
  const auto* part = dynamic_cast<const TXLSOwnerStream*>(&stream);
  return part != nullptr ? part->Name() : std::string();
}

std::size_t TXLSOwnerStream::Read(void* buffer, std::size_t count) {
  return FEntry.Read(buffer, count);
}

std::size_t TXLSOwnerStream::Write(const void*, std::size_t) {
  throw ESpreadsheet("Not implemented, write");
}

std::int64_t TXLSOwnerStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return FEntry.Seek(offset, origin);
}

namespace {
// Splits a path at its last '/'; a leading '/' alone gives no directory.
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  const auto slash = path.rfind('/');
  // For xl/worksheets/sheet1.xml this gives xl/worksheets and sheet1.xml. For /a.xml the name
  // keeps its slash, which JoinPath then drops.
  if (slash == std::string::npos || slash == 0) {
    dir.clear();
    name = path;
    return;
  }
  dir = path.substr(0, slash);
  name = path.substr(slash + 1);
}

std::string JoinPath(std::string dir, std::string_view name) {
  // Drops at most one slash on each side of the joint: xl/ and /a.xml give xl/a.xml.
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}
}  // namespace

std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::OpenFile(const std::string& name) {
  const int index = FArchive.IndexOf(name);
  if (index < 0) throw ESpreadsheet("Can not find file " + name + " in ZIP");
  TXLSZipFile& entry = FArchive.GetItems(index);
  // Checked before the entry is opened, so no inflater or thread starts for a part over the limit.
  if (entry.UncompressedSize() > kMaxPartBytes)
    throw ReadBoundError(entry.GetName(), std::to_string(kMaxPartBytes) + " bytes");
  // Refers to the entry inside the archive, so it has to be destroyed before the archive is closed
  // or opened anew.
  return std::make_unique<TXLSOwnerStream>(entry);
}

std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::CreateFile(const std::string& path) {
  std::string dir, name;
  SplitPath(path, dir, name);
  return CreateFileInDir(dir, name);
}

std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::CreateFileInDir(const std::string& dir,
                                                                const std::string& name) {
  // The archive takes no other entry, and cannot be closed, until this stream has come back
  // through CloseFile.
  return FArchive.BeginFile(JoinPath(dir, name));
}

void TXLSZipArchiveIntfXLS::CloseFile(std::unique_ptr<TStream> stream) {
  auto* compression = dynamic_cast<TCompressionStream*>(stream.get());
  // Raised while the unique_ptr still owns the stream, so one of another type is destroyed and not
  // leaked. After the check, ownership moves to a pointer of the derived type.
  if (compression == nullptr) throw ESpreadsheet("Stream is not TCompressionStream");
  stream.release();
  FArchive.EndFile(std::unique_ptr<TCompressionStream>(compression));
}

void TXLSZipArchiveIntfXLS::WriteFile(const std::string& path, TStream& stream) {
  std::string dir, name;
  SplitPath(path, dir, name);
  WriteFileInDir(dir, name, stream);
}

void TXLSZipArchiveIntfXLS::WriteFileInDir(const std::string& dir, const std::string& name,
                                           TStream& stream) {
  // AddFile measures the source from its current position, while CompressStream reads it from 0.
  // Rewinding here makes both see the same bytes.
  stream.SetPosition(0);
  FArchive.AddFile(JoinPath(dir, name), stream);
}

}  // namespace ssruntime

// Deflate streams over zlib: the zip archive writes and reads every entry through them (raw
// deflate, no zlib header) and the XLS side packs its metafile pictures with the whole-buffer
// routines (zlib format).
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ssruntime {

class EZlibError : public ESpreadsheet {
 public:
  using ESpreadsheet::ESpreadsheet;
};
class ECompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};
class EDecompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};

// Shared by both directions: the other stream (not owned) and where this stream last left off
// in it, so that the other stream may be used in between.
class TCustomZlibStream : public TStream {
 public:
  ~TCustomZlibStream() override;

 protected:
  static constexpr std::size_t kBufferSize = 65536;  // compressed data moves in 64 KiB blocks
  explicit TCustomZlibStream(TStream& stream);
  // Moves the other stream to where this one left off, when something else moved it.
  void Reposition();
  struct TState;  // the zlib stream, kept out of the header
  TStream& FStream;
  std::int64_t FStreamPos;
  std::vector<std::uint8_t> FBuffer;
  std::unique_ptr<TState> FState;
};

// Deflates what is written to it into the target. Call Finish() to end the deflate data: it
// writes the last blocks and can fail; the destructor only releases zlib.
class TCompressionStream : public TCustomZlibStream {
 public:
  // Level index 0 none, 1 fastest, 2 zlib default, 3 best. Raw: window bits -15, memory level 8.
  TCompressionStream(int levelIndex, bool raw, TStream& target);
  ~TCompressionStream() override;

  // Small writes are gathered in an 8,191-byte buffer before deflate runs.
  std::size_t Write(const void* buffer, std::size_t count) override;
  // Raises ECompressionError "Invalid stream operation".
  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count) override;
  // Only offset 0 from the current position: returns TotalIn.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Rewinds source and compresses all of it (not through the gathering buffer).
  void CompressStream(TStream& source);
  // Compresses the gathered bytes.
  void Flush();
  // Compresses what is pending, finishes the deflate data and writes it out. Idempotent.
  void Finish();
  // Compresses what is pending and ends the data at a byte boundary without a last block
  // (a sync flush), so that it can be copied into another deflate stream (AppendDeflated).
  // The stream takes nothing more afterwards, like after Finish.
  void FinishBlocks();
  // Copies count bytes from source's current position into the target as they are: deflate
  // blocks that FinishBlocks ended, size bytes with CRC-32 crc once inflated. What was written
  // before is first ended at a byte boundary, and what is written after them starts a fresh
  // window, so the copied blocks read the same in their new place. Returns the CRC-32 of the
  // compressed bytes copied, which tells a source that ended early.
  std::uint32_t AppendDeflated(TStream& source, std::int64_t count, std::uint64_t size,
                               std::uint32_t crc);
  // Bytes written so far (after the background thread caught up).
  std::uint64_t TotalIn();
  // CRC-32 (zip) of every byte handed to deflate so far (likewise).
  std::uint32_t CRC32();
  // From now on deflate runs on a second thread: writes hand over blocks of bytes and go on,
  // every other call first waits until the thread has written all of them out. The target
  // must not be used by anyone else meanwhile. A failure on that thread is raised by the
  // next call.
  void RunInBackground();

 private:
  static constexpr std::size_t kInputBufferSize = 8191;
  class TWorker;
  void Compress(const std::uint8_t* data, std::size_t count);
  void WriteOutput(std::size_t count);
  void WaitForWorker();
  void SyncFlush();
  std::vector<std::uint8_t> FInput;
  std::size_t FPending = 0;
  std::uint64_t FTotalIn = 0;
  std::uint32_t FCRC32 = 0;
  bool FFinished = false;
  std::unique_ptr<TWorker> FWorker;
};

// Inflates raw deflate data read from the source, taking at most budget compressed bytes.
class TDecompressionStream : public TCustomZlibStream {
 public:
  TDecompressionStream(TStream& source, std::int64_t budget);
  // Moves the source back by the compressed bytes read but not used.
  ~TDecompressionStream() override;

  // Returns fewer than count bytes at the end of the data or of the budget.
  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  // Offset 0 from the current position: bytes produced so far; forward seeks read and
  // discard; offset 0 from the beginning starts over at the first compressed byte.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::uint64_t TotalOut() const { return FTotalOut; }

 private:
  void Restart();
  void Skip(std::int64_t count);
  std::int64_t FStartPos;  // first compressed byte in the source
  std::int64_t FStartBudget;
  std::int64_t FBudget;  // compressed bytes still to be taken from the source
  std::uint64_t FTotalOut = 0;
  bool FEnded = false;
};

// The zlib format at level 9.
std::vector<std::uint8_t> ZlibCompressBuffer(const void* input, std::size_t size);
// estimate: the uncompressed size stored with the data (0 when unknown).
std::vector<std::uint8_t> ZlibDecompressBuffer(const void* input, std::size_t size,
                                               std::size_t estimate);

}  // namespace ssruntime

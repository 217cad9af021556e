/*
 * Turns bytes into deflate data and back through zlib, as a stream over another stream or in one
 * call on a whole buffer. Small writes are gathered in FInput, pass through Compress into FBuffer,
 * and WriteOutput moves each filled buffer to the target; TWorker can run Compress on its own
 * thread behind a queue of blocks. Reading goes the other way: compressed blocks are fetched into
 * FBuffer and inflated straight into the caller's memory. Both directions remember where they left
 * off in the other stream. A compressor must be ended with Finish or FinishBlocks, since its
 * destructor does not finish the data.
 */
#include "spreadsheet/runtime/XLSZLib5.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace ssruntime {

namespace {

constexpr const char* kZlibErrorText = "ZLib decompress error";  // both directions say so
constexpr const char* kInvalidOperation = "Invalid stream operation";
constexpr int kLevels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};  // by level index
constexpr int kRawWindowBits = -15;                          // raw deflate, as zip entries hold it
constexpr int kMemLevel = 8;
constexpr std::size_t kSkipBlock = 8192;
constexpr std::size_t kMaxZlibChunk = 1u << 30;  // zlib counts input in 32-bit units

// zlib gets zero-filled blocks, so nothing it reads before writing is indeterminate.
voidpf ZeroAlloc(voidpf, uInt items, uInt size) {
  return std::calloc(items, size);
}
void ZeroFree(voidpf, voidpf address) {
  std::free(address);
}

// Must run before the init call: zlib reads zalloc, zfree and opaque there, and inflateInit may
// look at next_in and avail_in too. The memset leaves the last three null or zero.
void InitAllocator(z_stream& stream) {
  std::memset(&stream, 0, sizeof stream);
  stream.zalloc = ZeroAlloc;
  stream.zfree = ZeroFree;
}

}  // namespace

struct TCustomZlibStream::TState {
  z_stream Z{};
  bool Deflating = false;
  // Set once the init call has succeeded. A derived constructor that throws before that still runs
  // the base destructor, which then has nothing to release.
  bool Initialised = false;
};

TCustomZlibStream::TCustomZlibStream(TStream& stream)
    : FStream(stream),
      FStreamPos(stream.Position()),
      FBuffer(kBufferSize),
      FState(std::make_unique<TState>()) {
  InitAllocator(FState->Z);
}

TCustomZlibStream::~TCustomZlibStream() {
  if (!FState->Initialised) return;
  if (FState->Deflating) {
    deflateEnd(&FState->Z);
  } else {
    inflateEnd(&FState->Z);
  }
}

// WriteOutput, AppendDeflated and the inflater's Read call this before they touch FStream and note
// the new place in FStreamPos afterwards, which is what lets several users share one stream.
void TCustomZlibStream::Reposition() {
  if (FStream.Position() != FStreamPos) FStream.SetPosition(FStreamPos);
}

// --- TCompressionStream ------------------------------------------------------------------

// The second thread of a stream that deflates in the background. Blocks go round between the
// writer and the thread: a few of them, reused, so memory stays flat and nothing is allocated
// per block once they exist.
class TCompressionStream::TWorker {
 public:
  static constexpr std::size_t kBlockSize = 1 << 17;
  // Four blocks of 128 KiB cap the memory at 512 KiB. A writer that is faster than deflate then
  // waits in TakeFreeBlock.
  static constexpr std::size_t kBlocks = 4;

  explicit TWorker(TCompressionStream& owner) : FOwner(owner), FThread([this] { Run(); }) {}
  // Stops without draining: bytes still in FFilling are not handed over and an error kept in
  // FError is not raised. Callers that need either must call Drain first, as Finish does through
  // Flush.
  ~TWorker() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

  // Appends bytes to the block being filled; a full block goes to the thread.
  void Write(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
      // A capacity of 0 means that no block is held. Writing 300,000 bytes from there fills and
      // hands over two blocks of 131,072 bytes and leaves 37,856 in a third.
      if (FFilling.capacity() == 0) FFilling = TakeFreeBlock();
      const std::size_t room = kBlockSize - FFilling.size();
      const std::size_t take = std::min(room, count);
      FFilling.insert(FFilling.end(), data, data + take);
      data += take;
      count -= take;
      if (FFilling.size() == kBlockSize) HandOver();
    }
  }

  // Hands over what is gathered and waits until the thread has deflated everything; raises
  // what failed there.
  void Drain() {
    if (!FFilling.empty()) HandOver();
    std::unique_lock lock(FMutex);
    // An empty queue alone is not enough: the thread takes a block off the queue before it
    // compresses it, and FBusy covers that one.
    FChanged.wait(lock, [this] { return FQueue.empty() && !FBusy; });
    if (FError) {
      std::exception_ptr error = FError;
      FError = nullptr;
      std::rethrow_exception(error);
    }
  }

 private:
  std::vector<std::uint8_t> TakeFreeBlock() {
    std::unique_lock lock(FMutex);
    // Once all four blocks exist, the writer waits for one to come back. FError is part of the
    // condition so that a failure reaches the writer here and not just at the next Drain.
    FChanged.wait(lock, [this] { return !FFree.empty() || FCreated < kBlocks || FError; });
    if (FError) {
      std::exception_ptr error = FError;
      FError = nullptr;
      std::rethrow_exception(error);
    }
    std::vector<std::uint8_t> block;
    if (!FFree.empty()) {
      block = std::move(FFree.back());
      FFree.pop_back();
    } else {
      ++FCreated;
      block.reserve(kBlockSize);
    }
    block.clear();
    return block;
  }

  void HandOver() {
    {
      std::lock_guard lock(FMutex);
      FQueue.push_back(std::move(FFilling));
    }
    // A moved-from vector has no promised capacity. A fresh one has 0, which Write takes as the
    // sign to fetch another block.
    FFilling = std::vector<std::uint8_t>();
    FChanged.notify_all();
  }

  void Run() {
    std::unique_lock lock(FMutex);
    for (;;) {
      FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
      if (FQueue.empty()) return;  // stopped with nothing left
      std::vector<std::uint8_t> block = std::move(FQueue.front());
      FQueue.pop_front();
      FBusy = true;
      const bool failed = FError != nullptr;
      lock.unlock();
      std::exception_ptr error;
      // After a failure the rest is dropped: the stream is broken and the next call says so.
      if (!failed && !FStop) {
        try {
          FOwner.Compress(block.data(), block.size());
        } catch (...) {
          error = std::current_exception();
        }
      }
      lock.lock();
      // Stored under the same lock as the change of FBusy, so Drain cannot see an idle thread
      // without seeing its error too.
      if (error) FError = error;
      FBusy = false;
      FFree.push_back(std::move(block));
      FChanged.notify_all();
    }
  }

  TCompressionStream& FOwner;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::vector<std::uint8_t>> FQueue;  // blocks waiting for the thread, in order
  std::vector<std::vector<std::uint8_t>> FFree;
  std::vector<std::uint8_t> FFilling;  // the writer's block (no lock: only the writer uses it)
  std::size_t FCreated = 0;
  bool FBusy = false;
  bool FStop = false;
  std::exception_ptr FError;
  std::thread FThread;  // last: started once everything above exists
};

TCompressionStream::TCompressionStream(int levelIndex, bool raw, TStream& target)
    : TCustomZlibStream(target), FInput(kInputBufferSize) {
  // An index outside the table is clamped: -1 gives level 0 and 7 gives level 9.
  const int level = kLevels[std::clamp(levelIndex, 0, 3)];
  FState->Deflating = true;
  if (deflateInit2(&FState->Z, level, Z_DEFLATED, raw ? kRawWindowBits : MAX_WBITS, kMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw ECompressionError(kZlibErrorText);
  }
  FState->Initialised = true;
  // The methods below keep avail_out above 0 between deflate calls by emptying the buffer through
  // WriteOutput when it is full.
  FState->Z.next_out = FBuffer.data();
  FState->Z.avail_out = static_cast<uInt>(FBuffer.size());
  FCRC32 = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
}

// FWorker is the last member and so the first to go: its thread is joined before the base class
// releases FBuffer and the zlib state that Compress uses.
TCompressionStream::~TCompressionStream() = default;

void TCompressionStream::RunInBackground() {
  if (FWorker == nullptr && !FFinished) {
    // Bytes gathered earlier have to be deflated before the first block the thread gets, or the
    // data would come out in the wrong order. From then on Write bypasses FInput.
    Flush();
    FWorker = std::make_unique<TWorker>(*this);
  }
}

void TCompressionStream::WaitForWorker() {
  // Must not be reached from Compress or WriteOutput: the worker thread runs those, and it would
  // wait for its own FBusy to clear.
  if (FWorker != nullptr) FWorker->Drain();
}

std::uint64_t TCompressionStream::TotalIn() {
  WaitForWorker();
  return FTotalIn;
}

std::uint32_t TCompressionStream::CRC32() {
  WaitForWorker();
  return FCRC32;
}

void TCompressionStream::WriteOutput(std::size_t count) {
  Reposition();
  FStream.WriteBuffer(FBuffer.data(), count);
  FStreamPos = FStream.Position();
  FState->Z.next_out = FBuffer.data();
  FState->Z.avail_out = static_cast<uInt>(FBuffer.size());
}

void TCompressionStream::Compress(const std::uint8_t* data, std::size_t count) {
  if (FFinished) throw ECompressionError(kInvalidOperation);
  z_stream& z = FState->Z;
  while (count > 0) {
    const std::size_t chunk = std::min(count, kMaxZlibChunk);
    FCRC32 = static_cast<std::uint32_t>(crc32(FCRC32, data, static_cast<uInt>(chunk)));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(chunk);
    while (z.avail_in > 0) {
      if (deflate(&z, Z_NO_FLUSH) < 0) throw ECompressionError(kZlibErrorText);
      if (z.avail_out == 0) WriteOutput(FBuffer.size());
    }
    FTotalIn += chunk;
    data += chunk;
    count -= chunk;
  }
}

std::size_t TCompressionStream::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  if (FWorker != nullptr) {
    if (FFinished) throw ECompressionError(kInvalidOperation);
    FWorker->Write(bytes, count);
    return count;
  }
  // With 8,000 bytes pending, 191 more still fit, while 200 first flush the 8,000 and then start
  // the buffer again. Anything above 8,191 bytes goes straight to Compress, after a Flush that
  // keeps the order.
  if (count < kInputBufferSize + 1) {
    if (FPending + count > kInputBufferSize) Flush();
    std::memcpy(FInput.data() + FPending, bytes, count);
    FPending += count;
    return count;
  }
  Flush();
  Compress(bytes, count);
  return count;
}

std::size_t TCompressionStream::Read(void*, std::size_t) {
  throw ECompressionError(kInvalidOperation);
}

std::int64_t TCompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<std::int64_t>(TotalIn());
  throw ECompressionError(kInvalidOperation);
}

void TCompressionStream::CompressStream(TStream& source) {
  Flush();
  WaitForWorker();
  source.SetPosition(0);
  std::vector<std::uint8_t> block(kBufferSize);
  while (const std::size_t n = source.Read(block.data(), block.size())) Compress(block.data(), n);
}

void TCompressionStream::Flush() {
  WaitForWorker();
  if (FPending == 0) return;
  // FPending is reset before Compress runs, so a failure there does not leave the same bytes to be
  // compressed a second time.
  const std::size_t pending = FPending;
  FPending = 0;
  Compress(FInput.data(), pending);
}

void TCompressionStream::Finish() {
  if (FFinished) return;
  Flush();
  FWorker.reset();  // drained by Flush: the thread ends here
  z_stream& z = FState->Z;
  z.next_in = nullptr;
  z.avail_in = 0;
  for (;;) {
    const int result = deflate(&z, Z_FINISH);
    // Z_BUF_ERROR is no failure here: zlib could not go on with the room it had, so the loop
    // empties the buffer and calls again.
    if (result < 0 && result != Z_BUF_ERROR) throw ECompressionError(kZlibErrorText);
    if (result == Z_STREAM_END) break;
    WriteOutput(FBuffer.size() - z.avail_out);  // a full buffer, or room needed to go on
  }
  FFinished = true;
  if (const std::size_t rest = FBuffer.size() - z.avail_out; rest > 0) WriteOutput(rest);
}

void TCompressionStream::SyncFlush() {
  Flush();
  z_stream& z = FState->Z;
  z.next_in = nullptr;
  z.avail_in = 0;
  // Done when deflate leaves room in the buffer: everything is out.
  for (;;) {
    // A sync flush ends with an empty stored block, which pads the data to a byte boundary.
    // Repeating it without new input gives Z_BUF_ERROR, which is accepted because everything is
    // out already.
    const int result = deflate(&z, Z_SYNC_FLUSH);
    if (result < 0 && result != Z_BUF_ERROR) throw ECompressionError(kZlibErrorText);
    if (z.avail_out != 0) break;
    WriteOutput(FBuffer.size());
  }
  if (const std::size_t rest = FBuffer.size() - z.avail_out; rest > 0) WriteOutput(rest);
}

void TCompressionStream::FinishBlocks() {
  if (FFinished) return;
  SyncFlush();
  // SyncFlush has drained the worker, so joining it loses no bytes. With FFinished set, a later
  // Finish returns at once and adds no last block.
  FWorker.reset();
  FFinished = true;
}

std::uint32_t TCompressionStream::AppendDeflated(TStream& source, std::int64_t count,
                                                 std::uint64_t size, std::uint32_t crc) {
  if (FFinished) throw ECompressionError(kInvalidOperation);
  // Brings out what zlib still holds; otherwise bytes written earlier would be missing before the
  // copied blocks and be lost in the reset below.
  SyncFlush();
  Reposition();
  std::vector<std::uint8_t> block(kBufferSize);
  auto copied = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  while (count > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count, kBufferSize));
    const std::size_t got = source.Read(block.data(), want);
    if (got == 0) break;
    copied = static_cast<std::uint32_t>(crc32(copied, block.data(), static_cast<uInt>(got)));
    FStream.WriteBuffer(block.data(), got);
    count -= static_cast<std::int64_t>(got);
  }
  FStreamPos = FStream.Position();
  // What follows must not refer back into the copied bytes: deflate forgets its window.
  if (deflateReset(&FState->Z) != Z_OK) throw ECompressionError(kZlibErrorText);
  FState->Z.next_out = FBuffer.data();
  FState->Z.avail_out = static_cast<uInt>(FBuffer.size());
  // Joins two checksums without seeing the uncompressed bytes: with 100 bytes written before and a
  // size of 50, the result is the CRC-32 of all 150.
  FCRC32 = static_cast<std::uint32_t>(crc32_combine(FCRC32, crc, static_cast<z_off_t>(size)));
  FTotalIn += size;
  return copied;
}

// --- TDecompressionStream ----------------------------------------------------------------

TDecompressionStream::TDecompressionStream(TStream& source, std::int64_t budget)
    : TCustomZlibStream(source),
      FStartPos(FStreamPos),
      FStartBudget(std::max<std::int64_t>(budget, 0)),
      FBudget(FStartBudget) {
  if (inflateInit2(&FState->Z, kRawWindowBits) != Z_OK) throw EDecompressionError(kZlibErrorText);
  FState->Initialised = true;
}

TDecompressionStream::~TDecompressionStream() {
  // Unused input goes back to the source; a memory or file stream seeks back without failing.
  if (FState->Z.avail_in > 0 && FStream.Position() == FStreamPos) {
    // With 65,536 bytes fetched and 100 of them unused, the source goes back by 100, to just after
    // the last byte used. If someone else has moved the source, it stays where it is.
    FStream.SetPosition(FStreamPos - static_cast<std::int64_t>(FState->Z.avail_in));
  }
}

std::size_t TDecompressionStream::Read(void* buffer, std::size_t count) {
  z_stream& z = FState->Z;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t produced = 0;
  while (produced < count && !FEnded) {
    if (z.avail_in == 0) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(FBudget, kBufferSize));
      if (want == 0) break;
      Reposition();
      const std::size_t got = FStream.Read(FBuffer.data(), want);
      if (got == 0) break;
      FStreamPos += static_cast<std::int64_t>(got);
      FBudget -= static_cast<std::int64_t>(got);
      z.next_in = FBuffer.data();
      z.avail_in = static_cast<uInt>(got);
    }
    const std::size_t room = std::min(count - produced, kMaxZlibChunk);
    z.next_out = out + produced;
    z.avail_out = static_cast<uInt>(room);
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result < 0 && result != Z_BUF_ERROR) throw EDecompressionError(kZlibErrorText);
    if (result == Z_NEED_DICT) throw EDecompressionError(kZlibErrorText);
    produced += room - z.avail_out;
    if (result == Z_STREAM_END) FEnded = true;
  }
  FTotalOut += produced;
  return produced;
}

std::size_t TDecompressionStream::Write(const void*, std::size_t) {
  throw EDecompressionError(kInvalidOperation);
}

void TDecompressionStream::Restart() {
  if (inflateReset(&FState->Z) != Z_OK) throw EDecompressionError(kZlibErrorText);
  // Drops compressed bytes fetched before the restart, since they belong to a place behind
  // FStartPos.
  FState->Z.avail_in = 0;
  FStreamPos = FStartPos;
  FBudget = FStartBudget;
  FTotalOut = 0;
  FEnded = false;
  Reposition();
}

void TDecompressionStream::Skip(std::int64_t count) {
  std::vector<std::uint8_t> discard(kSkipBlock);
  while (count > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, kSkipBlock));
    const std::size_t got = Read(discard.data(), chunk);
    if (got == 0) break;
    count -= static_cast<std::int64_t>(got);
  }
}

// With 100 bytes produced, offset 250 from the beginning inflates and discards 150. The return
// value is the place really reached, which lies short of the target when the data ends first.
std::int64_t TDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const auto current = static_cast<std::int64_t>(FTotalOut);
  if (origin == TSeekOrigin::soCurrent && offset >= 0) {
    Skip(offset);
  } else if (origin == TSeekOrigin::soBeginning && offset == 0) {
    Restart();
  } else if (origin == TSeekOrigin::soBeginning && offset >= current) {
    Skip(offset - current);
  } else {
    throw EDecompressionError(kInvalidOperation);
  }
  return static_cast<std::int64_t>(FTotalOut);
}

// --- Whole buffers -----------------------------------------------------------------------

std::vector<std::uint8_t> ZlibCompressBuffer(const void* input, std::size_t size) {
  if (size > UINT_MAX / 2) throw ECompressionError(kZlibErrorText);
  // An input of 1,000 bytes gives 1,000 + 100 + 267 = 1,367, cut to a multiple of 256: 1,280. An
  // empty input gives 256.
  std::vector<std::uint8_t> output((size + size / 10 + 267) & ~std::size_t{0xFF});
  z_stream z;
  InitAllocator(z);
  if (deflateInit(&z, 9) != Z_OK) throw ECompressionError(kZlibErrorText);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  z.avail_in = static_cast<uInt>(size);
  for (;;) {
    // Set anew in each round because resize may move the buffer; total_out counts the bytes
    // already in it.
    z.next_out = output.data() + z.total_out;
    z.avail_out = static_cast<uInt>(output.size() - z.total_out);
    const int result = deflate(&z, Z_FINISH);
    if (result == Z_STREAM_END) break;
    if (result < 0 && !(result == Z_BUF_ERROR && z.avail_out == 0)) {
      deflateEnd(&z);
      throw ECompressionError(kZlibErrorText);
    }
    output.resize(output.size() + 256);
  }
  output.resize(z.total_out);
  deflateEnd(&z);
  return output;
}

std::vector<std::uint8_t> ZlibDecompressBuffer(const void* input, std::size_t size,
                                               std::size_t estimate) {
  if (size > UINT_MAX) throw EDecompressionError(kZlibErrorText);
  // Grow by the input size rounded up to 256 (at least 256, so an empty input cannot stall).
  const std::size_t step = std::max<std::size_t>((size + 255) & ~std::size_t{0xFF}, 256);
  // For 1,000 input bytes the step is 1,024. An estimate sets just the first size: one too small
  // costs further rounds, one too large is trimmed at the end.
  std::vector<std::uint8_t> output(estimate != 0 ? estimate : step);
  z_stream z;
  InitAllocator(z);
  if (inflateInit(&z) != Z_OK) throw EDecompressionError(kZlibErrorText);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  z.avail_in = static_cast<uInt>(size);
  for (;;) {
    z.next_out = output.data() + z.total_out;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(output.size() - z.total_out, UINT_MAX));
    const int result = inflate(&z, Z_FINISH);
    if (result == Z_STREAM_END) break;
    // Out of room: grow. Out of input before the end: the data is cut short, an error.
    const bool needsRoom = (result == Z_BUF_ERROR || result == Z_OK) && z.avail_out == 0;
    // Input that is cut off just as the output fills up passes once as needing room; the next
    // round leaves avail_out above 0 and ends here.
    if (!needsRoom) {
      inflateEnd(&z);
      throw EDecompressionError(kZlibErrorText);
    }
    output.resize(output.size() + step);
  }
  output.resize(z.total_out);
  inflateEnd(&z);
  return output;
}

}  // namespace ssruntime

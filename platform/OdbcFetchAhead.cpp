// Fetching ahead (TOdbcStatement::SetFetchAhead): a thread of the statement fetches the next
// block, and reads the values that do not come in blocks, while the caller works through the
// current one. The two share the statement's two blocks: the thread fills one while the caller
// reads the other, and every call to the driver for the statement is the thread's until it ends.
#include "platform/Odbc_p.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Long values read ahead and not yet passed by the caller stay near this many bytes: the thread
// waits before it reads more (a single longer value is still read whole).
constexpr std::size_t kAheadBytes = 32 * 1024 * 1024;
// When the statement closes while the thread waits for a block, the fetch is cancelled after
// this long: a fetch usually ends well within it, and one that does not (a server still looking
// for rows) should not hold up a run that was stopped. A driver that cannot cancel a fetch
// (psqlODBC) is waited for: one block's fetch, as a run without the thread waits for each, and
// never past the query timeout's bound, after which the stall guard gives the fetch up.
constexpr auto kCancelAfter = std::chrono::milliseconds(200);

std::size_t ReadBytes(const TBlock& block, std::size_t row, std::size_t readsPerRow) {
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < readsPerRow; ++at)
    bytes += block.Reads[row * readsPerRow + at].Long.size();
  return bytes;
}

}  // namespace

struct TFetchAhead {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Stop = false;
  bool InFetch = false;                         // the thread waits in SQLFetch
  std::array<bool, odbc::kAheadBlocks> Free{};  // by block: the caller is done with it
  std::atomic<std::size_t> HeldBytes = 0;       // long values read and not yet passed
  bool ThreadWaits = false;                     // for room (HeldBytes) or a free block
  bool CallerWaits = false;                     // for a row or a block
  std::thread Thread;
};

namespace {

// The driver allocates every value of a block and frees it at the next fetch. In a thread of its
// own that memory comes from the thread's own heap, which the C library gives back to the system
// whenever its free top passes the trim threshold (128 KB unless raised): a block's worth, every
// block, and each time every processor of the process has to forget the pages. Kept up to a few
// megabytes instead, as the C library itself keeps them once it has seen large blocks freed.
void KeepFreedMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr int kMmapThreshold = 8 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, 2 * kMmapThreshold);
  });
}

std::size_t NextBlock(std::size_t block) {
  return (block + 1) % odbc::kAheadBlocks;
}

}  // namespace

TOdbcStatement::TState::TState() = default;

TOdbcStatement::TState::~TState() {
  StopFetchAhead();
}

void TOdbcStatement::TState::StartFetchAhead() {
  KeepFreedMemory();
  for (std::size_t block = 0; block < Blocks.size(); ++block)
    if (block != Current) Blocks[block].Allocate(RowStride, BlockRows, ReadsPerRow);
  // The current row's values were read as it was fetched; the thread goes on from the next.
  Blocks[Current].Ready = RowInBlock + 1;
  Ahead = std::make_unique<TFetchAhead>();
  Ahead->HeldBytes = ReadBytes(Blocks[Current], RowInBlock, ReadsPerRow);
  Ahead->Free.fill(true);
  Ahead->Free[Current] = false;
  Ahead->Thread = std::thread([this] { RunFetchAhead(); });
}

bool TOdbcStatement::TState::ReadBlockAhead(TBlock& block) {
  TFetchAhead& ahead = *Ahead;
  for (std::size_t row = block.Ready; row < block.Rows; ++row) {
    if (ahead.HeldBytes > kAheadBytes) {
      // Room first: the rows read so far go to the caller, which passes them and lets their
      // values go.
      std::unique_lock lock(ahead.Mutex);
      block.Ready = row;
      ahead.Changed.notify_all();
      ahead.ThreadWaits = true;
      ahead.Changed.wait(lock, [&] { return ahead.Stop || ahead.HeldBytes <= kAheadBytes; });
      ahead.ThreadWaits = false;
      if (ahead.Stop) return false;
    }
    try {
      ReadRowValues(block, row);
    } catch (...) {
      // The caller gets the failure when it moves to this row.
      std::lock_guard lock(ahead.Mutex);
      block.Ready = row;
      block.Error = std::current_exception();
      ahead.Changed.notify_all();
      return false;
    }
    ahead.HeldBytes += ReadBytes(block, row, ReadsPerRow);
  }
  // The caller takes the block's rows at once: it waits, if at all, once a block.
  std::lock_guard lock(ahead.Mutex);
  block.Ready = block.Rows;
  if (ahead.CallerWaits) ahead.Changed.notify_all();
  return !ahead.Stop;
}

void TOdbcStatement::TState::RunFetchAhead() {
  TFetchAhead& ahead = *Ahead;
  std::size_t slot = Current;
  // Rows of the result before the thread's block, for a timeout's message.
  std::uint64_t given = RowSerial - RowInBlock - 1;
  if (!ReadBlockAhead(Blocks[slot])) return;
  for (;;) {
    given += Blocks[slot].Rows;
    slot = NextBlock(slot);
    TBlock& next = Blocks[slot];
    {
      std::unique_lock lock(ahead.Mutex);
      ahead.ThreadWaits = true;
      ahead.Changed.wait(lock, [&] { return ahead.Stop || ahead.Free[slot]; });
      ahead.ThreadWaits = false;
      if (ahead.Stop) return;
      ahead.Free[slot] = false;
      next.Fetched = false;
      next.End = false;
      next.Error = nullptr;
      ahead.InFetch = true;
    }
    bool more = false;
    std::exception_ptr error;
    try {
      // Nothing reaches the driver of a connection lost meanwhile.
      CheckUsable();
      BindTo(slot);
      more = FetchBlock(given);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(ahead.Mutex);
      ahead.InFetch = false;
      next.Error = error;
      next.End = !more && !error;
      next.Fetched = true;
      if (!more) {
        ahead.Changed.notify_all();
        return;
      }
    }
    if (!ReadBlockAhead(next)) return;
  }
}

bool TOdbcStatement::TState::FetchAheadNext() {
  TFetchAhead& ahead = *Ahead;
  TBlock* block = &Blocks[Current];
  if (block->End) return false;
  if (const std::size_t dropped = DropReads(*block, RowInBlock); dropped > 0) {
    std::lock_guard lock(ahead.Mutex);
    ahead.HeldBytes -= dropped;
    if (ahead.ThreadWaits) ahead.Changed.notify_all();
  }
  std::size_t next = RowInBlock + 1;
  if (next >= block->Rows) {
    // On to the next block; this one is the thread's to fill again.
    std::unique_lock lock(ahead.Mutex);
    ahead.Free[Current] = true;
    if (ahead.ThreadWaits) ahead.Changed.notify_all();
    Current = NextBlock(Current);
    block = &Blocks[Current];
    if (!block->Fetched || ahead.Free[Current]) {
      ahead.CallerWaits = true;
      ahead.Changed.wait(lock, [&] { return block->Fetched && !ahead.Free[Current]; });
      ahead.CallerWaits = false;
    }
    if (block->End) return false;
    next = 0;
  }
  if (block->Ready <= next) {
    std::unique_lock lock(ahead.Mutex);
    ahead.CallerWaits = true;
    ahead.Changed.wait(lock, [&] { return block->Ready > next || block->Error != nullptr; });
    ahead.CallerWaits = false;
    if (block->Ready <= next) std::rethrow_exception(block->Error);
  }
  RowInBlock = next;
  ++RowSerial;
  block->Prefetch(Values, next + 2);
  return true;
}

void TOdbcStatement::TState::StopFetchAhead() noexcept {
  if (!Ahead) return;
  TFetchAhead& ahead = *Ahead;
  bool cancel = false;
  {
    std::unique_lock lock(ahead.Mutex);
    ahead.Stop = true;
    ahead.Changed.notify_all();
    cancel = !ahead.Changed.wait_for(lock, kCancelAfter, [&] { return !ahead.InFetch; });
  }
  // SQLCancel is the one call ODBC lets another thread make on a statement while it runs. It
  // goes through the stall guard, which makes no call for a lost connection and bounds the
  // cancel's own wait for the server.
  if (cancel) Stall->Cancel([handle = Statement] { SQLCancel(handle); });
  if (ahead.Thread.joinable()) ahead.Thread.join();
  Ahead.reset();
}

}  // namespace platform

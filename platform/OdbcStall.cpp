// The guard that bounds a driver call's wait for a stalled server (odbc::TStallGuard). The call
// runs on the guard's thread while its caller waits; when the bound passes, the driver is asked
// to cancel it from a thread of its own, and a call that still does not return is given up. The
// guard never touches the driver's sockets or any handle in use by another thread: the only call
// made across threads is the cancel, which ODBC allows while the call runs.
#include "platform/Odbc_p.h"

#include "platform/RunSignals.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::odbc {

struct TStallGuard::TShared {
  std::mutex Mutex;
  std::condition_variable Changed;
  TCall Pending;  // the call handed to the thread
  bool HasCall = false;
  bool Started = false;  // the thread took the last call handed over
  bool Done = false;     // and it has returned
  SQLRETURN Result = SQL_ERROR;
  int Running = 0;  // calls and cancels in the driver now
  bool Lost = false;
  bool Stop = false;
  std::string LostMessage;
  std::vector<TAction> Releases;  // to run once nothing of a lost connection runs any more

  // Called with the lock held; runs the releases (without it) when the last call has returned.
  void ReleaseIfIdle(std::unique_lock<std::mutex>& lock) {
    if (!Lost || Running > 0 || Releases.empty()) return;
    std::vector<TAction> releases = std::move(Releases);
    Releases.clear();
    lock.unlock();
    for (TAction& release : releases) release();
    lock.lock();
  }

  // Called with the lock held: runs cancel on a thread of its own, counted among the calls in
  // the driver; *returned, when given, is set once it has returned.
  static void StartCancel(const std::shared_ptr<TShared>& shared, const TAction& cancel,
                          const std::shared_ptr<bool>& returned) {
    ++shared->Running;
    std::thread([shared, cancel, returned] {
      {
        const TDriverCall inDriver;
        cancel();
      }
      std::unique_lock cancelled(shared->Mutex);
      --shared->Running;
      if (returned) *returned = true;
      shared->Changed.notify_all();
      shared->ReleaseIfIdle(cancelled);
    }).detach();
  }

  void Serve() {
    std::unique_lock lock(Mutex);
    for (;;) {
      Changed.wait(lock, [this] { return HasCall || Stop; });
      if (Stop) return;
      TCall call = std::move(Pending);
      HasCall = false;
      Started = true;
      Changed.notify_all();
      lock.unlock();
      SQLRETURN rc = SQL_ERROR;
      {
        const TDriverCall inDriver;
        rc = call();
      }
      call = nullptr;
      lock.lock();
      Result = rc;
      Done = true;
      --Running;
      Changed.notify_all();
      if (Lost) {
        // A call given up has returned at last (its server came back): the connection is
        // released from here, and this thread ends.
        ReleaseIfIdle(lock);
        return;
      }
    }
  }
};

TStallGuard::TStallGuard(long long cancelGraceMilliseconds)
    : FShared(std::make_shared<TShared>()), FCancelGraceMilliseconds(cancelGraceMilliseconds) {}

TStallGuard::~TStallGuard() {
  bool lost = false;
  {
    std::lock_guard lock(FShared->Mutex);
    lost = FShared->Lost;
    FShared->Stop = true;
  }
  FShared->Changed.notify_all();
  if (!FThread.joinable()) return;
  // A thread still waiting in the driver keeps what it needs; it ends when the call returns.
  if (lost)
    FThread.detach();
  else
    FThread.join();
}

SQLRETURN TStallGuard::Run(long long milliseconds, const TCall& call, const TAction& cancel,
                           bool& stalled) {
  stalled = false;
  if (milliseconds <= 0) {
    const TDriverCall inDriver;
    return call();
  }
  std::lock_guard serial(FRunMutex);
  std::unique_lock lock(FShared->Mutex);
  if (FShared->Lost) {
    stalled = true;
    return SQL_ERROR;
  }
  if (!FThread.joinable()) FThread = std::thread([shared = FShared] { shared->Serve(); });
  FShared->Pending = call;
  FShared->HasCall = true;
  FShared->Started = false;
  FShared->Done = false;
  ++FShared->Running;
  FShared->Changed.notify_all();
  // The bound runs from the call's start: taking it is this program's own affair, the wait for
  // the server begins then.
  FShared->Changed.wait(lock, [this] { return FShared->Started; });
  const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  if (FShared->Changed.wait_until(lock, bound, [this] { return FShared->Done; }))
    return FShared->Result;
  stalled = true;
  if (cancel) TShared::StartCancel(FShared, cancel, nullptr);
  // The cancel may hang itself (a server that takes a connection and answers nothing): the
  // call counts as returned only once the cancel has returned too, as the statement may be
  // used (or freed) once the call ends.
  const auto grace =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(FCancelGraceMilliseconds);
  if (FShared->Changed.wait_until(lock, grace,
                                  [this] { return FShared->Done && FShared->Running == 0; }))
    return FShared->Result;
  FShared->Lost = true;
  return SQL_ERROR;
}

void TStallGuard::Cancel(const TAction& cancel) {
  std::unique_lock lock(FShared->Mutex);
  if (FShared->Lost) return;
  const auto returned = std::make_shared<bool>(false);
  TShared::StartCancel(FShared, cancel, returned);
  // What the cancel acts on may be used (or freed) once it has returned.
  const auto grace =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(FCancelGraceMilliseconds);
  if (!FShared->Changed.wait_until(lock, grace, [&returned] { return *returned; }))
    FShared->Lost = true;
}

bool TStallGuard::Lost() const {
  std::lock_guard lock(FShared->Mutex);
  return FShared->Lost;
}

void TStallGuard::SetLostMessage(const std::string& message) {
  std::lock_guard lock(FShared->Mutex);
  if (FShared->LostMessage.empty()) FShared->LostMessage = message;
}

std::string TStallGuard::LostMessage() const {
  std::lock_guard lock(FShared->Mutex);
  return FShared->LostMessage;
}

void TStallGuard::ThrowIfLost() const {
  if (!Lost()) return;
  const std::string message = LostMessage();
  throw EOdbc(message.empty() ? "the connection was given up when its server did not answer "
                                "within the query timeout"
                              : message);
}

bool TStallGuard::ReleaseWhenIdle(TAction release) {
  std::unique_lock lock(FShared->Mutex);
  if (!FShared->Lost) return false;
  FShared->Releases.push_back(std::move(release));
  FShared->ReleaseIfIdle(lock);
  return true;
}

}  // namespace platform::odbc

// The stall guard with stand-in driver calls: a call that answers, one its cancel ends, one that
// is given up (and the connection with it), a cancel that hangs itself. The calls wait on gates
// the test opens, so the outcome never depends on how fast the machine is.
#include "platform/Odbc_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::odbc {
namespace {

// A gate a stand-in call waits at until it opens. Shared with calls that may outlive the test's
// wait for them.
struct TGate {
  std::mutex Mutex;
  std::condition_variable Opened;
  bool Open = false;

  void Release() {
    {
      std::lock_guard lock(Mutex);
      Open = true;
    }
    Opened.notify_all();
  }
  void Wait() {
    std::unique_lock lock(Mutex);
    Opened.wait(lock, [this] { return Open; });
  }
};

constexpr long long kShortMilliseconds = 1;      // a bound any waiting call passes
constexpr long long kLongMilliseconds = 600000;  // a bound no returning call passes
constexpr auto kPatience = std::chrono::seconds(60);

TEST(StallGuard, RunsUnboundedCallsHereAndBoundedOnesOnItsThread) {
  TStallGuard guard;
  bool stalled = true;
  std::thread::id ranOn;
  const auto call = [&ranOn] {
    ranOn = std::this_thread::get_id();
    return static_cast<SQLRETURN>(SQL_SUCCESS_WITH_INFO);
  };
  EXPECT_EQ(guard.Run(0, call, {}, stalled), SQL_SUCCESS_WITH_INFO);
  EXPECT_FALSE(stalled);
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  EXPECT_EQ(guard.Run(kLongMilliseconds, call, {}, stalled), SQL_SUCCESS_WITH_INFO);
  EXPECT_FALSE(stalled);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(guard.Lost());
  EXPECT_FALSE(guard.ReleaseWhenIdle([] {}));
}

TEST(StallGuard, CallThatItsCancelEndsLeavesTheConnectionUsable) {
  TStallGuard guard(kLongMilliseconds);
  const auto gate = std::make_shared<TGate>();
  std::atomic<int> cancels{0};
  bool stalled = false;
  const SQLRETURN rc = guard.Run(
      kShortMilliseconds,
      [gate] {
        gate->Wait();
        return static_cast<SQLRETURN>(SQL_ERROR);
      },
      [gate, &cancels] {
        ++cancels;
        gate->Release();
      },
      stalled);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_TRUE(stalled);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(guard.Lost());
  // The next call runs as usual.
  EXPECT_EQ(guard.Run(
                kLongMilliseconds, [] { return static_cast<SQLRETURN>(SQL_SUCCESS); }, {}, stalled),
            SQL_SUCCESS);
  EXPECT_FALSE(stalled);
}

TEST(StallGuard, CallNothingEndsIsGivenUpAndReleasedWhenItReturns) {
  const auto gate = std::make_shared<TGate>();
  auto released = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> releasedOn = released->get_future();
  std::atomic<int> runs{0};
  {
    TStallGuard guard(kShortMilliseconds);
    bool stalled = false;
    EXPECT_EQ(guard.Run(
                  kShortMilliseconds,
                  [gate, &runs] {
                    ++runs;
                    gate->Wait();
                    return static_cast<SQLRETURN>(SQL_SUCCESS);
                  },
                  [] {}, stalled),
              SQL_ERROR);
    EXPECT_TRUE(stalled);
    EXPECT_TRUE(guard.Lost());
    guard.SetLostMessage("first");
    guard.SetLostMessage("second");
    EXPECT_EQ(guard.LostMessage(), "first");
    try {
      guard.ThrowIfLost();
      ADD_FAILURE() << "a lost connection was taken as usable";
    } catch (const EOdbc& error) {
      EXPECT_STREQ(error.what(), "first");
    }
    // Nothing more reaches the driver.
    const auto counted = [&runs] {
      ++runs;
      return static_cast<SQLRETURN>(SQL_SUCCESS);
    };
    EXPECT_EQ(guard.Run(kLongMilliseconds, counted, {}, stalled), SQL_ERROR);
    EXPECT_TRUE(stalled);
    EXPECT_TRUE(
        guard.ReleaseWhenIdle([released] { released->set_value(std::this_thread::get_id()); }));
    // The guard goes while its call still waits in the "driver": no wait for it.
  }
  EXPECT_EQ(releasedOn.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  gate->Release();
  ASSERT_EQ(releasedOn.wait_for(kPatience), std::future_status::ready);
  EXPECT_NE(releasedOn.get(), std::this_thread::get_id());
  EXPECT_EQ(runs, 1);
}

TEST(StallGuard, CancelThatHangsLosesTheConnectionEvenWhenTheCallReturns) {
  TStallGuard guard(kShortMilliseconds);
  const auto callGate = std::make_shared<TGate>();
  const auto cancelGate = std::make_shared<TGate>();
  bool stalled = false;
  guard.Run(
      kShortMilliseconds,
      [callGate] {
        callGate->Wait();
        return static_cast<SQLRETURN>(SQL_ERROR);
      },
      [callGate, cancelGate] {
        callGate->Release();  // the call ends, but the cancel itself never answers
        cancelGate->Wait();
      },
      stalled);
  EXPECT_TRUE(stalled);
  // The cancel may still use the statement: it may not be used, nor freed, any more.
  EXPECT_TRUE(guard.Lost());
  std::promise<void> released;
  guard.ReleaseWhenIdle([&released] { released.set_value(); });
  cancelGate->Release();
  EXPECT_EQ(released.get_future().wait_for(kPatience), std::future_status::ready);
  // Once idle, a release runs at once, here.
  bool ranHere = false;
  EXPECT_TRUE(guard.ReleaseWhenIdle([&ranHere] { ranHere = true; }));
  EXPECT_TRUE(ranHere);
}

TEST(StallGuard, CancelAskedByAnotherThreadIsWaitedForAndLosesTheConnectionOnlyWhenItHangs) {
  // A caller that stops a fetch running on another thread asks for the cancel itself.
  for (const bool cancelHangs : {false, true}) {
    SCOPED_TRACE(cancelHangs ? "the cancel hangs" : "the cancel returns");
    TStallGuard guard(cancelHangs ? kShortMilliseconds : kLongMilliseconds);
    const auto callGate = std::make_shared<TGate>();
    const auto cancelGate = std::make_shared<TGate>();
    const auto started = std::make_shared<TGate>();
    std::future<SQLRETURN> run = std::async(std::launch::async, [&guard, callGate, started] {
      bool stalled = true;
      const SQLRETURN rc = guard.Run(
          kLongMilliseconds,
          [callGate, started] {
            started->Release();
            callGate->Wait();
            return static_cast<SQLRETURN>(SQL_ERROR);
          },
          {}, stalled);
      EXPECT_FALSE(stalled);
      return rc;
    });
    const auto cancelReturned = std::make_shared<std::atomic<bool>>(false);
    started->Wait();  // the call is in the "driver"
    guard.Cancel([callGate, cancelGate, cancelHangs, cancelReturned] {
      callGate->Release();
      if (cancelHangs) cancelGate->Wait();
      *cancelReturned = true;
    });
    // The call ends with what it returned: the cancel came before its bound.
    EXPECT_EQ(run.get(), SQL_ERROR);
    EXPECT_EQ(guard.Lost(), cancelHangs);
    if (!cancelHangs) {
      // Cancel returned only once the cancel had: the statement may be freed now.
      EXPECT_TRUE(*cancelReturned);
      continue;
    }
    // A cancel still in the driver keeps what it uses until it returns; a lost connection gets
    // no further cancel.
    std::promise<void> released;
    EXPECT_TRUE(guard.ReleaseWhenIdle([&released] { released.set_value(); }));
    guard.Cancel([] { ADD_FAILURE() << "a cancel reached a lost connection"; });
    EXPECT_FALSE(*cancelReturned);
    cancelGate->Release();
    EXPECT_EQ(released.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(*cancelReturned);
  }
}

}  // namespace
}  // namespace platform::odbc

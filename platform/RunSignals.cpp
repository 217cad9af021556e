#include "platform/RunSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>

namespace platform {

namespace {

// Exit status of a run that a crash ended: a failed run.
constexpr int kCrashExitStatus = 1;
// Files a run has beside its destinations at once: an output and its lock, a shared output and
// the item's; a few more in case. A file past them is left to the next run's sweep.
constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = PATH_MAX;
// The session's and the item's names in the line, and the log file's; a longer one is cut (a
// log file's name then names no file, and the line goes to stderr alone).
constexpr std::size_t kNameBytes = 4096;
// A signal handled on one thread waits this long at most for another thread to finish a step
// it must not cut (a rename): a file system that hangs must not keep the run from ending.
constexpr int kHoldWaitMilliseconds = 5000;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A text the run changes while a handler may read it on another thread: written into the
// buffer not shown, then shown. Only one thread writes (the run's), and not once a handler runs.
struct TSignalText {
  char Buffer[2][kNameBytes] = {};
  std::atomic<int> Shown = 0;

  void Set(std::string_view text) {
    const int next = 1 - Shown.load();
    const std::size_t size = std::min(text.size(), kNameBytes - 1);
    std::memcpy(Buffer[next], text.data(), size);
    Buffer[next][size] = '\0';
    Shown.store(next);
  }
  const char* Get() const { return Buffer[Shown.load()]; }
};

enum TSlotState : int { kFree, kFilling, kWatched, kTaken };

struct TSlot {
  std::atomic<int> State = kFree;
  bool Output = false;
  bool Existed = false;
  char Path[kPathBytes] = {};
  char Destination[kPathBytes] = {};
};

TSlot gSlots[kSlots];
TSignalText gRunName;
TSignalText gItemName;
TSignalText gLogFile;
std::atomic<long> gUtcOffset = 0;  // seconds east of UTC, for the log line's time stamp
struct sigaction gPrevious[NSIG] = {};
char gAlternateStack[64 * 1024];
bool gInstalled = false;

std::atomic<bool> gFrozen = false;  // a handler runs: nothing above changes any more
std::atomic<int> gHandling = 0;
std::atomic<int> gHolds = 0;
thread_local int tHoldDepth = 0;
thread_local sigset_t tMaskBeforeHold;
thread_local int tDriverDepth = 0;
thread_local bool tHandling = false;

// The line and the log's record of it, made in the handler; static, as the handler may run on
// a small stack.
char gLine[2 * kNameBytes + 2 * kSlots * kPathBytes / 8 + 512];
char gRecord[sizeof gLine + 64];

void NoteUtcOffset() {
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local) != nullptr) gUtcOffset.store(local.tm_gmtoff);
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

// This thread waits here for the handler on another thread to end the process. Its holds no
// longer keep that handler waiting.
[[noreturn]] void Park() {
  gHolds.fetch_sub(tHoldDepth);
  tHoldDepth = 0;
  for (;;) ::pause();
}

// --- what the handler does: async-signal-safe calls only ---------------------------------------

struct TLineBuilder {
  char* Out;
  std::size_t Capacity;
  std::size_t Size = 0;

  void Add(const char* text) {
    while (*text != '\0' && Size + 1 < Capacity) Out[Size++] = *text++;
    Out[Size] = '\0';
  }
  void AddNumber(long long value, int minDigits = 1) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0 && count < 20);
    while (count < minDigits && count < 20) digits[count++] = '0';
    if (negative) Add("-");
    char text[24];
    for (int at = 0; at < count; ++at) text[at] = digits[count - 1 - at];
    text[count] = '\0';
    Add(text);
  }
};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGBUS:
      return "Bus error";
    case SIGILL:
      return "Illegal instruction";
    case SIGFPE:
      return "Floating-point exception";
    case SIGABRT:
      return "Aborted";
    case SIGTERM:
      return "Terminated";
    case SIGINT:
      return "Interrupt";
    case SIGHUP:
      return "Hangup";
    default:
      return "Signal";
  }
}

bool IsCrash(int signal) {
  return std::find(std::begin(kCrashSignals), std::end(kCrashSignals), signal) !=
         std::end(kCrashSignals);
}

void WaitForHolds() {
  struct timespec step {};
  step.tv_nsec = 1000 * 1000;
  for (int waited = 0; gHolds.load() > tHoldDepth && waited < kHoldWaitMilliseconds; ++waited)
    ::nanosleep(&step, nullptr);
}

// "yyyy-mm-dd hh:mm:ss:zzz" in local time, as the log's other lines.
void AddTimeStamp(TLineBuilder& line) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long long seconds = static_cast<long long>(now.tv_sec) + gUtcOffset.load();
  long long days = seconds / 86400;
  long long second = seconds % 86400;
  if (second < 0) {
    second += 86400;
    --days;
  }
  // Days since 1970-01-01 to the civil date.
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long dayOfEra = z - era * 146097;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
  const long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  line.AddNumber(year, 4);
  line.Add("-");
  line.AddNumber(month, 2);
  line.Add("-");
  line.AddNumber(day, 2);
  line.Add(" ");
  line.AddNumber(second / 3600, 2);
  line.Add(":");
  line.AddNumber(second / 60 % 60, 2);
  line.Add(":");
  line.AddNumber(second % 60, 2);
  line.Add(":");
  line.AddNumber(now.tv_nsec / 1000000, 3);
}

void WriteAll(int handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(handle, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void AppendToLog(const char* text) {
  const char* logFile = gLogFile.Get();
  if (*logFile == '\0') return;
  const int handle = ::open(logFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (handle < 0) return;
  TLineBuilder line{gRecord, sizeof gRecord};
  line.Add("[");
  AddTimeStamp(line);
  line.Add("] [error]\t");
  line.Add(text);
  line.Add("\r\n");
  WriteAll(handle, gRecord, line.Size);
  ::close(handle);
}

void HandleSignal(int signal, siginfo_t* info, void* context) {
  if (gHandling.exchange(1) != 0) {
    // A fault in the handler itself ends the process at once; any other thread waits for the
    // handler to end it.
    if (tHandling) ::_exit(kCrashExitStatus);
    Park();
  }
  tHandling = true;
  gFrozen.store(true);
  const bool crash = IsCrash(signal);
  // A crash signal that another process sent (kill -SEGV) is no fault of the code it stopped.
  const bool sent = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
  const bool inDriver = tDriverDepth > 0 && !sent;
  WaitForHolds();

  // The run's files go first: nothing of them is to stay, whatever happens next.
  bool taken[kSlots] = {};
  for (int slot = 0; slot < kSlots; ++slot) {
    int watched = kWatched;
    if (!gSlots[slot].State.compare_exchange_strong(watched, kTaken)) continue;
    taken[slot] = true;
    ::unlink(gSlots[slot].Path);
  }

  TLineBuilder line{gLine, sizeof gLine};
  line.Add("brannoch: ");
  const std::size_t textStart = line.Size;
  for (const char* name : {gRunName.Get(), gItemName.Get()}) {
    if (*name == '\0') continue;
    line.Add(name);
    line.Add(": ");
  }
  line.Add(crash ? "the run ended by signal " : "the run was stopped by signal ");
  line.AddNumber(signal);
  line.Add(" (");
  line.Add(SignalName(signal));
  line.Add(")");
  if (crash && inDriver) line.Add(" inside the database driver");
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!taken[slot] || !gSlots[slot].Output) continue;
    if (gSlots[slot].Existed) {
      line.Add("; \"");
      line.Add(gSlots[slot].Destination);
      line.Add("\" was left as it was");
    } else {
      line.Add("; nothing was written to \"");
      line.Add(gSlots[slot].Destination);
      line.Add("\"");
    }
  }
  AppendToLog(gLine + textStart);
  line.Add("\n");
  WriteAll(STDERR_FILENO, gLine, line.Size);

  if (crash) {
    // A handler that was there before (a sanitizer's) reports the fault as it would have.
    const struct sigaction& previous = gPrevious[signal];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
      previous.sa_sigaction(signal, info, context);
    else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
             previous.sa_handler != SIG_IGN)
      previous.sa_handler(signal);
    ::_exit(kCrashExitStatus);
  }
  // Stopped: ended by the same signal, as a program without a handler would have been.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

void InstallRunSignalHandlers() {
  NoteUtcOffset();
  if (gInstalled) return;
  gInstalled = true;
  // A crash may come from a stack that is full: the handler gets a stack of its own on the
  // main thread, unless something (a sanitizer) gave it one already.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t own{};
    own.ss_sp = gAlternateStack;
    own.ss_size = sizeof gAlternateStack;
    ::sigaltstack(&own, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = HandleSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : kCrashSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kCrashSignals) ::sigaction(signal, &action, &gPrevious[signal]);
  for (const int signal : kStopSignals) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, &gPrevious[signal]);
  }
}

void SetSignalLogFile(const std::string& logFile) {
  if (gFrozen.load()) return;
  gLogFile.Set(logFile.size() < kNameBytes ? logFile : std::string());
}

void SetSignalRunName(const std::string& session) {
  if (gFrozen.load()) return;
  gRunName.Set(session);
  NoteUtcOffset();
}

void SetSignalItemName(const std::string& item) {
  if (gFrozen.load()) return;
  gItemName.Set(item);
}

void TSignalRemovedFile::Watch(const std::string& path, const std::string& destination,
                               bool destinationExisted) {
  Forget();
  if (gFrozen.load()) Park();
  if (path.size() >= kPathBytes || destination.size() >= kPathBytes) return;
  for (int slot = 0; slot < kSlots; ++slot) {
    int free = kFree;
    if (!gSlots[slot].State.compare_exchange_strong(free, kFilling)) continue;
    TSlot& watched = gSlots[slot];
    std::memcpy(watched.Path, path.c_str(), path.size() + 1);
    std::memcpy(watched.Destination, destination.c_str(), destination.size() + 1);
    watched.Output = !destination.empty();
    watched.Existed = destinationExisted;
    watched.State.store(kWatched);
    FSlot = slot;
    break;
  }
  // A handler that started meanwhile may have missed it: the file must not be made now.
  if (gFrozen.load()) Park();
}

void TSignalRemovedFile::Forget() noexcept {
  if (FSlot < 0) return;
  int watched = kWatched;
  // Taken: a handler removes the file and ends the process; nothing may happen to it here.
  if (!gSlots[FSlot].State.compare_exchange_strong(watched, kFree)) Park();
  FSlot = -1;
}

TSignalHold::TSignalHold() {
  if (tHoldDepth == 0) {
    const sigset_t stops = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stops, &tMaskBeforeHold);
  }
  ++tHoldDepth;
  gHolds.fetch_add(1);
  if (gFrozen.load()) Park();
}

TSignalHold::~TSignalHold() {
  gHolds.fetch_sub(1);
  if (--tHoldDepth == 0) ::pthread_sigmask(SIG_SETMASK, &tMaskBeforeHold, nullptr);
}

TDriverCall::TDriverCall() {
  ++tDriverDepth;
}

TDriverCall::~TDriverCall() {
  --tDriverDepth;
}

}  // namespace platform

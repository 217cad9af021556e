// A command-line run that a signal ends still says so, and leaves nothing of its own beside the
// user's files. A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT: a database driver's fault
// among them) and a request to stop (SIGTERM from cron, systemd or a shutdown, SIGINT from the
// terminal, SIGHUP) both remove the files the run made beside its destinations (the temporary
// outputs and the destinations' locks), which stay as they were, then write one line on stderr
// and in the run's log. A crash ends the run with exit status 1 (a failed run); a stop ends it
// by the same signal again, as the shell and cron expect of a stopped program (status 128 + the
// signal's number in the shell).
//
// A signal handler may only make async-signal-safe calls: everything it says and removes is
// made ready beforehand, by the run, through the calls below; the handler only copies bytes,
// removes files and writes.
#pragma once

#include <string>

namespace platform {

// Installs the handlers for the rest of the process (once). A stop signal that the process was
// started with ignored (nohup, a background job of a script) stays ignored.
void InstallRunSignalHandlers();

// The run's log, which gets the line too ("" for none).
void SetSignalLogFile(const std::string& logFile);
// What the line names before the reason: the session (or script) being run, and the item of it
// being converted; "" when none. The line is "brannoch: SESSION: ITEM: REASON".
void SetSignalRunName(const std::string& session);
void SetSignalItemName(const std::string& item);

// A file that a signal ending the run removes: a run's temporary output (then destination names
// the file it is to become, and destinationExisted whether one stands there now: the line says
// that it was left as it was) or a destination's lock (destination empty). Watch before the file
// can exist, or inside a TSignalHold with its creation; Forget before it is renamed or removed.
class TSignalRemovedFile {
 public:
  TSignalRemovedFile() = default;
  ~TSignalRemovedFile() { Forget(); }
  TSignalRemovedFile(const TSignalRemovedFile&) = delete;
  TSignalRemovedFile& operator=(const TSignalRemovedFile&) = delete;

  void Watch(const std::string& path, const std::string& destination = {},
             bool destinationExisted = false);
  void Forget() noexcept;
  bool IsWatched() const { return FSlot >= 0; }

 private:
  int FSlot = -1;
};

// The steps of a file operation that a signal must not cut in two (a file made and watched, a
// temporary file renamed into place and forgotten): while one lives, a stop signal waits on
// this thread, and a signal handled on another thread waits for it to end. Nests.
class TSignalHold {
 public:
  TSignalHold();
  ~TSignalHold();
  TSignalHold(const TSignalHold&) = delete;
  TSignalHold& operator=(const TSignalHold&) = delete;
};

// Marks a call into the database driver on the calling thread: a crash during one is said to
// have happened inside the database driver.
class TDriverCall {
 public:
  TDriverCall();
  ~TDriverCall();
  TDriverCall(const TDriverCall&) = delete;
  TDriverCall& operator=(const TDriverCall&) = delete;
};

}  // namespace platform

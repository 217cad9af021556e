// The one way every output file reaches its destination: written under a temporary name in the
// destination's folder, put in place only when its owner commits, thrown away otherwise, so a
// failed run leaves whatever stood there before untouched and never leaves a cut file under the
// final name. One run at a time writes a destination (an advisory lock held from Begin to
// Commit or Abandon).
//
// A writer that reads the real file (to append to it or replace parts of it) reads Destination()
// and writes TemporaryPath().
#pragma once

#include "platform/RunSignals.h"

#include <functional>
#include <string>

namespace platform {

// True while another run writes the destination (it holds the destination's lock). Only looks:
// no lock file is made.
bool DestinationBeingWritten(const std::string& destination);
// True when a regular file stands at the destination that Begin refuses as write-protected
// (read-only for the user; for root, without any write bit).
bool DestinationWriteProtected(const std::string& destination);

// Creates, exclusively and with mode 0600, a hidden file beside the destination that marks
// itself as a file of this program: ".<name>.brannoch-" + six random letters and digits + kind
// (".tmp" for an output being written, ".part" for a download), and takes flock on it through
// the returned descriptor. While the descriptor stays open no sweep (RemoveStaleFiles) takes the
// file for a dead run's. path receives its name. Answers -1 with errno set when it cannot.
int CreateRunFile(const std::string& destination, const std::string& kind, std::string& path);

// The advisory lock one run holds on a destination while it writes it: ".<name>.lock" beside
// it, taken with flock, so that a killed run's lock is free again. A lock file that is a
// symbolic link (or anything but a regular file) is refused, never followed.
class TDestinationLock {
 public:
  TDestinationLock() = default;
  ~TDestinationLock() { Release(); }
  TDestinationLock(const TDestinationLock&) = delete;
  TDestinationLock& operator=(const TDestinationLock&) = delete;

  // Throws EOutputFile "Cannot write "<destination>": another run is writing it" while another
  // run holds it, "Cannot write "<destination>": its lock file "<lock>" is a symbolic link"
  // (or "is not a regular file"), "Can not write <destination>: permission denied" and "I/O
  // error <code>: <reason> ("<destination>")" when the lock file cannot be made.
  void Take(const std::string& destination);
  void Release() noexcept;
  // Removes what dead runs of this program left beside the destination: the files of
  // CreateRunFile of that kind that are regular files of this user and that no process holds
  // (their flock is free), and for ".tmp" the copy of the earlier file that a run killed while
  // it put its file in place had made (temporary name + ".bak"): that copy becomes the
  // destination again when the destination is gone, the ".bak" copy when another file took
  // its place, and goes when it is the destination itself. Only while the lock is held, so no
  // live run of this destination is between its steps. Any other file is left alone.
  void RemoveStaleFiles(const std::string& kind) const noexcept;

 private:
  std::string FDestination;
  std::string FLockPath;
  int FHandle = -1;
  TSignalRemovedFile FWatch;  // a signal that ends the run removes the lock
};

class TStagedFile {
 public:
  TStagedFile() = default;
  // Abandons a file that was begun and not committed.
  ~TStagedFile();
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  // Refuses a destination that exists and is not a regular file (a folder, a device, a symbolic
  // link) or that the user may not write ("Can not write <destination>: permission denied",
  // also for a folder the user may not write in), takes the destination's lock, removes the
  // temporary files that killed runs left beside it and creates an empty temporary file. Nothing at
  // the destination is touched. Throws EOutputFile: "I/O error <code>: <reason> ("<destination>")"
  // when the lock or the temporary file cannot be created otherwise (a read-only file system),
  // and the messages of the checks naming the destination. A file begun earlier and not
  // committed is abandoned first.
  void Begin(const std::string& destination);
  // Runs write, which fills the temporary file at the path it is given. A failure whose message
  // names the temporary file (a full disk) is thrown again as EOutputFile naming the
  // destination instead: the hidden name means nothing to the user. Other failures pass as
  // they are.
  void Write(const std::function<void(const std::string& temporaryPath)>& write);
  // The temporary file is flushed to the disk; then an earlier file at the destination is moved
  // to destination + ".bak" (an older ".bak" is replaced; failures there only cost the copy),
  // the temporary file is renamed into place with the mode of the file it replaces, else 0666
  // less the umask, and the folder is flushed, so that a file the run said it wrote is there
  // after a power cut too. The lock is released. Throws EOutputFile naming the destination; the
  // temporary file is removed then.
  void Commit();
  // Removes the temporary file and releases the lock; the destination stays as it was.
  void Abandon() noexcept;

  bool IsActive() const { return !FTemporaryPath.empty(); }
  const std::string& Destination() const { return FDestination; }
  const std::string& TemporaryPath() const { return FTemporaryPath; }

 private:
  std::string FDestination;
  std::string FTemporaryPath;  // empty when nothing is begun
  int FTemporaryHandle = -1;   // holds the temporary file's flock: it is a live run's
  TDestinationLock FLock;
  TSignalRemovedFile FTemporaryWatch;  // a signal that ends the run removes the temporary file
};

}  // namespace platform

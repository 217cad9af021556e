// The one way every output file reaches its destination: written under a temporary name in the
// destination's folder, put in place only when its owner commits, thrown away otherwise, so a
// failed run leaves whatever stood there before untouched and never leaves a cut file under the
// final name. One run at a time writes a destination (an advisory lock held from Begin to
// Commit or Abandon).
//
// A writer that reads the real file (to append to it or replace parts of it) reads Destination()
// and writes TemporaryPath().
#pragma once

#include <string>

namespace platform {

// True while another run writes the destination (it holds the destination's lock). Only looks:
// no lock file is made.
bool DestinationBeingWritten(const std::string& destination);
// True when a regular file stands at the destination that Begin refuses as write-protected
// (read-only for the user; for root, without any write bit).
bool DestinationWriteProtected(const std::string& destination);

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
  // the destination is touched. Throws EOutputFile: "I/O error <code>: <reason>" when the temporary
  // file cannot be created otherwise, and the messages of the checks naming the destination. A file
  // begun earlier and not committed is abandoned first.
  void Begin(const std::string& destination);
  // An earlier file at the destination is moved to destination + ".bak" (an older ".bak" is
  // replaced; failures there only cost the copy), then the temporary file is renamed into
  // place with the mode of the file it replaces, else 0666 less the umask. The lock is
  // released. Throws EOutputFile naming the destination; the temporary file is removed then.
  void Commit();
  // Removes the temporary file and releases the lock; the destination stays as it was.
  void Abandon() noexcept;

  bool IsActive() const { return !FTemporaryPath.empty(); }
  const std::string& Destination() const { return FDestination; }
  const std::string& TemporaryPath() const { return FTemporaryPath; }

 private:
  void Lock();
  void Unlock() noexcept;
  // Removes the hidden temporary files that killed runs left beside the destination.
  void RemoveStaleFiles() noexcept;

  std::string FDestination;
  std::string FTemporaryPath;  // empty when nothing is begun
  std::string FLockPath;
  int FLockHandle = -1;
};

}  // namespace platform

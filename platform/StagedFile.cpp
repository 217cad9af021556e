#include "platform/StagedFile.h"

#include "platform/Files.h"
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// A lock file that another run removes between our open and our lock is no longer the
// destination's lock; a few attempts settle such a race.
constexpr int kLockAttempts = 8;

// What the name of a file of CreateRunFile holds after ".<name>": this mark, then mkostemps'
// random letters. A user's own hidden files beside the destination (".o.xlsx.backup",
// ".o.xlsx.old001") never carry it.
constexpr std::string_view kRunFileMark = ".brannoch-";
constexpr std::size_t kRandomLetters = 6;
// The kind of the temporary file of an output, and the copy of the earlier file that Commit
// makes under the temporary name + ".bak" before the new file takes its place.
constexpr const char* kOutputKind = ".tmp";
constexpr std::string_view kPendingBackup = ".bak";

[[noreturn]] void FailCreate(const std::string& destination, int code) {
  throw EOutputFile("I/O error " + std::to_string(code) + ": " + std::strerror(code) + " (\"" +
                        destination + "\")",
                    code);
}

[[noreturn]] void FailPermission(const std::string& destination) {
  throw EOutputFile("Can not write " + destination + ": permission denied", EACCES);
}

// A file the user may not write is not replaced through a rename beside it either. Root may
// write any file, so for root a file that grants no one write access counts as protected.
bool IsWriteProtected(const std::string& path, const struct stat& existing) {
  if (::geteuid() == 0) return (existing.st_mode & 0222) == 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EPERM);
}

// Beside the destination, hidden, named after it: "<folder>/.<name><suffix>".
std::string SiblingPath(const std::string& destination, const char* suffix) {
  const std::filesystem::path path(destination);
  const std::filesystem::path sibling = "." + path.filename().string() + suffix;
  return path.has_parent_path() ? (path.parent_path() / sibling).string() : sibling.string();
}

// Whether name is a file that CreateRunFile makes beside destinationName with that kind:
// ".<name>.brannoch-XXXXXX<kind>".
bool IsRunFileName(std::string_view name, const std::string& destinationName,
                   std::string_view kind) {
  const std::string prefix = "." + destinationName + std::string(kRunFileMark);
  if (!name.starts_with(prefix) || !name.ends_with(kind)) return false;
  std::string_view random = name.substr(prefix.size());
  random.remove_suffix(kind.size());
  return random.size() == kRandomLetters && std::all_of(random.begin(), random.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// The open regular file of this user at path, with its flock taken: nobody else holds it, so
// the run that made it is gone. -1 (nothing held) for a link, another kind of file, another
// owner's file, or one that a live process holds.
int HoldIfDead(const std::string& path) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return -1;
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      ::flock(handle, LOCK_EX | LOCK_NB) != 0) {
    ::close(handle);
    return -1;
  }
  return handle;
}

// The copy of the earlier file that a killed run had made while it put its file in place: back
// where the run found it, or where the run would have put it.
void RecoverPendingBackup(const std::string& pending, const std::string& destination) {
  struct stat copy {};
  struct stat current {};
  if (::lstat(pending.c_str(), &copy) != 0) return;
  if (::lstat(destination.c_str(), &current) != 0) {
    (void)::rename(pending.c_str(), destination.c_str());  // the destination was moved away
  } else if (copy.st_dev == current.st_dev && copy.st_ino == current.st_ino) {
    ::unlink(pending.c_str());  // a second name of the destination, which stayed in place
  } else {
    (void)::rename(pending.c_str(), (destination + ".bak").c_str());  // the new file is in place
  }
}

mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TStagedFile::~TStagedFile() {
  Abandon();
}

bool DestinationWriteProtected(const std::string& destination) {
  struct stat existing {};
  if (::lstat(destination.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return false;
  return IsWriteProtected(destination, existing);
}

int CreateRunFile(const std::string& destination, const std::string& kind, std::string& path) {
  path = SiblingPath(destination, (std::string(kRunFileMark) + "XXXXXX" + kind).c_str());
  const int handle = ::mkostemps(path.data(), static_cast<int>(kind.size()), O_CLOEXEC);
  if (handle < 0) return -1;
  if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(handle);
    ::unlink(path.c_str());
    errno = code;
    return -1;
  }
  return handle;
}

void TStagedFile::Begin(const std::string& destination) {
  Abandon();
  struct stat existing {};
  const bool exists = ::lstat(destination.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode))
    throw EOutputFile("Cannot write \"" + destination + "\": it exists and is not a regular file",
                      EEXIST);
  if (exists && IsWriteProtected(destination, existing)) FailPermission(destination);
  FDestination = destination;
  FLock.Take(destination);
  FLock.RemoveStaleFiles(kOutputKind);
  std::string temporary;
  const TSignalHold hold;
  const int handle = CreateRunFile(destination, kOutputKind, temporary);
  if (handle < 0) {
    const int code = errno;
    FLock.Release();
    if (code == EACCES || code == EPERM) FailPermission(destination);
    FailCreate(destination, code);
  }
  FTemporaryHandle = handle;
  FTemporaryPath = std::move(temporary);
  FTemporaryWatch.Watch(FTemporaryPath, destination, exists);
}

void TStagedFile::Write(const std::function<void(const std::string& temporaryPath)>& write) {
  try {
    write(FTemporaryPath);
  } catch (const std::exception& error) {
    std::string message = error.what();
    bool named = false;
    for (std::size_t at = FTemporaryPath.empty() ? std::string::npos : message.find(FTemporaryPath);
         at != std::string::npos; at = message.find(FTemporaryPath, at + FDestination.size())) {
      message.replace(at, FTemporaryPath.size(), FDestination);
      named = true;
    }
    if (!named) throw;
    const auto* output = dynamic_cast<const EOutputFile*>(&error);
    throw EOutputFile(message, output != nullptr ? output->Code() : EIO);
  }
}

bool DestinationBeingWritten(const std::string& destination) {
  const std::string lockPath = SiblingPath(destination, ".lock");
  const int handle = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return false;
  const bool busy = ::flock(handle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(handle);  // also releases the shared lock taken when nobody held one
  return busy;
}

void TDestinationLock::Take(const std::string& destination) {
  Release();
  FDestination = destination;
  FLockPath = SiblingPath(FDestination, ".lock");
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    // A lock file made here and taken is watched before a signal may end the run.
    const TSignalHold hold;
    // A link planted there would make us create or lock the file it points to.
    const int handle =
        ::open(FLockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (handle < 0 && errno == ELOOP)
      throw EOutputFile("Cannot write \"" + FDestination + "\": its lock file \"" + FLockPath +
                            "\" is a symbolic link",
                        ELOOP);
    if (handle < 0 && (errno == EACCES || errno == EPERM)) FailPermission(FDestination);
    if (handle < 0) FailCreate(FDestination, errno);
    struct stat opened {};
    if (::fstat(handle, &opened) == 0 && !S_ISREG(opened.st_mode)) {
      ::close(handle);
      throw EOutputFile("Cannot write \"" + FDestination + "\": its lock file \"" + FLockPath +
                            "\" is not a regular file",
                        EEXIST);
    }
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      ::close(handle);
      if (code == EWOULDBLOCK)
        throw EOutputFile("Cannot write \"" + FDestination + "\": another run is writing it", code);
      FailCreate(FDestination, code);
    }
    struct stat locked {};
    struct stat named {};
    if (::fstat(handle, &locked) == 0 && ::stat(FLockPath.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      FHandle = handle;
      FWatch.Watch(FLockPath);
      return;
    }
    ::close(handle);
  }
  FailCreate(FDestination, EAGAIN);
}

void TDestinationLock::RemoveStaleFiles(const std::string& kind) const noexcept {
  if (FHandle < 0) return;
  const std::filesystem::path path(FDestination);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const std::string name = path.filename().string();
  std::vector<std::string> stale;
  std::vector<std::string> pending;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string entryName = entry.path().filename().string();
    if (IsRunFileName(entryName, name, kind))
      stale.push_back(entry.path().string());
    else if (kind == kOutputKind && entryName.ends_with(kPendingBackup) &&
             IsRunFileName(
                 std::string_view(entryName).substr(0, entryName.size() - kPendingBackup.size()),
                 name, kind))
      pending.push_back(entry.path().string());
  }
  for (const std::string& file : stale) {
    const int handle = HoldIfDead(file);
    if (handle < 0) continue;
    ::unlink(file.c_str());
    ::close(handle);
  }
  // A copy whose run still holds its temporary file belongs to that run.
  for (const std::string& copy : pending) {
    const std::string temporary = copy.substr(0, copy.size() - kPendingBackup.size());
    struct stat info {};
    const bool temporaryLeft = ::lstat(temporary.c_str(), &info) == 0;
    const int handle = HoldIfDead(copy);
    if (handle < 0 || temporaryLeft) {
      if (handle >= 0) ::close(handle);
      continue;
    }
    RecoverPendingBackup(copy, FDestination);
    ::close(handle);
  }
}

void TDestinationLock::Release() noexcept {
  if (FHandle < 0) return;
  // Forgotten first: a signal must not remove the lock file that another run makes there next.
  const TSignalHold hold;
  FWatch.Forget();
  // Removed while still locked: a run that opened it meanwhile sees that it is stale.
  ::unlink(FLockPath.c_str());
  ::close(FHandle);
  FHandle = -1;
}

void TStagedFile::Commit() {
  if (!IsActive()) return;
  // On the disk before it takes the destination's name: otherwise a power cut soon after may
  // leave an empty file under that name.
  if (const int failure = SyncFile(FTemporaryPath)) {
    const std::string destination = FDestination;
    Abandon();
    throw EOutputFile("Cannot write file \"" + destination + "\". " + std::strerror(failure),
                      failure);
  }
  // The steps below are not cut by a signal: the destination is always whole, and the run's
  // files are either all there (and removed) or all in their places.
  const TSignalHold hold;
  struct stat existing {};
  const bool replaces = ::stat(FDestination.c_str(), &existing) == 0;
  const mode_t mode = replaces ? (existing.st_mode & 07777) : DefaultFileMode();
  const std::string backup = FDestination + ".bak";
  // The copy of the earlier file waits under a hidden name: the older ".bak" is replaced only
  // once the new file is in place, so a failed rename costs no copy.
  const std::string pendingBackup = FTemporaryPath + ".bak";
  bool linked = false;
  bool movedAway = false;
  int failure = ::chmod(FTemporaryPath.c_str(), mode) == 0 ? 0 : errno;
  if (!failure && replaces) {
    // A hard link keeps the earlier file as the copy while the name still shows it, so the
    // destination never goes missing; where links are not possible it is renamed instead.
    ::unlink(pendingBackup.c_str());
    linked = ::link(FDestination.c_str(), pendingBackup.c_str()) == 0;
    if (!linked) movedAway = ::rename(FDestination.c_str(), pendingBackup.c_str()) == 0;
  }
  if (!failure && ::rename(FTemporaryPath.c_str(), FDestination.c_str()) != 0) failure = errno;
  if (failure) {
    if (movedAway) (void)::rename(pendingBackup.c_str(), FDestination.c_str());
    if (linked) ::unlink(pendingBackup.c_str());
    const std::string destination = FDestination;
    Abandon();
    throw EOutputFile("Cannot write file \"" + destination + "\". " + std::strerror(failure),
                      failure);
  }
  FTemporaryWatch.Forget();
  if (linked || movedAway) (void)::rename(pendingBackup.c_str(), backup.c_str());
  // The new names on the disk too. The file is in place: a folder that cannot be flushed
  // (a file system without it) costs nothing more.
  (void)SyncFolderOf(FDestination);
  FTemporaryPath.clear();
  ::close(FTemporaryHandle);
  FTemporaryHandle = -1;
  FLock.Release();
}

void TStagedFile::Abandon() noexcept {
  const TSignalHold hold;
  FTemporaryWatch.Forget();
  if (!FTemporaryPath.empty()) ::unlink(FTemporaryPath.c_str());
  FTemporaryPath.clear();
  if (FTemporaryHandle >= 0) ::close(FTemporaryHandle);
  FTemporaryHandle = -1;
  FLock.Release();
}

}  // namespace platform

#include "platform/StagedFile.h"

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

namespace platform {

namespace {

// A lock file that another run removes between our open and our lock is no longer the
// destination's lock; a few attempts settle such a race.
constexpr int kLockAttempts = 8;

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

// Whether name is one of the hidden files a run of destinationName leaves beside it while it
// writes: ".<name>.XXXXXX" + suffix (mkostemp's six letters and digits); without a suffix also
// with ".bak" for the copy of the earlier file before it takes its place.
bool IsTemporarySibling(const std::string& name, const std::string& destinationName,
                        const std::string& suffix) {
  const std::string prefix = "." + destinationName + ".";
  if (!name.starts_with(prefix)) return false;
  std::string_view rest = std::string_view(name).substr(prefix.size());
  if (!suffix.empty()) {
    if (!rest.ends_with(suffix)) return false;
    rest.remove_suffix(suffix.size());
  } else if (rest.ends_with(".bak")) {
    rest.remove_suffix(4);
  }
  return rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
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
  FLock.RemoveStaleFiles("");
  std::string temporary = SiblingPath(destination, ".XXXXXX");
  const int handle = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (handle < 0) {
    const int code = errno;
    FLock.Release();
    if (code == EACCES || code == EPERM) FailPermission(destination);
    FailCreate(destination, code);
  }
  ::close(handle);
  FTemporaryPath = std::move(temporary);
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
  const int handle = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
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
    const int handle = ::open(FLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (handle < 0 && (errno == EACCES || errno == EPERM)) FailPermission(FDestination);
    if (handle < 0) FailCreate(FDestination, errno);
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
      return;
    }
    ::close(handle);
  }
  FailCreate(FDestination, EAGAIN);
}

void TDestinationLock::RemoveStaleFiles(const std::string& suffix) const noexcept {
  // Under the lock no other run writes this destination: hidden files of its pattern are what
  // killed runs left behind.
  if (FHandle < 0) return;
  const std::filesystem::path path(FDestination);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const std::string name = path.filename().string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string entryName = entry.path().filename().string();
    if (IsTemporarySibling(entryName, name, suffix) && entry.is_regular_file(error))
      ::unlink(entry.path().c_str());
  }
}

void TDestinationLock::Release() noexcept {
  if (FHandle < 0) return;
  // Removed while still locked: a run that opened it meanwhile sees that it is stale.
  ::unlink(FLockPath.c_str());
  ::close(FHandle);
  FHandle = -1;
}

void TStagedFile::Commit() {
  if (!IsActive()) return;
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
  if (linked || movedAway) (void)::rename(pendingBackup.c_str(), backup.c_str());
  FTemporaryPath.clear();
  FLock.Release();
}

void TStagedFile::Abandon() noexcept {
  if (!FTemporaryPath.empty()) ::unlink(FTemporaryPath.c_str());
  FTemporaryPath.clear();
  FLock.Release();
}

}  // namespace platform

#include "platform/Files.h"

#include "platform/EPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

namespace platform {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  throw EPlatform(std::string(what) + " \"" + path + "\". " + std::strerror(error));
}

// A file descriptor that is closed by its owner (Close reports errors) or, failing that, here.
class TFileHandle {
 public:
  explicit TFileHandle(int handle) : FHandle(handle) {}
  ~TFileHandle() {
    if (FHandle >= 0) ::close(FHandle);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Get() const { return FHandle; }
  // Returns 0 or the errno of a failed close.
  int Close() {
    const int result = ::close(FHandle);
    FHandle = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int FHandle;
};

// Returns 0 or the errno of the failed write.
int WriteAll(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(handle, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int SyncHandle(int handle) {
  if (::fsync(handle) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

int SyncOpened(const std::string& path, int flags) {
  const int handle = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (handle < 0) return errno;
  const int failure = SyncHandle(handle);
  ::close(handle);
  return failure;
}

}  // namespace

int SyncFile(const std::string& path) {
  return SyncOpened(path, O_NOFOLLOW);
}

int SyncFolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return SyncOpened(parent.empty() ? "." : parent.string(), O_DIRECTORY);
}

std::string ReadFileBytes(const std::string& path) {
  TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) Fail("Cannot open file", path, errno);
  std::string bytes;
  // Room for the whole file at once: appending piece by piece would copy a large file over and
  // over as the string grows. A file that changes meanwhile is still read to its end.
  struct stat status {};
  if (::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read file", path, errno);
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

TFileReadStream::TFileReadStream(const std::string& path)
    : FPath(path), FHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (FHandle < 0) Fail("Cannot open file", path, errno);
}

TFileReadStream::~TFileReadStream() {
  if (FHandle >= 0) ::close(FHandle);
}

std::size_t TFileReadStream::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(FHandle, buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) Fail("Cannot read file", FPath, errno);
  }
}

TFileAtReader::TFileAtReader(const std::string& path)
    : FPath(path), FHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (FHandle < 0) Fail("Cannot open file", path, errno);
  struct stat status {};
  if (::fstat(FHandle, &status) != 0) {
    const int error = errno;
    ::close(FHandle);
    Fail("Cannot read file", path, error);
  }
  FSize = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

TFileAtReader::~TFileAtReader() {
  if (FHandle >= 0) ::close(FHandle);
}

void TFileAtReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t got = ::pread(FHandle, out, count, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read file", FPath, errno);
    }
    if (got == 0)
      throw EPlatform("Cannot read file \"" + FPath + "\". It ends at byte " +
                      std::to_string(offset) + ", before the " + std::to_string(count) +
                      " bytes wanted there");
    out += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  TFileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.Get() < 0) Fail("Cannot create file", path, errno);
  if (const int error = WriteAll(file.Get(), bytes)) Fail("Cannot write file", path, error);
  if (const int error = file.Close()) Fail("Cannot write file", path, error);
}

void EnsureFileWritable(const std::string& path) {
  // O_CREAT without O_TRUNC: a missing file is created, an existing one is left as it is.
  TFileHandle file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (file.Get() < 0) Fail("Cannot create file", path, errno);
  if (const int error = file.Close()) Fail("Cannot create file", path, error);
}

namespace {

// A temporary file beside the target of a replace (a symbolic link's target), open, with the
// mode the new file gets: when given, else the old file's, else the default for new files.
struct TReplacement {
  std::string Target;
  std::string Temporary;
  int Handle = -1;
};

TReplacement BeginReplacement(const std::string& path, std::optional<unsigned> mode) {
  std::error_code error;
  TReplacement replacement{path, {}, -1};
  if (std::filesystem::is_symlink(path, error)) {
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    if (!error) replacement.Target = resolved.string();
  }
  struct stat existing {};
  if (!mode && ::stat(replacement.Target.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
  replacement.Temporary = replacement.Target + ".XXXXXX";
  replacement.Handle = ::mkstemp(replacement.Temporary.data());
  if (replacement.Handle < 0) Fail("Cannot create file", replacement.Target, errno);
  // mkstemp makes the file 0600; a new file otherwise gets the usual mode less the umask.
  if (!mode) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(replacement.Handle, *mode) != 0) {
    const int failure = errno;
    ::close(replacement.Handle);
    ::unlink(replacement.Temporary.c_str());
    Fail("Cannot write file", replacement.Target, failure);
  }
  return replacement;
}

// Renames the temporary file over the target unless the write failed; on any failure the
// temporary file is removed and the target left as it was.
void EndReplacement(const TReplacement& replacement, int failure) {
  if (!failure && ::rename(replacement.Temporary.c_str(), replacement.Target.c_str()) != 0)
    failure = errno;
  if (failure) {
    ::unlink(replacement.Temporary.c_str());
    Fail("Cannot write file", replacement.Target, failure);
  }
  // The file is in place: a folder that cannot be flushed costs nothing more.
  (void)SyncFolderOf(replacement.Target);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes, std::optional<unsigned> mode) {
  const TReplacement replacement = BeginReplacement(path, mode);
  TFileHandle file(replacement.Handle);
  int failure = WriteAll(file.Get(), bytes);
  if (!failure && ::fsync(file.Get()) != 0) failure = errno;
  if (const int closeError = file.Close(); !failure) failure = closeError;
  EndReplacement(replacement, failure);
}

void ReplaceFileBy(const std::string& path,
                   const std::function<void(const std::string& temporaryPath)>& write,
                   std::optional<unsigned> mode) {
  const TReplacement replacement = BeginReplacement(path, mode);
  TFileHandle file(replacement.Handle);
  // The writer opens the file by its name.
  if (const int failure = file.Close()) EndReplacement(replacement, failure);
  try {
    write(replacement.Temporary);
  } catch (...) {
    ::unlink(replacement.Temporary.c_str());
    throw;
  }
  EndReplacement(replacement, SyncFile(replacement.Temporary));
}

}  // namespace platform

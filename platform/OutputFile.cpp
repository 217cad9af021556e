#include "platform/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Rows arrive a line at a time; one system call per 256 KiB keeps the write cost per row low.
constexpr std::size_t kBufferSize = 256 * 1024;

std::string Reason(int code) {
  return std::strerror(code);
}

}  // namespace

TOutputFile::~TOutputFile() {
  if (FHandle >= 0) ::close(FHandle);
}

void TOutputFile::Create(const std::string& path, const std::string& shownName) {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FBuffer.clear();
  FSize = 0;
  FPath = path;
  FShownName = shownName.empty() ? path : shownName;
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) {
    const int code = errno;
    throw EOutputFile(
        "I/O error " + std::to_string(code) + ": " + Reason(code) + " (\"" + FShownName + "\")",
        code);
  }
  FHandle = handle;
  FBuffer.reserve(kBufferSize);
}

void TOutputFile::Write(std::string_view bytes) {
  if (FHandle < 0)
    throw EOutputFile("Cannot write file \"" + FShownName + "\". It is not open", EBADF);
  FSize += bytes.size();
  if (FBuffer.size() + bytes.size() > kBufferSize) Flush();
  if (bytes.size() >= kBufferSize) {
    FBuffer.assign(bytes);
    Flush();
    return;
  }
  FBuffer.append(bytes);
}

void TOutputFile::Flush() {
  const char* data = FBuffer.data();
  std::size_t left = FBuffer.size();
  while (left > 0) {
    const ssize_t written = ::write(FHandle, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      FBuffer.clear();
      throw EOutputFile("Cannot write file \"" + FShownName + "\". " + Reason(code), code);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  FBuffer.clear();
}

void TOutputFile::Discard() noexcept {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FBuffer.clear();
}

void TOutputFile::Close() {
  if (FHandle < 0) return;
  const int handle = FHandle;
  try {
    Flush();
  } catch (const EOutputFile&) {
    ::close(handle);
    FHandle = -1;
    throw;
  }
  FHandle = -1;
  if (::close(handle) != 0) {
    const int code = errno;
    throw EOutputFile("Cannot close file \"" + FShownName + "\". " + Reason(code), code);
  }
}

}  // namespace platform

/*
 * Stores a stream in an unlinked temporary file and keeps appended bytes in memory until a block
 * has gathered. The stream is the FFileSize bytes the system holds followed by those in FGathered,
 * and FPosition may stand anywhere in the two. Reading and writing over older bytes flush first,
 * so that they find everything in the file. Transfers name their offset, so the descriptor's own
 * position plays no part.
 */
#include "spreadsheet/runtime/XLSSpillFile5.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ssruntime {

namespace {

constexpr std::size_t kGatherBytes = 1 << 20;

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string result = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace

TSpillFile::TSpillFile() : FFolder(TemporaryFolder()) {
  std::string path = FFolder + "/brannoch-rows-XXXXXX";
  // mkostemp puts the chosen name over the X's in path, and unlink needs that name below.
  FHandle = ::mkostemp(path.data(), O_CLOEXEC);
  if (FHandle < 0) {
    throw ETemporaryFile("Can not create a temporary file in " + FFolder + ": " +
                         std::strerror(errno));
  }
  ::unlink(path.c_str());
  FGathered.reserve(kGatherBytes);
}

TSpillFile::~TSpillFile() {
  if (FHandle >= 0) ::close(FHandle);
}

void TSpillFile::RaiseWrite(int error) const {
  throw ETemporaryFile("Can not write a temporary file in " + FFolder + ": " +
                       std::strerror(error));
}

// pwrite may take fewer bytes than asked, so the loop goes on with the rest. FFileSize follows
// each partial write and stays right even if a later one raises.
void TSpillFile::WriteOut(const void* buffer, std::size_t count, std::int64_t offset) {
  const char* at = static_cast<const char*>(buffer);
  while (count > 0) {
    const ssize_t written = ::pwrite(FHandle, at, count, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseWrite(errno);
    }
    // No progress and no errno: reported as a full disk, since going on could loop for ever.
    if (written == 0) RaiseWrite(ENOSPC);
    at += written;
    count -= static_cast<std::size_t>(written);
    offset += written;
    FFileSize = std::max(FFileSize, offset);
  }
}

void TSpillFile::Flush() {
  if (FGathered.empty()) return;
  // Whatever happens, the gathered bytes are gone: a failed file is not written on. The buffer
  // stays for the next ones (a new one would cost a page fault for every page of it).
  struct TForget {
    std::vector<char>& Bytes;
    ~TForget() { Bytes.clear(); }
  } forget{FGathered};
  WriteOut(FGathered.data(), FGathered.size(), FFileSize);
}

std::size_t TSpillFile::Write(const void* buffer, std::size_t count) {
  // Bytes written over (a length or an offset patched in) go to the system at once; appends
  // are gathered.
  if (FPosition != FFileSize + static_cast<std::int64_t>(FGathered.size())) {
    // The write may start among the gathered bytes: with 100 in the file, 20 gathered and
    // FPosition 110, the file must hold 120 before 15 bytes go to offset 110 and grow it to 125.
    Flush();
    WriteOut(buffer, count, FPosition);
    FPosition += static_cast<std::int64_t>(count);
    return count;
  }
  if (FGathered.size() + count > kGatherBytes) Flush();
  // The buffer is empty here, as one gathered byte would have pushed the sum above past the limit.
  if (count >= kGatherBytes) {
    WriteOut(buffer, count, FFileSize);
  } else {
    FGathered.insert(FGathered.end(), static_cast<const char*>(buffer),
                     static_cast<const char*>(buffer) + count);
  }
  FPosition += static_cast<std::int64_t>(count);
  return count;
}

std::size_t TSpillFile::Read(void* buffer, std::size_t count) {
  Flush();
  std::size_t done = 0;
  char* at = static_cast<char*>(buffer);
  while (done < count && FPosition < FFileSize) {
    const std::size_t want =
        std::min<std::size_t>(count - done, static_cast<std::size_t>(FFileSize - FPosition));
    const ssize_t got = ::pread(FHandle, at + done, want, FPosition);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ETemporaryFile("Can not read a temporary file in " + FFolder + ": " +
                           std::strerror(errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    FPosition += got;
  }
  return done;
}

std::int64_t TSpillFile::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t size = FFileSize + static_cast<std::int64_t>(FGathered.size());
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent ? FPosition
                                                               : size;
  const std::int64_t target = base + offset;
  // The end itself is allowed, for appending; beyond it is refused, so no holes arise.
  if (target < 0 || target > size) throw ETemporaryFile("Seek outside a temporary file");
  FPosition = target;
  return FPosition;
}

}  // namespace ssruntime

// Helpers shared by the fuzz harnesses: the input as a read-only engine stream, and a way to
// stop a run when a harness's own check fails (libFuzzer keeps the input that got there).
#pragma once

#include "spreadsheet/runtime/UStream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzing {

// The fuzz input as a stream; writing raises as on a read-only stream.
class TInputStream : public ssruntime::TCustomMemoryStream {
 public:
  TInputStream(const std::uint8_t* data, std::size_t size) { SetPointer(data, size); }
  std::size_t Write(const void*, std::size_t) override {
    throw ssruntime::ESpreadsheet("Stream write error");
  }
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? std::string_view()
                   : std::string_view(reinterpret_cast<const char*>(data), size);
}

// A file in memory under a path that file readers open like any other ("/proc/self/fd/N" of a
// memfd): an input is "written" without touching a disk, so a harness that reads files runs as
// fast on a busy machine as on an idle one. One per process; it goes with the process.
class TMemoryFile {
 public:
  explicit TMemoryFile(const char* name) : FHandle(::memfd_create(name, MFD_CLOEXEC)) {
    if (FHandle < 0) std::abort();
    FPath = "/proc/self/fd/" + std::to_string(FHandle);
  }
  ~TMemoryFile() { ::close(FHandle); }
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;

  const std::string& Path() const { return FPath; }
  // The file holds exactly these bytes afterwards.
  void Assign(const std::uint8_t* data, std::size_t size) const {
    if (::ftruncate(FHandle, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t written = ::pwrite(FHandle, data + done, size - done, static_cast<off_t>(done));
      if (written <= 0) std::abort();
      done += static_cast<std::size_t>(written);
    }
  }

 private:
  int FHandle;
  std::string FPath;
};

// Where a harness makes the folders its reader writes in: memory (/dev/shm) where there is
// one, so that a write the program makes safe on disk (flushed, renamed) costs no disk.
inline std::filesystem::path MemoryFolderBase() {
  std::error_code ignored;
  return std::filesystem::is_directory("/dev/shm", ignored)
             ? std::filesystem::path("/dev/shm")
             : std::filesystem::temp_directory_path();
}

// A broken invariant: says which and what differed, then aborts so that the input is kept.
[[noreturn]] inline void Fail(std::string_view what, std::string_view first = {},
                              std::string_view second = {}) {
  const auto put = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); };
  put("fuzz check failed: ");
  put(what);
  if (!first.empty() || !second.empty()) {
    put("\n--- first\n");
    put(first);
    put("\n--- second\n");
    put(second);
  }
  put("\n");
  std::abort();
}

}  // namespace fuzzing

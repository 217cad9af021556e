// Helpers shared by the fuzz harnesses: the input as a read-only engine stream, and a way to
// stop a run when a harness's own check fails (libFuzzer keeps the input that got there).
#pragma once

#include "spreadsheet/runtime/UStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A broken invariant: says which and what differed, then aborts so that the input is kept.
[[noreturn]] inline void Fail(std::string_view what, std::string_view first = {},
                              std::string_view second = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!first.empty() || !second.empty()) {
    std::fprintf(stderr, "--- first\n%.*s\n--- second\n%.*s\n", static_cast<int>(first.size()),
                 first.data(), static_cast<int>(second.size()), second.data());
  }
  std::abort();
}

}  // namespace fuzzing

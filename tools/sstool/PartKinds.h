// The part kinds `sstool part` and `sstool package` rewrite through their element classes. The
// file that builds a kind's classes registers its handler with a static initialiser:
//   static const bool registered = sstool::RegisterPartKind("sst", RewriteSharedStrings);
// A handler loads IN through the kind's document (each streaming read event keeping its items),
// then saves OUT with the write events replaying them in order (ssruntime::TXPGKeptItems,
// xpgPFragment.h, keeps and replays the items of one stream); unknown names go to report.
#pragma once

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace sstool {

using TPartHandler = std::function<void(ssruntime::TStream& in, ssruntime::TStream& out,
                                        const ssruntime::TXpgPErrors::TErrorEvent& report)>;

inline std::map<std::string, TPartHandler>& PartKinds() {
  static std::map<std::string, TPartHandler> kinds;
  return kinds;
}

// Kinds `sstool part` rewrites but `sstool package` copies as they are: their classes do not
// hold every element of the part yet, and a package rewrite must lose nothing.
inline std::set<std::string>& PartOnlyKinds() {
  static std::set<std::string> kinds;
  return kinds;
}

// The read and write phases of a command run with --timing: Mark() after reading and after
// writing; Report prints "read SECONDS" and "write SECONDS" on their own lines.
class TPhaseClock {
 public:
  TPhaseClock() : FStart(std::chrono::steady_clock::now()) {}
  void Mark() { FMarks.push_back(std::chrono::steady_clock::now()); }
  void Report(std::ostream& out) const {
    const auto seconds = [](auto from, auto to) {
      return std::chrono::duration<double>(to - from).count();
    };
    if (FMarks.size() < 2) return;
    out << "read " << seconds(FStart, FMarks[0]) << "\n";
    out << "write " << seconds(FMarks[0], FMarks[1]) << "\n";
  }

 private:
  std::chrono::steady_clock::time_point FStart;
  std::vector<std::chrono::steady_clock::time_point> FMarks;
};

// The clock of the running `part` command: a handler marks the end of its reading (after
// LoadFromStream); the command marks the end of the writing.
inline TPhaseClock*& CurrentPhaseClock() {
  static TPhaseClock* clock = nullptr;
  return clock;
}
inline void MarkLoaded() {
  if (CurrentPhaseClock() != nullptr) CurrentPhaseClock()->Mark();
}

inline bool RegisterPartKind(const std::string& kind, TPartHandler handler,
                             bool inPackages = true) {
  PartKinds().insert_or_assign(kind, std::move(handler));
  if (!inPackages) PartOnlyKinds().insert(kind);
  return true;
}

}  // namespace sstool

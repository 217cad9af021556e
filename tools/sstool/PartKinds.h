// The part kinds `sstool part` and `sstool package` rewrite through their element classes. The
// file that builds a kind's classes registers its handler with a static initialiser:
//   static const bool registered = sstool::RegisterPartKind("sst", RewriteSharedStrings);
// A handler loads IN through the kind's document (each streaming read event keeping its items),
// then saves OUT with the write events replaying them in order (ssruntime::TXPGKeptItems,
// xpgPFragment.h, keeps and replays the items of one stream); unknown names go to report.
#pragma once

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include <functional>
#include <map>
#include <set>
#include <string>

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

inline bool RegisterPartKind(const std::string& kind, TPartHandler handler,
                             bool inPackages = true) {
  PartKinds().insert_or_assign(kind, std::move(handler));
  if (!inPackages) PartOnlyKinds().insert(kind);
  return true;
}

}  // namespace sstool

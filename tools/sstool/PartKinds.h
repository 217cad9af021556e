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
#include <string>

namespace sstool {

using TPartHandler = std::function<void(ssruntime::TStream& in, ssruntime::TStream& out,
                                        const ssruntime::TXpgPErrors::TErrorEvent& report)>;

inline std::map<std::string, TPartHandler>& PartKinds() {
  static std::map<std::string, TPartHandler> kinds;
  return kinds;
}

inline bool RegisterPartKind(const std::string& kind, TPartHandler handler) {
  PartKinds().insert_or_assign(kind, std::move(handler));
  return true;
}

}  // namespace sstool

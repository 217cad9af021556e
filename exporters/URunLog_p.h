// What a writer tells about the run it writes for: a line of the run's log (the command line's
// log file) and of the debug log.
#pragma once

#include "foundation/ULog.h"

#include <string>

namespace exporters {

inline void LogWriterWarning(const std::string& text) {
  foundation::TLog::GetLogger("cmdline").Log(foundation::kLogWarn, text);
  foundation::TLog::Global().Log(foundation::kLogWarn, text);
}

}  // namespace exporters

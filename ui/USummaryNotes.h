// The lines the summary page adds to a session's own summary: what the run does to an existing
// workbook and its sheet, and which tables a run of several tables takes.
#pragma once

#include <string>

namespace conversion {
class TConvertSession;
}

namespace ui {

// Empty when there is nothing to add; otherwise lines separated by CR LF.
std::string SummaryNotes(const conversion::TConvertSession& session);

}  // namespace ui

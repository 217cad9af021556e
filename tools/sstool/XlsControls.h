// sstool xls controls F: the form controls of an .xls file as JSON; sstool xls addcontrol: a new
// control added to a sheet of an .xls file.
#pragma once

#include <string>
#include <vector>

namespace sstool {

int XlsControls(const std::string& fileName);
int RunXlsAddControl(const std::vector<std::string>& args);

}  // namespace sstool

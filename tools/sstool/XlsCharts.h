// sstool xls charts F: the charts of an .xls file and their series as JSON.
#pragma once

#include <string>

namespace sstool {

int XlsCharts(const std::string& fileName);

}  // namespace sstool

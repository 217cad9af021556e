// sstool xls convert IN OUT: an .xls workbook read and written as .xlsx.
#pragma once

#include <string>
#include <vector>

namespace sstool {

int RunXlsConvert(const std::vector<std::string>& args);

}  // namespace sstool

// sstool xls picture and xls addshape: pictures and shapes put into an .xls workbook.
#pragma once

#include <string>
#include <vector>

namespace sstool {

int RunXlsPicture(const std::vector<std::string>& args);
int RunXlsAddShape(const std::vector<std::string>& args);

}  // namespace sstool

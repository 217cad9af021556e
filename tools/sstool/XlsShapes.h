// sstool xls shapes F: the drawing layer of an .xls file as JSON.
#pragma once

#include <string>

namespace sstool {

int XlsShapes(const std::string& fileName);

}  // namespace sstool

// The xls subcommands of the VBA project (XlsVbaCommands.cpp).
#pragma once

#include <string>
#include <vector>

namespace sstool {

// args[0] is "vba" (xls vba F) or "roundtrip" with "--keep-macros" among its arguments.
int RunXlsVba(const std::vector<std::string>& args);

}  // namespace sstool

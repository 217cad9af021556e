// The xlsx subcommands that read existing workbooks (XlsxReadCommands.cpp).
#pragma once

#include <string>
#include <vector>

namespace sstool {

// args[0] is "sheets", "dump" or "roundtrip".
int RunXlsxRead(const std::vector<std::string>& args);

}  // namespace sstool

// Runs an sstool command's body: an engine error becomes its message on stderr and exit status 2
// (what was printed before it stays on stdout).
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"

#include <functional>
#include <iostream>

namespace sstool {

inline int EngineCall(const std::function<int()>& body) {
  try {
    return body();
  } catch (const ssruntime::ESpreadsheet& error) {
    std::cout.flush();
    std::cerr << error.what() << "\n";
    return 2;
  }
}

}  // namespace sstool

// Runs an sstool command's body: an error of the engine or of the libraries below it (the
// platform's files and compound files) becomes its message on stderr and exit status 2 (what was
// printed before it stays on stdout).
#pragma once

#include "platform/EBrannoch.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "tools/common/ToolCommands.h"

#include <functional>
#include <iostream>

namespace sstool {

inline int EngineCall(const std::function<int()>& body) {
  try {
    return body();
  } catch (const EBrannoch& error) {
    std::cout.flush();
    std::cerr << tools::MessageLines(error.what()) << "\n";
    return 2;
  }
}

// The workbook of a command's IN argument: "-" a new xls workbook, any other the file read.
inline void ReadXlsOrNew(sscore::TTessaroon5& book, const std::string& in) {
  if (in == "-")
    book.SetVersion(ssruntime::xvExcel97);
  else
    book.ReadFromFile(in);
}

}  // namespace sstool

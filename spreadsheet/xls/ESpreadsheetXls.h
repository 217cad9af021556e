// Exception base of the xls engine (compound-file stream, BIFF records and their lists).
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"

namespace ssxls {

// Derives from the runtime's base, so one catch of ssruntime::ESpreadsheet takes every engine
// error whatever layer raised it.
class ESpreadsheetXls : public ssruntime::ESpreadsheet {
 public:
  using ssruntime::ESpreadsheet::ESpreadsheet;
};

}  // namespace ssxls

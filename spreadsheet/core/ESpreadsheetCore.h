// Exception base of the workbook model library (styles, shared strings, cells, model, API).
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"

namespace sscore {

// Derives from the runtime's base, so one catch of ssruntime::ESpreadsheet takes every engine
// error whatever layer raised it.
class ESpreadsheetCore : public ssruntime::ESpreadsheet {
 public:
  using ssruntime::ESpreadsheet::ESpreadsheet;
};

}  // namespace sscore

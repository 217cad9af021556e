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

// A workbook encrypted in a way or with a password the reader can not open: its message names
// the file and the numbered error ("FILE: E1002: Unknown type of encryption"), and no record.
class EXlsEncrypted : public ESpreadsheetXls {
 public:
  using ESpreadsheetXls::ESpreadsheetXls;
};

}  // namespace ssxls

// Bytes read as a workbook by the workbook component (styles, shared strings, the workbook part,
// every worksheet's rows and cells), then, when it reads and can be written back, written
// again into memory.
#include "FuzzSupport.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sscore::TTessaroon5 workbook;
  try {
    fuzzing::TInputStream input(data, size);
    workbook.ReadFromStream(input);
    if (!workbook.NotWritable().empty()) return 0;
    ssruntime::TMemoryStream output;
    workbook.WriteToStream(output);
  } catch (const ssruntime::ESpreadsheet&) {
    // a damaged package or part, refused with a message
  }
  return 0;
}

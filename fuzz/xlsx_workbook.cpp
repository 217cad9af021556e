// Bytes read as a workbook by the workbook component (styles, shared strings, the workbook part,
// every worksheet's rows and cells), then, when it reads and can be written back, written
// again into memory. The same bytes are read once more in direct-read mode, where every cell
// goes to the read-cell event instead of the cell store.
#include "FuzzSupport.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    sscore::TTessaroon5 workbook;
    try {
      fuzzing::TInputStream input(data, size);
      workbook.ReadFromStream(input);
      if (workbook.NotWritable().empty()) {
        ssruntime::TMemoryStream output;
        workbook.WriteToStream(output);
      }
    } catch (const ssruntime::ESpreadsheet&) {
      // a damaged package or part, refused with a message
    }
  }
  sscore::TTessaroon5 direct;
  direct.SetDirectRead(true);
  std::size_t cells = 0;
  direct.SetOnReadCell([&cells](sscore::TXLSEventCell& cell) {
    cells += cell.SheetName.size() + (cell.IsFormula() ? cell.GetFormula().size() : 0) + 1;
  });
  try {
    fuzzing::TInputStream input(data, size);
    direct.ReadFromStream(input);
    // Nothing was stored.
    for (int index = 0; index < direct.Count(); ++index)
      if (!direct.GetItems(index).IsEmpty()) fuzzing::Fail("a direct read stored cells");
  } catch (const ssruntime::ESpreadsheet&) {
  }
  return 0;
}

// Any bytes read as an xls workbook through the workbook component: the compound file, the
// reader loop with its handlers for cells, formulas, shared strings, fonts, formats and names,
// then every cell walked and every formula turned back into text, and the workbook written
// again as BIFF8 into memory. Bad input must end in the engine's error, never in a crash, a
// hang or memory out of proportion to the input. Inputs of odd size are read with the
// worksheets' rows moved out of memory as they are read: the workbook written from that read
// must be the one written from a read that kept them.
#include "FuzzSupport.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <string>
#include <vector>

namespace {

bool IsFormula(sscore::TXLSCellType type) {
  return type == sscore::xctFloatFormula || type == sscore::xctStringFormula ||
         type == sscore::xctBooleanFormula || type == sscore::xctErrorFormula;
}

void WalkCells(sscore::TTessaroon5& workbook) {
  for (int index = 0; index < workbook.Count(); ++index) {
    sscore::TXLSWorksheet& sheet = workbook.GetItems(index);
    sscore::TXLSCellMMU& cells = sheet.Cells();
    cells.SetIterateRow(-1);
    while (cells.IterateNextRow()) {
      while (cells.IterateNextCol()) {
        const sscore::TXLSCellItem& item = cells.CurrentItem();
        if (!IsFormula(sscore::TXLSCellMMU::GetCellType(item))) continue;
        cells.IterateLoadFormula();
        const sscore::TXLSCellFormulaType kind = cells.FormulaHelper().FormulaType;
        if (kind == sscore::xcftArrayChild97 || kind == sscore::xcftArrayChild) continue;
        try {
          (void)sheet.GetAsFormula(cells.CurrentCol(), cells.CurrentRow());
        } catch (const ssruntime::ESpreadsheet&) {
          // Tokens the decoder refuses: the formula's own fault, reported as an error.
        }
      }
    }
  }
}

// The workbook read and written again; false when the read or the write ends in a message.
bool ReadAndWrite(const std::uint8_t* bytes, std::size_t size, bool writeOutRows,
                  std::vector<std::uint8_t>& written) {
  fuzzing::TInputStream input(bytes, size);
  sscore::TTessaroon5 workbook;
  workbook.SetWriteOutRowsOnRead(writeOutRows);
  try {
    workbook.ReadFromStream(input);
  } catch (const EBrannoch&) {
    // Not a workbook, a damaged compound file or damaged records: the read ends in a message.
    if (workbook.Count() != 0) fuzzing::Fail("a failed read left sheets behind");
    return false;
  }
  WalkCells(workbook);
  try {
    ssruntime::TMemoryStream output;
    workbook.WriteToStream(output);
    written = output.TakeBytes();
  } catch (const EBrannoch&) {
    // What the writer can not write yet (BIFF5, names it can not compile) ends in a message.
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const bool registered = (ssxls::RegisterXlsEngine(), true);
  (void)registered;
  std::vector<std::uint8_t> kept;
  if (!ReadAndWrite(bytes, size, false, kept) || size % 2 == 0) return 0;
  std::vector<std::uint8_t> writtenOut;
  if (ReadAndWrite(bytes, size, true, writtenOut) && writtenOut != kept)
    fuzzing::Fail("rows moved out of memory while read were written back otherwise");
  return 0;
}

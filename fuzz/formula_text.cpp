// Formula text through the tokenizer and the encoder. Whatever the encoder accepts, the
// decoder must turn back into text: both sides hold the same limits.
#include "FormulaFuzzModel.h"
#include "FuzzSupport.h"

#include "spreadsheet/runtime/XLSFormula5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;  // formulas are at most 8,192 characters long
  const std::string_view text = fuzzing::AsText(data, size);
  ssruntime::TXLSFormulaSheets model = fuzzing::MakeFormulaModel();
  ssruntime::TXLSFormulaHandler handler(model);
  std::vector<std::uint8_t> code;
  try {
    // The cell lies inside the table, so that bare column references resolve too.
    if (handler.EncodeCellFormula(text, code, 0, 1, 2, true) == 0) return 0;
  } catch (const ssruntime::ESpreadsheet&) {
    return 0;  // refused with a message
  }
  fuzzing::TFuzzCells cells;
  try {
    (void)handler.DecodeFormula(&cells, 0, code, false);
  } catch (const ssruntime::ESpreadsheet& error) {
    fuzzing::Fail(std::string("an encoded formula does not decode: ") + error.what(), text);
  }
  return 0;
}

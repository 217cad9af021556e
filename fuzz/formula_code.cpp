// The engine's formula token code from any bytes: the decoder, the token walker and the
// in-place rewriters (reference shifting, sheet renumbering, the plain-reference test) must
// refuse damaged code with the engine's error, never read or write outside it.
#include "FormulaFuzzModel.h"
#include "FuzzSupport.h"

#include "spreadsheet/runtime/XLSFormula5.h"

#include <vector>

namespace {

template <typename TAction>
void Guarded(TAction action) {
  try {
    action();
  } catch (const ssruntime::ESpreadsheet&) {
    // damaged code, refused with a message
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> code(data, data + size);
  ssruntime::TXLSFormulaSheets model = fuzzing::MakeFormulaModel();
  fuzzing::TFuzzCells cells;
  ssruntime::TXLSFormulaDecoder decoder(model);
  Guarded([&] { (void)decoder.Decode(&cells, 0, false, code); });
  Guarded([&] { (void)decoder.Decode(nullptr, -1, true, code, size / 2); });
  Guarded([&] {
    ssruntime::TXLSIteratePtgs walker(code);
    while (walker.Next()) {
    }
  });
  Guarded([&] {
    std::vector<std::uint8_t> shifted = code;
    ssruntime::OffsetRelativeRefs(shifted, {.ColDelta = 3, .RowDelta = -2});
  });
  Guarded([&] {
    std::vector<std::uint8_t> renumbered = code;
    ssruntime::AdjustSheetRefs(renumbered, {.SheetIndex = 1, .Delta = -1});
  });
  Guarded([&] {
    std::vector<std::uint8_t> redirected = code;
    (void)ssruntime::RedirectSheetRefs(redirected, 0, 2);
  });
  Guarded([&] {
    ssruntime::TXLSPtgsArea area;
    (void)ssruntime::PtgsToArea(model, code, area);
  });
  Guarded([&] {
    ssruntime::TXLSFormulaHandler handler(model);
    (void)handler.DecodeFormula(&cells, 0, code, false);
  });
  return 0;
}

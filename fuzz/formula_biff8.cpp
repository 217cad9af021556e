// BIFF8 formula token code from any bytes: the decoder to text and the shared-formula fixup
// must stay inside the tokens they are given.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/XLSDecodeFmla5.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> tokens(data, data + size);
  const ssruntime::TFmla97NameFn names = [](int kind, int index1, int index2) {
    return "N" + std::to_string(kind) + "_" + std::to_string(index1) + "_" + std::to_string(index2);
  };
  try {
    (void)ssruntime::DecodeFmla97(tokens, ',', names, 3, 7);
  } catch (const ssruntime::ESpreadsheet&) {
  }
  try {
    (void)ssruntime::DecodeFmla97(tokens, ';', nullptr, 0, 0);
  } catch (const ssruntime::ESpreadsheet&) {
  }
  try {
    std::vector<std::uint8_t> shared = tokens;
    ssruntime::FixupSharedFormula(true, shared, 5, 70000);
  } catch (const ssruntime::ESpreadsheet&) {
  }
  return 0;
}

// Formula text from any bytes through the BIFF8 encoder: it either raises its own error or
// writes tokens (and the values of array constants) inside the buffer that the BIFF8 decoder
// reads back.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/xls/BIFF_EncodeFormula5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ssxls::TEncodeFormula encoder;
  encoder.OnGetName = [](const std::string& name) { return name.size() % 3 == 0 ? 2 : -1; };
  encoder.OnGetExternSheet = [](const std::string& path, const std::string&, bool,
                                const std::string&, const std::string& sheet) {
    return ssxls::TExternSheetAnswer{path.empty() && sheet.size() < 4 ? 1 : -1, 1};
  };
  for (const std::uint8_t operandClass : {0x00, 0x20}) {
    constexpr int kCapacity = 512;
    std::vector<std::uint8_t> buffer(kCapacity + 16, 0xCD);
    int length = 0;
    try {
      length = encoder.Encode(text, operandClass, 1, kCapacity, buffer.data());
    } catch (const ssxls::ESpreadsheetXls&) {
      continue;
    }
    if (length < 0 || length > kCapacity) fuzzing::Fail("encoded length outside the buffer");
    for (std::size_t at = kCapacity; at < buffer.size(); ++at)
      if (buffer[at] != 0xCD) fuzzing::Fail("encoder wrote past its capacity");
    buffer.resize(static_cast<std::size_t>(length));
    // Array constants leave their values after the tokens: the stored form says how many.
    const std::size_t values = encoder.ArrayDataSize();
    if (values > static_cast<std::size_t>(length)) fuzzing::Fail("array values beyond the result");
    if (values > 0)
      buffer.insert(buffer.begin(), {0xFE, static_cast<std::uint8_t>(values),
                                     static_cast<std::uint8_t>(values >> 8)});
    const ssruntime::TFmla97NameFn names = [](int, int, int) { return std::string("N!"); };
    try {
      (void)ssruntime::DecodeFmla97(buffer, ',', names, 0, 0);
    } catch (const ssruntime::ESpreadsheet&) {
      fuzzing::Fail("the decoder refused encoded tokens");
    }
  }
  return 0;
}

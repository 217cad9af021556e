// BIFF8 formula token code from any bytes: the decoder to text and the shared-formula fixup
// must stay inside the tokens they are given. The check the xls reader makes of a record's
// tokens (the first two bytes of the input give the tokens' length, the rest are the tokens and
// their trailing data) refuses what does not decode to its end: whatever it accepts, the
// decoder reads whole, without an unknown token.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

void CheckedTokensDecodeWhole(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::size_t tokenLength = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const std::vector<std::uint8_t> record(data + 2, data + size);
  try {
    ssruntime::CheckFmla97(record, tokenLength, 3);
  } catch (const ssruntime::ESpreadsheet&) {
    return;
  }
  // tExp and tTbl stand for another record's formula: nothing the decoder reads.
  if (tokenLength == 0 || record[0] == 0x01 || record[0] == 0x02) return;
  const std::size_t extra = record.size() - tokenLength;
  if (extra > 0xFFFF) return;
  std::vector<std::uint8_t> stored = {0xFE, static_cast<std::uint8_t>(extra),
                                      static_cast<std::uint8_t>(extra >> 8)};
  stored.insert(stored.end(), record.begin(), record.end());
  std::string text;
  try {
    text = ssruntime::DecodeFmla97(stored, ',', nullptr, 3, 7);
  } catch (const ssruntime::ESpreadsheet&) {
    return;  // operands missing for a function: the stack, not the token stream
  }
  // A text token may itself hold these words: only tokens without them tell.
  const std::string_view bytes(reinterpret_cast<const char*>(record.data()), record.size());
  if (bytes.find("Unknown") != std::string_view::npos) return;
  if (text.find("Unknown ptg[") != std::string::npos ||
      text.find("Unknown eptg[") != std::string::npos)
    fuzzing::Fail("accepted tokens decode to an unknown token", text);
}

}  // namespace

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
  CheckedTokensDecodeWhole(data, size);
  return 0;
}

// Shared by the units of the BIFF reader.
#pragma once

#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ssxls {

// A record and its CONTINUE records (the SST, a long STRING), read as one sequence of parts. A
// string's fields before its characters are never split, its characters may continue in the next
// part behind a flag byte, its runs and extension data continue without one.
class TContinuedData {
 public:
  // missing: the message when the data goes on past the last part.
  TContinuedData(std::vector<std::vector<std::uint8_t>> parts, std::string missing)
      : FParts(std::move(parts)), FMissing(std::move(missing)) {}

  std::size_t Left() const { return FParts[FPart].size() - FPos; }
  bool AtEnd() const { return FPart + 1 >= FParts.size() && Left() == 0; }
  void NextPart() {
    if (FPart + 1 >= FParts.size()) throw ESpreadsheetXls(FMissing);
    ++FPart;
    FPos = 0;
  }
  // count bytes, continuing into the next parts as needed.
  void Bytes(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      if (Left() == 0) NextPart();
      const std::size_t take = std::min(count, Left());
      if (out != nullptr) {
        std::memcpy(out, FParts[FPart].data() + FPos, take);
        out += take;
      }
      FPos += take;
      count -= take;
    }
  }
  std::uint8_t U8() {
    std::uint8_t value = 0;
    Bytes(&value, 1);
    return value;
  }
  std::uint16_t U16() {
    std::uint8_t data[2];
    Bytes(data, 2);
    return static_cast<std::uint16_t>(data[0] | data[1] << 8);
  }
  std::uint32_t U32() {
    std::uint8_t data[4];
    Bytes(data, 4);
    return static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                      static_cast<std::uint32_t>(data[3]) << 24);
  }
  // count characters; each part after the first starts with its own flag byte. Parts of
  // either width are joined: 8-bit characters are the low bytes of UTF-16.
  std::u16string Chars(std::size_t count, bool wide) {
    std::u16string text;
    while (count > 0) {
      if (Left() == 0) {
        NextPart();
        wide = (U8() & 1) != 0;
        continue;
      }
      const std::size_t width = wide ? 2 : 1;
      const std::size_t take = std::min(count, Left() / width);
      if (take == 0) throw ESpreadsheetXls("A character is split across two records");
      const std::uint8_t* data = FParts[FPart].data() + FPos;
      for (std::size_t at = 0; at < take; ++at)
        text.push_back(wide ? static_cast<char16_t>(data[2 * at] | data[2 * at + 1] << 8)
                            : static_cast<char16_t>(data[at]));
      FPos += take * width;
      count -= take;
    }
    return text;
  }
  std::size_t TotalBytes() const {
    std::size_t total = 0;
    for (const auto& part : FParts) total += part.size();
    return total;
  }

 private:
  std::vector<std::vector<std::uint8_t>> FParts;
  std::size_t FPart = 0;
  std::size_t FPos = 0;
  std::string FMissing;
};

}  // namespace ssxls

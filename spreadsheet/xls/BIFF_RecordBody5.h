// Reading the body of one record without ever passing its end: a count or size that runs past
// the body refuses the record with a message naming it.
#pragma once

#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ssxls {

class TRecordBody {
 public:
  TRecordBody(std::span<const std::uint8_t> body, const char* recordName)
      : FBody(body), FName(recordName) {}

  std::size_t Position() const { return FPosition; }
  std::size_t Left() const { return FBody.size() - FPosition; }
  void Seek(std::size_t position) {
    if (position > FBody.size()) Fail();
    FPosition = position;
  }
  std::uint8_t Byte() { return Take(1)[0]; }
  std::uint16_t Word() {
    const std::uint8_t* at = Take(2);
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
  }
  std::uint32_t Long() {
    const std::uint8_t* at = Take(4);
    return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16) |
           static_cast<std::uint32_t>(at[3]) << 24;
  }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    const std::uint8_t* at = Take(count);
    return {at, at + count};
  }
  [[noreturn]] void Fail() const {
    throw ESpreadsheetXls(std::string("Record ") + FName + " is shorter than its contents");
  }

 private:
  const std::uint8_t* Take(std::size_t count) {
    if (count > Left()) Fail();
    const std::uint8_t* at = FBody.data() + FPosition;
    FPosition += count;
    return at;
  }

  std::span<const std::uint8_t> FBody;
  const char* FName;
  std::size_t FPosition = 0;
};

}  // namespace ssxls

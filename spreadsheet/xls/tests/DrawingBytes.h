// Byte builders for the drawing tests: Office Drawing records and their parts written by hand.
#pragma once

#include "spreadsheet/xls/drawing/MSORecords.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ssxls::drawingbytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes Longs(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (const std::uint32_t value : values) PutMSOLong(out, value);
  return out;
}

inline Bytes Words(std::initializer_list<std::uint16_t> values) {
  Bytes out;
  for (const std::uint16_t value : values) PutMSOWord(out, value);
  return out;
}

// A record: its header, then the data.
inline Bytes Rec(unsigned version, unsigned instance, std::uint16_t fbt, const Bytes& data) {
  Bytes out;
  PutMSOHeader(out, version, instance, fbt, static_cast<std::uint32_t>(data.size()));
  return Cat({out, data});
}

}  // namespace ssxls::drawingbytes

// BIFF records as the tests build them from readable parts: little-endian words, a record's
// header and data, the BIFF8 BOF of a substream, a one-sheet workbook stream.
#pragma once

#include "platform/CompoundFile.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace ssxls::testfiles {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

inline void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

inline Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes out;
  for (const std::uint32_t word : words) Put16(out, word);
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes Rec(std::uint16_t id, const Bytes& data = {}) {
  Bytes out;
  Put16(out, id);
  Put16(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The BIFF8 BOF of a substream of that type (0x0005 globals, 0x0010 worksheet, ...).
inline Bytes Bof(std::uint16_t type) {
  return Rec(0x0809, Words({0x0600, type, 0, 1996, 0, 0, 6, 0}));
}

// A BOUNDSHEET of an 8-bit name: sheet type 0 worksheet, 1 macro sheet, 2 chart, 6 VB module.
inline Bytes BoundSheet(const std::string& name, std::uint8_t type = 0) {
  Bytes data = {0, 0, 0, 0, 0, type, static_cast<std::uint8_t>(name.size()), 0};
  data.insert(data.end(), name.begin(), name.end());
  return Rec(0x0085, data);
}

inline Bytes Number(int row, int col, double value) {
  Bytes data = Words({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col), 0});
  data.resize(14);
  std::memcpy(data.data() + 6, &value, 8);
  return Rec(0x0203, data);
}

struct TRecord {
  std::uint16_t Id = 0;
  Bytes Data;
};

// The records of a compound file's workbook stream, in order (empty when it has none).
inline std::vector<TRecord> RecordsOf(const Bytes& file, const char* stream = "Workbook") {
  const platform::TCompoundFile compound = platform::TCompoundFile::Open(file);
  const platform::TCfbElement* workbook = compound.Root().Find(stream);
  std::vector<TRecord> records;
  if (workbook == nullptr) return records;
  const Bytes& bytes = workbook->Bytes();
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    const auto id = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    const std::size_t length = bytes[at + 2] | bytes[at + 3] << 8;
    if (at + 4 + length > bytes.size()) break;
    records.push_back({id, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + length))});
    at += 4 + length;
  }
  return records;
}

}  // namespace ssxls::testfiles

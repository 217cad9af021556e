// Helpers shared by the units of the BIFF8 writer: little-endian appends and record ids only
// the writer names.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ssxls {

constexpr std::uint16_t kRecIdINDEX = 0x020B;
constexpr std::uint16_t kRecIdFONT = 0x0031;
constexpr std::uint16_t kRecIdFORMAT = 0x041E;
constexpr std::uint16_t kRecIdXF = 0x00E0;
constexpr std::uint16_t kRecIdSTYLE = 0x0293;
constexpr std::uint16_t kRecIdSTYLEEXT = 0x0892;
constexpr std::uint16_t kRecIdPALETTE = 0x0092;
constexpr std::uint16_t kRecIdEXTSST = 0x00FF;
constexpr std::uint16_t kRecIdNAME = 0x0018;
constexpr std::uint16_t kRecIdSUPBOOK = 0x01AE;
constexpr std::uint16_t kRecIdEXTERNSHEET = 0x0017;
constexpr std::uint16_t kRecIdEXTERNCOUNT = 0x0016;  // BIFF5: the EXTERNSHEET records that follow
constexpr std::uint16_t kRecIdEXTERNNAME = 0x0023;
constexpr std::uint16_t kRecIdCRN = 0x005A;
constexpr std::uint16_t kRecIdXCT = 0x0059;
constexpr std::uint16_t kRecIdROW = 0x0208;
constexpr std::uint16_t kRecIdBLANK = 0x0201;
constexpr std::uint16_t kRecIdMULBLANK = 0x00BE;
constexpr std::uint16_t kRecIdRK = 0x027E;
constexpr std::uint16_t kRecIdMULRK = 0x00BD;
constexpr std::uint16_t kRecIdNUMBER = 0x0203;
constexpr std::uint16_t kRecIdLABELSST = 0x00FD;
constexpr std::uint16_t kRecIdBOOLERR = 0x0205;
constexpr std::uint16_t kRecIdFORMULA = 0x0006;
constexpr std::uint16_t kRecIdARRAY = 0x0221;
constexpr std::uint16_t kRecIdSTRING = 0x0207;
constexpr std::uint16_t kRecIdCOLINFO = 0x007D;
constexpr std::uint16_t kRecIdMERGEDCELLS = 0x00E5;
constexpr std::uint16_t kRecIdAI = 0x1051;  // a chart's link to its data or title

constexpr int kXlsMaxRow = 65535;                  // last row of an xls sheet
constexpr int kXlsMaxCol = 255;                    // last column of an xls sheet
constexpr std::size_t kXlsMaxText = 32767;         // characters of one xls cell text
constexpr std::size_t kMaxRecordDataBiff5 = 2080;  // data bytes of one BIFF5 record

inline void PutWord(std::vector<std::uint8_t>& data, std::uint16_t value) {
  data.push_back(static_cast<std::uint8_t>(value));
  data.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutLong(std::vector<std::uint8_t>& data, std::uint32_t value) {
  PutWord(data, static_cast<std::uint16_t>(value));
  PutWord(data, static_cast<std::uint16_t>(value >> 16));
}

inline void PutDouble(std::vector<std::uint8_t>& data, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutLong(data, static_cast<std::uint32_t>(bits));
  PutLong(data, static_cast<std::uint32_t>(bits >> 32));
}

// The flag byte and the characters: 8-bit (flag 0) when every one is below 256, else UTF-16
// (flag 1).
inline void PutFlaggedChars(std::vector<std::uint8_t>& data, const std::u16string& units) {
  bool wide = false;
  for (const char16_t unit : units) wide = wide || unit > 0xFF;
  data.push_back(wide ? 1 : 0);
  for (const char16_t unit : units) {
    data.push_back(static_cast<std::uint8_t>(unit));
    if (wide) data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

inline std::uint16_t Word16(const std::vector<std::uint8_t>& data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

inline void SetWordAt(std::vector<std::uint8_t>& data, std::size_t at, std::uint16_t value) {
  data[at] = static_cast<std::uint8_t>(value);
  data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace ssxls

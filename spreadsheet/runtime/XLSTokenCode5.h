// The compiled-formula token code shared by the encoder, the decoders, the token walkers and the
// XLSX/XLS writers: a byte string of tokens in reverse Polish order. Operators and constants use
// the BIFF8 token ids (MS-XLS "Ptg" structures); our own ids from 0x80 hold what BIFF8 cannot:
// rows beyond 65,535, columns beyond 255, external books by index, table references, functions
// by name and layout blanks. All integers are little-endian.
//
// Coordinates: a row is a 32-bit integer whose bit 31 marks it absolute ("$"), a column a 16-bit
// integer whose bit 15 marks it absolute. An area is row1, row2, col1, col2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ssruntime {

namespace ptg {
// Operators of two operands (BIFF8 ids).
constexpr std::uint8_t kAdd = 0x03, kSub = 0x04, kMul = 0x05, kDiv = 0x06, kPower = 0x07,
                       kConcat = 0x08, kLT = 0x09, kLE = 0x0A, kEQ = 0x0B, kGE = 0x0C, kGT = 0x0D,
                       kNE = 0x0E;
constexpr std::uint8_t kIsect = 0x0F;  // + blank count
constexpr std::uint8_t kUnion = 0x10;
constexpr std::uint8_t kRange = 0x11;
constexpr std::uint8_t kUPlus = 0x12, kUMinus = 0x13, kPercent = 0x14;
constexpr std::uint8_t kParen = 0x15;
constexpr std::uint8_t kErr = 0x1C;   // + error ordinal (1 #NULL! .. 8 #GETTING_DATA)
constexpr std::uint8_t kBool = 0x1D;  // + 1/0
constexpr std::uint8_t kNum = 0x1F;   // + IEEE double
// Our own ids.
constexpr std::uint8_t kArray = 0x80;          // + columns u16, rows u32
constexpr std::uint8_t kFunc = 0x81;           // + function id u16
constexpr std::uint8_t kFuncVar = 0x82;        // + argument count u8, function id u16
constexpr std::uint8_t kName = 0x83;           // + defined-name index u16 (0xFFFF = not found)
constexpr std::uint8_t kRef = 0x84;            // + row u32, col u16
constexpr std::uint8_t kArea = 0x86;           // + row1, row2, col1, col2
constexpr std::uint8_t kRefErr = 0x87;         // 0x84 turned invalid
constexpr std::uint8_t kAreaErr = 0x88;        // 0x86 turned invalid
constexpr std::uint8_t kInt = 0x89;            // + int32
constexpr std::uint8_t kStr = 0x8A;            // + length u16, UTF-16 units
constexpr std::uint8_t kBlanks = 0xA0;         // + count u8
constexpr std::uint8_t kClose = 0xA1;          // closing item of the encoder, never stored
constexpr std::uint8_t kRef3d = 0xA2;          // 0x84 + sheet
constexpr std::uint8_t kRef3dRange = 0xA3;     // 0x84 + first sheet, last sheet
constexpr std::uint8_t kRefXBook = 0xA4;       // 0x84 + book u16, sheet
constexpr std::uint8_t kRefXBookRange = 0xA5;  // 0x84 + book u16, first, last sheet
constexpr std::uint8_t kArea3d = 0xA6;         // 0x86 + sheet
constexpr std::uint8_t kArea3dRange = 0xA7;
constexpr std::uint8_t kAreaXBook = 0xA8;
constexpr std::uint8_t kAreaXBookRange = 0xA9;
constexpr std::uint8_t kRef3dErr = 0xB0;        // error ordinal in byte 7
constexpr std::uint8_t kRef3dRangeErr = 0xB1;   // ordinals in bytes 7, 8
constexpr std::uint8_t kArea3dErr = 0xB2;       // ordinal in byte 13
constexpr std::uint8_t kArea3dRangeErr = 0xB3;  // ordinals in bytes 13, 14
constexpr std::uint8_t kSharedRef = 0xB8;     // + col u16, row u32 of the cell holding the formula
constexpr std::uint8_t kDataTable = 0xBA;     // + flags, col1 u16, row1 u32, col2 u16, row2 u32
constexpr std::uint8_t kArrayRef = 0xBB;      // as 0xB8, cells of an array formula
constexpr std::uint8_t kTable = 0xBC;         // + table u16, sheet u16, item count, area token
constexpr std::uint8_t kTableColumn = 0xBD;   // + table u16, column u16, area token
constexpr std::uint8_t kTableSpecial = 0xBE;  // + item, flags, area token
constexpr std::uint8_t kUnionPlaceholder = 0xF0;  // encoder only, written as 0x10
constexpr std::uint8_t kMissArg = 0xF1;
constexpr std::uint8_t kFuncName = 0xF2;  // + argument count, length u16, UTF-16 units
// First byte of a stored token string.
constexpr std::uint8_t kStoredShared = 0xB9;     // + col u16, row u32: another cell's formula
constexpr std::uint8_t kStoredBiffExtra = 0xFE;  // + extra length u16, BIFF8 tokens, extra data
constexpr std::uint8_t kStoredBiff = 0xFF;       // + BIFF8 tokens
}  // namespace ptg

// Values pending at one time while token code is decoded (operands not yet taken by their
// operator or function). The decoder holds no more; the encoder refuses formulas that need more,
// so that whatever it stores can be read back.
constexpr std::size_t kMaxFormulaStack = 256;

// The absolute flags are kColAbsoluteFlag and kRowAbsoluteFlag of Xc12Utils5.h.
constexpr std::uint32_t kRowMask = 0x7FFFFFFFu;
constexpr std::uint16_t kColMask = 0x7FFFu;

// The twelve operators of two operands (03 + .. 0E <>), which share one treatment wherever
// tokens are read.
inline bool IsBinaryOperatorId(std::uint8_t id) {
  return id >= ptg::kAdd && id <= ptg::kNE;
}

// Table special items of 0xBE.
enum TXc12TableSpecial : std::uint8_t {
  tsAll = 1,
  tsData = 2,
  tsHeaders = 3,
  tsTotals = 4,
  tsThisRow = 5
};
constexpr std::uint8_t kTableSpecialNoCells = 4;  // flag: the item covers no cells

// Little-endian access; callers check the length before reading.
inline std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t ReadI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(ReadU32(p));
}
inline double ReadDouble(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline void WriteU16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void WriteU32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void WriteDouble(std::uint8_t* p, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
// The 12 bytes of an area: row1, row2, col1, col2 (flags included).
inline void WriteArea(std::uint8_t* p, std::uint32_t row1, std::uint32_t row2, std::uint32_t col1,
                      std::uint32_t col2) {
  WriteU32(p, row1);
  WriteU32(p + 4, row2);
  WriteU16(p + 8, static_cast<std::uint16_t>(col1));
  WriteU16(p + 10, static_cast<std::uint16_t>(col2));
}
inline void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void AppendDouble(std::vector<std::uint8_t>& out, double value) {
  std::uint8_t bytes[8];
  WriteDouble(bytes, value);
  out.insert(out.end(), bytes, bytes + 8);
}

}  // namespace ssruntime

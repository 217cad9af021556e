// BIFF5 formula tokens: the sizes that shared formulas of BIFF5 files are walked by, and their
// translation into the BIFF8 tokens the model keeps. BIFF5 cell references hold the relative
// flags in the row word (bit 15 row, bit 14 column, 14 row bits) and an 8-bit column; BIFF8
// holds them in a 16-bit column word. 3-D references name the sheets themselves in BIFF5 and
// an EXTERNSHEET entry in BIFF8.
#include "spreadsheet/runtime/XLSDecodeFmla5.h"

#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSFormula_p.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include "platform/Utf16.h"

#include <algorithm>

namespace ssruntime {

namespace {

constexpr std::uint16_t kRowRelative5 = 0x8000;
constexpr std::uint16_t kColRelative5 = 0x4000;
constexpr std::uint16_t kRowMask5 = 0x3FFF;
constexpr std::uint8_t kAttrChoose = 0x04;

// The size of the BIFF5 token at p (its id with the class bits cleared in id); 0 for a token
// this engine does not know or one that runs past the end.
std::size_t TokenSize5(const std::uint8_t* p, std::size_t left) {
  const std::uint8_t id = PtgToRefClassId(p[0]);
  std::size_t size = 0;
  if (id >= 0x03 && id <= 0x16) size = 1;
  switch (id) {
    case 0x01:
    case 0x02:
      size = 5;
      break;
    case 0x17:
      size = left >= 2 ? 2u + p[1] : 0;
      break;
    case 0x19:
      size = left >= 4 ? ((p[1] & kAttrChoose) != 0 ? 2u * ReadU16(p + 2) + 6 : 4u) : 0;
      break;
    case 0x1C:
    case 0x1D:
      size = 2;
      break;
    case 0x1E:
      size = 3;
      break;
    case 0x1F:
      size = 9;
      break;
    case 0x20:
      size = 8;
      break;
    case 0x21:
      size = 3;
      break;
    case 0x22:
      size = 4;
      break;
    case 0x23:
      size = 15;
      break;
    case 0x24:
    case 0x2A:
    case 0x2C:
      size = 4;
      break;
    case 0x25:
    case 0x2B:
    case 0x2D:
      size = 7;
      break;
    case 0x26:
    case 0x27:
    case 0x28:
      size = 7;
      break;
    case 0x29:
    case 0x2E:
    case 0x2F:
      size = 3;
      break;
    case 0x39:
      size = 25;
      break;
    case 0x3A:
    case 0x3C:
      size = 18;
      break;
    case 0x3B:
    case 0x3D:
      size = 21;
      break;
    default:
      break;
  }
  return size <= left ? size : 0;
}

// A relative BIFF5 row (14 bits, signed) and column (8 bits, signed) moved to the cell.
void ApplyOffsets5(std::uint16_t& rowField, std::uint8_t& column, int col0, int row0) {
  if ((rowField & kColRelative5) != 0)
    column = static_cast<std::uint8_t>(col0 + static_cast<std::int8_t>(column));
  if ((rowField & kRowRelative5) != 0) {
    int offset = rowField & kRowMask5;
    if ((offset & 0x2000) != 0) offset -= 0x4000;
    rowField = static_cast<std::uint16_t>((rowField & ~kRowMask5) | ((row0 + offset) & kRowMask5));
  }
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A BIFF5 row word and column byte as the BIFF8 row and column words.
void PutCell(std::vector<std::uint8_t>& out, std::uint16_t rowField, std::uint8_t column) {
  PutU16(out, rowField & kRowMask5);
  PutU16(out, static_cast<std::uint16_t>(column | (rowField & (kRowRelative5 | kColRelative5))));
}

void PutArea(std::vector<std::uint8_t>& out, const std::uint8_t* p) {
  const std::uint16_t row1 = ReadU16(p), row2 = ReadU16(p + 2);
  PutU16(out, row1 & kRowMask5);
  PutU16(out, row2 & kRowMask5);
  PutU16(out, static_cast<std::uint16_t>(p[4] | (row1 & (kRowRelative5 | kColRelative5))));
  PutU16(out, static_cast<std::uint16_t>(p[5] | (row2 & (kRowRelative5 | kColRelative5))));
}

// Token starts (and the end) of a formula before and after a translation, which changes the
// sizes of reference, name and text tokens.
using TTokenStarts = std::vector<std::pair<std::size_t, std::size_t>>;

// The jumps of IF, CHOOSE and their GOTO tokens count bytes: they are measured again in the
// translated tokens. False when a jump does not land on a token start.
bool RemapJumps(std::span<const std::uint8_t> in, const TTokenStarts& starts,
                std::vector<std::uint8_t>& out) {
  const auto moved = [&](std::size_t target, std::size_t& to) {
    const auto found = std::lower_bound(starts.begin(), starts.end(), target,
                                        [](const std::pair<std::size_t, std::size_t>& entry,
                                           std::size_t at) { return entry.first < at; });
    if (found == starts.end() || found->first != target) return false;
    to = found->second;
    return true;
  };
  for (const auto& [from, to] : starts) {
    if (from >= in.size() || in[from] != 0x19 || from + 4 > in.size()) continue;
    const std::uint8_t kind = in[from + 1];
    const std::size_t value = ReadU16(&in[from + 2]);
    std::size_t target = 0;
    if ((kind & 0x02) != 0 || (kind & 0x08) != 0) {
      const std::size_t extra = (kind & 0x08) != 0 ? 1 : 0;  // GOTO counts one byte less
      if (!moved(from + 4 + value + extra, target) || target < to + 4 + extra) return false;
      WriteU16(&out[to + 2], static_cast<std::uint16_t>(target - to - 4 - extra));
    } else if ((kind & kAttrChoose) != 0) {
      for (std::size_t option = 0; option <= value; ++option) {
        if (from + 6 + 2 * option > in.size()) return false;
        if (!moved(from + 4 + ReadU16(&in[from + 4 + 2 * option]), target) || target < to + 4)
          return false;
        WriteU16(&out[to + 4 + 2 * option], static_cast<std::uint16_t>(target - to - 4));
      }
    }
  }
  return true;
}
}  // namespace

std::size_t Biff5TokenSize(const std::uint8_t* token, std::size_t left) {
  return left == 0 ? 0 : TokenSize5(token, left);
}

void FixupSharedFormula5(std::span<std::uint8_t> tokens, int col, int row) {
  std::size_t pos = 0;
  while (pos < tokens.size()) {
    std::uint8_t* p = &tokens[pos];
    const std::uint8_t id = PtgToRefClassId(p[0]);
    const std::size_t size = TokenSize5(p, tokens.size() - pos);
    if (size == 0) throw ESpreadsheet("Unknown ptg[" + FormulaHex2(p[0]) + "] in Shared Formula");
    if (id == 0x2C) {
      p[0] = static_cast<std::uint8_t>(0x04 | (p[0] & 0x60));
      std::uint16_t rowField = ReadU16(p + 1);
      ApplyOffsets5(rowField, p[3], col, row);
      WriteU16(p + 1, rowField);
    } else if (id == 0x2D) {
      p[0] = static_cast<std::uint8_t>(0x05 | (p[0] & 0x60));
      std::uint16_t row1 = ReadU16(p + 1), row2 = ReadU16(p + 3);
      ApplyOffsets5(row1, p[5], col, row);
      ApplyOffsets5(row2, p[6], col, row);
      WriteU16(p + 1, row1);
      WriteU16(p + 3, row2);
    }
    pos += size;
  }
}

bool Biff5TokensToBiff8(std::span<const std::uint8_t> tokens, const TBiff5XtiFn& xti,
                        std::vector<std::uint8_t>& out) {
  out.clear();
  TTokenStarts starts;
  std::size_t pos = 0;
  while (pos < tokens.size()) {
    const std::uint8_t* p = &tokens[pos];
    const std::uint8_t id = PtgToRefClassId(p[0]);
    const std::size_t size = TokenSize5(p, tokens.size() - pos);
    if (size == 0) return false;
    starts.emplace_back(pos, out.size());
    switch (id) {
      case 0x17:  // string: the BIFF8 form has a flag byte (0: 8-bit characters)
        out.insert(out.end(), {p[0], p[1], 0});
        out.insert(out.end(), p + 2, p + size);
        break;
      case 0x23:  // name: u16 index, then 2 unused bytes instead of 12
        out.push_back(p[0]);
        PutU16(out, ReadU16(p + 1));
        PutU16(out, 0);
        break;
      case 0x24:
      case 0x2A:
      case 0x2C:
        out.push_back(p[0]);
        PutCell(out, ReadU16(p + 1), p[3]);
        break;
      case 0x25:
      case 0x2B:
      case 0x2D:
        out.push_back(p[0]);
        PutArea(out, p + 1);
        break;
      case 0x3A:
      case 0x3B:
      case 0x3C:
      case 0x3D: {
        // Only references to this workbook's own sheets (a negative EXTERNSHEET index).
        if (static_cast<std::int16_t>(ReadU16(p + 1)) >= 0) return false;
        const int first = static_cast<std::int16_t>(ReadU16(p + 11));
        const int last = static_cast<std::int16_t>(ReadU16(p + 13));
        const int entry = xti(first, last);
        if (entry < 0 || entry > 0xFFFF) return false;
        out.push_back(p[0]);
        PutU16(out, static_cast<std::uint16_t>(entry));
        if (id == 0x3A || id == 0x3C)
          PutCell(out, ReadU16(p + 15), p[17]);
        else
          PutArea(out, p + 15);
        break;
      }
      case 0x39:  // names of other workbooks
        return false;
      default:
        out.insert(out.end(), p, p + size);
        break;
    }
    pos += size;
  }
  starts.emplace_back(pos, out.size());
  return RemapJumps(tokens, starts, out);
}

bool Biff5ArrayConstantsToBiff8(std::span<const std::uint8_t> data, const TBiff5TextFn& text,
                                std::vector<std::uint8_t>& out) {
  std::size_t pos = 0;
  while (pos < data.size()) {
    if (data.size() - pos < 3) return false;
    const std::size_t columns = data[pos] + 1u;
    const std::size_t rows = ReadU16(&data[pos + 1]) + 1u;
    out.insert(out.end(), &data[pos], &data[pos] + 3);
    pos += 3;
    // Each value takes at least two bytes: a count beyond the data is refused before the loop.
    if (columns * rows > (data.size() - pos) / 2) return false;
    for (std::size_t value = 0; value < columns * rows; ++value) {
      if (pos >= data.size()) return false;
      const std::uint8_t type = data[pos];
      if (type == 0x02) {
        if (pos + 2 > data.size() || pos + 2 + data[pos + 1] > data.size()) return false;
        const std::u16string units = platform::Utf8ToUtf16(
            text(std::string_view(reinterpret_cast<const char*>(&data[pos + 2]), data[pos + 1])));
        bool wide = false;
        for (const char16_t unit : units) wide = wide || unit > 0xFF;
        out.push_back(type);
        PutU16(out, static_cast<std::uint16_t>(units.size()));
        out.push_back(wide ? 1 : 0);
        for (const char16_t unit : units) {
          out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
          if (wide) out.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        pos += 2u + data[pos + 1];
      } else if (type == 0x00 || type == 0x01 || type == 0x04 || type == 0x10) {
        if (pos + 9 > data.size()) return false;
        out.insert(out.end(), &data[pos], &data[pos] + 9);
        pos += 9;
      } else {
        return false;
      }
    }
  }
  return true;
}

bool Biff8TokensToBiff5(std::span<const std::uint8_t> tokens, const TBiff8TextFn& text,
                        std::vector<std::uint8_t>& out, const TBiff8SheetsFn& sheets) {
  out.clear();
  TTokenStarts starts;
  std::size_t pos = 0;
  // A cell of BIFF5 tokens: 14 row bits with the relative flags above them, an 8-bit column.
  const auto putCell = [&](std::uint16_t row, std::uint16_t column) {
    if (row > kRowMask5 || (column & 0x3FFF) > 0xFF) return false;
    PutU16(out, static_cast<std::uint16_t>(row | (column & (kRowRelative5 | kColRelative5))));
    return true;
  };
  while (pos < tokens.size()) {
    const std::uint8_t* p = &tokens[pos];
    const std::size_t left = tokens.size() - pos;
    const std::uint8_t id = PtgToRefClassId(p[0]);
    std::size_t size = 0;
    starts.emplace_back(pos, out.size());
    if (id >= 0x03 && id <= 0x16) {
      size = 1;
      out.push_back(p[0]);
    } else {
      switch (id) {
        case 0x01:  // the same size and layout in both forms
        case 0x02:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x1F:
        case 0x20:
        case 0x21:
        case 0x22:
        case 0x26:
        case 0x27:
        case 0x28:
        case 0x29:
        case 0x2E:
        case 0x2F:
          size = TokenSize5(p, left);
          if (size == 0) return false;
          out.insert(out.end(), p, p + size);
          break;
        case 0x19:
          if (left < 4) return false;
          size = (p[1] & kAttrChoose) != 0 ? 2u * ReadU16(p + 2) + 6 : 4u;
          if (size > left) return false;
          out.insert(out.end(), p, p + size);
          break;
        case 0x17: {
          if (left < 3) return false;
          const bool wide = (p[2] & 1) != 0;
          size = 3u + p[1] * (wide ? 2u : 1u);
          if (size > left) return false;
          std::u16string units;
          for (std::size_t unit = 0; unit < p[1]; ++unit)
            units.push_back(wide ? static_cast<char16_t>(ReadU16(p + 3 + 2 * unit))
                                 : static_cast<char16_t>(p[3 + unit]));
          std::string bytes;
          if (!text(units, bytes) || bytes.size() > 0xFF) return false;
          out.push_back(p[0]);
          out.push_back(static_cast<std::uint8_t>(bytes.size()));
          out.insert(out.end(), bytes.begin(), bytes.end());
          break;
        }
        case 0x23:  // name: u16 index, then 12 unused bytes instead of 2
          size = 5;
          if (size > left) return false;
          out.push_back(p[0]);
          PutU16(out, ReadU16(p + 1));
          out.insert(out.end(), 12, 0);
          break;
        case 0x24:
        case 0x2A:
          size = 5;
          if (size > left) return false;
          out.push_back(p[0]);
          if (!putCell(ReadU16(p + 1), ReadU16(p + 3))) return false;
          out.push_back(static_cast<std::uint8_t>(ReadU16(p + 3) & 0xFF));
          break;
        case 0x25:
        case 0x2B: {
          size = 9;
          if (size > left) return false;
          const std::uint16_t col1 = ReadU16(p + 5), col2 = ReadU16(p + 7);
          out.push_back(p[0]);
          if (!putCell(ReadU16(p + 1), col1) || !putCell(ReadU16(p + 3), col2)) return false;
          out.push_back(static_cast<std::uint8_t>(col1 & 0xFF));
          out.push_back(static_cast<std::uint8_t>(col2 & 0xFF));
          break;
        }
        case 0x3A:  // 3-D references: EXTERNSHEET index, 8 unused bytes, first and last sheet
        case 0x3B:
        case 0x3C:
        case 0x3D: {
          const bool area = id == 0x3B || id == 0x3D;
          size = area ? 11 : 7;
          TBiff5Sheets named;
          if (size > left || !sheets || !sheets(ReadU16(p + 1), named)) return false;
          // Sheets that are gone: the reference error of the same form (0x3C, 0x3D).
          const bool gone = named.First < 0;
          out.push_back(gone && (id == 0x3A || id == 0x3B) ? static_cast<std::uint8_t>(p[0] + 2)
                                                           : p[0]);
          PutU16(out, static_cast<std::uint16_t>(named.ExternSheet));
          out.insert(out.end(), 8, 0);
          PutU16(out, static_cast<std::uint16_t>(gone ? 0 : named.First));
          PutU16(out, static_cast<std::uint16_t>(gone ? 0 : named.Last));
          if (!area) {
            if (!putCell(ReadU16(p + 3), ReadU16(p + 5))) return false;
            out.push_back(static_cast<std::uint8_t>(ReadU16(p + 5) & 0xFF));
          } else {
            const std::uint16_t col1 = ReadU16(p + 7), col2 = ReadU16(p + 9);
            if (!putCell(ReadU16(p + 3), col1) || !putCell(ReadU16(p + 5), col2)) return false;
            out.push_back(static_cast<std::uint8_t>(col1 & 0xFF));
            out.push_back(static_cast<std::uint8_t>(col2 & 0xFF));
          }
          break;
        }
        default:  // relative tokens of shared formulas, external names
          return false;
      }
    }
    pos += size;
  }
  starts.emplace_back(pos, out.size());
  return RemapJumps(tokens, starts, out);
}

bool Biff8ArrayConstantsToBiff5(std::span<const std::uint8_t> data, const TBiff8TextFn& text,
                                std::vector<std::uint8_t>& out) {
  std::size_t pos = 0;
  while (pos < data.size()) {
    if (data.size() - pos < 3) return false;
    const std::size_t columns = data[pos] + 1u;
    const std::size_t rows = ReadU16(&data[pos + 1]) + 1u;
    out.insert(out.end(), &data[pos], &data[pos] + 3);
    pos += 3;
    if (columns * rows > (data.size() - pos) / 2) return false;
    for (std::size_t value = 0; value < columns * rows; ++value) {
      if (pos >= data.size()) return false;
      const std::uint8_t type = data[pos];
      if (type == 0x02) {
        if (pos + 4 > data.size()) return false;
        const std::size_t count = ReadU16(&data[pos + 1]);
        const bool wide = (data[pos + 3] & 1) != 0;
        if (pos + 4 + count * (wide ? 2 : 1) > data.size()) return false;
        std::u16string units;
        for (std::size_t unit = 0; unit < count; ++unit)
          units.push_back(wide ? static_cast<char16_t>(ReadU16(&data[pos + 4 + 2 * unit]))
                               : static_cast<char16_t>(data[pos + 4 + unit]));
        std::string bytes;
        if (!text(units, bytes) || bytes.size() > 0xFF) return false;
        out.push_back(type);
        out.push_back(static_cast<std::uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        pos += 4 + count * (wide ? 2 : 1);
      } else if (type == 0x00 || type == 0x01 || type == 0x04 || type == 0x10) {
        if (pos + 9 > data.size()) return false;
        out.insert(out.end(), &data[pos], &data[pos] + 9);
        pos += 9;
      } else {
        return false;
      }
    }
  }
  return true;
}

}  // namespace ssruntime

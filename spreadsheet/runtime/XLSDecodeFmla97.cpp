// The BIFF8 side of the formula decoder: MS-XLS token code (Rgce) as kept for formulas read
// from XLS files, and the concrete tokens of a shared formula for one cell.
#include "spreadsheet/runtime/XLSDecodeFmla5.h"

#include "spreadsheet/runtime/XLSFormula_p.h"

#include "platform/FormatSettings.h"
#include "platform/Utf16.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSFormulaTypes5.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <vector>

namespace ssruntime {

namespace {

constexpr std::uint16_t kBiffColRelative = 0x4000;  // column field: column is relative
constexpr std::uint16_t kBiffRowRelative = 0x8000;  // column field: row is relative
constexpr int kBiffUserFunction = 255;              // ptgFuncVar id of a user-defined function
// Flag bits in the second byte of token 0x19. With kAttrChoose set the token carries a jump table
// and varies in length; kAttrSum marks a SUM of one argument.
constexpr std::uint8_t kAttrChoose = 0x04, kAttrSum = 0x10;

// A BIFF8 unicode string without its length: flag byte, then 8-bit or 16-bit characters.
// Returns false when it runs past end.
bool ReadFlaggedChars(const std::uint8_t*& p, const std::uint8_t* end, std::size_t count,
                      std::string& text) {
  // The flag byte must be present even when count is 0. text is assigned after the last check, so
  // a failed read leaves it unchanged, though p may already have moved past the flag byte.
  if (p >= end) return false;
  const bool wide = (*p++ & 0x01) != 0;
  // The length is checked before the buffer is allocated. A count of 5 needs 10 bytes when the low
  // flag bit is set and 5 when it is clear.
  if (static_cast<std::size_t>(end - p) < count * (wide ? 2 : 1)) return false;
  std::u16string units(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) units[i] = wide ? ReadU16(p + 2 * i) : p[i];
  p += count * (wide ? 2 : 1);
  text = platform::Utf16ToUtf8(units);
  return true;
}

std::string BiffCellText(std::uint16_t row, std::uint16_t colField) {
  // The low 14 bits are the column. The two flags mean relative when set, so the absolute
  // arguments are their negation: 0xC002 is column 2 with both parts relative, 0x4002 is the same
  // column with an absolute row.
  return ColRowToRefStrAbs(colField & 0x3FFF, row, (colField & kBiffColRelative) == 0,
                           (colField & kBiffRowRelative) == 0);
}

// ptgRefN/ptgAreaN: relative parts are offsets from the cell (a signed 8-bit column offset in
// the low byte, a signed 16-bit row offset), wrapping at the XLS sheet size.
void ApplyOffsets(std::uint16_t& row, std::uint16_t& colField, int col0, int row0) {
  if (colField & kBiffColRelative) {
    // The mask does the wrapping: from column 1, a low byte of 0xFE (-2) gives -1, which becomes
    // column 255.
    const int column = (col0 + static_cast<std::int8_t>(colField & 0xFF)) & 0xFF;
    // The high byte keeps both relative flags, so the resolved field is still printed as a
    // relative reference.
    colField = static_cast<std::uint16_t>((colField & 0xFF00) | column);
  }
  // An offset of 0xFFFF is -1, so from row 0 the narrowing to 16 bits gives row 65535.
  if (colField & kBiffRowRelative)
    row = static_cast<std::uint16_t>(row0 + static_cast<std::int16_t>(row));
}

// The PtgExtraArray of an array constant as "{a,b;c,d}"; advances extra past it.
std::string ArrayText(const std::uint8_t*& extra, const std::uint8_t* end, char separator) {
  if (end - extra < 3) return "{}";
  // The header stores both sizes less one: bytes 02 01 00 mean 3 columns and 2 rows, so an array
  // has at least one cell.
  const std::size_t columns = extra[0] + 1u;
  const std::size_t rows = ReadU16(extra + 1) + 1u;
  extra += 3;
  std::string text = "{";
  for (std::size_t cell = 0; cell < columns * rows; ++cell) {
    // Cells are stored row by row, so an index divisible by columns starts a new row. With 3
    // columns, cell 3 gets a semicolon in front, cells 1 and 2 the list separator.
    if (cell > 0) text += (cell % columns == 0) ? ';' : separator;
    // Data that ends too early is not an error here: the cells read so far are returned with the
    // brace closed.
    if (extra >= end) return text + "}";
    const std::uint8_t kind = *extra++;
    if (kind == 0x02) {  // string: u16 length, flagged characters
      std::string value;
      if (end - extra < 2) return text + "}";
      const std::size_t count = ReadU16(extra);
      extra += 2;
      if (!ReadFlaggedChars(extra, end, count, value)) return text + "}";
      text += FormulaQuoteString(value);
      continue;
    }
    // Each value that is not a string fills 8 bytes whatever its kind, so a boolean or error uses
    // the first byte and the rest is skipped below.
    if (end - extra < 8) return text + "}";
    switch (kind) {
      // An empty cell adds no text, leaving just its separators.
      case 0x00:
        break;
      case 0x01:
        text += FormulaNumberText(ReadDouble(extra));
        break;
      case 0x04:
        text += BooleanText(extra[0] != 0);
        break;
      case 0x10:
        text += ErrorCodeToText(extra[0]);
        break;
      default:
        text += "Bad element ID#" + std::to_string(kind) + " in array";
        break;
    }
    extra += 8;
  }
  return text + "}";
}

// The size of the BIFF8 extended token (ptg 0x18) with this eptg; 0 when unknown.
std::size_t ExtendedTokenSize(std::uint8_t eptg) {
  // The sizes count the 0x18 byte and the eptg byte as well as the data behind them.
  if (eptg == 0x01 || eptg == 0x02 || eptg == 0x03 || eptg == 0x06 || eptg == 0x07 ||
      (eptg >= 0x0C && eptg <= 0x10) || eptg == 0x1D)
    return 6;
  if (eptg == 0x0A || eptg == 0x0B) return 15;
  return 0;
}

// The size of a BIFF8 token of fixed size (id with its class bits cleared); 0 for none.
std::size_t FixedTokenSize(std::uint8_t id) {
  // Sizes include the id byte. Tokens whose length depends on their contents also give 0 here, so
  // Biff8TokenSize has to handle them before it calls this.
  switch (id) {
    case 0x1C:  // tErr
    case 0x1D:  // tBool
      return 2;
    case 0x1E:  // tInt
    case 0x21:  // tFunc
    case 0x29:  // tMemFunc
      return 3;
    case 0x22:  // tFuncVar
      return 4;
    case 0x23:  // tName
    case 0x24:  // tRef
    case 0x2A:  // tRefErr
    case 0x2C:  // tRefN
      return 5;
    case 0x26:  // tMemArea
    case 0x27:  // tMemErr
    case 0x28:  // tMemNoMem
    case 0x39:  // tNameX
    case 0x3A:  // tRef3d
    case 0x3C:  // tRefErr3d
      return 7;
    case 0x20:  // tArray
      return 8;
    case 0x1F:  // tNum
    case 0x25:  // tArea
    case 0x2B:  // tAreaErr
    case 0x2D:  // tAreaN
      return 9;
    case 0x3B:  // tArea3d
    case 0x3D:  // tAreaErr3d
      return 11;
    default:
      return 0;
  }
}

// PtgExtraMem of a tMemArea: a u16 count of Ref8U areas of 8 bytes. Advances extra past it;
// false when it runs past end.
bool SkipExtraMem(const std::uint8_t*& extra, const std::uint8_t* end) {
  if (end - extra < 2) return false;
  // The size includes the count itself: 2 areas take 2 + 16 = 18 bytes.
  const std::size_t size = 2 + 8u * ReadU16(extra);
  if (static_cast<std::size_t>(end - extra) < size) return false;
  extra += size;
  return true;
}

// PtgExtraArray of a tArray (see ArrayText); advances extra past it, false when it runs past
// end or holds an unknown value type.
bool SkipExtraArray(const std::uint8_t*& extra, const std::uint8_t* end) {
  if (end - extra < 3) return false;
  // Both dimensions are stored less one, as in ArrayText, and both functions must step over the
  // same bytes.
  const std::size_t values = (extra[0] + 1u) * (ReadU16(extra + 1) + 1u);
  extra += 3;
  for (std::size_t value = 0; value < values; ++value) {
    if (extra >= end) return false;
    const std::uint8_t kind = *extra++;
    std::size_t size = 8;
    if (kind == 0x02) {
      if (end - extra < 3) return false;
      // A string is a 16-bit count, a flag byte and the characters. Five wide characters take 3 +
      // 10 = 13 bytes.
      size = 3 + ReadU16(extra) * ((extra[2] & 0x01) != 0 ? 2u : 1u);
    } else if (kind != 0x00 && kind != 0x01 && kind != 0x04 && kind != 0x10) {
      return false;
    }
    if (static_cast<std::size_t>(end - extra) < size) return false;
    extra += size;
  }
  return true;
}

}  // namespace

// Size in bytes of the token at p, or 0 when its id is not a known token. The result may be larger
// than left, so the caller has to compare the two. At least one byte must be readable at p.
std::size_t Biff8TokenSize(const std::uint8_t* p, std::size_t left) {
  const std::uint8_t raw = *p;
  if (raw >= 0x80) return 0;
  // From 0x20 up, bits 0x60 hold the operand class. Folding them to 0x20 lets one id stand for all
  // three forms: 0x44 and 0x64 both become 0x24.
  const std::uint8_t id = raw < 0x20 ? raw : static_cast<std::uint8_t>((raw & 0x1F) | 0x20);
  if (id == 0x01 || id == 0x02) return 5;
  if (id >= 0x03 && id <= 0x16) return 1;
  // When the bytes that determine the length are themselves cut off, the minimum header size is
  // returned. It exceeds left, so the caller sees an overrun rather than an unknown token.
  if (id == 0x17) return left < 3 ? 3 : 3 + p[1] * ((p[2] & 0x01) != 0 ? 2u : 1u);
  if (id == 0x18) return left < 2 ? 2 : ExtendedTokenSize(p[1]);
  // A choose token has 4 header bytes and a table of count + 1 two-byte offsets: a count of 3
  // gives 2 * 3 + 6 = 12 bytes.
  if (id == 0x19) return left < 4 ? 4 : ((p[1] & kAttrChoose) != 0 ? 2u * ReadU16(p + 2) + 6 : 4u);
  return FixedTokenSize(id);
}

// Walks the tokens without decoding them and throws ESpreadsheet at the first that is malformed.
// data holds tokenLength bytes of tokens followed by the trailing data of array constants and
// memory areas.
void CheckFmla97(std::span<const std::uint8_t> data, std::size_t tokenLength,
                 std::size_t nameCount) {
  if (tokenLength > data.size()) tokenLength = data.size();
  const std::uint8_t* const begin = data.data();
  const std::uint8_t* const end = begin + tokenLength;
  // A second cursor runs through the trailing data. Tokens own their parts of it in token order,
  // so it has to advance whenever such a token is met.
  const std::uint8_t* extra = end;
  const std::uint8_t* const extraEnd = begin + data.size();
  for (const std::uint8_t* p = begin; p < end;) {
    const std::uint8_t raw = *p;
    const std::size_t left = static_cast<std::size_t>(end - p);
    const std::string token =
        "Formula token " + FormulaHex2(raw) + " at byte " + std::to_string(p - begin);
    // fail throws, so each check below can rely on the earlier ones having passed.
    const auto fail = [&](const std::string& what) { throw ESpreadsheet(token + what); };
    const std::uint8_t id = raw < 0x20 ? raw : static_cast<std::uint8_t>((raw & 0x1F) | 0x20);
    // These two ids are accepted solely as the first token of a formula.
    if ((id == 0x01 || id == 0x02) && p != begin) fail(" is no token here");
    const std::size_t size = Biff8TokenSize(p, left);
    // This comes before the general size check to name the extended id. Reading p[1] is within
    // bounds because a lone 0x18 byte gets size 2, not 0.
    if (size == 0 && id == 0x18) fail(" holds unknown extended token " + FormulaHex2(p[1]));
    if (size == 0) fail(" is no token");
    // The overrun check has to come before the name check below, which reads four bytes after the
    // id.
    if (size > left) fail(" runs past the end of the formula");
    if (id == 0x20 && !SkipExtraArray(extra, extraEnd)) fail(" has no whole array constant");
    if (id == 0x26 && !SkipExtraMem(extra, extraEnd)) fail(" has no whole memory area");
    if (id == 0x23) {
      // Name indexes count from 1, so 0 is rejected and nameCount itself is still valid.
      const std::uint32_t index = ReadU32(p + 1);
      if (index == 0 || index > nameCount)
        fail(" names defined name " + std::to_string(index) + " of " + std::to_string(nameCount));
    }
    p += size;
  }
}

// Turns the postfix tokens back into infix text with a stack of strings. Operands push their text,
// operators and functions replace their operands with the combined text, and the top entry is the
// result: the tokens for 1, 2 and + give "1", then "2", then "1+2". col and row are the cell that
// relative offsets are resolved against.
std::string DecodeFmla97(std::span<const std::uint8_t> tokens, char separator,
                         const TFmla97NameFn& names, int col, int row) {
  std::vector<std::string> stack;
  const std::string sep(1, separator);
  const std::uint8_t* p = tokens.data();
  const std::uint8_t* end = tokens.data() + tokens.size();
  const std::uint8_t* extra = end;
  // The stack must not be empty when this is called, so callers test its size first.
  const auto pop = [&] {
    std::string top = std::move(stack.back());
    stack.pop_back();
    return top;
  };
  const auto need = [&](std::size_t size) { return static_cast<std::size_t>(end - p) >= size; };
  // The callback takes -1 as its last argument to ask for the sheet prefix alone; token 0x39
  // passes a name index there instead.
  const auto sheetText = [&](int ixti) {
    return names ? names(2, ixti, -1) : std::string("[ExternSheet]");
  };
  while (p < end) {
    const std::uint8_t raw = *p;
    if (raw == ptg::kStoredBiff) {
      ++p;
      continue;
    }
    // This marker counts solely as the first byte. A 16-bit length follows, giving the size of the
    // trailing data at the end of the span. end is moved back by that length so that trailing
    // bytes are not read as tokens, and extra starts where the tokens stop.
    if (raw == ptg::kStoredBiffExtra && p == tokens.data()) {
      if (!need(3)) break;
      const std::size_t extraLength = ReadU16(p + 1);
      p += 3;
      if (extraLength > static_cast<std::size_t>(end - p)) break;
      end -= extraLength;
      extra = end;
      continue;
    }
    if (raw == 0) break;
    const std::uint8_t id = PtgToRefClassId(raw);
    // The engine's own intersection token carries its blank count; a file's is one byte.
    const int fixed = id == 0x0F ? 1 : TokenSize(id);
    // Once this passes, the cases with a fixed size can read their fields without further tests.
    // Strings, extended tokens and attributes check their own lengths.
    if (fixed > 0 && !need(static_cast<std::size_t>(fixed))) {
      stack.push_back("Unknown ptg[" + FormulaHex2(raw) + "]");
      break;
    }
    bool stop = false;
    switch (id) {
      case 0x03:
      case 0x04:
      case 0x05:
      case 0x06:
      case 0x07:
      case 0x08:
      case 0x09:
      case 0x0A:
      case 0x0B:
      case 0x0C:
      case 0x0D:
      case 0x0E:
      case 0x10:
      case 0x11: {
        static const char* const kOps[] = {"+", "-",  "*", "/",  "^", "&",
                                           "<", "<=", "=", ">=", ">", "<>"};
        // The table follows the id order, so 0x03 is "+" and 0x0E, at index 11, is "<>". Union
        // prints as the list separator.
        const std::string op = id == 0x10 ? sep : id == 0x11 ? ":" : kOps[id - 0x03];
        if (stack.size() < 2) {
          stack.push_back("<Val missing>");
        } else {
          // The right operand was pushed last and comes off first. No parentheses are added for
          // precedence, because the formula has its own token for them (0x15).
          std::string right = pop();
          stack.back() += op + right;
        }
        p += 1;
        break;
      }
      case 0x0F: {
        if (stack.size() >= 2) {
          std::string right = pop();
          stack.back() += " " + right;
        }
        p += 1;
        break;
      }
      case 0x12:
      case 0x13:
        if (stack.empty())
          stack.push_back("<Val missing>");
        else
          stack.back() = (id == 0x12 ? "+" : "-") + stack.back();
        p += 1;
        break;
      case 0x14:
        if (!stack.empty()) stack.back() += "%";
        p += 1;
        break;
      case 0x15:
        if (!stack.empty()) stack.back() = "(" + stack.back() + ")";
        p += 1;
        break;
      case 0x16:
        // A missing argument is an empty string, so it still counts as an operand and prints as
        // nothing between two separators.
        stack.emplace_back();
        p += 1;
        break;
      case 0x17: {
        if (!need(3)) {
          stop = true;
          break;
        }
        const std::size_t count = p[1];
        // The character count is a single byte, and at starts on the flag byte that
        // ReadFlaggedChars expects.
        const std::uint8_t* at = p + 2;
        std::string text;
        if (!ReadFlaggedChars(at, end, count, text)) {
          stop = true;
          break;
        }
        stack.push_back(FormulaQuoteString(text));
        p = at;
        break;
      }
      case 0x18: {
        if (!need(2)) {
          stop = true;
          break;
        }
        const std::uint8_t eptg = p[1];
        if (eptg == 0x06 || eptg == 0x07) {
          stack.push_back(names ? names(4, eptg, 0) : std::string());
          p += 6;
        } else if (eptg == 0x01 || eptg == 0x02 || eptg == 0x03 || (eptg >= 0x0C && eptg <= 0x10) ||
                   eptg == 0x1D) {
          // These extended tokens leave the stack as it is and are just stepped over.
          p += 6;
        } else if (eptg == 0x0A || eptg == 0x0B) {
          p += 15;
        } else {
          stack.push_back("Unknown eptg[" + FormulaHex2(eptg) + "]");
          stop = true;
        }
        break;
      }
      case 0x19: {
        if (!need(4)) {
          stop = true;
          break;
        }
        const std::uint8_t flags = p[1];
        if (flags & kAttrChoose) {
          // The jump table only steers calculation, so the text loses nothing when it is skipped.
          p += 2u * ReadU16(p + 2) + 6;
        } else {
          if ((flags & kAttrSum) && !stack.empty()) stack.back() = "SUM(" + stack.back() + ")";
          p += 4;
        }
        break;
      }
      case 0x1C:
        stack.push_back(ErrorCodeToText(p[1]));
        p += 2;
        break;
      case 0x1D:
        stack.push_back(BooleanText(p[1] != 0));
        p += 2;
        break;
      case 0x1E:
        stack.push_back(std::to_string(ReadU16(p + 1)));
        p += 3;
        break;
      case 0x1F:
        stack.push_back(FormulaNumberText(ReadDouble(p + 1)));
        p += 9;
        break;
      case 0x20:
        // The token itself holds no values. ArrayText takes them from extra and moves it on, so
        // the next array constant finds its own data.
        stack.push_back(ArrayText(extra, tokens.data() + tokens.size(), separator));
        p += 8;
        break;
      case 0x21:
      case 0x22: {
        std::size_t count = 0;
        int function = 0;
        // Token 0x21 stores no argument count, so it comes from the function table; an id missing
        // there is taken to have no arguments. Token 0x22 stores the count in the low 7 bits and
        // the id in the low 15 bits.
        if (id == 0x21) {
          function = ReadU16(p + 1);
          const TXc12FuncData* data = ExcelFuncNames().Data(function);
          count = data != nullptr ? static_cast<std::size_t>(data->MinArgs) : 0;
          p += 3;
        } else {
          count = p[1] & 0x7F;
          function = ReadU16(p + 2) & 0x7FFF;
          p += 4;
        }
        if (stack.size() < count) throw ESpreadsheet("Function arguments missing");
        // The arguments are copied in stack order, which is already left to right, and then cut
        // off together.
        std::vector<std::string> args(stack.end() - static_cast<std::ptrdiff_t>(count),
                                      stack.end());
        stack.resize(stack.size() - count);
        std::string name = ExcelFuncNames().Name(function);
        if (function == kBiffUserFunction && !args.empty()) {
          name = args.front();  // the function's name is its first argument
          args.erase(args.begin());
        } else if (name.empty()) {
          name = "Unknown func[" + std::to_string(function) + "]";
        }
        std::string text = name + "(";
        for (std::size_t i = 0; i < args.size(); ++i) text += (i > 0 ? sep : "") + args[i];
        stack.push_back(text + ")");
        break;
      }
      case 0x23:
        stack.push_back(names ? names(0, static_cast<int>(ReadU32(p + 1)), 0)
                              : std::string("[EXTERNNAME]"));
        p += 5;
        break;
      case 0x39:
        stack.push_back(names ? names(2, ReadU16(p + 1), static_cast<int>(ReadU32(p + 3)))
                              : std::string("[EXTERNNAME X]"));
        p += 7;
        break;
      case 0x24:
      case 0x2C: {
        // The row is stored before the column. Only the 0x2C form holds offsets; a plain reference
        // has its final position.
        std::uint16_t rowField = ReadU16(p + 1), colField = ReadU16(p + 3);
        if (id == 0x2C) ApplyOffsets(rowField, colField, col, row);
        stack.push_back(BiffCellText(rowField, colField));
        p += 5;
        break;
      }
      case 0x25:
      case 0x2D: {
        // Both rows come first, then both columns, so the two corners are interleaved in the
        // token.
        std::uint16_t row1 = ReadU16(p + 1), row2 = ReadU16(p + 3);
        std::uint16_t col1 = ReadU16(p + 5), col2 = ReadU16(p + 7);
        if (id == 0x2D) {
          ApplyOffsets(row1, col1, col, row);
          ApplyOffsets(row2, col2, col, row);
        }
        stack.push_back(BiffCellText(row1, col1) + ":" + BiffCellText(row2, col2));
        p += 9;
        break;
      }
      case 0x26:
        // Its area list precedes later array constants in the trailing data.
        SkipExtraMem(extra, tokens.data() + tokens.size());
        p += 7;
        break;
      case 0x27:
      case 0x28:
        p += 7;
        break;
      case 0x29:
        p += 3;
        break;
      case 0x2A:
        stack.push_back("#REF!");
        p += 5;
        break;
      case 0x2B:
        stack.push_back("#REF!");
        p += 9;
        break;
      case 0x3A:
        stack.push_back(sheetText(ReadU16(p + 1)) + BiffCellText(ReadU16(p + 3), ReadU16(p + 5)));
        p += 7;
        break;
      case 0x3B:
        // The sheet prefix is written once, before the first corner. The rows are at offsets 3 and
        // 5, the columns at 7 and 9.
        stack.push_back(sheetText(ReadU16(p + 1)) + BiffCellText(ReadU16(p + 3), ReadU16(p + 7)) +
                        ":" + BiffCellText(ReadU16(p + 5), ReadU16(p + 9)));
        p += 11;
        break;
      case 0x3C:
        stack.push_back(sheetText(ReadU16(p + 1)) + "#REF!");
        p += 7;
        break;
      case 0x3D:
        stack.push_back(sheetText(ReadU16(p + 1)) + "#REF!");
        p += 11;
        break;
      default:
        stack.push_back("Unknown ptg[" + FormulaHex2(raw) + "]");
        // The length of an unknown token is not known either, so the position of the next one
        // cannot be found.
        stop = true;
        break;
    }
    if (stop) break;
  }
  // After an early stop this is the text of the last operand built, and entries below it are
  // dropped.
  return stack.empty() ? std::string("[ERROR]") : stack.back();
}

// Replaces the offset tokens with plain references for the cell at col and row, in place. The code
// keeps its length because both forms have the same layout and size.
void FixupSharedFormula(bool biff8, std::span<std::uint8_t> tokens, int col, int row) {
  if (!biff8) {
    FixupSharedFormula5(tokens, col, row);
    return;
  }
  std::size_t pos = 0;
  while (pos < tokens.size()) {
    std::uint8_t* p = &tokens[pos];
    const std::uint8_t id = PtgToRefClassId(p[0]);
    // The operand class is kept aside and put back into the new id, so 0x4C becomes 0x44 and 0x2C
    // becomes 0x24.
    const std::uint8_t classBits = p[0] & 0x60;
    std::size_t size = 0;
    if (id == 0x17) {
      // A size of 0 stands for a header that does not fit and leads to the exception below. Tokens
      // before that point have been rewritten by then.
      size = pos + 3 <= tokens.size() ? 3u + p[1] * ((p[2] & 1) ? 2u : 1u) : 0;
    } else if (id == 0x19) {
      size = pos + 4 <= tokens.size() ? ((p[1] & kAttrChoose) ? 2u * ReadU16(p + 2) + 6 : 4u) : 0;
    } else if (TokenSize(id) > 0 && id < 0x80) {
      size = static_cast<std::size_t>(TokenSize(id));
    }
    if (size == 0 || pos + size > tokens.size()) {
      throw ESpreadsheet("Unknown ptg[" + FormulaHex2(p[0]) + "] in Shared Formula");
    }
    if (id == 0x2C || id == 0x2D) {
      p[0] = static_cast<std::uint8_t>((id == 0x2C ? 0x04 : 0x05) | classBits);
      const int corners = id == 0x2C ? 1 : 2;
      for (int corner = 0; corner < corners; ++corner) {
        // All rows precede all columns: a single cell has its row at 1 and column at 3, an area
        // has rows at 1 and 3 and columns at 5 and 7.
        std::uint8_t* rowAt = p + 1 + 2 * corner;
        std::uint8_t* colAt = p + 1 + 2 * corners + 2 * corner;
        std::uint16_t rowField = ReadU16(rowAt);
        std::uint16_t colField = ReadU16(colAt);
        ApplyOffsets(rowField, colField, col, row);
        WriteU16(rowAt, rowField);
        WriteU16(colAt, colField);
      }
    }
    pos += size;
  }
}

}  // namespace ssruntime

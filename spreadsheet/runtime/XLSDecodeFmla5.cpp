/*
 * Rebuilds the text of a compiled formula by walking its tokens from front to back, operands
 * before their operators, and keeping finished pieces of text on a stack. An operand pushes its
 * text, and an operator or function pops its arguments and pushes the combined text, so the result
 * is the top entry when the walk ends. Token sizes are checked against the remaining bytes before
 * a token's fields are read. Names of sheets, books, defined names and tables come from the
 * formula model, and separators from the current format settings. A token that refers to another
 * cell's formula restarts the walk on that formula, with a depth limit against loops.
 */
#include "spreadsheet/runtime/XLSDecodeFmla5.h"

#include "spreadsheet/runtime/XLSFormula_p.h"

#include "platform/FormatSettings.h"
#include "platform/Utf16.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSFormulaTypes5.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include <vector>

namespace ssruntime {

namespace {

constexpr int kMaxSharedDepth = 16;  // B8 chains deeper than this are a loop

struct TEntry {
  std::string Text;
  bool TableItem = false;  // one bracketed item of a structured reference ("[Col]")
};

// Operand stack of one decode run. Push is capped at kMaxFormulaStack, and both pop methods throw
// when entries are lacking, so damaged code ends in an ESpreadsheet instead of a read outside the
// vector.
class TStringStack {
 public:
  void Push(std::string text, bool tableItem = false) {
    if (FItems.size() >= kMaxFormulaStack) throw ESpreadsheet("Out of decode stack");
    FItems.push_back({std::move(text), tableItem});
  }
  TEntry Pop() {
    if (FItems.empty()) throw ESpreadsheet("Empty decode stack");
    TEntry entry = std::move(FItems.back());
    FItems.pop_back();
    return entry;
  }
  // The top count entries in the order they were pushed, removed from the stack.
  std::vector<TEntry> PopMany(std::size_t count) {
    if (FItems.size() < count) throw ESpreadsheet("Empty decode stack");
    std::vector<TEntry> entries(
        std::make_move_iterator(FItems.end() - static_cast<std::ptrdiff_t>(count)),
        std::make_move_iterator(FItems.end()));
    // The moved-from entries are still in FItems at this point; shrinking drops them. A count of 0
    // leaves the stack as it was and returns an empty list, as for a function without arguments.
    FItems.resize(FItems.size() - count);
    return entries;
  }
  bool Empty() const { return FItems.empty(); }
  // Requires a stack that is not empty; DecodeNested tests Empty() first.
  const std::string& Top() const { return FItems.back().Text; }

 private:
  std::vector<TEntry> FItems;
};

std::string Join(const std::vector<TEntry>& entries, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += separator;
    text += entries[i].Text;
  }
  return text;
}

std::string ListSeparator() {
  return std::string(1, platform::FormatSettings().ListSeparator);
}

// The caller must have made sure that 2 * units bytes are there, which EngineTokenSize does for
// string and named function tokens. Units are read one by one because the text can start at an odd
// byte.
std::string Utf16Text(const std::uint8_t* p, std::size_t units) {
  std::u16string text(units, u'\0');
  for (std::size_t i = 0; i < units; ++i) text[i] = ReadU16(p + 2 * i);
  return platform::Utf16ToUtf8(text);
}

// Damaged or hostile code can hold coordinates beyond the sheet (row 0x7FFFFFFF): they are no
// cell, and decode as #REF! rather than as text no reader accepts.
bool InSheet(std::uint32_t row, std::uint16_t col) {
  // The masks strip the absolute flags first, as these share the integer with the coordinate and
  // would make a valid cell look out of range.
  return (row & kRowMask) <= static_cast<std::uint32_t>(kXc12MaxRow) &&
         (col & kColMask) <= kXc12MaxCol;
}

constexpr const char* kRefError = "#REF!";

// A whole column (rows 0..max without row flags) or whole row (columns 0..max) is written as
// "A:C" or "2:5", the form it was written in.
std::string AreaText(std::uint32_t row1, std::uint32_t row2, std::uint16_t col1,
                     std::uint16_t col2) {
  if (!InSheet(row1, col1) || !InSheet(row2, col2)) return kRefError;
  // Rows are compared with their flags on, so an area with absolute rows such as A$1 to the last
  // row fails this test and keeps its full cell form. This test comes before the row test, so an
  // area covering the entire sheet is written as columns.
  if (row1 == 0 && row2 == static_cast<std::uint32_t>(kXc12MaxRow)) {
    return std::string((col1 & kColAbsoluteFlag) ? "$" : "") + ColToRefStr(col1 & kColMask) + ":" +
           ((col2 & kColAbsoluteFlag) ? "$" : "") + ColToRefStr(col2 & kColMask);
  }
  // Here the columns are compared unmasked, for the same reason. Rows are stored from 0, hence the
  // + 1: stored rows 1 and 4 give "2:5".
  if (col1 == 0 && col2 == kXc12MaxCol) {
    return std::string((row1 & kRowAbsoluteFlag) ? "$" : "") +
           std::to_string((row1 & kRowMask) + 1) + ":" + ((row2 & kRowAbsoluteFlag) ? "$" : "") +
           std::to_string((row2 & kRowMask) + 1);
  }
  return AreaToRefStrPacked(col1, row1, col2, row2);
}

std::string CellText(std::uint32_t row, std::uint16_t col) {
  if (!InSheet(row, col)) return kRefError;
  return ColRowToRefStrAbs(col & kColMask, static_cast<int>(row & kRowMask),
                           (col & kColAbsoluteFlag) != 0, (row & kRowAbsoluteFlag) != 0);
}

// True when a sheet name can't stand bare before "!". Bytes of non-ASCII characters fail the
// letter and digit test, so such names are quoted too.
bool NeedsQuotes(std::string_view name) {
  if (name.empty()) return true;
  for (char ch : name) {
    const bool alnum =
        (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    if (!alnum) return true;
  }
  if (name[0] >= '0' && name[0] <= '9') return true;
  // A name that reads as a cell reference would be ambiguous without quotes. The test runs on an
  // uppercase copy, so "q1" is treated like "Q1".
  std::string upper(name);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  int col = 0, row = 0;
  return RefStrToColRow(upper, col, row);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char ch : text) {
    // An inner quote is doubled so that it doesn't end the quoted text: It's becomes 'It''s'.
    if (ch == '\'') quoted += '\'';
    quoted += ch;
  }
  return quoted + "'";
}

// "Sheet!", "'My Sheet'!", "S1:S3!", "'[1]My Sheet'!": one pair of quotes around the whole
// prefix when any part needs them, which is the form the tokenizer reads.
std::string PrefixText(const std::string& book, const std::string& sheet1,
                       const std::string* sheet2) {
  std::string sheets = sheet1;
  bool quote = NeedsQuotes(sheet1);
  if (sheet2 != nullptr) {
    sheets += ":" + *sheet2;
    quote = quote || NeedsQuotes(*sheet2);
  }
  if (!book.empty()) {
    for (char ch : book) {
      // These characters in the book name force quotes even if the sheet name is plain. A dot or a
      // digit does not, so book "1" and sheet "Data" give [1]Data! without quotes.
      if (ch == ' ' || ch == '\'' || ch == '[' || ch == ']' || ch == '!' || ch == '?') quote = true;
    }
    sheets = "[" + book + "]" + sheets;
  }
  return (quote ? Quoted(sheets) : sheets) + "!";
}

// Column names of a structured reference escape the characters that have a meaning there.
std::string TableColumnText(std::string_view name) {
  std::string text = "[";
  for (char ch : name) {
    // The escape character is the single quote, which therefore needs escaping itself: a column
    // named Qty# is written as [Qty'#].
    if (ch == '[' || ch == ']' || ch == '#' || ch == '\'') text += '\'';
    text += ch;
  }
  return text + "]";
}

const char* TableSpecialText(std::uint8_t item) {
  switch (item) {
    case tsAll:
      return "[#All]";
    case tsData:
      return "[#Data]";
    case tsHeaders:
      return "[#Headers]";
    case tsTotals:
      return "[#Totals]";
    case tsThisRow:
      return "[#This Row]";
    default:
      // An unknown item becomes this marker and decoding goes on, unlike an unknown token, which
      // throws.
      return "_ERROR_";
  }
}

// Size in bytes of the token at pos, id byte included, or 0 when the id is unknown or the token
// doesn't fit in the remaining code. A nonzero result is what allows the decoder to read the
// token's fields without further bounds checks. pos must be less than code.size().
std::size_t EngineTokenSize(std::span<const std::uint8_t> code, std::size_t pos) {
  const std::uint8_t id = code[pos];
  const std::size_t left = code.size() - pos;
  std::size_t size = 0;
  if (id == ptg::kStr) {
    if (left < 3) return 0;
    // Id byte, 16-bit count, then two bytes per UTF-16 unit: a text of 5 units takes 3 + 10 = 13
    // bytes. The check before it guards the read of the count itself.
    size = 3 + 2u * ReadU16(&code[pos + 1]);
  } else if (id == ptg::kFuncName) {
    if (left < 4) return 0;
    // One byte more than a string token, because the argument count sits between the id and the
    // length of the name.
    size = 4 + 2u * ReadU16(&code[pos + 2]);
  } else {
    const int fixed = TokenSize(id);
    if (fixed < 0) return 0;
    size = static_cast<std::size_t>(fixed);
  }
  return size <= left ? size : 0;
}

}  // namespace

// Only the low 8 bits are shown, always as two digits: 10 gives "0A".
std::string FormulaHex2(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// Swaps the point for the decimal separator of the current settings, so the same number can give
// different text under different settings.
std::string FormulaNumberText(double value) {
  std::string text = XmlFloatToStr(value);
  for (char& ch : text) {
    if (ch == '.') ch = platform::FormatSettings().DecimalSeparator;
  }
  return text;
}

std::string FormulaQuoteString(std::string_view text) {
  std::string quoted = "\"";
  for (char ch : text) {
    // Quotes inside a string literal are doubled: a"b becomes "a""b".
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

std::string QuoteSheetName(std::string_view name) {
  return NeedsQuotes(name) ? Quoted(name) : std::string(name);
}

std::string TXLSFormulaDecoder::Decode(const TXLSCellMMU* cells, int sheetIndex,
                                       bool workbookNumbers, std::span<const std::uint8_t> code,
                                       std::size_t endPos) {
  return DecodeNested(cells, sheetIndex, workbookNumbers, code, endPos, 0);
}

// Does the work of Decode; depth counts how many formulas refer to one another above this one and
// is 0 for the outermost. Each call has its own stack, so a nested formula can't consume operands
// of the formula that refers to it.
std::string TXLSFormulaDecoder::DecodeNested(const TXLSCellMMU* cells, int sheetIndex,
                                             bool workbookNumbers,
                                             std::span<const std::uint8_t> code, std::size_t endPos,
                                             int depth) {
  TStringStack stack;
  // With a negative sheetIndex this stays null, and table references that name no sheet then
  // decode as #REF!.
  const TXc12Tables* sheetTables = sheetIndex >= 0 ? FModel.SheetTables(sheetIndex) : nullptr;
  std::string pending;
  const auto bookText = [&](int book) {
    return workbookNumbers ? std::to_string(book + 1) : FModel.BookFileName(book);
  };
  // The table list of the structured reference that the item at pos belongs to: its BC token
  // follows the items and names the sheet when the table is not on the formula's own sheet.
  const auto tablesFor = [&](std::size_t pos) -> const TXc12Tables* {
    // The scan goes forward token by token, not byte by byte, since a data byte could equal the
    // kTable id. If no kTable token is found, the formula's own sheet is used.
    for (std::size_t at = pos; at < code.size();) {
      const std::size_t size = EngineTokenSize(code, at);
      if (size == 0) break;
      if (code[at] == ptg::kTable) {
        const int sheet = ReadU16(&code[at + 3]);
        return sheet < 255 ? FModel.SheetTables(sheet) : sheetTables;
      }
      at += size;
    }
    return sheetTables;
  };
  for (std::size_t pos = 0; pos < code.size();) {
    const std::uint8_t id = code[pos];
    if (id == 0) throw ESpreadsheet("Illegal ptgs " + FormulaHex2(id));
    const std::size_t size = EngineTokenSize(code, pos);
    if (size == 0) {
      // Tells an unknown id from a truncated token. Strings and named functions are excluded by
      // name because their size is computed from the code, not taken from TokenSize.
      if (TokenSize(id) < 0 && id != ptg::kStr && id != ptg::kFuncName) {
        throw ESpreadsheet("Unknown Ptg \"" + FormulaHex2(id) + "\"");
      }
      throw ESpreadsheet("Formula token " + FormulaHex2(id) + " at byte " + std::to_string(pos) +
                         " runs past the end of the formula");
    }
    const std::uint8_t* p = &code[pos];
    // Blanks apply to the next token only. They are taken over here before the switch, so that
    // kBlanks can set pending anew; the clear is needed because a moved-from string has no
    // guaranteed content.
    std::string blanks = std::move(pending);
    pending.clear();
    switch (IsBinaryOperatorId(id) ? ptg::kAdd : id) {
      case ptg::kAdd: {  // every operator of two operands
        // Indexed by id - kAdd, so this order must match twelve consecutive token ids starting at
        // kAdd.
        static const char* const kOps[] = {"+", "-",  "*", "/",  "^", "&",
                                           "<", "<=", "=", ">=", ">", "<>"};
        // The right operand was pushed last and so comes off first; swapping the two pops would
        // turn 5-3 into 3-5.
        TEntry right = stack.Pop();
        TEntry left = stack.Pop();
        stack.Push(left.Text + blanks + kOps[id - ptg::kAdd] + right.Text);
        break;
      }
      case ptg::kIsect: {
        TEntry right = stack.Pop();
        TEntry left = stack.Pop();
        // The intersection operator is itself a run of spaces, and the token carries their number.
        stack.Push(left.Text + std::string(p[1], ' ') + right.Text);
        break;
      }
      case ptg::kUnion:
      case ptg::kRange: {
        TEntry right = stack.Pop();
        TEntry left = stack.Pop();
        stack.Push(left.Text + blanks + (id == ptg::kUnion ? ListSeparator() : ":") + right.Text);
        break;
      }
      case ptg::kUPlus:
        stack.Push(blanks + "+" + stack.Pop().Text);
        break;
      case ptg::kUMinus:
        stack.Push(blanks + "-" + stack.Pop().Text);
        break;
      case ptg::kPercent:
        stack.Push(stack.Pop().Text + blanks + "%");
        break;
      case ptg::kParen:
        // Parentheses appear only where the code has this token; none are derived from operator
        // precedence. Without it, (1+2)*3 would come out as 1+2*3.
        stack.Push(blanks + "(" + stack.Pop().Text + ")");
        break;
      case ptg::kErr:
        stack.Push(blanks + CellErrorToText(p[1]));
        break;
      case ptg::kBool:
        stack.Push(blanks + (p[1] ? "TRUE" : "FALSE"));
        break;
      case ptg::kNum:
        stack.Push(blanks + FormulaNumberText(ReadDouble(p + 1)));
        break;
      case ptg::kInt:
        stack.Push(blanks + std::to_string(ReadI32(p + 1)));
        break;
      case ptg::kStr:
        stack.Push(blanks + FormulaQuoteString(Utf16Text(p + 3, ReadU16(p + 1))));
        break;
      case ptg::kArray: {
        const std::size_t columns = ReadU16(p + 1);
        const std::size_t rows = ReadU32(p + 3);
        // The cells were pushed row by row as ordinary operands. The sizes come from the code, and
        // PopMany throws if they ask for more entries than the stack holds.
        const std::vector<TEntry> values = stack.PopMany(columns * rows);
        std::string text = blanks + "{";
        const std::string columnSeparator(1, FModel.ArrayColumnSeparator());
        for (std::size_t cell = 0; cell < values.size(); ++cell) {
          // A row ends after each full set of columns: with 2 columns and 2 rows, cell 2 gets ";"
          // before it, as in {1,2;3,4} where the column separator is a comma. With 0 columns there
          // are no cells, so the remainder is never taken.
          if (cell > 0) text += (cell % columns == 0) ? ";" : columnSeparator;
          text += values[cell].Text;
        }
        stack.Push(text + "}");
        break;
      }
      case ptg::kFunc:
      case ptg::kFuncVar:
      case ptg::kFuncName: {
        std::string name;
        std::size_t count = 0;
        if (id == ptg::kFunc) {
          const int function = ReadU16(p + 1);
          const TXc12FuncData* data = ExcelFuncNames().Data(function);
          if (data == nullptr)
            throw ESpreadsheet("Unknown function id \"" + std::to_string(function) + "\"");
          name = data->Name;
          // This token holds no argument count, so the function table supplies it; the two other
          // forms carry theirs in p[1].
          count = static_cast<std::size_t>(data->MinArgs);
        } else if (id == ptg::kFuncVar) {
          const int function = ReadU16(p + 2);
          name = ExcelFuncNames().Name(function);
          if (name.empty())
            throw ESpreadsheet("Unknown function id \"" + std::to_string(function) + "\"");
          count = p[1];
        } else {
          name = Utf16Text(p + 4, ReadU16(p + 2));
          count = p[1];
        }
        stack.Push(blanks + name + "(" + Join(stack.PopMany(count), ListSeparator()) + ")");
        break;
      }
      case ptg::kName: {
        const int index = ReadU16(p + 1);
        stack.Push(blanks +
                   (index == 0xFFFF ? std::string("#NAME?") : FModel.DefinedNameText(index)));
        break;
      }
      case ptg::kRef:
        stack.Push(blanks + CellText(ReadU32(p + 1), ReadU16(p + 5)));
        break;
      case ptg::kArea:
        stack.Push(blanks +
                   AreaText(ReadU32(p + 1), ReadU32(p + 5), ReadU16(p + 9), ReadU16(p + 11)));
        break;
      case ptg::kRefErr:
      case ptg::kAreaErr:
        stack.Push(blanks + kRefError);
        break;
      case ptg::kRef3d:
      case ptg::kRef3dRange:
      case ptg::kArea3d:
      case ptg::kArea3dRange:
      case ptg::kRefXBook:
      case ptg::kRefXBookRange:
      case ptg::kAreaXBook:
      case ptg::kAreaXBookRange: {
        const bool area = id == ptg::kArea3d || id == ptg::kArea3dRange || id == ptg::kAreaXBook ||
                          id == ptg::kAreaXBookRange;
        // The sheet or book fields follow the coordinates: 1 id byte, 4 for the row and 2 for the
        // column make 7; an area has two of each, which makes 13.
        const std::uint8_t* tail = p + (area ? 13 : 7);
        // Relies on the numeric order of the ids: the kRef3d pair lies below kRefXBook, while the
        // kArea3d pair doesn't and has to be excluded by name.
        const bool external = id >= ptg::kRefXBook && id != ptg::kArea3d && id != ptg::kArea3dRange;
        const bool range = id == ptg::kRef3dRange || id == ptg::kArea3dRange ||
                           id == ptg::kRefXBookRange || id == ptg::kAreaXBookRange;
        std::string book;
        std::string sheet1, sheet2;
        if (external) {
          // External tails hold a 16-bit book index before the sheet bytes, so the sheets are at 2
          // and 3 rather than at 0 and 1.
          const int bookIndex = ReadU16(tail);
          book = bookText(bookIndex);
          sheet1 = FModel.BookSheetName(bookIndex, tail[2]);
          if (range) sheet2 = FModel.BookSheetName(bookIndex, tail[3]);
        } else {
          sheet1 = FModel.SheetName(tail[0]);
          if (range) sheet2 = FModel.SheetName(tail[1]);
        }
        const std::string where =
            area ? AreaText(ReadU32(p + 1), ReadU32(p + 5), ReadU16(p + 9), ReadU16(p + 11))
                 : CellText(ReadU32(p + 1), ReadU16(p + 5));
        stack.Push(blanks + PrefixText(book, sheet1, range ? &sheet2 : nullptr) + where);
        break;
      }
      case ptg::kRef3dErr:
      case ptg::kRef3dRangeErr:
        stack.Push(blanks + CellErrorToText(p[7]));
        break;
      case ptg::kArea3dErr:
      case ptg::kArea3dRangeErr:
        stack.Push(blanks + CellErrorToText(p[13]));
        break;
      case ptg::kSharedRef:
      case ptg::kArrayRef: {
        if (cells == nullptr) throw ESpreadsheet("Decode formula with ACells = Nil");
        // The code can form a cycle, such as a cell whose token points back at itself. The limit
        // turns endless recursion into an error.
        if (depth >= kMaxSharedDepth) throw ESpreadsheet("Shared formula refers to itself");
        const int col = ReadU16(p + 1);
        const int row = static_cast<int>(ReadU32(p + 3));
        const auto formula = cells->FindFormula(col, row);
        std::string text;
        // The other formula is decoded in full: endPos is an offset into the outer code and means
        // nothing here, so 0 is passed. A formula that isn't compiled supplies its source text,
        // and a cell without a formula gives empty text.
        if (formula && formula->Compiled) {
          text = DecodeNested(cells, sheetIndex, workbookNumbers, formula->Ptgs, 0, depth + 1);
        } else if (formula) {
          text = formula->Source;
        }
        stack.Push(blanks + text);
        break;
      }
      case ptg::kDataTable: {
        const std::uint8_t flags = p[1];
        // Reads one input cell as a 16-bit column followed by a 32-bit row. Each takes 6 bytes,
        // which puts the second at offset 8 when the first is at 2. Deleted or out-of-range cells
        // give #REF!.
        const auto input = [&](int offset, bool deleted) {
          const std::uint16_t col = ReadU16(p + offset);
          const std::uint32_t row = ReadU32(p + offset + 2);
          return deleted || col > kXc12MaxCol || row > static_cast<std::uint32_t>(kXc12MaxRow)
                     ? std::string(kRefError)
                     : ColRowToRefStr(col, static_cast<int>(row));
        };
        std::string first, second;
        // Flag 0x04 means both inputs are present. Otherwise a single input is stored at offset 2,
        // and 0x08 decides whether it is written before or after the separator; the other side
        // stays empty, but the separator is still written.
        if (flags & 0x04) {
          first = input(2, flags & 0x01);
          second = input(8, flags & 0x02);
        } else if (flags & 0x08) {
          first = input(2, flags & 0x01);
        } else {
          second = input(2, flags & 0x01);
        }
        stack.Push(blanks + "TABLE(" + first + ListSeparator() + second + ")");
        break;
      }
      case ptg::kTable: {
        const int tableIndex = ReadU16(p + 1);
        const int sheet = ReadU16(p + 3);
        const TXc12Tables* tables = sheet < 255 ? FModel.SheetTables(sheet) : sheetTables;
        if (tables == nullptr || tableIndex >= static_cast<int>(tables->Items.size())) {
          // The items must come off the stack even though their text is dropped; otherwise they
          // would be taken as operands by later tokens.
          stack.PopMany(p[5]);
          stack.Push(blanks + kRefError);
          break;
        }
        const std::string& name = tables->Items[static_cast<std::size_t>(tableIndex)].Name;
        const std::vector<TEntry> items = stack.PopMany(p[5]);
        // A single item already has its brackets: Sales and [Qty] give Sales[Qty]. A column range
        // was joined by kRange, which pushes without the item mark, so it gets an outer pair:
        // Sales[[Qty]:[Price]].
        if (items.size() == 1 && items[0].TableItem) {
          stack.Push(blanks + name + items[0].Text);
        } else {
          stack.Push(blanks + name + "[" + Join(items, ListSeparator()) + "]");
        }
        break;
      }
      case ptg::kTableColumn: {
        const TXc12Tables* tables = tablesFor(pos);
        const int tableIndex = ReadU16(p + 1);
        const int column = ReadU16(p + 3);
        if (tables == nullptr || tableIndex >= static_cast<int>(tables->Items.size()) ||
            column >= static_cast<int>(
                          tables->Items[static_cast<std::size_t>(tableIndex)].Columns.size())) {
          // Pushed without the item mark because this text has no brackets of its own; kTable then
          // adds them.
          stack.Push(blanks + kRefError);
          break;
        }
        stack.Push(blanks + TableColumnText(tables->Items[static_cast<std::size_t>(tableIndex)]
                                                .Columns[static_cast<std::size_t>(column)]),
                   true);
        break;
      }
      case ptg::kTableSpecial:
        stack.Push(blanks + TableSpecialText(p[1]), true);
        break;
      case ptg::kMissArg:
        // An omitted argument still needs an entry, as the function's argument count includes it.
        // Its empty text leaves two separators side by side, as in IF(A1,,2).
        stack.Push(blanks);
        break;
      case ptg::kBlanks:
        // Emits nothing itself; the spaces go to the next token, and for a binary operator they
        // end up between the left operand and the sign.
        pending = std::string(p[1], ' ');
        break;
      case ptg::kClose:
        break;
      default:
        throw ESpreadsheet("Unknown Ptg \"" + FormulaHex2(id) + "\"");
    }
    pos += size;
    // Tested after the token was handled, so a token that crosses endPos is still decoded whole.
    // An endPos of 0 means no limit.
    if (endPos > 0 && pos >= endPos) break;
  }
  if (stack.Empty()) return {};
  // When endPos cuts the walk short, several operands can be on the stack; the top one is the text
  // of the most recently completed part.
  return stack.Top();
}

std::string DecodeFormulaText(TXc12FormulaModel& model, const TXLSCellMMU* cells, int sheetIndex,
                              std::span<const std::uint8_t> code) {
  TXLSFormulaDecoder decoder(model);
  return decoder.Decode(cells, sheetIndex, false, code);
}

}  // namespace ssruntime

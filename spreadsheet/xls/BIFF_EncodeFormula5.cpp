// The BIFF8 formula encoder. Precedence, lowest first: comparisons, '&', '+' '-', '*' '/', '^',
// postfix '%', prefix '+' '-', then parentheses and operands. Operand tokens carry the current
// operand class (reference 0x20, value 0x40, array 0x60); function arguments take the class the
// function table gives them, function tokens always the value class.
//
// The external-sheet lookup is asked in three shapes:
// 1. Sheet!A1: path and file empty, wantsSheet true, the reference text and the sheet name;
// 2. 'C:\dir\[Book.xls]Sheet'!A1: path, file, the reference and the sheet name, wantsSheet true;
// 3. 'C:\dir\Book.xls'!Name: path and the name, file and sheet name empty, wantsSheet false
//    (the index answered is the external name's).
//
// Blank runs are kept as attribute tokens (0x19 0x40 type count) written before the token they
// stood before; type 2 before '(', 4 before ')', 0 otherwise.
#include "spreadsheet/xls/BIFF_EncodeFormula5.h"

#include "platform/Utf16.h"
#include "spreadsheet/runtime/XLSFormulaTypes5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace ssxls {

namespace {

constexpr char kListSeparator = ',';
constexpr char kDecimalSeparator = '.';
constexpr int kMaxRow = 65'536;          // rows of an xls sheet, 1-based
constexpr int kMaxCol = 255;             // last column of an xls sheet (IV), 0-based
// Counted in UTF-16 units, not UTF-8 bytes. It is also the largest count that fits the single
// length byte of a string token.
constexpr std::size_t kMaxString = 255;  // characters of a string constant
constexpr int kMaxBlankRun = 255;

constexpr std::uint8_t kPtgAdd = 0x03;
constexpr std::uint8_t kPtgIsect = 0x0F;
constexpr std::uint8_t kPtgParen = 0x15;
constexpr std::uint8_t kPtgMissArg = 0x16;
constexpr std::uint8_t kPtgStr = 0x17;
constexpr std::uint8_t kPtgAttr = 0x19;
constexpr std::uint8_t kPtgAttrSpace = 0x40;
constexpr std::uint8_t kPtgErr = 0x1C;
constexpr std::uint8_t kPtgBool = 0x1D;
constexpr std::uint8_t kPtgInt = 0x1E;
constexpr std::uint8_t kPtgNum = 0x1F;
// The six operand ids from here to kPtgArea3d are base values and are never written as they stand.
// They are or-ed with the operand class first, so a name of value class is 0x43 and does not clash
// with kPtgAdd, nor 0x59 with kPtgAttr.
constexpr std::uint8_t kPtgName = 0x03;
constexpr std::uint8_t kPtgRef = 0x04;
constexpr std::uint8_t kPtgArea = 0x05;
constexpr std::uint8_t kPtgNameX = 0x19;
constexpr std::uint8_t kPtgRef3d = 0x1A;
constexpr std::uint8_t kPtgArea3d = 0x1B;
// The two function ids already contain the value class 0x40, so nothing may be or-ed into them.
constexpr std::uint8_t kPtgFunc = 0x41;
constexpr std::uint8_t kPtgFuncVar = 0x42;

bool IsUpper(char ch) {
  return ch >= 'A' && ch <= 'Z';
}
bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Characters that may follow the row digits of a reference.
bool EndsReference(char ch) {
  return std::strchr(" \"'!#$%&()*+-/0123456789:<=>[]^{}", ch) != nullptr || ch == kListSeparator;
}

// Characters that end a name.
bool EndsName(char ch) {
  return std::strchr(" \"'!#%&()*+-./<=>?[\\]^{}", ch) != nullptr || ch == kListSeparator;
}

// Characters that end a number ('&' too: "1&A1" joins a number to a text).
bool EndsNumber(char ch) {
  return std::strchr(" %&)*+-/<=>^", ch) != nullptr || ch == kListSeparator;
}

// Text between quotes from open (the opening quote) up to the closing one; a doubled quote
// stands for one. npos in closing when there is none.
std::string QuotedText(const std::string& text, std::size_t open, std::size_t& closing) {
  // The character at open decides which quote counts, so a " inside '...' is plain text and the
  // other way round. For 'it''s' the result is it's and closing is 6, the index of the last quote.
  const char quote = text[open];
  std::string inner;
  for (std::size_t at = open + 1; at < text.size(); ++at) {
    if (text[at] != quote) {
      inner += text[at];
      continue;
    }
    if (at + 1 < text.size() && text[at + 1] == quote) {
      inner += quote;
      ++at;
      continue;
    }
    closing = at;
    return inner;
  }
  closing = std::string::npos;
  return inner;
}

// "$A:$C" or "1:$3" as an area over all rows or all columns; the sides the text does not give
// are absolute, so that the range stays whole wherever the formula goes.
bool WholeRange(const std::string& text, int& col1, int& row1, int& col2, int& row2, bool& col1Abs,
                bool& row1Abs, bool& col2Abs, bool& row2Abs) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // Reads one side of the colon into a 0-based number. The first character after the '$' decides
  // between letters and digits, and a mix of both fails, so an ordinary area such as A1:B2 is
  // turned down here.
  const auto side = [](std::string_view part, bool& absolute, bool& columns, int& value) {
    absolute = !part.empty() && part[0] == '$';
    if (absolute) part.remove_prefix(1);
    if (part.empty()) return false;
    columns = IsUpper(part[0]);
    value = 0;
    for (char ch : part) {
      if (columns ? !IsUpper(ch) : !IsDigit(ch)) return false;
      value = columns ? value * 26 + (ch - 'A' + 1) : value * 10 + (ch - '0');
      // Checked after each character, so that a long run of digits or letters stops before value
      // can overflow.
      if (value > kMaxRow) return false;
    }
    // Row 0 would become -1 here; the area texts come from the tokenizer, whose scans refuse a row
    // below 1.
    --value;  // 0-based
    return true;
  };
  bool firstColumns = false, secondColumns = false;
  bool firstAbs = false, secondAbs = false;
  int first = 0, second = 0;
  if (!side(std::string_view(text).substr(0, colon), firstAbs, firstColumns, first) ||
      !side(std::string_view(text).substr(colon + 1), secondAbs, secondColumns, second) ||
      firstColumns != secondColumns)
    return false;
  if (firstColumns) {
    if (first > kMaxCol || second > kMaxCol) return false;
    col1 = first, col2 = second, col1Abs = firstAbs, col2Abs = secondAbs;
    // For "$A:C" this gives columns 0 (absolute) and 2 (relative) and rows 0 to 65535, both
    // absolute.
    row1 = 0, row2 = kMaxRow - 1, row1Abs = row2Abs = true;
  } else {
    row1 = first, row2 = second, row1Abs = firstAbs, row2Abs = secondAbs;
    col1 = 0, col2 = kMaxCol, col1Abs = col2Abs = true;
  }
  return true;
}

// BIFF8 error codes of the error texts an array constant may hold.
int ErrorCode(const std::string& text) {
  static constexpr std::pair<const char*, int> kCodes[] = {
      {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
      {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A}};
  for (const auto& [name, code] : kCodes)
    if (text == name) return code;
  // Codes start at 0, so a negative answer can stand for "not an error text".
  return -1;
}

// Maps a function name to its index in the function table, which is also the id written into the
// formula. The map is built on the first call; table entries without a name are skipped, and if a
// name occurs twice the lower id is kept.
const std::unordered_map<std::string, int>& FunctionIds() {
  static const std::unordered_map<std::string, int> ids = [] {
    std::unordered_map<std::string, int> map;
    const ssruntime::TExcelFunctions& functions = ssruntime::ExcelFunctions();
    for (int id = 0; id < ssruntime::kExcelFuncCount; ++id) {
      const ssruntime::TExcelFunction& function = functions[static_cast<std::size_t>(id)];
      if (!function.Name.empty()) map.emplace(function.Name, id);
    }
    return map;
  }();
  return ids;
}

}  // namespace

namespace biff8 {

void TXLSTokenizer::Fail(const std::string& message) const {
  throw ESpreadsheetXls("Error in formula " + FUnchanged + "\r" + message);
}

// Kind of the token back places before the newest one, 0 being the newest. It answers ttNone when
// there are not that many, so callers need no check for the start of the formula.
TXLSTokenKind TXLSTokenizer::LastKind(std::size_t back) const {
  return FTokens.size() > back ? FTokens[FTokens.size() - 1 - back].Kind : ttNone;
}

void TXLSTokenizer::Add(TXLSTokenKind kind, std::string text) {
  FTokens.push_back({std::move(text), kind});
}

// Tries to read one cell reference at pos. pos and text change only on success, so after a false
// the caller can read the same characters as something else, usually a name.
bool TXLSTokenizer::ScanReference(std::size_t& pos, std::string& text) const {
  std::size_t at = pos;
  const std::size_t size = FText.size();
  if (at < size && FText[at] == '$') ++at;
  if (at >= size || !IsUpper(FText[at])) return false;
  const char first = FText[at++];
  // The last column is IV, so a second letter is taken only after A to I. "JA1" fails at the digit
  // check and ends up as a name, while "IZ5" passes here and is refused by the column limit below.
  if (at < size && IsUpper(FText[at]) && first >= 'A' && first <= 'I') ++at;
  if (at < size && FText[at] == '$') ++at;
  const std::size_t digits = at;
  int row = 0;
  while (at < size && IsDigit(FText[at])) {
    // The row stops growing once it is past the limit, while the loop still runs over the
    // remaining digits. However many there are, row cannot overflow, and the range check below
    // still refuses it.
    if (row <= kMaxRow) row = row * 10 + (FText[at] - '0');
    ++at;
  }
  if (at == digits || row < 1 || row > kMaxRow) return false;
  // Without this check "A1B" would be split into the cell A1 and a rest, instead of being read as
  // one name.
  if (at < size && !EndsReference(FText[at])) return false;
  int col = 0;
  if (!ssruntime::RefStrToColRow(std::string_view(FText).substr(pos, at - pos), col, row) ||
      col > kMaxCol)
    return false;
  text = FText.substr(pos, at - pos);
  pos = at;
  return true;
}

// A whole-column ($A:$C) or whole-row ($1:$3) range, each side with or without '$'.
bool TXLSTokenizer::ScanWholeRange(std::size_t& pos, std::string& text) const {
  const std::size_t size = FText.size();
  // Moves at over one side and checks its range. Letters stop after two, so a longer word is left
  // standing before something other than ':' and the caller gives up.
  const auto side = [&](std::size_t& at, bool columns) {
    if (at < size && FText[at] == '$') ++at;
    const std::size_t start = at;
    int value = 0;
    if (columns) {
      while (at < size && IsUpper(FText[at]) && at - start < 2)
        value = value * 26 + (FText[at++] - 'A' + 1);
      return at > start && value - 1 <= kMaxCol;
    }
    while (at < size && IsDigit(FText[at])) {
      if (value <= kMaxRow) value = value * 10 + (FText[at] - '0');
      ++at;
    }
    return at > start && value >= 1 && value <= kMaxRow;
  };
  // Both readings start again from the untouched pos, because a leading '$' does not tell a column
  // from a row.
  for (const bool columns : {true, false}) {
    std::size_t at = pos;
    if (!side(at, columns) || at >= size || FText[at] != ':') continue;
    ++at;
    if (!side(at, columns)) continue;
    // These characters may follow a cell reference but not a whole range: "A:C1" and "1:3:5" must
    // not be cut after the second side.
    if (at < size &&
        (!EndsReference(FText[at]) || IsDigit(FText[at]) || FText[at] == '$' || FText[at] == ':'))
      continue;
    text = FText.substr(pos, at - pos);
    pos = at;
    return true;
  }
  return false;
}

// An array constant: its text between the braces is one token, split into values by the parser.
void TXLSTokenizer::ScanArray(std::size_t& pos) {
  // Quoted texts are stepped over whole, so that a '}' or '{' inside one, as in {"}",1}, does not
  // count. The quotes stay in the token text because ArrayConstant needs them to tell texts from
  // other values.
  for (std::size_t at = pos + 1; at < FText.size(); ++at) {
    if (FText[at] == '"') {
      std::size_t closing = 0;
      QuotedText(FText, at, closing);
      if (closing == std::string::npos) Fail("Missing quote characther in string " + FUnchanged);
      at = closing;
    } else if (FText[at] == '}') {
      Add(ttVectL, FText.substr(pos + 1, at - pos - 1));
      pos = at + 1;
      return;
    } else if (FText[at] == '{') {
      // Array constants do not nest. An inner brace ends the scan and falls to the same error as a
      // missing '}'.
      break;
    }
  }
  throw ESpreadsheetXls("Error in formula");
}

// Takes everything up to a character from EndsName. The '!' after a path adds no token, so a
// ttPath that is still the newest token marks this as a name in another workbook.
void TXLSTokenizer::ScanName(std::size_t& pos) {
  std::size_t at = pos;
  while (at < FText.size() && !EndsName(FText[at])) ++at;
  if (at == pos) throw ESpreadsheetXls("Invalid name");
  Add(LastKind() == ttPath ? ttNameX : ttName, FText.substr(pos, at - pos));
  pos = at;
}

void TXLSTokenizer::ScanQuote(std::size_t& pos) {
  // A sheet name is added without its closing quote being consumed, so a quote right after a
  // ttName closes that name and opens nothing.
  if (LastKind() == ttName) {  // the closing quote of a quoted sheet name
    ++pos;
    return;
  }
  std::size_t closing = 0;
  const std::string inner = QuotedText(FText, pos, closing);
  if (closing == std::string::npos) Fail("Missing quote characther in string " + FUnchanged);
  // A drive letter, a colon and a backslash mark a workbook path; other quoted text is taken as a
  // sheet name.
  if (inner.size() >= 7 && inner[1] == ':' && inner[2] == '\\') {
    const std::size_t bracket = inner.find('[', 1);
    if (bracket != std::string::npos) {
      // Only the part before the bracket becomes the path token. Scanning resumes at '[', so that
      // the file name, the sheet name and the closing quote are picked up by the main loop one
      // after another.
      Add(ttPath, inner.substr(0, bracket));
      pos = FText.find('[', pos + 1);  // a path holds no quote: the bracket is where it was
      return;
    }
    Add(ttPath, inner);
    pos = closing + 1;
    return;
  }
  // These characters are refused in a quoted sheet name. That also turns down
  // '[Book.xls]Sheet'!A1, where the file comes without a path.
  for (std::size_t at = 0; at < inner.size(); ++at) {
    if (std::strchr("*/?[\\]", inner[at]) != nullptr)
      Fail("Illegal character in string " + FText.substr(pos, at + 2));
  }
  Add(ttName, inner);
  pos = closing;  // the closing quote follows the name and is skipped there
}

void TXLSTokenizer::ScanNumber(std::size_t& pos) {
  // Accepts digits with at most one decimal separator. A sign is never part of the number: it is a
  // token of its own, which the encoder handles as a prefix.
  std::size_t at = pos;
  bool separator = false;
  for (; at < FText.size() && !EndsNumber(FText[at]); ++at) {
    const char ch = FText[at];
    if (IsDigit(ch)) continue;
    if (ch == kDecimalSeparator && !separator) {
      separator = true;
      continue;
    }
    Fail("Illegal number");
  }
  Add(ttNumber, FText.substr(pos, at - pos));
  pos = at;
}

// Splits the formula into FTokens from left to right. A token's kind depends on the tokens before
// it, and some kinds are corrected later: a name turns into a function at '(' and into a sheet
// name at '!'. Text that cannot be read raises ESpreadsheetXls.
void TXLSTokenizer::Tokenize(std::string_view text) {
  FTokens.clear();
  FUnchanged = std::string(text);
  FText = FUnchanged;
  char quote = 0;
  // Text outside quotes is upper-cased, so that function names, TRUE and references match in
  // either case; quoted text keeps its case. A doubled quote closes and reopens at once, which
  // leaves the state right. Only ASCII letters change, so the length stays the same.
  for (char& ch : FText) {
    if (quote != 0) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch >= 'a' && ch <= 'z') {
      ch = static_cast<char>(ch - 'a' + 'A');
    }
  }
  std::size_t pos = 0;
  const std::size_t size = FText.size();
  while (pos < size) {
    const char ch = FText[pos];
    const char next = pos + 1 < size ? FText[pos + 1] : '\0';
    switch (ch) {
      case ' ':
        // One token for each blank: the encoder counts them, and a blank also tells "A1 B2" from
        // text that is joined.
        Add(ttSpace, " ");
        ++pos;
        continue;
      case '"': {
        std::size_t closing = 0;
        std::string inner = QuotedText(FText, pos, closing);
        if (closing == std::string::npos) Fail("Missing quote characther in string " + FUnchanged);
        Add(ttString, std::move(inner));
        pos = closing + 1;
        continue;
      }
      case '#': {  // an error constant; any other text after '#' is refused
        static constexpr std::string_view kErrors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                       "#NAME?", "#NUM!",   "#N/A"};
        const auto error = std::find_if(std::begin(kErrors), std::end(kErrors), [&](auto name) {
          return std::string_view(FText).substr(pos, name.size()) == name;
        });
        if (error == std::end(kErrors)) throw ESpreadsheetXls("Error in formula");
        Add(ttError, std::string(*error));
        pos += error->size();
        continue;
      }
      case '}':
        throw ESpreadsheetXls("Error in formula");
      case '{':
        ScanArray(pos);
        continue;
      case '!': {
        const TXLSTokenKind last = LastKind();
        // A sheet may be named like a cell. In A1!B2 the first part was scanned as ttRef and is
        // turned into a sheet name only now.
        if (last == ttRef || last == ttArea || last == ttName) {
          // With a file token just before it the sheet belongs to another workbook, and the
          // reference that follows will be read as ttRefX or ttAreaX.
          FTokens.back().Kind = LastKind(1) == ttFile ? ttSheetNameX : ttSheetName;
        } else if (last != ttPath) {
          Fail("Invalid 3D name ");
        }
        ++pos;
        continue;
      }
      case '\'':
        ScanQuote(pos);
        continue;
      case '[': {
        const std::size_t closing = FText.find(']', pos + 1);
        if (closing == std::string::npos) Fail("Bad filename " + FUnchanged);
        if (closing == pos + 1) Fail("Bad filename []");
        Add(ttFile, FText.substr(pos + 1, closing - pos - 1));
        pos = closing + 1;
        continue;
      }
      case '(':
        // The parenthesis must touch the name. In "SUM (1)" the newest token is a blank, so the
        // name stays a name and the '(' opens a group.
        if (LastKind() == ttName)
          FTokens.back().Kind = ttFunc;
        else
          Add(ttParenL, "(");
        ++pos;
        continue;
      case ')':
        Add(ttParenR, ")");
        ++pos;
        continue;
      case '<':
        if (next == '=' || next == '>') {
          Add(next == '=' ? ttLE : ttNE, next == '=' ? "<=" : "<>");
          pos += 2;
        } else {
          Add(ttLT, "<");
          ++pos;
        }
        continue;
      case '>':
        if (next == '=') {
          Add(ttGE, ">=");
          pos += 2;
        } else {
          Add(ttGT, ">");
          ++pos;
        }
        continue;
      default:
        break;
    }
    static constexpr std::pair<char, TXLSTokenKind> kOperators[] = {
        {'+', ttAdd},     {'-', ttSub},   {'*', ttMul},    {'/', ttDiv},
        {'%', ttPercent}, {'^', ttPower}, {'&', ttConcat}, {'=', ttEQ}};
    const auto op = std::find_if(std::begin(kOperators), std::end(kOperators),
                                 [&](const auto& entry) { return entry.first == ch; });
    if (op != std::end(kOperators)) {
      Add(op->second, std::string(1, ch));
      ++pos;
    } else if (ch == kListSeparator) {
      Add(ttListSep, std::string(1, ch));
      ++pos;
    } else if (ch == kDecimalSeparator) {
      throw ESpreadsheetXls("Illegal use of decimal separator");
    } else if (std::string whole;
               (ch == '$' || IsDigit(ch) || IsUpper(ch)) && ScanWholeRange(pos, whole)) {
      // Whole ranges are tried before numbers and names: ScanNumber would refuse the ':' in "1:3",
      // and ScanName would take "A:C" as one name.
      const TXLSTokenKind last = LastKind();
      Add(last == ttSheetName    ? ttArea3d
          : last == ttSheetNameX ? ttAreaX
                                 : ttArea,
          std::move(whole));
    } else if (IsDigit(ch)) {
      ScanNumber(pos);
    } else if (ch == '$' || ch == '_' || IsUpper(ch)) {
      std::string first;
      if (ScanReference(pos, first)) {
        std::string second;
        // pos already stands behind the first cell here. The second cell is scanned on a copy, so
        // that pos does not move past the ':' unless a valid cell follows it.
        std::size_t after = pos + 1;
        const bool area = pos < size && FText[pos] == ':' && ScanReference(after, second);
        if (area) pos = after;
        const TXLSTokenKind last = LastKind();
        // Relies on the order of the enumeration: each area kind must come directly after its
        // reference kind, as ttArea after ttRef.
        const int base = last == ttSheetName ? ttRef3d : last == ttSheetNameX ? ttRefX : ttRef;
        Add(static_cast<TXLSTokenKind>(base + (area ? 1 : 0)), area ? first + ":" + second : first);
      } else if (ch == '$') {
        // A '$' can only begin a reference or a whole range, so there is no falling back to a
        // name.
        Fail("Invalid name ");
      } else {
        ScanName(pos);
      }
    } else {
      // Names starting with a non-ASCII letter arrive here. A character that ends names, such as
      // ']' or '?', gives an empty name, which ScanName refuses.
      ScanName(pos);
    }
  }
}

}  // namespace biff8

using namespace biff8;

void TEncodeFormula::Fail(const std::string& message) const {
  throw ESpreadsheetXls("Error in formula " + FText + "\r" + message);
}

// Next token that is not a blank, without moving FPos; null at the end of the formula. The pointer
// goes into the tokenizer's list and is good only until that list is cleared.
const TXLSToken* TEncodeFormula::Peek() const {
  const auto& tokens = FTokenizer.Tokens();
  for (std::size_t at = FPos; at < tokens.size(); ++at)
    if (tokens[at].Kind != ttSpace) return &tokens[at];
  return nullptr;
}

// Moves FPos to the next token that is not a blank and pushes the run it passed. An entry is
// pushed even when there were no blanks, so that a later PopBlanks takes this one and not an entry
// of an enclosing operator or function.
void TEncodeFormula::TakeBlanks() {
  const auto& tokens = FTokenizer.Tokens();
  int count = 0;
  while (FPos < tokens.size() && tokens[FPos].Kind == ttSpace) {
    ++count;
    ++FPos;
  }
  if (count == 0 || FPos >= tokens.size())
    FBlanks.push_back({});
  else
    FBlanks.push_back({std::min(count, kMaxBlankRun), tokens[FPos].Kind});
}

// Array data gathered so far counts against the capacity too, since Encode appends it behind the
// tokens. The check comes before the first byte, so a token part is written whole or not at all.
void TEncodeFormula::Put(std::initializer_list<std::uint8_t> bytes) {
  if (FLength + static_cast<int>(FArrayData.size() + bytes.size()) > FCapacity)
    throw ESpreadsheetXls("Formula buffer overflow.");
  for (std::uint8_t byte : bytes) FBuffer[FLength++] = byte;
}

void TEncodeFormula::PutWord(std::uint16_t value) {
  Put({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

// Writes the newest blank run, if it is not empty. "1 +2" becomes 1E 01 00, 1E 02 00, 19 40 00 01,
// 03: the blank before '+' was pushed when '+' was met and appears only when '+' itself is
// written.
void TEncodeFormula::PopBlanks() {
  if (FBlanks.empty()) return;
  const TBlanks blanks = FBlanks.back();
  FBlanks.pop_back();
  if (blanks.Count == 0) return;
  const std::uint8_t type = blanks.Before == ttParenL ? 2 : blanks.Before == ttParenR ? 4 : 0;
  Put({kPtgAttr, kPtgAttrSpace, type, static_cast<std::uint8_t>(blanks.Count)});
}

// Pops one blank run and then writes the token. Bytes that continue a token, such as a row or a
// string's characters, must go through Put or PutWord, or they would pop a run that belongs
// elsewhere.
void TEncodeFormula::WriteToken(std::initializer_list<std::uint8_t> bytes) {
  PopBlanks();
  Put(bytes);
}

// Tokenizes the text, then writes postfix tokens into buffer by recursive descent and returns the
// number of bytes, array data included. The buffer belongs to the caller and must hold capacity
// bytes. State of an earlier call, even one ended by an exception, is cleared first.
int TEncodeFormula::Encode(std::string_view text, std::uint8_t operandClass, std::uint8_t version,
                           int capacity, std::uint8_t* buffer) {
  FText = std::string(text);
  FBlanks.clear();
  FArrayData.clear();
  FTokenizer.Clear();
  // Blanks alone would give tokens but no operand, so they are refused before scanning.
  if (FText.find_first_not_of(' ') == std::string::npos) Fail("Empty formula");
  FTokenizer.Tokenize(text);
  FVersion = version;
  FBuffer = buffer;
  FCapacity = capacity;
  FLength = 0;
  FPos = 0;
  // Class 0 stands for "not given" and becomes the value class.
  FClass = operandClass == 0 ? kClassValue : operandClass;
  Expression();
  // Whatever is left could not continue the expression ("1 2", "1)"): refused, not dropped.
  if (Peek() != nullptr) throw ESpreadsheetXls("Error in formula");
  FTokenizer.Clear();
  // This copy needs no check of its own, since Put and ArrayConstant counted the array data when
  // they tested the capacity.
  std::copy(FArrayData.begin(), FArrayData.end(), FBuffer + FLength);
  return FLength + static_cast<int>(FArrayData.size());
}

std::vector<std::uint8_t> TEncodeFormula::Encode(std::string_view text, std::uint8_t operandClass,
                                                 int capacity) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(capacity, 0)));
  // The inner call fills the vector at its full capacity, and only then is it cut to the returned
  // length. A negative capacity gives an empty vector and fails at the first Put.
  bytes.resize(static_cast<std::size_t>(Encode(text, operandClass, 1, capacity, bytes.data())));
  return bytes;
}

// Lowest level of the descent, also entered again for parentheses and function arguments. Each
// level parses its left operand one level down, then loops over its own operators, so operators of
// equal rank group from the left. It returns at the first token it does not know, leaving it for
// the caller to judge.
void TEncodeFormula::Expression() {
  Concatenation();
  for (const TXLSToken* token = Peek(); token != nullptr; token = Peek()) {
    std::uint8_t id = 0;
    switch (token->Kind) {
      case ttEQ:
        id = 0x0B;
        break;
      case ttNE:
        id = 0x0E;
        break;
      case ttLT:
        id = 0x09;
        break;
      case ttLE:
        id = 0x0A;
        break;
      case ttGT:
        id = 0x0D;
        break;
      case ttGE:
        id = 0x0C;
        break;
      default:
        return;
    }
    // The operator's blanks are taken here but written with its token, after the right operand.
    // The stack keeps them below whatever that operand pushes.
    TakeBlanks();
    ++FPos;
    Concatenation();
    WriteToken({id});
  }
}

void TEncodeFormula::Concatenation() {
  Additive();
  while (const TXLSToken* token = Peek()) {
    if (token->Kind != ttConcat) return;
    TakeBlanks();
    ++FPos;
    Additive();
    WriteToken({0x08});
  }
}

// The operator is written after both operands: 1+2*3 gives the three integers, then 05 for '*' and
// 03 for '+', because Multiplicative finishes 2*3 first.
void TEncodeFormula::Additive() {
  Multiplicative();
  while (const TXLSToken* token = Peek()) {
    if (token->Kind != ttAdd && token->Kind != ttSub) return;
    const std::uint8_t id = token->Kind == ttAdd ? kPtgAdd : 0x04;
    TakeBlanks();
    ++FPos;
    Multiplicative();
    WriteToken({id});
  }
}

void TEncodeFormula::Multiplicative() {
  Power();
  while (const TXLSToken* token = Peek()) {
    if (token->Kind != ttMul && token->Kind != ttDiv) return;
    const std::uint8_t id = token->Kind == ttMul ? 0x05 : 0x06;
    TakeBlanks();
    ++FPos;
    Power();
    WriteToken({id});
  }
}

// Also groups from the left: 2^3^2 is (2^3)^2.
void TEncodeFormula::Power() {
  Percent();
  while (const TXLSToken* token = Peek()) {
    if (token->Kind != ttPower) return;
    TakeBlanks();
    ++FPos;
    Percent();
    WriteToken({0x07});
  }
}

// A loop, since '%' may be repeated. The sign binds tighter, so -5% is written as 5, 13 (minus),
// 14 (percent).
void TEncodeFormula::Percent() {
  Prefix();
  while (const TXLSToken* token = Peek()) {
    if (token->Kind != ttPercent) return;
    TakeBlanks();
    ++FPos;
    WriteToken({0x14});
  }
}

// Signs bind tighter than '^': -2^2 comes out as 2, 13, 2, 07, which is (-2)^2.
void TEncodeFormula::Prefix() {
  std::vector<std::uint8_t> signs;
  for (const TXLSToken* token = Peek();
       token != nullptr && (token->Kind == ttAdd || token->Kind == ttSub); token = Peek()) {
    signs.push_back(token->Kind == ttAdd ? 0x12 : 0x13);
    TakeBlanks();
    ++FPos;
  }
  Intersection();
  // The sign nearest to the operand applies first, so they are written backwards. This also
  // matches the stack of blank runs, where the last sign's run is on top.
  for (auto sign = signs.rbegin(); sign != signs.rend(); ++sign) WriteToken({*sign});
}

// The end of a reference operand that starts at the token at (a cell or an area, of this sheet,
// of another sheet or of another workbook, or a name); 0 when none starts there.
std::size_t TEncodeFormula::ReferenceEnd(std::size_t at) const {
  // Only looks at token kinds and moves nothing. Functions and parenthesised groups do not count
  // as references here.
  const auto& tokens = FTokenizer.Tokens();
  const auto kindAt = [&](std::size_t offset) {
    return at + offset < tokens.size() ? tokens[at + offset].Kind : ttNone;
  };
  switch (kindAt(0)) {
    case ttRef:
    case ttArea:
      return at + 1;
    case ttName:
      // The two booleans arrive as names but are constants, so they cannot be an operand of an
      // intersection.
      return tokens[at].Text == "TRUE" || tokens[at].Text == "FALSE" ? 0 : at + 1;
    case ttSheetName:
      return kindAt(1) == ttRef3d || kindAt(1) == ttArea3d ? at + 2 : 0;
    case ttPath:
      // Path, file, sheet and reference make four tokens, as the tokenizer leaves them for the
      // quoted form with a bracket.
      return kindAt(1) == ttFile && kindAt(2) == ttSheetNameX &&
                     (kindAt(3) == ttRefX || kindAt(3) == ttAreaX)
                 ? at + 4
                 : 0;
    default:
      return 0;
  }
}

// Blanks between two references are the intersection operator: "A1:C3 B2:D4" is the cells that
// both areas hold. Its operands are references, whatever the formula asks of its result.
void TEncodeFormula::Intersection() {
  const auto& tokens = FTokenizer.Tokens();
  // Answers the start of the reference after a run of blanks. 0 can mean "none", because a
  // position behind at least one blank is never 0.
  const auto nextIntersected = [&](std::size_t at) {
    if (at >= tokens.size() || tokens[at].Kind != ttSpace) return std::size_t{0};
    while (at < tokens.size() && tokens[at].Kind == ttSpace) ++at;
    return ReferenceEnd(at) != 0 ? at : std::size_t{0};
  };
  std::size_t first = FPos;
  while (first < tokens.size() && tokens[first].Kind == ttSpace) ++first;
  const std::size_t firstEnd = ReferenceEnd(first);
  // Looks ahead before parsing, because the first operand already needs the reference class if an
  // intersection follows. Otherwise the operand is read with the class as it is and its trailing
  // blanks stay for the next level.
  if (firstEnd == 0 || nextIntersected(firstEnd) == 0) {
    Primary();
    return;
  }
  // The requested class is kept aside and put back after the last operand, so that later operands
  // of the formula do not inherit the reference class.
  const std::uint8_t outer = FClass;
  FClass = kClassReference;
  Primary();
  for (std::size_t next = nextIntersected(FPos); next != 0; next = nextIntersected(FPos)) {
    FPos = next;  // the blanks are the operator, not blanks to keep
    Primary();
    WriteToken({kPtgIsect});
  }
  FClass = outer;
}

// A group is parsed by starting again at the lowest precedence. The parenthesis token follows the
// group's contents: "( 1 )" gives 19 40 00 01, 1E 01 00, 19 40 04 01, 15.
void TEncodeFormula::Primary() {
  const TXLSToken* token = Peek();
  if (token == nullptr || token->Kind != ttParenL) {
    Operand();
    return;
  }
  TakeBlanks();
  ++FPos;
  Expression();
  token = Peek();
  if (token == nullptr || token->Kind != ttParenR) Fail("Missmatching parantheses");
  TakeBlanks();
  ++FPos;
  PopBlanks();  // the blanks before ')', then those before '(' with the token
  WriteToken({kPtgParen});
}

void TEncodeFormula::Operand() {
  // Also guards the line that reads Tokens()[FPos]: once Peek has found a token, TakeBlanks is
  // sure to stop on it.
  if (Peek() == nullptr) Fail("Invalid constant ");
  TakeBlanks();
  const TXLSToken& token = FTokenizer.Tokens()[FPos];
  switch (token.Kind) {
    case ttFunc:
      ++FPos;
      Function(token);
      return;
    case ttVectL:
      ++FPos;
      ArrayConstant(token);
      return;
    case ttRef:
    case ttArea:
    case ttPath:
    case ttName:
    case ttNameX:
    case ttSheetName:
    case ttSheetNameX:
      // ReferenceOperand moves FPos itself, since the number of tokens depends on the form, while
      // the other cases step over one token first.
      if (!ReferenceOperand(token)) Fail("Unknown name " + token.Text);
      return;
    default:
      ++FPos;
      Constant(token);
  }
}

// Tries each reference form by the kinds of the tokens ahead. It writes the operand and moves FPos
// over it, or returns false with nothing written and FPos unchanged, which the caller reports as
// an unknown name.
bool TEncodeFormula::ReferenceOperand(const TXLSToken& token) {
  const auto& tokens = FTokenizer.Tokens();
  const auto kindAt = [&](std::size_t offset) {
    return FPos + offset < tokens.size() ? tokens[FPos + offset].Kind : ttNone;
  };
  // Sheet names written without quotes reach the callback in upper case, quoted ones as they were
  // typed.
  const auto lookup = [&](const std::string& path, const std::string& file, bool wantsSheet,
                          const std::string& nameOrRef, const std::string& sheet) {
    return OnGetExternSheet ? OnGetExternSheet(path, file, wantsSheet, nameOrRef, sheet)
                            : TExternSheetAnswer{};
  };
  // A sheet-qualified reference of this workbook or of another one.
  if (token.Kind == ttSheetName && (kindAt(1) == ttRef3d || kindAt(1) == ttArea3d)) {
    const TXLSToken& reference = tokens[FPos + 1];
    const TExternSheetAnswer answer = lookup({}, {}, true, reference.Text, token.Text);
    if (answer.Index >= 0) {
      const bool area = reference.Kind == ttArea3d;
      // The sheet is written as the Xti index; Index serves only as the sign that the lookup
      // succeeded.
      WriteReference(area ? kPtgArea3d : kPtgRef3d, reference.Text, area, answer.Xti);
      FPos += 2;
      return true;
    }
  }
  if (token.Kind == ttPath && kindAt(1) == ttFile && kindAt(2) == ttSheetNameX &&
      (kindAt(3) == ttRefX || kindAt(3) == ttAreaX)) {
    const TXLSToken& reference = tokens[FPos + 3];
    const TExternSheetAnswer answer =
        lookup(token.Text, tokens[FPos + 1].Text, true, reference.Text, tokens[FPos + 2].Text);
    if (answer.Index >= 0) {
      const bool area = reference.Kind == ttAreaX;
      WriteReference(area ? kPtgArea3d : kPtgRef3d, reference.Text, area, answer.Xti);
      FPos += 4;
      return true;
    }
  }
  if (token.Kind == ttPath && kindAt(1) == ttNameX) {
    const TExternSheetAnswer answer = lookup(token.Text, {}, false, tokens[FPos + 1].Text, {});
    if (answer.Index >= 0) {
      WriteToken({static_cast<std::uint8_t>(kPtgNameX | FClass)});
      PutWord(static_cast<std::uint16_t>(answer.Xti));
      // The name's index is 0-based in the answer and 1-based in the token, so 0 is written as 1.
      PutWord(static_cast<std::uint16_t>(answer.Index + 1));
      PutWord(0);
      FPos += 2;
      return true;
    }
  }
  if (token.Kind == ttRef || token.Kind == ttArea) {
    const bool area = token.Kind == ttArea;
    // An xti of -1 leaves out the sheet word, which the tokens for the own sheet do not have.
    WriteReference(area ? kPtgArea : kPtgRef, token.Text, area, -1);
    ++FPos;
    return true;
  }
  if (token.Kind != ttName) return false;
  // Tested before the name lookup, so OnGetName is never asked for TRUE or FALSE.
  if (token.Text == "TRUE" || token.Text == "FALSE") {
    WriteToken({kPtgBool, static_cast<std::uint8_t>(token.Text == "TRUE" ? 1 : 0)});
    ++FPos;
    return true;
  }
  const int index = OnGetName ? OnGetName(token.Text) : -1;
  // The number written is index + 1 in 16 bits, so 0xFFFE is the last index that fits.
  if (index < 0 || index >= 0xFFFF) return false;
  WriteToken({static_cast<std::uint8_t>(kPtgName | FClass)});
  PutWord(static_cast<std::uint16_t>(index + 1));
  PutWord(0);
  ++FPos;
  return true;
}

// Writes the token byte with the current class, the sheet index if there is one, then the rows
// before the columns.
void TEncodeFormula::WriteReference(std::uint8_t id, const std::string& text, bool area, int xti) {
  const auto colWord = [](int col, bool colAbs, bool rowAbs) {
    // The column word also carries the flags, which are set for relative parts: 0x8000 for the
    // row, 0x4000 for the column. Column 1 with an absolute column and a relative row becomes
    // 0x8001.
    return static_cast<std::uint16_t>(col | (rowAbs ? 0 : 0x8000) | (colAbs ? 0 : 0x4000));
  };
  WriteToken({static_cast<std::uint8_t>(id | FClass)});
  if (xti >= 0) PutWord(static_cast<std::uint16_t>(xti));
  if (!area) {
    int col = 0;
    int row = 0;
    bool colAbs = false;
    bool rowAbs = false;
    if (!ssruntime::RefStrToColRowAbs(text, col, row, colAbs, rowAbs)) Fail("Invalid name " + text);
    PutWord(static_cast<std::uint16_t>(row));
    PutWord(colWord(col, colAbs, rowAbs));
    return;
  }
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  bool col1Abs = false, row1Abs = false, col2Abs = false, row2Abs = false;
  // WholeRange gets the texts that the cell parser turns down. "$A:C" read there is written as the
  // words 0x0000, 0xFFFF, 0x0000, 0x4002.
  if (!ssruntime::AreaStrToColRowAbs(text, col1, row1, col2, row2, col1Abs, row1Abs, col2Abs,
                                     row2Abs) &&
      !WholeRange(text, col1, row1, col2, row2, col1Abs, row1Abs, col2Abs, row2Abs))
    Fail("Invalid name " + text);
  PutWord(static_cast<std::uint16_t>(row1));
  PutWord(static_cast<std::uint16_t>(row2));
  PutWord(colWord(col1, col1Abs, row1Abs));
  PutWord(colWord(col2, col2Abs, row2Abs));
}

void TEncodeFormula::Constant(const TXLSToken& token) {
  if (token.Kind == ttError) {
    // The tokenizer makes ttError tokens only from the seven texts ErrorCode knows, so the -1
    // answer cannot occur here.
    WriteToken({kPtgErr, static_cast<std::uint8_t>(ErrorCode(token.Text))});
    return;
  }
  if (token.Kind == ttString) {
    const std::u16string units = platform::Utf8ToUtf16(token.Text);
    if (units.size() > kMaxString) Fail("Strings can have max 255 characthers");
    if (units.empty()) {
      WriteToken({kPtgStr, 0x00, 0x00});
      return;
    }
    // The length byte counts UTF-16 units; the 0x01 after it says that each takes two bytes.
    WriteToken({kPtgStr, static_cast<std::uint8_t>(units.size()), 0x01});
    for (char16_t unit : units) PutWord(static_cast<std::uint16_t>(unit));
    return;
  }
  double value = 0;
  const char* end = token.Text.data() + token.Text.size();
  // The whole text must be consumed. Operators or separators standing where an operand should be
  // also end in this failure, because their kind is not ttNumber.
  const auto [at, error] = std::from_chars(token.Text.data(), end, value);
  if (token.Kind != ttNumber || error != std::errc() || at != end)
    Fail("Invalid constant " + token.Text);
  // Whole numbers up to 65535 take the 3-byte integer token; 65536 and 1.5 take the 9-byte double.
  if (value >= 0 && value <= 65535 && std::floor(value) == value) {
    WriteToken({kPtgInt});
    PutWord(static_cast<std::uint16_t>(value));
    return;
  }
  std::uint8_t bytes[8];
  // The bytes go out in the machine's own order, which matches the low-byte-first order of the
  // file on little-endian machines.
  std::memcpy(bytes, &value, sizeof bytes);
  WriteToken({kPtgNum});
  for (std::uint8_t byte : bytes) Put({byte});
}

// {1,2;3,4}: the token (array class where a reference is asked for) and, after all tokens, the
// column count - 1, the row count - 1 and the values row by row: 0x01 and a double, 0x02 and a
// counted UTF-16 text, 0x04 and a boolean byte, 0x10 and an error code (8 bytes each but the
// text).
void TEncodeFormula::ArrayConstant(const TXLSToken& token) {
  const std::string& text = token.Text;
  const auto bad = [&](const std::string& item) { Fail("Invalid constant " + item); };
  std::vector<std::uint8_t> values;
  // Appends a kind byte and an 8-byte field; a value shorter than 8 bytes is followed by zeros.
  const auto eight = [&](std::uint8_t kind, const void* bytes, std::size_t size) {
    values.push_back(kind);
    const std::size_t at = values.size();
    values.resize(at + 8, 0);
    std::memcpy(values.data() + at, bytes, size);
  };
  // Width of the first row, -1 until its ';' is met. Later rows are compared with it.
  int columns = -1;
  int column = 0;
  int rows = 1;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  for (;;) {
    skipBlanks();
    if (at < text.size() && text[at] == '"') {
      std::size_t closing = 0;
      // closing is always found, since ScanArray has already checked every quoted text in these
      // braces.
      const std::u16string units = platform::Utf8ToUtf16(QuotedText(text, at, closing));
      if (units.size() > kMaxString) Fail("Strings can have max 255 characthers");
      values.insert(values.end(), {0x02, static_cast<std::uint8_t>(units.size()), 0x00, 0x01});
      for (char16_t unit : units) {
        values.push_back(static_cast<std::uint8_t>(unit));
        values.push_back(static_cast<std::uint8_t>(unit >> 8));
      }
      at = closing + 1;
    } else {
      // npos is the largest value, so min gives the nearer separator, and npos only when there is
      // neither.
      const std::size_t end = std::min(text.find(kListSeparator, at), text.find(';', at));
      std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end;
      while (!item.empty() && item.back() == ' ') item.pop_back();
      double number = 0;
      // from_chars accepts '-' but not '+', so a leading plus is stepped over by hand.
      const std::size_t sign = !item.empty() && item[0] == '+' ? 1 : 0;
      const char* last = item.data() + item.size();
      const auto [stop, error] = std::from_chars(item.data() + sign, last, number);
      if (item == "TRUE" || item == "FALSE") {
        const std::uint8_t value = item == "TRUE" ? 1 : 0;
        eight(0x04, &value, 1);
      } else if (const int code = ErrorCode(item); code >= 0) {
        const auto value = static_cast<std::uint8_t>(code);
        eight(0x10, &value, 1);
      } else if (!item.empty() && error == std::errc() && stop == last && std::isfinite(number)) {
        eight(0x01, &number, sizeof number);
      } else {
        bad(item);
      }
    }
    skipBlanks();
    ++column;
    if (at < text.size() && text[at] == ';') {
      if (columns >= 0 && column != columns) bad("{" + text + "}");
      columns = column;
      column = 0;
      ++rows;
      ++at;
      continue;
    }
    if (at >= text.size()) break;
    if (text[at] != kListSeparator) bad("{" + text + "}");
    ++at;
  }
  // The last row has no ';' behind it, so its width is checked here. The size limits keep column -
  // 1 within one byte and rows - 1 within two, as they are written below.
  if ((columns >= 0 && column != columns) || column > kMaxCol + 1 || rows > kMaxRow)
    bad("{" + text + "}");
  // The class alone is the token id here, as the base id is 0; seven filler bytes follow.
  WriteToken({static_cast<std::uint8_t>(FClass == kClassReference ? kClassArray : FClass), 0, 0, 0,
              0, 0, 0, 0});
  // The values bypass Put, so their room is checked here together with the 3 size bytes. {1,2;3,4}
  // needs 3 + 4 * 9 = 39 bytes besides its token.
  if (FLength + FArrayData.size() + 3 + values.size() > static_cast<std::size_t>(FCapacity))
    throw ESpreadsheetXls("Formula buffer overflow.");
  // Appended in the same order as the tokens, so that with several array constants each one's data
  // lies in its token's place.
  FArrayData.push_back(static_cast<std::uint8_t>(column - 1));
  FArrayData.push_back(static_cast<std::uint8_t>(rows - 1));
  FArrayData.push_back(static_cast<std::uint8_t>((rows - 1) >> 8));
  FArrayData.insert(FArrayData.end(), values.begin(), values.end());
}

// Writes the arguments in order and the function token last. On entry FPos stands behind the name,
// and the blank run before the name is still on the stack, waiting for that token.
void TEncodeFormula::Function(const TXLSToken& token) {
  const auto& ids = FunctionIds();
  const auto found = ids.find(token.Text);
  const ssruntime::TExcelFunction* function =
      found == ids.end() ? nullptr
                         : &ssruntime::ExcelFunctions()[static_cast<std::size_t>(found->second)];
  if (function == nullptr || function->MinArgs == ssruntime::kExcelFuncNotOnWorksheets)
    Fail("Invalid function name " + token.Text);
  // Class of an argument: the last non-zero table entry up to its position, or the value class if
  // there is none. With entries 0x20, 0x40, 0 the third argument and all later ones get 0x40.
  const auto classOf = [&](int argument) {
    std::uint8_t argClass = kClassValue;
    for (int at = 0; at <= std::min(argument, ssruntime::kExcelFuncArgClassCount - 1); ++at)
      if (function->ArgClasses[static_cast<std::size_t>(at)] != 0)
        argClass = function->ArgClasses[static_cast<std::size_t>(at)];
    return argClass;
  };
  const auto skipBlanks = [&] {
    while (FTokenizer.Tokens()[FPos].Kind == ttSpace) ++FPos;
  };
  const auto missing = [&] { Fail("Closing paranthese missing in function"); };
  int count = 0;
  const TXLSToken* next = Peek();
  if (next == nullptr) missing();
  while (next->Kind != ttParenR) {
    if (next->Kind == ttListSep) {
      // A separator where an argument should start means the argument was left out. It goes
      // through Put because no blank run was taken for it. The separator stays and is consumed
      // below.
      Put({kPtgMissArg});
    } else {
      // Set anew for each argument, because a function nested in the one before leaves FClass at
      // the value class.
      FClass = classOf(count);
      Expression();
    }
    ++count;
    next = Peek();
    if (next == nullptr) missing();
    if (next->Kind == ttListSep) {
      skipBlanks();
      ++FPos;
      next = Peek();
      if (next == nullptr) missing();
    } else if (next->Kind != ttParenR) {
      throw ESpreadsheetXls("Error in formula");
    }
  }
  TakeBlanks();
  ++FPos;
  PopBlanks();  // the blanks before ')', then those before the name with the token
  const auto id = static_cast<std::uint16_t>(found->second);
  // A fixed number of arguments is not stored in the token, so the count has to match the table
  // exactly. Otherwise the token carries the count in one byte, hence the limit of 255.
  if (function->MinArgs == function->MaxArgs) {
    if (count != function->MinArgs) Fail("Wrong number of arguments for function " + token.Text);
    WriteToken({kPtgFunc, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)});
  } else {
    if (count > 255) Fail("Wrong number of arguments for function " + token.Text);
    WriteToken({kPtgFuncVar, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(id),
                static_cast<std::uint8_t>(id >> 8)});
  }
  FClass = kClassValue;
}

}  // namespace ssxls

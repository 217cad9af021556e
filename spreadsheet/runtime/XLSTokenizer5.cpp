/*
 * Cuts formula text into a flat list of tokens in the order of the text; precedence is not worked
 * out here. Tokenize calls ParseElement until the text ends, and ParseElement tries the other
 * parsers in a fixed order that decides ambiguous text. A parser that returns Ok has moved FPos
 * past its text and added its tokens to FTokens, NoMatch lets the next one try, and Failed means
 * that an error was reported. Operators and parentheses call ParseElement again for what follows
 * them. Whitespace becomes tokens too, and ClassifySpaces settles their meaning once both
 * neighbours are known.
 */
#include "spreadsheet/runtime/XLSTokenizer5.h"

#include "platform/FormatSettings.h"
#include "platform/Utf16.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include <string>

namespace ssruntime {

namespace {

// Rows are read to nine digits at most. A tenth digit is left standing and makes the row invalid,
// so a long number is refused and not cut short.
constexpr std::size_t kXc12MaxRowDigits = 9;

bool IsWhitespace(char16_t ch) {
  return ch == u' ' || ch == u'\r' || ch == u'\n';
}
bool IsDigit(char16_t ch) {
  return ch >= u'0' && ch <= u'9';
}
bool IsAsciiLetter(char16_t ch) {
  return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}
char16_t UpperAscii(char16_t ch) {
  return (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
}

// Names start with a letter, '_' or '\' and go on with those, digits and '.'. Letters beyond
// ASCII are name characters too, so that names of other languages compile.
bool IsNameStart(char16_t ch) {
  // Both halves of a surrogate pair lie above 0x80, so characters outside the basic plane pass
  // unit by unit.
  return IsAsciiLetter(ch) || ch == u'_' || ch == u'\\' || ch >= 0x80;
}
bool IsNameChar(char16_t ch) {
  return IsNameStart(ch) || IsDigit(ch) || ch == u'.';
}

// A reference must not run on into one of these (A1B is a name, not A1 followed by B).
bool IsRefStop(char16_t ch) {
  return IsAsciiLetter(ch) || IsDigit(ch) || ch == u'.' || ch == u'_' || ch > 127;
}

// Serves to end unquoted sheet and book names, which is why space and comma are in it. The
// operators themselves are matched by ParseBinaryOperator, so a new one has to be added there as
// well.
bool IsOperatorChar(char16_t ch) {
  switch (ch) {
    case u' ':
    case u'&':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'/':
    case u':':
    case u'<':
    case u'=':
    case u'>':
    case u'^':
      return true;
    default:
      return false;
  }
}

// Characters that end an unquoted sheet or book name (there is then no prefix).
bool IsUnquotedSheetStop(char16_t ch) {
  // ':' may pass because it parts the two sheets of Jan:Mar!A1; ParseUnquotedSheets deals with it.
  if (IsOperatorChar(ch) && ch != u':') return true;
  switch (ch) {
    case u'\'':
    case u'(':
    case u')':
    case u'?':
    case u'[':
    case u'\\':
    case u']':
    case u'"':
    case u'{':
    case u'}':
    case u';':
    case u'#':
    case u'%':
    case u'\r':
    case u'\n':
    case 0:
      return true;
    default:
      return false;
  }
}

// Depends on the declaration order of TXLSTokenKind: a kind placed between xttPower and xttRange
// counts as an operator and turns whitespace beside it into layout.
bool IsOperatorKind(TXLSTokenKind kind) {
  return kind >= xttPower && kind <= xttRange;
}

std::string ToUtf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

// Compared as prefixes of the remaining text, in upper case. No entry is the beginning of another,
// so their order is free.
constexpr struct {
  std::u16string_view Text;
  TXLSTokenKind Kind;
} kErrorConstants[] = {
    {u"#NULL!", xttErrNull},   {u"#DIV/0!", xttErrDiv0},
    {u"#VALUE!", xttErrValue}, {u"#REF!", xttErrRef},
    {u"#NAME?", xttErrName},   {u"#NUM!", xttErrNum},
    {u"#N/A", xttErrNA},       {u"#GETTING_DATA", xttErrGettingData},
};

}  // namespace

const char* TokenKindName(TXLSTokenKind kind) {
  struct TName {
    TXLSTokenKind Kind;
    const char* Name;
  };
  static constexpr TName kNames[] = {
      {xttUnknownChar, "xttUnknownChar"},
      {xttSpace, "xttSpace"},
      {xttListSep, "xttListSep"},
      {xttRefSep, "xttRefSep"},
      {xttRowSep, "xttRowSep"},
      {xttTableSpace, "xttTableSpace"},
      {xttSheetEnd, "xttSheetEnd"},
      {xttParenOpen, "xttParenOpen"},
      {xttParenClose, "xttParenClose"},
      {xttTableEnd, "xttTableEnd"},
      {xttWhitespace, "xttWhitespace"},
      {xttErrNull, "xttErrNull"},
      {xttErrDiv0, "xttErrDiv0"},
      {xttErrValue, "xttErrValue"},
      {xttErrRef, "xttErrRef"},
      {xttErrName, "xttErrName"},
      {xttErrNum, "xttErrNum"},
      {xttErrNA, "xttErrNA"},
      {xttErrGettingData, "xttErrGettingData"},
      {xttTrue, "xttTrue"},
      {xttFalse, "xttFalse"},
      {xttString, "xttString"},
      {xttArrayOpen, "xttArrayOpen"},
      {xttArrayClose, "xttArrayClose"},
      {xttNumber, "xttNumber"},
      {xttPower, "xttPower"},
      {xttMul, "xttMul"},
      {xttDiv, "xttDiv"},
      {xttAdd, "xttAdd"},
      {xttSub, "xttSub"},
      {xttNeg, "xttNeg"},
      {xttPlus, "xttPlus"},
      {xttConcat, "xttConcat"},
      {xttEQ, "xttEQ"},
      {xttNE, "xttNE"},
      {xttLT, "xttLT"},
      {xttLE, "xttLE"},
      {xttGT, "xttGT"},
      {xttGE, "xttGE"},
      {xttPercent, "xttPercent"},
      {xttRange, "xttRange"},
      {xttIsect, "xttIsect"},
      {xttCol, "xttCol"},
      {xttColAbs, "xttColAbs"},
      {xttRow, "xttRow"},
      {xttRowAbs, "xttRowAbs"},
      {xttName, "xttName"},
      {xttFunc, "xttFunc"},
      {xttSheet, "xttSheet"},
      {xttWorkbook, "xttWorkbook"},
      {xttTable, "xttTable"},
      {xttTableColumn, "xttTableColumn"},
      {xttTableSpecial, "xttTableSpecial"},
  };
  for (const auto& entry : kNames) {
    if (entry.Kind == kind) return entry.Name;
  }
  // A kind without an entry in the table still gives a printable name and not a null pointer.
  return "xtt?";
}

// Scanning works on UTF-16 units, so token positions count those and not the bytes of the UTF-8
// text: an e with an accent takes one position, though two bytes.
void TXLSTokenizer::SetText(std::string_view text) {
  FText = platform::Utf8ToUtf16(text);
  FPos = 0;
}

// Takes indexes into FText from 0, both inclusive, and stores them counted from 1: the first three
// characters come in as 0 and 2 and are stored as 1 and 3.
TXLSToken& TXLSTokenizer::Add(TXLSTokenKind kind, std::size_t first, std::size_t last) {
  TXLSToken& token = FTokens->Items().emplace_back();
  token.Kind = kind;
  token.FirstPos = static_cast<std::uint16_t>(first + 1);
  token.LastPos = static_cast<std::uint16_t>(last + 1);
  return token;
}

TXLSToken& TXLSTokenizer::AddString(TXLSTokenKind kind, std::size_t first, std::size_t last,
                                    std::u16string_view text) {
  TXLSToken& token = Add(kind, first, last);
  token.ValueType = TXLSTokenValueType::String;
  token.AsString = ToUtf8(text);
  return token;
}

TXLSToken& TXLSTokenizer::AddInt(TXLSTokenKind kind, std::size_t first, std::size_t last,
                                 int value) {
  TXLSToken& token = Add(kind, first, last);
  token.ValueType = TXLSTokenValueType::Integer;
  token.AsInteger = value;
  return token;
}

bool TXLSTokenizer::Fail(int code, const std::string& text) {
  FErrors.Error(text, code);  // raises unless the manager collects errors
  return false;
}

// Failed is kept apart from NoMatch so that callers stop at a reported error; with NoMatch they
// would try the same text as something else.
TXLSTokenizer::TParse TXLSTokenizer::Failed(int code, const std::string& text) {
  Fail(code, text);
  return TParse::Failed;
}

// Passes over xttWhitespace but not xttSpace. Leading blanks are stored as xttSpace, so
// ParseElement has to accept that kind as the start of a formula when it judges a sign.
const TXLSToken* TXLSTokenizer::LastSignificant() const {
  const auto& items = FTokens->Items();
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->Kind != xttWhitespace) return &*it;
  }
  return nullptr;
}

std::unique_ptr<TXLSTokenList> TXLSTokenizer::Tokenize() {
  if (FStdSeparators) {
    FDecimalSep = u'.';
    FListSep = u',';
  } else {
    FDecimalSep = static_cast<char16_t>(platform::FormatSettings().DecimalSeparator);
    FListSep = static_cast<char16_t>(platform::FormatSettings().ListSeparator);
  }
  std::size_t lead = 0;
  while (lead < FText.size() && IsWhitespace(FText[lead])) ++lead;
  // Empty or blank text yields null and not an empty list, so callers must test the result.
  if (lead == FText.size()) return nullptr;
  // Needs no bounds check: the character at lead is known not to be whitespace and stops the loop.
  std::size_t trail = 0;
  while (IsWhitespace(FText[FText.size() - 1 - trail])) ++trail;

  auto tokens = std::make_unique<TXLSTokenList>();
  FTokens = tokens.get();
  // From here the parsers do not see the trailing blanks. They get a token of their own at the end
  // if they are fewer than the characters between lead and FEnd: "A1 " gets one, "A1  " does not.
  FEnd = FText.size() - trail;
  FPos = 0;
  if (lead > 0) AddInt(xttSpace, 0, lead - 1, static_cast<int>(lead));
  FPos = lead;
  while (!AtEnd()) {
    if (ParseElement()) continue;
    Fail(4006);
    // Only reached when the error manager collects errors instead of raising.
    TXLSToken& unknown = Add(xttUnknownChar, FPos, FPos);
    // Stepping over one character for each failure keeps the loop moving, so the rest of the text
    // is still cut into tokens after an error.
    unknown.ValueType = TXLSTokenValueType::Char;
    unknown.AsChar = Cur();
    ++FPos;
  }
  ClassifySpaces();
  if (trail > 0 && trail < FEnd - lead)
    AddInt(xttWhitespace, FEnd, FEnd + trail - 1, static_cast<int>(trail));
  FTokens = nullptr;
  return tokens;
}

// Decides whether whitespace is layout or the intersection operator, which needs the token after
// it and so can not be done while parsing. In "A1:B2 B1:C3" the blank stands between a row and a
// column and becomes xttIsect; in "SUM( A1 , B1 )" the blanks touch a function, a separator or a
// closing parenthesis and become xttSpace. The bounds leave out the first and the last token, so
// both neighbours exist.
void TXLSTokenizer::ClassifySpaces() {
  auto& items = FTokens->Items();
  for (std::size_t i = 1; i + 1 < items.size(); ++i) {
    if (items[i].Kind != xttWhitespace) continue;
    const TXLSTokenKind before = items[i - 1].Kind;
    const TXLSTokenKind after = items[i + 1].Kind;
    const bool layout = before == xttListSep || before == xttParenOpen || IsOperatorKind(before) ||
                        before == xttFunc || after == xttListSep || after == xttParenClose ||
                        IsOperatorKind(after);
    items[i].Kind = layout ? xttSpace : xttIsect;
  }
}

// Returns false both after a reported error and, with nothing reported, where no element starts,
// as at ')' or the end. ParseParen relies on the second case to leave its loop. Constants are
// tried before signs and operators, and references after them. Whitespace is an element by itself.
bool TXLSTokenizer::ParseElement() {
  if (AtEnd()) return false;
  const char16_t ch = Cur();
  if (IsWhitespace(ch)) {
    const std::size_t start = FPos;
    while (!AtEnd() && IsWhitespace(Cur())) ++FPos;
    auto& items = FTokens->Items();
    if (!items.empty() && items.back().Kind == xttWhitespace) {
      items.back().AsInteger += static_cast<int>(FPos - start);
      // FPos stands one past the last blank, which is the position of that blank counted from 1.
      items.back().LastPos = static_cast<std::uint16_t>(FPos);
    } else {
      AddInt(xttWhitespace, start, FPos - 1, static_cast<int>(FPos - start));
    }
    return true;
  }
  if (ch == u'(') return ParseParen();
  if (const TParse constant = ParseConstant(); constant != TParse::NoMatch) {
    return constant == TParse::Ok;
  }
  if (ch == u'-' || ch == u'+') {
    const TXLSToken* last = LastSignificant();
    // A sign is unary where no operand can have ended: at the start, after a separator, an opening
    // parenthesis, a function or an operator. In "2--3" the first '-' follows a number and is left
    // to ParseBinaryOperator, the second follows an operator and becomes xttNeg.
    const bool unary = last == nullptr || last->Kind == xttUnknownChar || last->Kind == xttSpace ||
                       last->Kind == xttListSep || last->Kind == xttParenOpen ||
                       last->Kind == xttFunc || (last->Kind >= xttPower && last->Kind <= xttGE);
    if (unary) {
      Add(ch == u'-' ? xttNeg : xttPlus, FPos, FPos);
      ++FPos;
      if (ParseElement()) return true;
      return Fail(4008, "-");
    }
  }
  if (ch == FListSep) {
    Add(xttListSep, FPos, FPos);
    ++FPos;
    return true;
  }
  if (const TParse op = ParseBinaryOperator(); op != TParse::NoMatch) return op == TParse::Ok;
  if (ch == u'%') {
    Add(xttPercent, FPos, FPos);
    ++FPos;
    return true;
  }
  if (const TParse ref = ParseRefOrName(); ref != TParse::NoMatch) return ref == TParse::Ok;
  // Tried last because '[' also opens a book prefix such as [Book.xls]Sheet1!A1. What
  // ParseRefOrName turned down is a table reference without the table's name, such as [Amount].
  if (ch == u'[') return ParseTableBody() == TParse::Ok;
  return false;
}

// A name directly before the '(' is turned into xttFunc, and no xttParenOpen is added for it; the
// one xttParenClose at the end closes either kind. In "SUM (" the blank is the last token, so the
// name stays a name and a plain parenthesis opens.
bool TXLSTokenizer::ParseParen() {
  auto& items = FTokens->Items();
  bool isFunction = false;
  if (!items.empty() && items.back().Kind == xttName) {
    const std::u16string name = platform::Utf8ToUtf16(items.back().AsString);
    // A function name is a letter or '_' (prefixed names such as _xlfn.X) followed by letters,
    // digits, '.' and '_'.
    isFunction = !name.empty() && (IsAsciiLetter(name[0]) || name[0] == u'_');
    for (char16_t c : name) {
      if (!(IsAsciiLetter(c) || IsDigit(c) || c == u'.' || c == u'_')) isFunction = false;
    }
  }
  if (isFunction) {
    items.back().Kind = xttFunc;
  } else {
    Add(xttParenOpen, FPos, FPos);
  }
  ++FPos;
  // Separators are elements too, so empty arguments as in IF(A1,,2) and an empty list as in PI()
  // pass through this loop.
  while (ParseElement()) {
  }
  if (Cur() != u')') return Fail(4007);
  Add(xttParenClose, FPos, FPos);
  ++FPos;
  return true;
}

// The order matters for digits: ParseWholeRows must see "1:3" before ParseNumber, which would take
// the 1 alone and leave ":3" to the range operator.
TXLSTokenizer::TParse TXLSTokenizer::ParseConstant() {
  for (auto parse : {&TXLSTokenizer::ParseErrorConstant, &TXLSTokenizer::ParseBoolean,
                     &TXLSTokenizer::ParseWholeRows, &TXLSTokenizer::ParseNumber,
                     &TXLSTokenizer::ParseString, &TXLSTokenizer::ParseArray}) {
    const TParse result = (this->*parse)();
    if (result != TParse::NoMatch) return result;
  }
  return TParse::NoMatch;
}

TXLSTokenizer::TParse TXLSTokenizer::ParseErrorConstant() {
  if (Cur() != u'#') return TParse::NoMatch;
  const std::u16string_view rest(FText.data() + FPos, FEnd - FPos);
  for (const auto& error : kErrorConstants) {
    if (rest.substr(0, error.Text.size()) == error.Text) {
      Add(error.Kind, FPos, FPos + error.Text.size() - 1);
      FPos += error.Text.size();
      return TParse::Ok;
    }
  }
  // Finds how far the unknown error name runs, for the message alone: "#FOO!+1" is reported as
  // "#FOO!". FPos stays on the '#'.
  std::size_t end = FPos;
  while (end < FEnd) {
    const char16_t c = FText[end];
    if (!(c == u'#' || c == u'/' || c == u'!' || c == u'?' || IsDigit(c) || c == u'_' ||
          (c >= u'A' && c <= u'Z'))) {
      break;
    }
    ++end;
  }
  return Failed(4001, ToUtf8(rest.substr(0, end - FPos)));
}

// Matches upper case only; "true" falls through to ParseRefOrName and becomes a name.
TXLSTokenizer::TParse TXLSTokenizer::ParseBoolean() {
  const std::u16string_view rest(FText.data() + FPos, FEnd - FPos);
  for (const auto& [word, kind] : {std::pair{std::u16string_view(u"TRUE"), xttTrue},
                                   std::pair{std::u16string_view(u"FALSE"), xttFalse}}) {
    if (rest.substr(0, word.size()) != word) continue;
    // TRUE() and FALSE() are functions, TRUEVALUE a name, TRUE!A1 a sheet prefix.
    const char16_t next = At(FPos + word.size());
    if (IsNameChar(next) || next == u'(' || next == u'[' || next == u'!') return TParse::NoMatch;
    Add(kind, FPos, FPos + word.size() - 1);
    FPos += word.size();
    return TParse::Ok;
  }
  return TParse::NoMatch;
}

// Reads "1:3" or "$1:$3" into two row tokens, counted from 0: 0 and 2. It is called from
// ParseConstant, and from ParseA1 for rows after a sheet prefix.
TXLSTokenizer::TParse TXLSTokenizer::ParseWholeRows() {
  const std::size_t start = FPos;
  const auto readRow = [&](std::size_t& pos, bool& absolute, int& row) {
    absolute = At(pos) == u'$';
    if (absolute) ++pos;
    const std::size_t digitsStart = pos;
    long long value = 0;
    while (IsDigit(At(pos)) && pos - digitsStart < kXc12MaxRowDigits)
      value = value * 10 + (At(pos++) - u'0');
    // kXc12MaxRow counts from 0 and the text from 1, hence the + 1 here and the - 1 below.
    if (pos == digitsStart || IsDigit(At(pos)) || value < 1 || value > kXc12MaxRow + 1)
      return false;
    row = static_cast<int>(value - 1);
    return true;
  };
  std::size_t pos = start;
  bool abs1 = false;
  int row1 = 0;
  // Without a colon this may still be a plain number, so FPos has not been moved and nothing was
  // added.
  if (!readRow(pos, abs1, row1) || At(pos) != u':') return TParse::NoMatch;
  const std::size_t colonPos = pos++;
  bool abs2 = false;
  int row2 = 0;
  const std::size_t secondStart = pos;
  // After a row and a colon there is no other reading left to try, so a bad second row as in "1:A"
  // is an error.
  if (!readRow(pos, abs2, row2) || IsRefStop(At(pos)) || At(pos) == u'(') {
    FPos = start;
    return Failed(4010);
  }
  AddInt(abs1 ? xttRowAbs : xttRow, start, colonPos - 1, row1);
  Add(xttRefSep, colonPos, colonPos);
  AddInt(abs2 ? xttRowAbs : xttRow, secondStart, pos - 1, row2);
  FPos = pos;
  return TParse::Ok;
}

// Copies the number into ascii with '.' as the decimal sign, whatever the separator in use: with a
// decimal comma "1,5" is converted from "1.5". A sign before it is a token of its own.
TXLSTokenizer::TParse TXLSTokenizer::ParseNumber() {
  const std::size_t start = FPos;
  std::size_t pos = FPos;
  std::string ascii;
  if (!IsDigit(At(pos))) {
    // If both separators are the same character it parts list items, and numbers then have no
    // fraction: "1,5" gives 1, a separator and 5.
    if (At(pos) != FDecimalSep || FDecimalSep == FListSep) return TParse::NoMatch;
    if (!IsDigit(At(pos + 1))) return Failed(4003);
  }
  while (IsDigit(At(pos))) ascii.push_back(static_cast<char>(At(pos++)));
  if (At(pos) == FDecimalSep && FDecimalSep != FListSep) {
    ascii.push_back('.');
    ++pos;
    while (IsDigit(At(pos))) ascii.push_back(static_cast<char>(At(pos++)));
  }
  if (At(pos) == u'E' || At(pos) == u'e') {
    ascii.push_back('e');
    ++pos;
    // The sign of the exponent belongs to the number and must be taken here, or "1E-5" would break
    // off at the operator '-'.
    if (At(pos) == u'+' || At(pos) == u'-') ascii.push_back(static_cast<char>(At(pos++)));
    if (!IsDigit(At(pos))) {
      FPos = pos;
      return Failed(4002);
    }
    while (IsDigit(At(pos))) ascii.push_back(static_cast<char>(At(pos++)));
  }
  double value = 0;
  if (!TryXmlStrToFloat(ascii, value)) value = 0;
  TXLSToken& token = Add(xttNumber, start, pos - 1);
  token.ValueType = TXLSTokenValueType::Float;
  token.AsFloat = value;
  FPos = pos;
  return TParse::Ok;
}

TXLSTokenizer::TParse TXLSTokenizer::ParseString() {
  if (Cur() != u'"') return TParse::NoMatch;
  const std::size_t start = FPos;
  std::u16string value;
  std::size_t pos = FPos + 1;
  while (true) {
    if (pos >= FEnd) return Failed(4004);
    if (FText[pos] == u'"') {
      // A doubled quote stands for one: pos moves to the second, which is then stored, so "a""b"
      // yields a"b. A single quote ends the string with pos on it, and the token's positions take
      // in both quotes.
      if (At(pos + 1) != u'"') break;
      ++pos;
    }
    value.push_back(FText[pos++]);
  }
  AddString(xttString, start, pos, value);
  FPos = pos + 1;
  return TParse::Ok;
}

// Allows one sign, stored as its own token, and then a constant. References, names and blanks end
// in error 4005, unlike in ParseElement.
TXLSTokenizer::TParse TXLSTokenizer::ParseArrayItem() {
  if (Cur() == u'-' || Cur() == u'+') {
    Add(Cur() == u'-' ? xttNeg : xttPlus, FPos, FPos);
    ++FPos;
  }
  for (auto parse : {&TXLSTokenizer::ParseErrorConstant, &TXLSTokenizer::ParseBoolean,
                     &TXLSTokenizer::ParseNumber, &TXLSTokenizer::ParseString}) {
    const TParse result = (this->*parse)();
    if (result != TParse::NoMatch) return result;
  }
  return Failed(4005);
}

TXLSTokenizer::TParse TXLSTokenizer::ParseArray() {
  if (Cur() != u'{') return TParse::NoMatch;
  Add(xttArrayOpen, FPos, FPos);
  ++FPos;
  // "{}" passes as an array without items. After a separator the loop demands another item, so
  // "{1,}" fails.
  if (Cur() != u'}') {
    while (true) {
      if (ParseArrayItem() != TParse::Ok) return TParse::Failed;
      if (Cur() == FListSep) {
        Add(xttListSep, FPos, FPos);
        ++FPos;
      } else if (Cur() == u';') {
        Add(xttRowSep, FPos, FPos);
        ++FPos;
      } else {
        break;
      }
    }
  }
  if (Cur() != u'}') return Failed(4005);
  Add(xttArrayClose, FPos, FPos);
  ++FPos;
  return TParse::Ok;
}

TXLSTokenizer::TParse TXLSTokenizer::ParseBinaryOperator() {
  // Operators of two characters must come before those they begin with; otherwise "<=" would come
  // apart into xttLT and xttEQ.
  static constexpr struct {
    std::u16string_view Text;
    TXLSTokenKind Kind;
  } kOperators[] = {{u"^", xttPower}, {u"*", xttMul},    {u"/", xttDiv}, {u"+", xttAdd},
                    {u"-", xttSub},   {u"&", xttConcat}, {u"=", xttEQ},  {u"<>", xttNE},
                    {u"<=", xttLE},   {u">=", xttGE},    {u"<", xttLT},  {u">", xttGT},
                    {u":", xttRange}};
  const std::u16string_view rest(FText.data() + FPos, FEnd - FPos);
  for (const auto& op : kOperators) {
    if (rest.substr(0, op.Text.size()) != op.Text) continue;
    Add(op.Kind, FPos, FPos + op.Text.size() - 1);
    FPos += op.Text.size();
    // Demands something after the operator, but one element is enough: in "1+2*3" this call reads
    // the 2 and the caller's loop goes on with '*'. Whitespace satisfies it too, so in "1+ 2" the
    // 2 is read by that loop.
    if (ParseElement()) return TParse::Ok;
    return Failed(4006);
  }
  return TParse::NoMatch;
}

// Tries a sheet prefix, then a cell or area, then a name. The cell comes first because A1 also has
// the form of a name; ParseA1 turns down text such as A1B, which then becomes one.
TXLSTokenizer::TParse TXLSTokenizer::ParseRefOrName() {
  const std::size_t start = FPos;
  const std::size_t tokenCount = FTokens->Items().size();
  const TParse prefix = ParsePrefix();
  if (prefix == TParse::Failed) return prefix;
  const bool hasPrefix = prefix == TParse::Ok;
  const std::size_t afterPrefix = FPos;
  const std::size_t afterPrefixTokens = FTokens->Items().size();
  // A deleted reference keeps its sheet, as in Sheet1!#REF!.
  if (hasPrefix && Cur() == u'#') return ParseErrorConstant();
  if (const TParse a1 = ParseA1(); a1 != TParse::NoMatch) return a1;
  FPos = afterPrefix;
  FTokens->Items().resize(afterPrefixTokens);
  if (!IsNameStart(Cur())) {
    // Without a prefix the text may still be something else, so position and tokens go back to
    // where they were. After a prefix such as Sheet1! a reference or a name has to follow.
    if (!hasPrefix) {
      FPos = start;
      FTokens->Items().resize(tokenCount);
      return TParse::NoMatch;
    }
    return Failed(4006);
  }
  const std::size_t nameStart = FPos;
  while (IsNameChar(Cur())) ++FPos;
  AddString(xttName, nameStart, FPos - 1,
            std::u16string_view(FText.data() + nameStart, FPos - nameStart));
  // The name just added turns out to be a table's, as in Table1[Amount], so its token changes kind
  // in place.
  if (Cur() == u'[') {
    FTokens->Items().back().Kind = xttTable;
    return ParseTableBody();
  }
  return TParse::Ok;
}

TXLSTokenizer::TParse TXLSTokenizer::ParsePrefix() {
  if (Cur() == u'\'') return ParseQuotedPrefix();
  const std::size_t start = FPos;
  if (Cur() == u'[') {
    std::size_t pos = FPos + 1;
    while (pos < FEnd && FText[pos] != u']' && !IsOperatorChar(FText[pos]) && FText[pos] != u'\'' &&
           FText[pos] != u'?' && FText[pos] != u'[') {
      ++pos;
    }
    if (At(pos) != u']' || pos == FPos + 1) return TParse::NoMatch;
    const std::size_t tokenCount = FTokens->Items().size();
    // Added before the sheets are checked, because the book's token must precede theirs. If no
    // sheet follows, as in [Amount], it is taken off again and the bracket is left to
    // ParseTableBody.
    AddString(xttWorkbook, FPos + 1, pos - 1,
              std::u16string_view(FText.data() + FPos + 1, pos - FPos - 1));
    const TParse sheets = ParseUnquotedSheets(pos + 1);
    if (sheets != TParse::Ok) {
      FTokens->Items().resize(tokenCount);
      FPos = start;
      return TParse::NoMatch;
    }
    return TParse::Ok;
  }
  return ParseUnquotedSheets(FPos);
}

// Looks ahead for the '!' and adds nothing until the whole prefix is known to be good, so NoMatch
// leaves no trace. Jan:Mar!A1 gives two xttSheet tokens with xttRefSep between them, then
// xttSheetEnd.
TXLSTokenizer::TParse TXLSTokenizer::ParseUnquotedSheets(std::size_t start) {
  std::size_t pos = start;
  std::size_t colon = std::u16string::npos;
  while (pos < FEnd && FText[pos] != u'!') {
    if (IsUnquotedSheetStop(FText[pos])) return TParse::NoMatch;
    if (FText[pos] == u':') {
      if (colon != std::u16string::npos) return TParse::NoMatch;
      colon = pos;
    }
    ++pos;
  }
  // Refuses empty names as in "!A1", ":Mar!" and "Jan:!". With no colon, npos + 1 wraps to 0,
  // which can not equal pos, since pos is past start by then.
  if (pos >= FEnd || pos == start || colon == start || colon + 1 == pos) return TParse::NoMatch;
  if (colon == std::u16string::npos) {
    AddString(xttSheet, start, pos - 1, std::u16string_view(FText.data() + start, pos - start));
  } else {
    AddString(xttSheet, start, colon - 1, std::u16string_view(FText.data() + start, colon - start));
    Add(xttRefSep, colon, colon);
    AddString(xttSheet, colon + 1, pos - 1,
              std::u16string_view(FText.data() + colon + 1, pos - colon - 1));
  }
  Add(xttSheetEnd, pos, pos);
  FPos = pos + 1;
  return TParse::Ok;
}

// Nothing else starts with an apostrophe, so from here a malformed prefix is an error and never
// NoMatch.
TXLSTokenizer::TParse TXLSTokenizer::ParseQuotedPrefix() {
  const std::size_t quote = FPos;
  std::u16string text;
  std::size_t pos = quote + 1;
  // '' inside the quotes stands for one apostrophe.
  while (true) {
    if (pos >= FEnd) return Failed(4013, "'");
    if (FText[pos] == u'\'') {
      if (At(pos + 1) != u'\'') break;
      ++pos;
    }
    text.push_back(FText[pos++]);
  }
  const std::size_t close = pos;
  if (At(close + 1) != u'!') return Failed(4013, "!");
  if (text.empty()) return Failed(4011);
  std::u16string_view rest(text);
  // '[Book.xls]Sheet' and, with the book's folder before it, 'C:\Data\[Book.xls]Sheet': a sheet
  // name holds no bracket, so the book is the folder and the file name together.
  const std::size_t open = rest.find(u'[');
  if (open != std::u16string_view::npos) {
    const std::size_t bracket = rest.find(u']', open);
    // Refuses a missing ']', a missing sheet after it and an empty book name as in '[]Sheet'.
    if (bracket == std::u16string_view::npos || bracket + 1 == rest.size() || bracket < open + 2) {
      return Failed(4012);
    }
    std::u16string book(rest.substr(0, open));
    book += rest.substr(open + 1, bracket - open - 1);
    // With '[' first, the token starts after quote and bracket; with a folder before it, right
    // after the quote. 'C:\Data\[Book.xls]Sheet' gives the book C:\Data\Book.xls.
    AddString(xttWorkbook, quote + (open == 0 ? 2 : 1), quote + bracket, book);
    rest.remove_prefix(bracket + 1);
  }
  // Searched after the book has been removed, so the colon of a drive letter in its folder is not
  // taken for one between two sheets.
  const std::size_t colon = rest.find(u':');
  if (colon != std::u16string_view::npos) {
    if (colon == 0 || colon + 1 == rest.size()) return Failed(4011);
    // Doubled apostrophes make offsets in text differ from those in FText, so the sheet tokens
    // take the whole quoted part as their position.
    AddString(xttSheet, quote + 1, close - 1, rest.substr(0, colon));
    Add(xttRefSep, quote + 1, close - 1);
    AddString(xttSheet, quote + 1, close - 1, rest.substr(colon + 1));
  } else {
    AddString(xttSheet, quote + 1, close - 1, rest);
  }
  Add(xttSheetEnd, close + 1, close + 1);
  FPos = close + 2;
  return TParse::Ok;
}

TXLSTokenizer::TParse TXLSTokenizer::ParseA1() {
  const std::size_t start = FPos;
  const auto readColumn = [&](std::size_t& pos, bool& absolute, int& column) {
    absolute = At(pos) == u'$';
    if (absolute) ++pos;
    const std::size_t lettersStart = pos;
    int value = 0;
    // Letters count as digits of base 26 from A = 1: AB is 1 * 26 + 2 = 28, column 27 counted from
    // 0. A fourth letter fails the test below, so longer words are left to be names.
    while (IsAsciiLetter(At(pos)) && pos - lettersStart < 3)
      value = value * 26 + (UpperAscii(At(pos++)) - u'A' + 1);
    if (pos == lettersStart || IsAsciiLetter(At(pos)) || value - 1 > kXc12MaxCol) return false;
    column = value - 1;
    return true;
  };
  std::size_t pos = start;
  bool colAbs = false;
  int column = 0;
  if (!readColumn(pos, colAbs, column)) {
    // "$1:$3" and, after a sheet prefix, "1:3".
    if (At(start) == u'$' || IsDigit(At(start))) return ParseWholeRows();
    return TParse::NoMatch;
  }
  // Whole columns: A:C gives columns 0 and 2. A column directly before a colon commits to this
  // form, so "A:B1" is an error.
  if (At(pos) == u':') {
    const std::size_t colon = pos++;
    bool colAbs2 = false;
    int column2 = 0;
    const std::size_t secondStart = pos;
    if (!readColumn(pos, colAbs2, column2) || IsRefStop(At(pos)) || At(pos) == u'(') {
      return Failed(4010);
    }
    AddInt(colAbs ? xttColAbs : xttCol, start, colon - 1, column);
    Add(xttRefSep, colon, colon);
    AddInt(colAbs2 ? xttColAbs : xttCol, secondStart, pos - 1, column2);
    FPos = pos;
    return TParse::Ok;
  }
  const auto readRow = [&](std::size_t& rowPos, bool& absolute, int& row) {
    absolute = At(rowPos) == u'$';
    if (absolute) ++rowPos;
    const std::size_t digitsStart = rowPos;
    long long value = 0;
    while (IsDigit(At(rowPos)) && rowPos - digitsStart < kXc12MaxRowDigits)
      value = value * 10 + (At(rowPos++) - u'0');
    // LOG10( is a function, not the cell LOG10 followed by parentheses.
    if (rowPos == digitsStart || IsRefStop(At(rowPos)) || At(rowPos) == u'(' || value < 1 ||
        value > kXc12MaxRow + 1) {
      return false;
    }
    row = static_cast<int>(value - 1);
    return true;
  };
  const std::size_t rowStart = pos;
  bool rowAbs = false;
  int row = 0;
  // Not a cell after all; nothing has been added or moved, so ParseRefOrName can read the same
  // text as a name.
  if (!readRow(pos, rowAbs, row)) return TParse::NoMatch;
  // The '$' lies inside the token's positions but not in its value: $B$3 gives xttColAbs 1 and
  // xttRowAbs 2.
  AddInt(colAbs ? xttColAbs : xttCol, start, rowStart - 1, column);
  AddInt(rowAbs ? xttRowAbs : xttRow, rowStart, pos - 1, row);
  FPos = pos;
  if (Cur() != u':') return TParse::Ok;
  // A second corner; without one the ':' is left to be the range operator.
  std::size_t second = FPos + 1;
  bool colAbs2 = false, rowAbs2 = false;
  int column2 = 0, row2 = 0;
  const std::size_t secondStart = second;
  // The second corner is read through a copy of the position, so FPos stays on the colon if this
  // fails. In A1:INDEX(B1:B9,2) only A1 is taken here, and ParseBinaryOperator goes on with ':'.
  if (!readColumn(second, colAbs2, column2)) return TParse::Ok;
  const std::size_t secondRow = second;
  if (!readRow(second, rowAbs2, row2)) return TParse::Ok;
  Add(xttRefSep, FPos, FPos);
  AddInt(colAbs2 ? xttColAbs : xttCol, secondStart, secondRow - 1, column2);
  AddInt(rowAbs2 ? xttRowAbs : xttRow, secondRow, second - 1, row2);
  FPos = second;
  return TParse::Ok;
}

// Starts after the item's '[' and stops on its ']', which the caller must step over. "#All" is
// stored as All, though its positions include the '#'.
TXLSTokenizer::TParse TXLSTokenizer::ParseTableItem() {
  const std::size_t start = FPos;
  const bool special = Cur() == u'#';
  if (special) ++FPos;
  std::u16string text;
  while (true) {
    if (AtEnd()) return Failed(4013, "]");
    const char16_t ch = Cur();
    if (ch == u']') break;
    // An apostrophe lets a column name hold brackets: Price'[net'] is stored as Price[net].
    if (ch == u'\'' && !special) {
      ++FPos;  // the next character is taken literally
      if (AtEnd()) return Failed(4013, "]");
    }
    text.push_back(Cur());
    ++FPos;
  }
  AddString(special ? xttTableSpecial : xttTableColumn, start, FPos - 1, text);
  return TParse::Ok;
}

// Handles three forms: Table1[], a single item as in Table1[Amount], and items in brackets of
// their own. Table1[[#Data],[A]:[B]] gives the special item Data, xttListSep, column A, xttRefSep,
// column B and xttTableEnd.
TXLSTokenizer::TParse TXLSTokenizer::ParseTableBody() {
  ++FPos;  // '['
  if (Cur() == u']') {
    Add(xttTableEnd, FPos, FPos);
    ++FPos;
    return TParse::Ok;
  }
  if (Cur() != u'[') {
    if (ParseTableItem() != TParse::Ok) return TParse::Failed;
    Add(xttTableEnd, FPos, FPos);
    ++FPos;
    return TParse::Ok;
  }
  while (true) {
    // The first item is known to start with '['; the test is for those after a separator. One
    // separator character stands between two items.
    if (Cur() != u'[') return Failed(4013, "[");
    ++FPos;
    if (ParseTableItem() != TParse::Ok) return TParse::Failed;
    ++FPos;  // the item's ']'
    const char16_t ch = Cur();
    if (ch == u']') {
      Add(xttTableEnd, FPos, FPos);
      ++FPos;
      return TParse::Ok;
    }
    if (ch == u' ') {
      Add(xttTableSpace, FPos, FPos);
    } else if (ch == FListSep) {
      Add(xttListSep, FPos, FPos);
    } else if (ch == u':') {
      Add(xttRefSep, FPos, FPos);
    } else if (ch == u';') {
      Add(xttRowSep, FPos, FPos);
    } else {
      return Failed(4013, "]");
    }
    ++FPos;
  }
}

}  // namespace ssruntime

// Compiles the text of one formula into BIFF8 token bytes (the form FORMULA, NAME, DV and CF
// records store): a tokenizer of its own, then one left-to-right recursive-descent pass that
// appends tokens in reverse Polish order to the caller's buffer. Functions come from the BIFF
// function table; defined names and sheet or external-book references are resolved through two
// lookups that the owner sets. The list separator is ',' and the decimal separator '.'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ssxls {

namespace biff8 {

enum TXLSTokenKind : std::uint8_t {
  ttNone = 0,
  ttAdd,
  ttConcat,
  ttSub,
  ttMul,
  ttDiv,
  ttPercent,
  ttPower,
  ttGT,
  ttGE,
  ttLT,
  ttLE,
  ttEQ,
  ttNE,
  ttParenL,
  ttParenR,
  ttSpace,
  ttListSep,
  ttVectL,
  ttVectR,
  ttFunc,
  ttRef,
  ttArea,
  ttRef3d,
  ttArea3d,
  ttRefX,
  ttAreaX,
  ttNumber,
  ttString,
  ttPath,
  ttFile,
  ttName,
  ttNameX,
  ttSheetName,
  ttSheetNameX,
  ttError
};

struct TXLSToken {
  std::string Text;
  TXLSTokenKind Kind = ttNone;
};

// Splits a formula into tokens; text outside quotes is upper-cased. Errors raise
// ESpreadsheetXls through the encoder's message form.
class TXLSTokenizer {
 public:
  void Tokenize(std::string_view text);
  const std::vector<TXLSToken>& Tokens() const { return FTokens; }
  void Clear() { FTokens.clear(); }

 private:
  [[noreturn]] void Fail(const std::string& message) const;
  TXLSTokenKind LastKind(std::size_t back = 0) const;
  void Add(TXLSTokenKind kind, std::string text);
  bool ScanReference(std::size_t& pos, std::string& text) const;
  bool ScanWholeRange(std::size_t& pos, std::string& text) const;
  void ScanArray(std::size_t& pos);
  void ScanName(std::size_t& pos);
  void ScanQuote(std::size_t& pos);
  void ScanNumber(std::size_t& pos);

  std::string FText;       // upper-cased outside quotes
  std::string FUnchanged;  // as given, for messages
  std::vector<TXLSToken> FTokens;
};

}  // namespace biff8

// The answer of the external-sheet lookup: Index negative when nothing was found; Xti is the
// EXTERNSHEET entry that the token stores.
struct TExternSheetAnswer {
  int Index = -1;
  int Xti = 0;
};

class TEncodeFormula {
 public:
  // A 0-based index into the NAME list written, negative when there is no such name.
  using TGetName = std::function<int(const std::string& name)>;
  // (path, file, wantsSheet, name or reference text, sheet name): see the three shapes in
  // BIFF_EncodeFormula5.cpp.
  using TGetExternSheet = std::function<TExternSheetAnswer(
      const std::string& path, const std::string& file, bool wantsSheet,
      const std::string& nameOrRef, const std::string& sheetName)>;

  static constexpr std::uint8_t kClassReference = 0x20;
  static constexpr std::uint8_t kClassValue = 0x40;
  static constexpr std::uint8_t kClassArray = 0x60;

  TGetName OnGetName;
  TGetExternSheet OnGetExternSheet;

  // Writes the tokens of text (no leading '=') into buffer and returns their size. operandClass
  // 0 means value. Raises ESpreadsheetXls "Error in formula <text>\r<reason>" (or one of the
  // bare messages "Error in formula", "Illegal use of decimal separator", "Invalid name",
  // "Formula buffer overflow.") when the text does not compile; the buffer then holds a part.
  int Encode(std::string_view text, std::uint8_t operandClass, std::uint8_t version, int capacity,
             std::uint8_t* buffer);
  // The same into a vector of at most capacity bytes.
  std::vector<std::uint8_t> Encode(std::string_view text, std::uint8_t operandClass, int capacity);
  // The bytes at the end of the last result that are no tokens: the values of its array
  // constants ({1,2;3,4}), which records store after the tokens. 0 when it has none.
  std::size_t ArrayDataSize() const { return FArrayData.size(); }

 private:
  struct TBlanks {
    int Count = 0;
    biff8::TXLSTokenKind Before = biff8::ttNone;
  };

  [[noreturn]] void Fail(const std::string& message) const;
  const biff8::TXLSToken* Peek() const;  // the next token that is no blank; nullptr at the end
  void TakeBlanks();
  void Put(std::initializer_list<std::uint8_t> bytes);
  void PutWord(std::uint16_t value);
  void PopBlanks();
  void WriteToken(std::initializer_list<std::uint8_t> bytes);

  void Expression();
  void Concatenation();
  void Additive();
  void Multiplicative();
  void Power();
  void Percent();
  void Prefix();
  void Intersection();
  std::size_t ReferenceEnd(std::size_t at) const;
  void Primary();
  void Operand();
  bool ReferenceOperand(const biff8::TXLSToken& token);
  void Constant(const biff8::TXLSToken& token);
  void ArrayConstant(const biff8::TXLSToken& token);
  void Function(const biff8::TXLSToken& token);
  void WriteReference(std::uint8_t id, const std::string& text, bool area, int xti);

  biff8::TXLSTokenizer FTokenizer;
  std::string FText;
  std::size_t FPos = 0;
  std::uint8_t* FBuffer = nullptr;
  int FCapacity = 0;
  int FLength = 0;
  std::uint8_t FClass = kClassValue;
  std::uint8_t FVersion = 1;
  std::vector<TBlanks> FBlanks;
  std::vector<std::uint8_t> FArrayData;  // array constant values, written after the tokens
};

}  // namespace ssxls

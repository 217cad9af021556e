// Turns compiled formulas back into formula text (A1 notation, no leading "="): the engine's own
// token code (TXLSFormulaDecoder) and BIFF8 token code kept from XLS files (DecodeFmla97);
// FixupSharedFormula makes the tokens of a BIFF8 shared formula concrete for one cell.
#pragma once

#include "spreadsheet/runtime/XLSFormulaModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {

class TXLSFormulaDecoder {
 public:
  explicit TXLSFormulaDecoder(TXc12FormulaModel& model) : FModel(model) {}

  // The text of code, a formula on sheetIndex (-1: workbook level). workbookNumbers writes
  // external books as [1], [2] ... instead of their file names. Decoding stops after the token
  // that reaches endPos when one is given. Lists are joined by the current list separator of
  // platform::FormatSettings(), numbers use its decimal separator.
  // Throws ESpreadsheet for code it cannot read ("Unknown Ptg \"%.2X\"", "Illegal ptgs %.2X",
  // "Empty decode stack", "Out of decode stack", "Decode formula with ACells = Nil").
  std::string Decode(const TXLSCellMMU* cells, int sheetIndex, bool workbookNumbers,
                     std::span<const std::uint8_t> code, std::size_t endPos = 0);

 private:
  std::string DecodeNested(const TXLSCellMMU* cells, int sheetIndex, bool workbookNumbers,
                           std::span<const std::uint8_t> code, std::size_t endPos, int depth);

  TXc12FormulaModel& FModel;
};

// Decodes with a decoder of its own and books by file name.
std::string DecodeFormulaText(TXc12FormulaModel& model, const TXLSCellMMU* cells, int sheetIndex,
                              std::span<const std::uint8_t> code);

// The sheet name as written before "!": between single quotes (inner quotes doubled) unless it
// consists only of ASCII letters and digits, starts with a letter and is no cell reference.
std::string QuoteSheetName(std::string_view name);

// The names callback of DecodeFmla97: kind 0 a defined name (index1: 1-based name index);
// kind 2 an external sheet prefix (index1: XTI index, index2: -1, the text includes "!") or an
// external name (index1: XTI index, index2: name index); kind 4 an extended token (index1: eptg).
using TFmla97NameFn = std::function<std::string(int kind, int index1, int index2)>;

// BIFF8 token code to text. tokens may start with the stored-form prefix 0xFF, or 0xFE and the
// length of the trailing array data. Unknown tokens are written as text ("Unknown ptg[%.2X]")
// and end the formula; only "Function arguments missing" raises.
std::string DecodeFmla97(std::span<const std::uint8_t> tokens, char separator,
                         const TFmla97NameFn& names, int col, int row);

// The size of the BIFF8 token at p, of which left bytes (at least 1) are there: more than left
// when it runs past them; 0 for a byte that is no BIFF8 token or an unknown extended token.
std::size_t Biff8TokenSize(const std::uint8_t* p, std::size_t left);

// Checks BIFF8 formula tokens as a record holds them: the first tokenLength bytes of data are
// the tokens, the rest their trailing data (array constants, memory areas), in token order.
// Throws ESpreadsheet naming the first token that does not decode to its end: a token or its
// text or jump table running past the tokens, a byte that is no BIFF8 token (tExp and tTbl only
// as the first token), an unknown extended token, an array constant or memory area missing from
// the trailing data, a defined name whose 1-based index is not among the nameCount names.
void CheckFmla97(std::span<const std::uint8_t> data, std::size_t tokenLength,
                 std::size_t nameCount);

// Turns the relative tokens of a BIFF8 shared formula (ptgRefN, ptgAreaN of every class) into
// ptgRef and ptgArea for the cell (col, row), in place. Throws ESpreadsheet
// "Unknown ptg[%.2X] in Shared Formula" for a token it cannot step over.
// biff8 false walks the tokens by their BIFF5/7 sizes and layouts.
void FixupSharedFormula(bool biff8, std::span<std::uint8_t> tokens, int col, int row);

// BIFF5/7 formula tokens as BIFF8 tokens, which the model keeps and decodes. xti gives the
// EXTERNSHEET index of a 3-D reference to sheets first..last of this workbook (-1: none).
// False (out unspecified) for what does not carry over: unknown tokens, and references to
// other workbooks and their names.
// The size of the BIFF5 token at token (left bytes from there on), id byte included; 0 for a
// token this engine does not know or one that runs past the end.
std::size_t Biff5TokenSize(const std::uint8_t* token, std::size_t left);

using TBiff5XtiFn = std::function<int(int firstSheet, int lastSheet)>;
bool Biff5TokensToBiff8(std::span<const std::uint8_t> tokens, const TBiff5XtiFn& xti,
                        std::vector<std::uint8_t>& out);

// The array constants that follow BIFF5 tokens (one block per array token: u8 columns - 1,
// u16 rows - 1, the values row by row) appended to out in BIFF8 form, where a text has a 16-bit
// count and a flag byte. text gives the UTF-8 form of the file's 8-bit characters. False when a
// block runs past the data or holds an unknown value type.
using TBiff5TextFn = std::function<std::string(std::string_view bytes)>;
bool Biff5ArrayConstantsToBiff8(std::span<const std::uint8_t> data, const TBiff5TextFn& text,
                                std::vector<std::uint8_t>& out);

// The reverse for BIFF5 output: BIFF8 tokens as BIFF5 tokens. text gives the 8-bit form of a
// text in the workbook's code page (false: it can not hold it). False (out unspecified) for what
// BIFF5 can not hold or this writer does not carry over: rows beyond 16,383, columns beyond 255,
// texts of more than 255 bytes, 3-D references sheets does not name, external names, extended
// tokens and unknown tokens.
// sheets gives a 3-D reference's BIFF8 EXTERNSHEET entry as the BIFF5 form names it: the
// (negative) EXTERNSHEET index and the first and last sheet of this workbook; first -1 when the
// sheets are gone (the reference is written as a reference error); false when BIFF5 can not
// name them. Without it 3-D references are refused.
struct TBiff5Sheets {
  std::int16_t ExternSheet = 0;
  int First = -1;
  int Last = -1;
};
using TBiff8SheetsFn = std::function<bool(int xti, TBiff5Sheets& sheets)>;
using TBiff8TextFn = std::function<bool(const std::u16string& units, std::string& bytes)>;
bool Biff8TokensToBiff5(std::span<const std::uint8_t> tokens, const TBiff8TextFn& text,
                        std::vector<std::uint8_t>& out, const TBiff8SheetsFn& sheets = {});

// The array constants after BIFF8 tokens in their BIFF5 form (a text has an 8-bit count and no
// flag byte), appended to out. False when a block runs past the data, holds an unknown value
// type or a text the code page or the 8-bit count can not hold.
bool Biff8ArrayConstantsToBiff5(std::span<const std::uint8_t> data, const TBiff8TextFn& text,
                                std::vector<std::uint8_t>& out);

}  // namespace ssruntime

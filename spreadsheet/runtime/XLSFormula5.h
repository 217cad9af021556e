// The formula entry point of the workbook model: compiles formula text to token code, turns
// token code back into text, and walks token code to shift relative references (shared
// formulas), renumber sheet references (sheets inserted or deleted) and tell whether a formula is
// one plain reference.
#pragma once

#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/XLSEvaluateFmla5.h"
#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/XLSTokenizer5.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {

class TXLSFormulaHandler {
 public:
  explicit TXLSFormulaHandler(TXc12FormulaModel& model);

  // Compiles text for sheetIndex (-1: workbook level) into code; returns its length, 0 when
  // the text is only blanks or an error was reported without raising. Uses the separator
  // setting last given to EncodeCellFormula (standard at first).
  int EncodeFormula(std::string_view text, std::vector<std::uint8_t>& code, int sheetIndex);
  // As EncodeFormula for the formula of a cell; sets the separators first (the setting stays).
  int EncodeCellFormula(std::string_view text, std::vector<std::uint8_t>& code, int sheetIndex,
                        int col, int row, bool stdSeparators);
  // Whether text names a sheet of a workbook the model has no link to, as in
  // 'C:\Data\[Other.xls]Prices'!A1: such a formula compiles only for a writer that adds the
  // book. False for text that does not tokenize.
  bool NamesUnknownBook(std::string_view text);
  // The text of code: a stored shared-formula reference (0xB9) is resolved through cells,
  // BIFF8 code (0xFE/0xFF) goes to DecodeFmla97 with the model's sheets for 3-D references.
  std::string DecodeFormula(const TXLSCellMMU* cells, int sheetIndex,
                            std::span<const std::uint8_t> code, bool workbookNumbers);

  void SetTables(const TXc12Tables* tables) { FTables = tables; }
  const TUserFunctionEvent& OnUserFunction() const { return FEvaluator->OnUserFunction(); }
  void SetOnUserFunction(TUserFunctionEvent event) {
    FEvaluator->SetOnUserFunction(std::move(event));
  }

 private:
  int Encode(std::string_view text, std::vector<std::uint8_t>& code, int sheetIndex, int col,
             int row);

  TXc12FormulaModel& FModel;
  std::unique_ptr<TXLSTokenizer> FTokenizer;
  std::unique_ptr<TXLSFormulaDecoder> FDecoder;
  std::unique_ptr<TXLSCalcChainBuilder> FChainBuilder;
  std::unique_ptr<TXLSFormulaEvaluator> FEvaluator;
  std::unique_ptr<TXLSCalcChain> FChain;
  const TXc12Tables* FTables = nullptr;
};

// Compiles text with a tokenizer and encoder of its own (standard separators, no table list).
int EncodeFormulaText(TXc12FormulaModel& model, std::string_view text,
                      std::vector<std::uint8_t>& code, int sheetIndex);

// Steps over token code one token at a time.
class TXLSIteratePtgs {
 public:
  explicit TXLSIteratePtgs(std::span<const std::uint8_t> code) : FCode(code) {}
  // False when no bytes are left. Throws ESpreadsheet "Illegal ptgs" for a 00 byte,
  // "Unknown ptgs %.2X" for an id without a size, and for a token that runs past the end.
  bool Next();
  // The token Next stepped over.
  std::span<const std::uint8_t> Current() const { return FCurrent; }
  std::size_t Position() const { return FCurrentPos; }

 private:
  std::span<const std::uint8_t> FCode;
  std::size_t FPos = 0;
  std::size_t FCurrentPos = 0;
  std::span<const std::uint8_t> FCurrent;
};

struct TXLSRefOffset {
  int ColDelta = 0;
  int RowDelta = 0;
};
// Moves the relative references of a copied formula, in place; a reference moved off the sheet
// becomes #REF!. Sheet-qualified references do not move. Call as
// OffsetRelativeRefs(code, {.ColDelta = 1, .RowDelta = 2}).
void OffsetRelativeRefs(std::span<std::uint8_t> code, TXLSRefOffset offset);

// The text of a formula that is copied to other cells (the members of a shared formula): split
// once at its relative references, so that each copy is the same text with only those references
// moved. Blanks, line breaks, letter case and every other character stay as written, which a
// round through token code does not keep. References with a sheet or book prefix move like any
// other, as a copied formula's do.
class TXLSMovableFormulaText {
 public:
  // False when the text does not tokenize (the tokenizer's error is reported through its error
  // manager, which may raise ESpreadsheet).
  bool Assign(TXLSTokenizer& tokenizer, std::string_view text);
  // The text moved by offset; empty when a moved reference would leave the sheet.
  std::optional<std::string> Moved(TXLSRefOffset offset) const;

 private:
  struct TRelativePart {
    std::size_t First = 0;  // 0-based UTF-16 positions in FText
    std::size_t Last = 0;
    bool Column = false;
    int Value = 0;  // 0-based column or row
  };
  std::u16string FText;
  std::vector<TRelativePart> FParts;
};

struct TXLSSheetShift {
  int SheetIndex = 0;  // where sheets were inserted or deleted
  int Delta = 0;       // > 0 inserted, < 0 deleted
};
// Renumbers the sheet indexes of 3-D references after sheets were inserted or deleted, in
// place; references to deleted sheets become #REF!. Call as
// AdjustSheetRefs(code, {.SheetIndex = 1, .Delta = -1}). True when the formula's text changed
// (a reference met a deleted sheet); renumbering alone keeps the text.
bool AdjustSheetRefs(std::span<std::uint8_t> code, TXLSSheetShift shift);
// References to the sheet at index from name the sheet at index to instead, in place (a sheet
// that takes another's place, keeping what referred to it). True when a reference changed.
bool RedirectSheetRefs(std::span<std::uint8_t> code, int from, int to);

struct TXLSPtgsArea {
  int SheetIndex = -1;
  int Row1 = 0;
  int Row2 = 0;
  int Col1 = 0;
  int Col2 = 0;
};
enum TXLSPtgsAreaKind { xpaNone = 0, xpaCell = 1, xpaArea = 2, xpaExternal = 3 };
// Whether code is one plain sheet-qualified reference, and which; the coordinates as stored
// (flag bits included).
TXLSPtgsAreaKind PtgsToArea(const TXc12FormulaModel& model, std::span<const std::uint8_t> code,
                            TXLSPtgsArea& area);

}  // namespace ssruntime

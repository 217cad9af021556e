// The formula service of one xls document: compiles formula text into BIFF8 tokens and turns
// tokens back into text, both against the document's sheets, its defined names (the model's,
// seen through TInternalNames) and its external references (SUPBOOK and EXTERNSHEET tables).
// Validations, conditional formats and chart series compile through it.
#pragma once

#include "spreadsheet/xls/BIFF_EncodeFormula5.h"
#include "spreadsheet/xls/BIFF_InternalNames5.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {
class TXc12DefinedNames;
}

namespace ssxls {

class TExternalNames;

class TFormulaHandler {
 public:
  TFormulaHandler(TExternalNames& externals, sscore::TXc12DefinedNames& names);
  TFormulaHandler(const TFormulaHandler&) = delete;
  TFormulaHandler& operator=(const TFormulaHandler&) = delete;

  // Set by the document: the place of the sheet of that name (case ignored; -1 when none) and
  // the number of sheets; the name of the sheet at a place.
  std::function<void(const std::string& name, int& index, int& count)> OnSheetIndex;
  std::function<std::string(int index)> OnSheetName;

  // The tokens of text (no leading '='), then the values of its array constants
  // (ArrayDataSize()). Raises ESpreadsheetXls with the encoder's messages. References to sheets
  // of this workbook and of other workbooks add the EXTERNSHEET entries (and books) they need.
  std::vector<std::uint8_t> EncodeFormula(std::string_view text, std::uint8_t operandClass,
                                          int capacity);
  std::size_t ArrayDataSize() const { return FEncoder.ArrayDataSize(); }
  // Tokens (optionally after the stored-form prefix 0xFF, or 0xFE and the array-value size) as
  // text, sheets and names by their texts. Relative references of validations and conditional
  // formats count from the cell (col, row): the top left cell of their first range.
  std::string DecodeFormula(std::span<const std::uint8_t> tokens, int col = -1, int row = -1) const;

  // The 0-based place of the defined name in the NAME list; -1 when there is none.
  int GetNameIndex(const std::string& name) const;
  // The encoder's external-sheet lookup (shapes in BIFF_EncodeFormula5.cpp).
  TExternSheetAnswer GetExternSheet(const std::string& path, const std::string& file,
                                    bool wantsSheet, const std::string& nameOrRef,
                                    const std::string& sheetName);
  // The decoder's name callback: kind 0 a defined name (1-based index1); kind 2 the sheet
  // prefix of a 3-D reference (index1: EXTERNSHEET entry, index2 -1) or an external name
  // (index2: its 1-based place); kind 4 an extended token (no text).
  std::string NameToText(int kind, int index1, int index2) const;

  // Sheets inserted or deleted at a place: the entries of this workbook's sheets follow.
  void SheetInserted(int sheet);
  void SheetDeleted(int sheet);
  // The external references go; the defined names belong to the model and stay.
  void Clear();

  TExternalNames& ExternalNames() { return FExternals; }
  const TInternalNames& InternalNames() const { return FNames; }

 private:
  TExternalNames& FExternals;
  TInternalNames FNames;
  TEncodeFormula FEncoder;
};

}  // namespace ssxls

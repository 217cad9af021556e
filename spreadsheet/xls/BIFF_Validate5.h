// The data validations of an xls sheet, read from and written to its DVAL and DV records.
// Formulas stay BIFF8 tokens; a validation not changed since its read is written with the
// option word it was read with.
#pragma once

#include "spreadsheet/xls/BIFF_CellAreas5.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ssxls {

struct TBIFFRecord;
class TFormulaHandler;

constexpr std::uint16_t kRecIdDVAL = 0x01B2;
constexpr std::uint16_t kRecIdDV = 0x01BE;

enum TValidationType : std::uint8_t {
  vtAny,
  vtInteger,
  vtNumber,
  vtList,
  vtDate,
  vtTime,
  vtTextLength,
  vtCustom
};
enum TValidationStyle : std::uint8_t { vsStop, vsWarning, vsInfo };
enum TValidationOperator : std::uint8_t {
  vopBetween,
  vopNotBetween,
  vopEqual,
  vopNotEqual,
  vopGreater,
  vopLess,
  vopGreateEqual,
  vopLessEqual
};
// TValidationOptions bits.
constexpr std::uint8_t voAllowEmptyCells = 1;
constexpr std::uint8_t voSupressDropDown = 2;
constexpr std::uint8_t voShowPromptBox = 4;
constexpr std::uint8_t voShowErrorBox = 8;

// Changes the BIFF8 tokens of a formula in place before they are written (name renumbering).
using TTokenFixup = std::function<void(std::uint8_t* tokens, std::size_t size)>;

// The formula of a validation or a conditional format refers to cells relative to the top-left
// cell (col0, row0) of its first area, as other programs read it: a cell or area reference
// with a relative row or column becomes its relative form (ptgRefN, ptgAreaN), whose relative
// parts are offsets from that cell (a signed 8-bit column offset, a signed 16-bit row offset).
// References on other sheets keep their coordinates. The walk ends at an array constant, whose
// values follow the tokens.
void RelativeToOrigin(std::vector<std::uint8_t>& tokens, int col0, int row0);

class TDataValidation {
 public:
  std::uint8_t GetOptions() const { return FOptions; }
  void SetOptions(std::uint8_t value);
  TValidationType GetValidationType() const { return FValidationType; }
  void SetValidationType(TValidationType value);
  TValidationStyle GetValidationStyle() const { return FValidationStyle; }
  void SetValidationStyle(TValidationStyle value);
  TValidationOperator GetValidationOperator() const { return FValidationOperator; }
  void SetValidationOperator(TValidationOperator value);
  // The tokens of the formulas; the values of their array constants, which follow the tokens
  // in the record, are kept apart.
  const std::vector<std::uint8_t>& Formula1() const { return FFormula1; }
  const std::vector<std::uint8_t>& Formula2() const { return FFormula2; }
  // A formula as the decoder reads it: its tokens alone, or behind the marker 0xFE and the
  // length of its array constants' values, with the values after them.
  std::vector<std::uint8_t> StoredFormula1() const { return StoredForm(FFormula1, FArrays1); }
  std::vector<std::uint8_t> StoredFormula2() const { return StoredForm(FFormula2, FArrays2); }
  void SetFormulas(std::vector<std::uint8_t> formula1, std::vector<std::uint8_t> formula2);
  // The formulas as text through the document's formula handler (empty without tokens); set,
  // the text is compiled in the reference class into at most 512 bytes (an empty text drops the
  // formula) and the validation counts as changed. A text that does not compile raises and
  // leaves the formula as it was.
  std::string GetExpression1(const TFormulaHandler& handler) const;
  std::string GetExpression2(const TFormulaHandler& handler) const;
  void SetExpression1(TFormulaHandler& handler, std::string_view text);
  void SetExpression2(TFormulaHandler& handler, std::string_view text);
  bool GetChanged() const { return FChanged; }
  std::uint32_t GetFlags() const { return FFlags; }
  void Assign(const TDataValidation& source);

  // The body of a DV record.
  void LoadFromRecord(std::span<const std::uint8_t> body);
  // The body of its DV record.
  std::vector<std::uint8_t> SaveToRecord(const TTokenFixup& fixup) const;

  std::string InputTitle;
  std::string ErrorTitle;
  std::string InputMsg;
  std::string ErrorMsg;
  TCellAreas97 Areas;

 private:
  static std::vector<std::uint8_t> StoredForm(const std::vector<std::uint8_t>& tokens,
                                              const std::vector<std::uint8_t>& arrays);
  // The cell relative references of the formulas count from: the first range's top left.
  int TopLeftCol() const;
  int TopLeftRow() const;

  bool FChanged = false;
  std::uint32_t FFlags = 0;
  std::uint8_t FOptions = voAllowEmptyCells | voShowPromptBox | voShowErrorBox;
  std::vector<std::uint8_t> FFormula1;
  std::vector<std::uint8_t> FFormula2;
  std::vector<std::uint8_t> FArrays1;  // the values of the array constants of FFormula1
  std::vector<std::uint8_t> FArrays2;
  TValidationType FValidationType = vtNumber;
  TValidationStyle FValidationStyle = vsStop;
  TValidationOperator FValidationOperator = vopEqual;
};

class TDataValidations {
 public:
  static constexpr std::size_t kDvalSize = 18;

  TDataValidations();

  int Count() const { return static_cast<int>(FItems.size()); }
  TDataValidation& GetDataValidation(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  TDataValidation& Add();
  void Clear();

  // Keeps the DVAL body; returns the number of DV records it announces.
  std::uint32_t LoadDval(std::span<const std::uint8_t> body);
  // Nothing when empty; else DVAL with the kept body counting the items, then every DV.
  void SaveToRecords(std::vector<TBIFFRecord>& records, const TTokenFixup& fixup) const;

 private:
  std::array<std::uint8_t, kDvalSize> FDval{};
  std::vector<std::unique_ptr<TDataValidation>> FItems;
};

}  // namespace ssxls

/*
 * Compiles the text of a defined name to token code and turns the code back into text when sheets
 * have moved. Compile encodes and checks the text, and Classify then sorts the result into a plain
 * reference, kept in FRef, or a formula, kept as code. Sheet changes reach each live name through
 * ShiftSheets or RedirectSheet, which touch only the compiled form. UpdateContents must run
 * afterwards to bring the stored text in line. Names that did not compile pass through these steps
 * unchanged.
 */
#include "spreadsheet/core/api/XLSNames5.h"

#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/XLSFormula5.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <span>

namespace sscore {

namespace {

constexpr int kErrorInvalidSheetName = 4011;
// Compiled references hold their sheet in one byte.
constexpr int kMaxRefSheet = 254;
// With the flag set, column B is held as 0x8001: masking gives the zero-based column 1, and the
// flag gives the "$".
constexpr std::uint32_t kColFlag = 0x8000;
constexpr std::uint32_t kRowFlag = 0x80000000u;
constexpr const char* kRefError = "#REF!";
// Zero-based like the references: row 1048576 is 1048575 here, and column XFD is 16383.
constexpr std::uint32_t kLastRow = 1048575;
constexpr std::uint32_t kLastCol = 16383;

// The ordinal of "#REF!" among the error constants of the token code.
constexpr std::uint8_t kRefErrorOrdinal = 4;

// Whether the code is one reference error and nothing else: "#REF!" (what a name whose sheet
// went is written as) or a sheet's "Sheet1!#REF!".
bool IsLoneReferenceError(std::span<const std::uint8_t> code) {
  // The size tests below make sure that the error token is the whole code: the same token at the
  // start of a longer formula does not count.
  if (code.empty()) return false;
  switch (code[0]) {
    case ssruntime::ptg::kErr:
      return code.size() == 2 && code[1] == kRefErrorOrdinal;
    case ssruntime::ptg::kRefErr:
      return code.size() == 7;
    case ssruntime::ptg::kAreaErr:
      return code.size() == 13;
    case ssruntime::ptg::kRef3dErr:
      return code.size() == 8;
    case ssruntime::ptg::kArea3dErr:
      return code.size() == 14;
    default:
      return false;
  }
}

}  // namespace

void TXLSName::Reset() {
  TXc12DefinedName::Reset();
  FCompiled = false;
  FKind = xnkFormula;
  FRef = {};
  FCode.clear();
  FStoredDefinition.clear();
}

void TXLSName::Compile() {
  // Nothing is reported when no formulas are set: the name just stays text and can be compiled by
  // a later call.
  if (FCompiled || FNames == nullptr || FNames->Formulas() == nullptr) return;
  std::vector<std::uint8_t> code;
  const int length = FNames->Formulas()->EncodeFormula(GetContent(), code, -1);
  if (length <= 0) {
    FNames->Model()->Errors().Error(GetContent(), kErrorInvalidSheetName);
    return;
  }
  // Decoding and classifying take the whole vector, so it is cut to the length the encoder
  // returned.
  code.resize(static_cast<std::size_t>(length));
  // A name or reference the formulas do not know would come back as an error: the text stays.
  const std::string decoded = FNames->Formulas()->DecodeFormula(nullptr, -1, code, false);
  if (!FormulaKeepsItsReferences(GetContent(), decoded)) return;
  FCode = std::move(code);
  FCompiled = true;
  Classify();
  // The definition as decoded is remembered, not the text as written. UpdateContents compares
  // decoded with decoded, so a mere difference in spelling does not count as a change.
  FStoredDefinition = GetDefinition();
}

void TXLSName::Classify() {
  // A reference that lost its sheet reads back as one, not as a formula.
  if (IsLoneReferenceError(FCode)) {
    // The empty FRef has sheet index -1, which makes GetDefinition write a bare "#REF!" even where
    // the code was "Sheet1!#REF!".
    FKind = xnkRefError;
    FRef = {};
    return;
  }
  ssruntime::TXLSPtgsArea area;
  switch (ssruntime::PtgsToArea(*FNames->Model(), FCode, area)) {
    case ssruntime::xpaCell:
      FKind = xnkCell;
      break;
    case ssruntime::xpaArea:
      FKind = xnkArea;
      break;
    case ssruntime::xpaExternal:
      // FRef is still filled in below, because GetDefinition tells this case from a lost sheet by
      // the sign of SheetIndex.
      FKind = xnkRefError;
      break;
    default:
      FKind = xnkFormula;
      // Leaves before FRef is set: a formula is described by FCode alone, and GetRef returns null
      // for it.
      return;
  }
  FRef = {area.SheetIndex, static_cast<std::uint32_t>(area.Col1),
          static_cast<std::uint32_t>(area.Row1), static_cast<std::uint32_t>(area.Col2),
          static_cast<std::uint32_t>(area.Row2)};
}

// Cells and areas are written from FRef and the sheet's present name, not from FCode: ShiftSheets
// and RedirectSheet change only FRef for them, so their code may still hold an old sheet number.
std::string TXLSName::GetDefinition() const {
  if (!FCompiled) return GetContent();
  switch (FKind) {
    case xnkFormula:
      return FNames->Formulas()->DecodeFormula(nullptr, -1, FCode, false);
    case xnkRefError:
      // A reference into another workbook keeps its text; one whose sheet went is an error.
      return FRef.SheetIndex < 0 ? kRefError
                                 : FNames->Formulas()->DecodeFormula(nullptr, -1, FCode, false);
    default:
      break;
  }
  if (FRef.SheetIndex < 0 || FRef.SheetIndex >= FNames->Model()->SheetCount()) return kRefError;
  std::string text = ssruntime::QuoteSheetName(FNames->Model()->SheetName(FRef.SheetIndex)) + "!";
  if (FKind == xnkCell)
    return text + ssruntime::ColRowToRefStrAbs(static_cast<int>(FRef.Col1 & ~kColFlag),
                                               static_cast<int>(FRef.Row1 & ~kRowFlag),
                                               (FRef.Col1 & kColFlag) != 0,
                                               (FRef.Row1 & kRowFlag) != 0);
  const std::uint32_t col1 = FRef.Col1 & ~kColFlag, col2 = FRef.Col2 & ~kColFlag;
  const std::uint32_t row1 = FRef.Row1 & ~kRowFlag, row2 = FRef.Row2 & ~kRowFlag;
  const auto flag = [](bool set) { return set ? "$" : ""; };
  // Whole columns and whole rows keep their own form: "$A:$B", "$1:$3".
  if (row1 == 0 && row2 == kLastRow)
    return text + flag((FRef.Col1 & kColFlag) != 0) +
           ssruntime::ColToRefStr(static_cast<int>(col1)) + ":" +
           flag((FRef.Col2 & kColFlag) != 0) + ssruntime::ColToRefStr(static_cast<int>(col2));
  if (col1 == 0 && col2 == kLastCol)
    return text + flag((FRef.Row1 & kRowFlag) != 0) + std::to_string(row1 + 1) + ":" +
           flag((FRef.Row2 & kRowFlag) != 0) + std::to_string(row2 + 1);
  return text + ssruntime::AreaToRefStrPacked(FRef.Col1, FRef.Row1, FRef.Col2, FRef.Row2);
}

// A negative delta stands for -delta sheets deleted from index on. With index 2 and delta -2, a
// reference to sheet 3 is lost because 3 < 2 + 2, one to sheet 4 moves to 2, and one to sheet 1
// stays.
void TXLSName::ShiftSheets(int index, int delta) {
  if (!FCompiled) return;
  if (FKind == xnkFormula) {
    ssruntime::AdjustSheetRefs(FCode, {.SheetIndex = index, .Delta = delta});
    return;
  }
  if (FKind == xnkRefError || FRef.SheetIndex < index) return;
  if (delta < 0 && FRef.SheetIndex < index - delta) {
    FRef.SheetIndex = -1;
    FKind = xnkRefError;
    return;
  }
  FRef.SheetIndex += delta;
  // Only an insertion gets here with a number that is too large: sheet 254 moved up by one is 255,
  // which the code's single byte for the sheet is not meant to take.
  if (FRef.SheetIndex > kMaxRefSheet) {
    FRef.SheetIndex = -1;
    FKind = xnkRefError;
  }
}

void TXLSName::RedirectSheet(int from, int to) {
  if (!FCompiled) return;
  if (FKind == xnkFormula) {
    ssruntime::RedirectSheetRefs(FCode, from, to);
    return;
  }
  if (FKind != xnkRefError && FRef.SheetIndex == from) FRef.SheetIndex = to;
}

void TXLSNames::CompileAll() {
  if (FFormulas == nullptr) return;
  ssruntime::TXLSErrorManager& errors = FModel->Errors();
  const bool wasOff = errors.ErrorsOff();
  // Compile reports a text it cannot read through this manager, so reporting is off during the
  // loop. The earlier setting is put back afterwards, since the caller may have had it off
  // already.
  errors.SetErrorsOff(true);
  for (int index = 0; index < Count(); ++index) {
    auto* name = dynamic_cast<TXLSName*>(&GetItems(index));
    if (name == nullptr || name->GetDeleted()) continue;
    try {
      name->Compile();
    } catch (const ssruntime::ESpreadsheet&) {
      // stays text
    }
  }
  errors.SetErrorsOff(wasOff);
}

void TXLSNames::AdjustSheets(int index, int delta) {
  if (delta < 0)
    SheetsDeleted(index, -delta);
  else
    SheetsInserted(index, delta);
}

void TXLSNames::SheetsDeleted(int index, int count) {
  if (index < 0 || count <= 0) return;
  // The base class goes first: names local to a deleted sheet are marked deleted there, and the
  // loop then passes over them.
  TXc12DefinedNames::SheetsDeleted(index, count);
  for (int i = 0; i < Count(); ++i) {
    auto* name = dynamic_cast<TXLSName*>(&GetItems(i));
    if (name != nullptr && !name->GetDeleted()) name->ShiftSheets(index, -count);
  }
}

void TXLSNames::SheetsInserted(int index, int count) {
  if (index < 0 || count <= 0) return;
  TXc12DefinedNames::SheetsInserted(index, count);
  for (int i = 0; i < Count(); ++i) {
    auto* name = dynamic_cast<TXLSName*>(&GetItems(i));
    if (name != nullptr && !name->GetDeleted()) name->ShiftSheets(index, count);
  }
}

void TXLSNames::SheetReplaced(int from, int to) {
  TXc12DefinedNames::SheetReplaced(from, to);
  for (int i = 0; i < Count(); ++i) {
    auto* name = dynamic_cast<TXLSName*>(&GetItems(i));
    if (name != nullptr && !name->GetDeleted()) name->RedirectSheet(from, to);
  }
}

void TXLSNames::UpdateContents() {
  for (int i = 0; i < Count(); ++i) {
    auto* name = dynamic_cast<TXLSName*>(&GetItems(i));
    if (name == nullptr || name->GetDeleted() || !name->IsCompiled()) continue;
    std::string definition = name->GetDefinition();
    if (definition == name->FStoredDefinition) continue;
    name->SetContent(definition);
    // Text and remembered definition change together. Otherwise the next call would compare with
    // an outdated definition and write the text again.
    name->FStoredDefinition = std::move(definition);
  }
}

}  // namespace sscore

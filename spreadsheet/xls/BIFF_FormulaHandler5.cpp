/*
 * Ties the formula encoder and decoder to one document's defined names and external references.
 * Compiling text calls back into GetNameIndex and GetExternSheet, which turn names and sheets into
 * table places; decoding calls NameToText, which turns such places back into text. Compiling can
 * therefore add books and entries to the external tables, while decoding only reads them.
 * References to this workbook's own sheets also need the document's two sheet callbacks, and
 * without them they stay unresolved.
 */
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"

#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/xls/BIFF_ExternNames5.h"

namespace ssxls {

namespace {

constexpr int kDeletedSheet = 0xFFFF;
constexpr int kSelfSheet = 0xFFFE;
constexpr char kListSeparator = ',';

}  // namespace

TFormulaHandler::TFormulaHandler(TExternalNames& externals, sscore::TXc12DefinedNames& names)
    : FExternals(externals), FNames(names) {
  // Both lambdas hold this handler's address, so a copied or moved handler would leave its encoder
  // calling the old object.
  FEncoder.OnGetName = [this](const std::string& name) { return GetNameIndex(name); };
  FEncoder.OnGetExternSheet = [this](const std::string& path, const std::string& file,
                                     bool wantsSheet, const std::string& nameOrRef,
                                     const std::string& sheetName) {
    return GetExternSheet(path, file, wantsSheet, nameOrRef, sheetName);
  };
}

std::vector<std::uint8_t> TFormulaHandler::EncodeFormula(std::string_view text,
                                                         std::uint8_t operandClass, int capacity) {
  return FEncoder.Encode(text, operandClass, capacity);
}

std::string TFormulaHandler::DecodeFormula(std::span<const std::uint8_t> tokens, int col,
                                           int row) const {
  return ssruntime::DecodeFmla97(
      tokens, kListSeparator,
      [this](int kind, int index1, int index2) { return NameToText(kind, index1, index2); }, col,
      row);
}

int TFormulaHandler::GetNameIndex(const std::string& name) const {
  return FNames.FindByName(name);
}

TExternSheetAnswer TFormulaHandler::GetExternSheet(const std::string& path, const std::string& file,
                                                   bool wantsSheet, const std::string& nameOrRef,
                                                   const std::string& sheetName) {
  TExternSheetAnswer answer;
  if (path.empty() && file.empty()) {
    // A bare name without a sheet, path or file is not an external reference and gets the default
    // answer.
    if (!wantsSheet || !OnSheetIndex) return answer;
    int index = -1;
    int count = 0;
    OnSheetIndex(sheetName, index, count);
    if (index < 0) return answer;
    answer.Index = index;
    // The single sheet is both ends of the range; count matters only when the book of own sheets
    // has to be created.
    answer.Xti = FExternals.FindOrAddInternalXti(index, index, count);
    return answer;
  }
  if (wantsSheet) {
    if (file.empty() || sheetName.empty()) return answer;
    answer.Xti = FExternals.FindOrAddExtSheet(path, file, sheetName);
    // For another workbook, Index is the sheet's place within that book, not within this document.
    answer.Index = FExternals.Xti(answer.Xti).FirstSheet;
    return answer;
  }
  int nameIndex = -1;
  int entry = -1;
  // The place found here counts from 0, whereas NameToText receives it counted from 1.
  if (FExternals.FindExtName(path + file, nameOrRef, nameIndex, entry)) {
    answer.Index = nameIndex;
    answer.Xti = entry;
  }
  return answer;
}

std::string TFormulaHandler::NameToText(int kind, int index1, int index2) const {
  if (kind == 0) {
    // With three live names, 1 to 3 pass and 0 or 4 gives "#NAME?"; without this test GetItems
    // would throw.
    if (index1 < 1 || index1 > FNames.Count()) return "#NAME?";
    const sscore::TXc12DefinedName& name = FNames.GetItems(index1 - 1);
    return name.GetName().empty() ? name.GetFileName() : name.GetName();
  }
  if (kind != 2) return {};
  if (index1 < 0 || index1 >= FExternals.XtiCount()) return "#REF!";
  const TXti& xti = FExternals.Xti(index1);
  if (index2 >= 0) {  // an external name: the book, then the name
    // An index2 of 0 becomes -1, finds no name and so ends as "#REF!".
    const std::string name = FExternals.ExternNameText(xti.Book, index2 - 1);
    if (xti.Book < 0 || xti.Book >= FExternals.BookCount() || name.empty()) return "#REF!";
    return FExternals.Book(xti.Book).GetDisplayName() + name;
  }
  int first = 0;
  int last = 0;
  // False also covers unusable entries, which are told apart from other workbooks by their empty
  // prefix.
  if (!FExternals.ExternSheetRange(index1, first, last)) {
    const std::string prefix = FExternals.ExternBookPrefix(index1);
    return prefix.empty() ? std::string("#REF!") : prefix + "!";
  }
  const auto sheetText = [&](int sheet) {
    return OnSheetName ? OnSheetName(sheet) : std::string();
  };
  // These markers are not sheet places, so they must be caught before OnSheetName is asked.
  if (first == kDeletedSheet || last == kDeletedSheet || first == kSelfSheet) return "#REF!";
  std::string text = sheetText(first);
  if (text.empty()) return "#REF!";
  if (last != first) {
    const std::string lastText = sheetText(last);
    if (lastText.empty()) return "#REF!";
    text += ":" + lastText;
  }
  // Quoting comes last so that a range such as Jan:Mar is treated as one text, with a single "!"
  // after it.
  return ssruntime::QuoteSheetName(text) + "!";
}

void TFormulaHandler::SheetInserted(int sheet) {
  FExternals.SheetInserted(sheet);
}

void TFormulaHandler::SheetDeleted(int sheet) {
  FExternals.SheetDeleted(sheet);
}

void TFormulaHandler::Clear() {
  FExternals.Clear();
}

}  // namespace ssxls

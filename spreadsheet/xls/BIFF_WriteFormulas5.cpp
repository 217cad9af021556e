// Formulas and defined names that the model holds as text or in the engine's own code, compiled
// into BIFF8 tokens while the workbook is written. Sheet references of compiled formulas use one
// EXTERNSHEET entry per sheet; before the globals are written the writer finds out whether any
// formula or name needs compiling, so that those entries exist.
#include "spreadsheet/xls/BIFF_Write5.h"

#include "platform/TextCase.h"
#include "platform/Utf16.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/XLSFormulaTypes5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_EncodeFormula5.h"
#include "spreadsheet/xls/BIFF_InternalNames5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"

namespace ssxls {

namespace {

constexpr std::uint8_t kCompiled = 0xFF;
constexpr std::uint8_t kCompiledWithArray = 0xFE;
constexpr int kCellFormulaCapacity = 1024;
constexpr int kNameFormulaCapacity = 1024;
constexpr const char* kRefErrorText = "#REF!";  // the text of a name whose sheet went
constexpr std::uint8_t kPtgErr = 0x1C;
constexpr std::uint8_t kErrorRef = 0x17;

// BIFF built-in name codes of the model's built-in ids (Consolidate_Area, Extract, Database,
// Criteria, Print_Area, Print_Titles, Sheet_Title, _FilterDatabase).
constexpr std::uint8_t kBuiltInCodes[] = {0, 3, 4, 5, 6, 7, 12, 13};

bool HoldsBiffTokens(const sscore::TXLSFormulaHelper& helper) {
  return helper.HasPtgs() && helper.PtgsSize() >= 1 &&
         (helper.Ptgs()[0] == kCompiled || helper.Ptgs()[0] == kCompiledWithArray);
}

bool IsFormula(sscore::TXLSCellType type) {
  return type == sscore::xctFloatFormula || type == sscore::xctStringFormula ||
         type == sscore::xctBooleanFormula || type == sscore::xctErrorFormula;
}

}  // namespace

// A name read from the file keeps its record while its text is the one read, and also when its
// sheet went ("#REF!"): its tokens name an EXTERNSHEET entry that the write turns into a deleted
// sheet.
const TRawName* TXLSWriteBIFF::RawNameOf(const sscore::TXc12DefinedName& name) const {
  for (const TRawName& kept : FDocument.RawNames())
    if (kept.Name == &name && kept.Data.size() >= 14 &&
        (kept.Content == name.GetContent() || name.GetContent() == kRefErrorText))
      return &kept;
  return nullptr;
}

void TXLSWriteBIFF::PlanNameIndexes() {
  // Tokens read from the file name NAME records by their place in the file, which is the
  // model's list; the records written leave out the deleted names.
  FNameIndexes.clear();
  const sscore::TXc12DefinedNames& names = FManager.GetWorkbook().DefinedNames();
  bool shifted = false;
  int live = 0;
  for (int index = 0; index < names.Count(); ++index) {
    const bool deleted = names.GetItems(index).GetDeleted();
    shifted = shifted || deleted;
    FNameIndexes.push_back(deleted ? -1 : ++live);
  }
  if (!shifted) {
    FNameIndexes.clear();
    return;
  }
  // A name that is gone points past the last one: readers show the reference error.
  for (int& written : FNameIndexes)
    if (written < 0) written = live + 1;
}

void TXLSWriteBIFF::RenumberNames(std::uint8_t* tokens, std::size_t size) const {
  if (FNameIndexes.empty()) return;
  constexpr std::uint8_t kPtgNameRef = 0x23;
  std::size_t pos = 0;
  while (pos < size) {
    std::uint8_t* token = tokens + pos;
    const std::uint8_t id = token[0] < 0x20 ? token[0] : ssruntime::PtgToRefClassId(token[0]);
    // Memory tokens (a SUM over names, an intersection) and labels are walked like any other:
    // the names after them are renumbered too.
    const std::size_t length = ssruntime::Biff8TokenSize(token, size - pos);
    if (length == 0 || pos + length > size) return;  // a token not walked: the rest stays
    if (id == kPtgNameRef) {
      const std::size_t read = static_cast<std::size_t>(token[1] | token[2] << 8);
      if (read >= 1 && read <= FNameIndexes.size()) {
        const auto written = static_cast<std::uint16_t>(FNameIndexes[read - 1]);
        token[1] = static_cast<std::uint8_t>(written);
        token[2] = static_cast<std::uint8_t>(written >> 8);
      }
    }
    pos += length;
  }
}

void TXLSWriteBIFF::PlanFormulas() {
  PlanNameIndexes();
  FOwnSheetEntries = false;
  FSheetXti.assign(FBoundsheets.size(), -1);
  sscore::TXc12DefinedNames& names = FManager.GetWorkbook().DefinedNames();
  for (int index = 0; index < names.Count(); ++index) {
    const sscore::TXc12DefinedName& name = names.GetItems(index);
    if (name.GetDeleted() || RawNameOf(name) != nullptr) continue;
    FOwnSheetEntries = true;
    if (!(name.Xlm && name.GetContent().empty()) && name.GetContent() != kRefErrorText)
      PlanExternalBooks(name.GetContent());
  }
  for (std::size_t plan = 0; plan < FPlans.size(); ++plan) {
    sscore::TXLSCellMMU& cells = FPlans[plan].Model->Cells();
    if (!cells.HasFormulas()) continue;
    cells.BeginIterate(0);
    while (cells.IterateNext()) {
      if (!IsFormula(sscore::TXLSCellMMU::GetCellType(cells.CurrentItem()))) continue;
      cells.IterateLoadFormula();
      const sscore::TXLSFormulaHelper& helper = cells.FormulaHelper();
      if (helper.FormulaType == sscore::xcftArrayChild ||
          helper.FormulaType == sscore::xcftArrayChild97 ||
          helper.FormulaType == sscore::xcftDataTable ||
          helper.FormulaType == sscore::xcftDataTableChild || HoldsBiffTokens(helper))
        continue;
      FOwnSheetEntries = true;
      // Formulas in the engine's own code name no other workbook: only texts are looked at.
      if (!helper.HasPtgs()) PlanExternalBooks(helper.Formula);
    }
  }
}

// A formula or name typed through the API may name a sheet of another workbook that the file
// does not refer to yet: its book and EXTERNSHEET entry are added now, before the globals that
// hold them are written. Everything else in the text is checked when it is compiled for real.
void TXLSWriteBIFF::PlanExternalBooks(const std::string& text) {
  if (text.find('[') == std::string::npos) return;
  TEncodeFormula encoder;
  encoder.OnGetName = [](const std::string&) { return 0; };
  encoder.OnGetExternSheet = [&](const std::string& path, const std::string& file, bool wantsSheet,
                                 const std::string&, const std::string& sheet) {
    TExternSheetAnswer answer;
    if (!wantsSheet) return answer;
    answer.Index = 0;
    if (!path.empty() || !file.empty())
      answer.Index = answer.Xti = FDocument.ExternNames().FindOrAddExtSheet(path, file, sheet);
    return answer;
  };
  std::string body = text;
  if (!body.empty() && body[0] == '=') body.erase(0, 1);
  try {
    static_cast<void>(encoder.Encode(body, 0, kCellFormulaCapacity));
  } catch (const ssruntime::ESpreadsheet&) {
    // Reported with the cell or the name when the formula is compiled.
  }
}

std::vector<std::uint8_t> TXLSWriteBIFF::CompileFormula(const std::string& text, int sheetIndex,
                                                        std::uint8_t operandClass, int capacity,
                                                        std::size_t* arrayData) {
  TEncodeFormula encoder;
  const TInternalNames names(FManager.GetWorkbook().DefinedNames());
  encoder.OnGetName = [&](const std::string& name) { return names.FindByName(name, sheetIndex); };
  encoder.OnGetExternSheet = [&](const std::string& path, const std::string& file, bool wantsSheet,
                                 const std::string&, const std::string& sheet) {
    TExternSheetAnswer answer;
    if (!wantsSheet) return answer;
    if (!path.empty() || !file.empty()) {
      // A sheet of another workbook: the file read referred to it already, or PlanFormulas
      // added its book; its entry keeps its place in the EXTERNSHEET written.
      answer.Xti = FDocument.ExternNames().FindExtSheet(path, file, sheet);
      answer.Index = answer.Xti;
      return answer;
    }
    for (std::size_t entry = 0; entry < FBoundsheets.size(); ++entry) {
      if (FSheetXti[entry] < 0 || !platform::SameTextIgnoringCase(FBoundsheets[entry].Name, sheet))
        continue;
      answer.Index = static_cast<int>(entry);
      answer.Xti = FSheetXti[entry];
      break;
    }
    return answer;
  };
  std::string body = text;
  if (!body.empty() && body[0] == '=') body.erase(0, 1);
  std::vector<std::uint8_t> tokens = encoder.Encode(body, operandClass, capacity);
  if (arrayData != nullptr)
    *arrayData = encoder.ArrayDataSize();
  else if (encoder.ArrayDataSize() > 0)
    throw ESpreadsheetXls("Error in formula " + body + "\rArray constants can not be stored here");
  return tokens;
}

std::vector<std::uint8_t> TXLSWriteBIFF::CompileCellFormula(int col, int row) {
  sscore::TXLSCellMMU& cells = FCurrent->Model->Cells();
  const sscore::TXLSFormulaHelper& helper = cells.FormulaHelper();
  const int sheetIndex = static_cast<int>(FCurrent - FPlans.data());
  std::string text = helper.Formula;
  try {
    if (helper.HasPtgs())
      text = ssruntime::DecodeFormulaText(
          FManager, &cells, sheetIndex,
          std::span(helper.Ptgs(), static_cast<std::size_t>(helper.PtgsSize())));
    std::size_t arrayData = 0;
    std::vector<std::uint8_t> tokens =
        CompileFormula(text, sheetIndex, 0, kCellFormulaCapacity, &arrayData);
    if (arrayData == 0) {
      tokens.insert(tokens.begin(), kCompiled);
    } else {  // the stored form of tokens followed by array values
      tokens.insert(tokens.begin(), {kCompiledWithArray, static_cast<std::uint8_t>(arrayData),
                                     static_cast<std::uint8_t>(arrayData >> 8)});
    }
    return tokens;
  } catch (const ssruntime::ESpreadsheet& error) {
    throw ESpreadsheetXls("The formula of cell " + CellName(col, row) + " (" + text +
                          ") can not be written to an xls file: " + error.what());
  }
}

std::vector<std::uint8_t> TXLSWriteBIFF::NameRecord(const sscore::TXc12DefinedName& name) {
  // A name whose sheet went is the error constant #REF!.
  std::vector<std::uint8_t> tokens = {kPtgErr, kErrorRef};
  std::size_t arrayData = 0;
  // A macro's name stands for code, not for cells: it has no formula.
  if (name.Xlm && name.GetContent().empty()) {
    tokens.clear();
  } else if (name.GetContent() != kRefErrorText) {
    try {
      tokens = CompileFormula(name.GetContent(), name.GetLocalSheet(), 0x20, kNameFormulaCapacity,
                              &arrayData);
    } catch (const ssruntime::ESpreadsheet& error) {
      // A definition that lost its sheet and does not compile with its #REF! constants
      // (#REF!,#REF!) stands for no cells any more: it is written as the error it gives.
      if (name.GetContent().find(kRefErrorText) == std::string::npos)
        throw ESpreadsheetXls("Defined name \"" + name.GetFileName() + "\" (" + name.GetContent() +
                              ") can not be written to an xls file: " + error.what());
      tokens = {kPtgErr, kErrorRef};
      arrayData = 0;
    }
  }
  const bool builtIn = name.GetBuiltIn() < std::size(kBuiltInCodes);
  std::u16string units = platform::Utf8ToUtf16(name.GetName());
  if (!builtIn && (units.empty() || units.size() > 255))
    throw ESpreadsheetXls("Defined name \"" + name.GetFileName() +
                          "\" can not be written to an xls file: a name has 1 to 255 characters");
  std::uint16_t options = 0;
  if (name.Hidden) options |= 0x0001;
  if (name.Function) options |= 0x0002;
  if (name.VbProcedure) options |= 0x0004;
  if (name.Xlm) options |= 0x0008;
  if (builtIn) options |= 0x0020;
  options |= static_cast<std::uint16_t>((name.FunctionGroupId & 0x3F) << 6);
  std::vector<std::uint8_t> data;
  PutWord(data, options);
  data.push_back(0);  // no shortcut key
  data.push_back(static_cast<std::uint8_t>(builtIn ? 1 : units.size()));
  PutWord(data, static_cast<std::uint16_t>(tokens.size() - arrayData));  // the tokens alone
  PutWord(data, 0);
  PutWord(data, static_cast<std::uint16_t>(name.GetLocalSheet() + 1));
  PutLong(data, 0);  // no menu, description, help or status-bar texts
  if (builtIn) {
    data.push_back(0);
    data.push_back(kBuiltInCodes[name.GetBuiltIn()]);
  } else {
    PutFlaggedChars(data, units);
  }
  data.insert(data.end(), tokens.begin(), tokens.end());
  return data;
}

}  // namespace ssxls

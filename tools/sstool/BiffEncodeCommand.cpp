// sstool biff encode [--sheets S1,S2] [--names N1,N2] TEXT: the BIFF8 token bytes of a formula
// against a workbook with those sheets (EXTERNSHEET entry i names sheet i) and defined names
// (NAME record i), as blank-separated hex bytes that `sstool biff decode` reads (with the same
// lists it shows the sheets and names by their texts). A sheet of another workbook
// ('C:\Data\[Book.xls]Sheet1'!A1) takes the next entry. The values of array constants follow
// the tokens. An encoder error prints its message and exits 2.
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/xls/BIFF_ExternNames5.h"
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "tools/common/ToolCommands.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace sstool {

namespace {

constexpr int kCellFormulaCapacity = 1024;

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) items.push_back(item);
  return items;
}

std::string Upper(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  for (std::size_t at = 0; at < items.size(); ++at)
    if (Upper(items[at]) == Upper(text)) return static_cast<int>(at);
  return -1;
}

}  // namespace

// The "--sheets" and "--names" lists of args (from first on), or empty ones.
void ReadBiffLists(const std::vector<std::string>& args, std::size_t first,
                   std::vector<std::string>& sheets, std::vector<std::string>& names,
                   std::vector<std::string>& rest) {
  for (std::size_t at = first; at < args.size(); ++at) {
    if (args[at] != "--sheets" && args[at] != "--names") {
      rest.push_back(args[at]);
      continue;
    }
    if (at + 1 >= args.size()) throw tools::EUsage{args[at] + " needs a list"};
    (args[at] == "--sheets" ? sheets : names) = SplitList(args[at + 1]);
    ++at;
  }
}

std::vector<std::string> TakeBiffLists(const std::vector<std::string>& args, std::size_t first) {
  std::vector<std::string> sheets, names, rest;
  ReadBiffLists(args, first, sheets, names, rest);
  return rest;
}

// Names of the decoded tokens: NAME i and EXTERNSHEET entry i from the lists; the decoder's own
// placeholders for what the lists do not hold.
ssruntime::TFmla97NameFn BiffNames(const std::vector<std::string>& args) {
  std::vector<std::string> sheets, names, rest;
  ReadBiffLists(args, 1, sheets, names, rest);
  if (sheets.empty() && names.empty()) return nullptr;
  return [sheets, names](int kind, int index1, int index2) -> std::string {
    if (kind == 0 && index1 >= 1 && static_cast<std::size_t>(index1) <= names.size())
      return names[static_cast<std::size_t>(index1 - 1)];
    if (kind == 2 && index2 < 0 && index1 >= 0 && static_cast<std::size_t>(index1) < sheets.size())
      return ssruntime::QuoteSheetName(sheets[static_cast<std::size_t>(index1)]) + "!";
    return "#REF!";
  };
}

int RunBiffEncode(const std::vector<std::string>& args) {
  std::vector<std::string> sheets, names, rest;
  ReadBiffLists(args, 0, sheets, names, rest);
  tools::RequireArgs(rest, 1, 1);
  ssxls::TExternalNames externals;
  sscore::TXc12DefinedNames definedNames;
  for (const std::string& name : names) definedNames.Add(name, -1);
  ssxls::TFormulaHandler handler(externals, definedNames);
  handler.OnSheetIndex = [&](const std::string& name, int& index, int& count) {
    index = IndexOf(sheets, name);
    count = static_cast<int>(sheets.size());
  };
  handler.OnSheetName = [&](int index) {
    return index >= 0 && static_cast<std::size_t>(index) < sheets.size()
               ? sheets[static_cast<std::size_t>(index)]
               : std::string();
  };
  for (std::size_t sheet = 0; sheet < sheets.size(); ++sheet)
    externals.FindOrAddInternalXti(static_cast<int>(sheet), static_cast<int>(sheet),
                                   static_cast<int>(sheets.size()));
  try {
    const std::vector<std::uint8_t> bytes = handler.EncodeFormula(rest[0], 0, kCellFormulaCapacity);
    std::string text;
    for (std::uint8_t byte : bytes) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
      text += digits;
    }
    std::cout << text << '\n';
  } catch (const ssxls::ESpreadsheetXls& error) {
    std::cerr << tools::MessageLines(error.what()) << '\n';
    return 2;
  }
  return 0;
}

}  // namespace sstool

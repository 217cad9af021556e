// Workbooks read and written cell by cell, without a cell store:
//   xlsx read-direct IN    one line per cell in file order:
//                          SHEET<TAB>COL<TAB>ROW<TAB>TYPE<TAB>VALUE[<TAB>FORMULA]
//                          (COL letters, ROW 1-based; TYPE number, string, boolean, error or
//                          none for a formula without a cached value; tab, newline, carriage
//                          return and backslash in texts written as \t, \n, \r and \\)
//   xlsx read-direct IN --count
//                          one line per sheet with cells: SHEET<TAB>LAST ROW (1-based), the
//                          cells handed over and dropped (what a benchmark of the read needs)
// A failed read prints "Can not read file ..." and exits 2.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include "tools/common/ToolCommands.h"
#include "tools/sstool/XlsxRead.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace sstool {

namespace {

constexpr int kReadErrorExit = 2;

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void PrintCell(const sscore::TXLSEventCell& cell, std::string& line) {
  line = Escaped(cell.SheetName);
  line += '\t';
  line += ssruntime::ColToRefStr(cell.GetCol());
  line += '\t';
  line += std::to_string(cell.GetRow() + 1);
  switch (cell.GetCellType()) {
    case sscore::xctFloat:
    case sscore::xctFloatFormula:
      line += "\tnumber\t" + ssruntime::XmlFloatToStr(cell.GetAsFloat());
      break;
    case sscore::xctString:
    case sscore::xctStringFormula:
      line += "\tstring\t" + Escaped(cell.GetAsString());
      break;
    case sscore::xctBoolean:
    case sscore::xctBooleanFormula:
      line += cell.GetAsBoolean() ? "\tboolean\tTRUE" : "\tboolean\tFALSE";
      break;
    case sscore::xctError:
    case sscore::xctErrorFormula:
      line += "\terror\t" + ssruntime::CellErrorToText(cell.GetAsError());
      break;
    default:
      line += "\tnone\t";
      break;
  }
  if (cell.IsFormula()) line += "\t" + Escaped(cell.GetFormula());
  line += '\n';
}

int RunReadDirect(const std::string& fileName, bool countOnly) {
  sscore::TTessaroon5 book;
  book.SetDirectRead(true);
  std::string line;
  std::vector<std::pair<std::string, int>> lastRows;
  if (countOnly)
    book.SetOnReadCell([&lastRows](sscore::TXLSEventCell& cell) {
      if (lastRows.empty() || lastRows.back().first != cell.SheetName)
        lastRows.emplace_back(cell.SheetName, 0);
      lastRows.back().second = std::max(lastRows.back().second, cell.GetRow() + 1);
    });
  else
    book.SetOnReadCell([&line](sscore::TXLSEventCell& cell) {
      PrintCell(cell, line);
      std::cout << line;
    });
  try {
    book.ReadFromFile(fileName);
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "Can not read file \"" << fileName
              << "\" as Excel file: " << tools::MessageLines(error.what()) << "\n";
    return kReadErrorExit;
  }
  for (const auto& [sheet, lastRow] : lastRows) std::cout << sheet << "\t" << lastRow << "\n";
  return 0;
}

}  // namespace

int RunXlsxDirect(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 2, 3);
  if (args.size() == 3 && args[2] != "--count")
    throw tools::EUsage{"read-direct takes IN and --count"};
  return RunReadDirect(args[1], args.size() == 3);
}

}  // namespace sstool

// sstool cells ...: the cell store, cell area lists and hyperlink addresses on the command line.
//   rowhex WRITES... --dump ROW   the row vector of ROW as hex bytes after the writes
//   walk WRITES...                every cell in walk order, then the used area and last row
//   areas [--merged] AREAS OP     an area list after delete RECT | add RECT | shift RECT DC DR
//   link [--sheets S1,...] [--stored] ADDRESS   kind, address and location of a hyperlink
//   bench [--rows N]              stores and walks the benchmark rows
// WRITES are --set C,R,NUMBER, --text C,R,TEXT and --blank C,R, done in the order given on a
// fresh store, all with XF 0. Engine errors print their message on stderr and exit with 2.
#include "spreadsheet/core/api/XLSHyperlinks5.h"
#include "spreadsheet/core/cells/XLSCellAreas5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "tools/common/BenchRows.h"
#include "tools/common/ToolCommands.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

using namespace sscore;

constexpr int kEngineErrorExit = 2;

template <typename T>
T ParseValue(std::string_view text, const char* what) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    throw tools::EUsage{std::string("not ") + what + ": " + std::string(text)};
  return value;
}

// "C,R" or "C,R,REST": column and row, and the rest taken whole (a text may hold commas).
struct TCellArg {
  int Col = 0;
  int Row = 0;
  std::string Rest;
};

TCellArg ParseCellArg(const std::string& text, bool withRest) {
  const auto first = text.find(',');
  const auto second = first == std::string::npos ? first : text.find(',', first + 1);
  if (first == std::string::npos || (withRest != (second != std::string::npos)))
    throw tools::EUsage{"expected " + std::string(withRest ? "C,R,VALUE" : "C,R") + ": " + text};
  TCellArg arg;
  arg.Col = ParseValue<int>(std::string_view(text).substr(0, first), "a column");
  const auto rowEnd = withRest ? second : text.size();
  arg.Row = ParseValue<int>(std::string_view(text).substr(first + 1, rowEnd - first - 1), "a row");
  if (withRest) arg.Rest = text.substr(second + 1);
  return arg;
}

struct TStoreRun {
  TXc12DataStyleSheet Styles;
  TXc12DataSST SST{&Styles};
  TXLSCellMMU Store{0, Styles, SST};
};

// Applies the write options in order; returns the arguments that are no write option.
std::vector<std::string> ApplyWrites(const std::vector<std::string>& args, TXLSCellMMU& store) {
  std::vector<std::string> rest;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& option = args[at];
    if (option != "--set" && option != "--text" && option != "--blank") {
      rest.push_back(option);
      continue;
    }
    if (at + 1 >= args.size()) throw tools::EUsage{option + " needs a value"};
    const TCellArg cell = ParseCellArg(args[++at], option != "--blank");
    if (option == "--set")
      store.SetFloat(cell.Col, cell.Row, 0, ParseValue<double>(cell.Rest, "a number"));
    else if (option == "--text")
      store.SetString(cell.Col, cell.Row, 0, cell.Rest);
    else
      store.SetBlankCell(cell.Col, cell.Row, 0);
  }
  return rest;
}

std::string ShortestText(double value) {
  char digits[32];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

int RowHex(const std::vector<std::string>& args) {
  TStoreRun run;
  // Usage is checked before anything is written: the writes may fail as engine errors.
  const auto dump = std::find(args.begin(), args.end(), "--dump");
  if (dump == args.end() || dump + 1 == args.end()) throw tools::EUsage{"--dump ROW is missing"};
  const int row = ParseValue<int>(*(dump + 1), "a row");
  std::vector<std::string> writes(args.begin(), dump);
  writes.insert(writes.end(), dump + 2, args.end());
  const auto rest = ApplyWrites(writes, run.Store);
  if (!rest.empty()) throw tools::EUsage{"unexpected argument: " + rest.front()};
  std::string line;
  for (const std::uint8_t byte : run.Store.GetRowVector(row)) {
    char hex[4];
    std::snprintf(hex, sizeof hex, line.empty() ? "%02X" : " %02X", byte);
    line += hex;
  }
  std::cout << line << '\n';
  return 0;
}

int Walk(const std::vector<std::string>& args) {
  TStoreRun run;
  const auto rest = ApplyWrites(args, run.Store);
  if (!rest.empty()) throw tools::EUsage{"unexpected argument: " + rest.front()};
  TXLSCellMMU& store = run.Store;
  store.BeginIterate(0);
  while (store.IterateNext()) {
    const TXLSCellItem& item = store.CurrentItem();
    std::cout << ssruntime::ColRowToRefStr(store.CurrentCol(), store.CurrentRow()) << '\t';
    switch (TXLSCellMMU::GetCellType(item)) {
      case xctFloat:
        std::cout << "number\t" << ShortestText(TXLSCellMMU::GetFloat(item));
        break;
      case xctString:
        std::cout << "string\t" << store.GetStringText(item);
        break;
      case xctBlank:
        std::cout << "blank\t";
        break;
      default:
        std::cout << "other\t";
        break;
    }
    std::cout << '\n';
  }
  store.CalcDimensions();
  const TXLSCellArea& area = store.Dimension();
  std::cout << "dims " << area.Row1 << ' ' << area.Row2 << ' ' << area.Col1 << ' ' << area.Col2
            << "\nlastrow " << store.GetLastRow() << '\n';
  return 0;
}

TXLSCellArea ParseRect(const std::string& text) {
  TXLSCellArea rect;
  if (text.empty() || !ssruntime::AreaStrToArea(text, rect))
    throw ESpreadsheetCore("'" + text + "' is no cell area");
  return rect;
}

int Areas(std::vector<std::string> args) {
  const bool merged = !args.empty() && args[0] == "--merged";
  if (merged) args.erase(args.begin());
  if (args.size() < 3) throw tools::EUsage{"expected AREAS delete|add|shift RECT [DCOL DROW]"};
  TCellAreas overlapping;
  TSolidCellAreas solid;
  TBaseCellAreas& list = merged ? static_cast<TBaseCellAreas&>(solid) : overlapping;
  if (!list.SetAsString(args[0]))
    throw ESpreadsheetCore("area list '" + args[0] + "' holds text that is no cell reference");
  const std::string& op = args[1];
  if (op == "delete" || op == "add") {
    tools::RequireArgs(args, 3, 3);
    const TXLSCellArea rect = ParseRect(args[2]);
    if (op == "delete")
      list.DeleteAreas(rect);
    else
      list.IncludeArea(rect);
  } else if (op == "shift") {
    tools::RequireArgs(args, 5, 5);
    list.ShiftAreas(ParseRect(args[2]), ParseValue<int>(args[3], "a column delta"),
                    ParseValue<int>(args[4], "a row delta"));
  } else {
    throw tools::EUsage{"unknown area operation '" + op + "'"};
  }
  std::cout << list.GetAsString() << '\n';
  return 0;
}

int Link(const std::vector<std::string>& args) {
  ssruntime::TXLSFormulaSheets model;
  model.Sheets = {"Sheet1"};
  bool stored = false;
  std::vector<std::string> rest;
  for (std::size_t at = 0; at < args.size(); ++at) {
    if (args[at] == "--stored") {
      stored = true;
    } else if (args[at] == "--sheets") {
      if (at + 1 >= args.size()) throw tools::EUsage{"--sheets needs a list of sheet names"};
      model.Sheets.clear();
      std::stringstream list(args[++at]);
      for (std::string name; std::getline(list, name, ',');) model.Sheets.push_back(name);
    } else {
      rest.push_back(args[at]);
    }
  }
  tools::RequireArgs(rest, 1, 1);
  TXLSHyperlinks links(&model);
  TXc12Hyperlink& link = links.AddHyperlink();
  if (stored)
    link.SetStoredAddress(rest[0]);
  else
    link.SetAddress(rest[0]);
  std::cout << int(link.Kind()) << '\t' << link.Address() << '\t' << link.Location() << '\n';
  return 0;
}

// Stores the benchmark rows (texts through the shared-string table), walks every cell once and
// prints the bytes the block buffers hold.
int Bench(const std::vector<std::string>& args) {
  std::int64_t rows = 1'000'000;
  if (!args.empty()) {
    if (args.size() != 2 || args[0] != "--rows") throw tools::EUsage{"expected --rows N"};
    rows = ParseValue<std::int64_t>(args[1], "a row count");
    if (rows < 0 || rows > ssruntime::kXc12MaxRow) throw tools::EUsage{"rows: 0 to 1048575"};
  }
  TStoreRun run;
  TXLSCellMMU& store = run.Store;
  for (int col = 0; col < tools::kBenchColumns; ++col)
    store.SetString(col, 0, 0, tools::kBenchHeader[static_cast<std::size_t>(col)]);
  tools::TBenchRow row;
  for (std::int64_t i = 1; i <= rows; ++i) {
    row.Fill(i);
    const int sheetRow = static_cast<int>(i);
    for (int col = 0; col < tools::kBenchColumns; ++col) {
      if (tools::kBenchIsText[static_cast<std::size_t>(col)])
        store.SetString(col, sheetRow, 0, row.Text(col));
      else
        store.SetFloat(col, sheetRow, 0, row.Number(col));
    }
  }
  // The walk a writer does: every cell decoded in place, strings by their table index.
  double numbers = 0;
  std::int64_t strings = 0, cells = 0;
  store.BeginIterate(0);
  while (store.IterateNext()) {
    const TXLSCellItem& item = store.CurrentItem();
    ++cells;
    if (TXLSCellMMU::GetCellType(item) == xctString)
      strings += TXLSCellMMU::GetSSTIndex(item);
    else
      numbers += TXLSCellMMU::GetFloat(item);
  }
  if (cells != (rows + 1) * tools::kBenchColumns)
    throw ESpreadsheetCore("the walk met " + std::to_string(cells) + " cells, not " +
                           std::to_string((rows + 1) * tools::kBenchColumns));
  std::cout << "rows " << rows << " store_bytes " << store.UsedBytes() << '\n';
  std::cerr << "walk checksum " << ShortestText(numbers) << ' ' << strings << '\n';
  return 0;
}

int RunCells(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"missing cells subcommand"};
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (command == "rowhex") return RowHex(rest);
    if (command == "walk") return Walk(rest);
    if (command == "areas") return Areas(rest);
    if (command == "link") return Link(rest);
    if (command == "bench") return Bench(rest);
  } catch (const ssruntime::ESpreadsheet& error) {
    std::cerr << tools::MessageLines(error.what()) << '\n';
    return kEngineErrorExit;
  }
  throw tools::EUsage{"unknown cells subcommand '" + command + "'"};
}

const bool kRegistered = tools::RegisterCommand(
    {"cells",
     "cells rowhex [--set C,R,NUMBER | --text C,R,TEXT | --blank C,R]... --dump ROW | walk "
     "[writes...] | areas [--merged] AREAS delete|add RECT | areas [--merged] AREAS shift RECT "
     "DCOL DROW | link [--sheets S1,S2,...] [--stored] ADDRESS | bench [--rows N]",
     RunCells});

}  // namespace

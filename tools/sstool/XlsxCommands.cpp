// Workbooks written through the exporter's Excel writer from a UTF-8 CSV file (RFC 4180, the
// first line the header):
//   xlsx write OUT --sheet NAME --csv IN [--numeric 1,3]
//       a new workbook with one sheet; the listed columns (1-based) are numeric
//   xlsx export --file W --sheet NAME --mode new|replace|append --csv IN [--numeric 1,3]
//       [--limit N]
//       the writer's sequence with ReplaceExistFile (new), SaveType "Replace" (replace) or
//       "Append" (append) and RecordLimit N
//   xlsx sheets F | dump [--formatted] IN | roundtrip IN OUT
//       existing workbooks read (XlsxReadCommands.cpp)
//   xlsx names IN | edit IN OUT CMD...
//       defined names listed, workbooks changed through the API (XlsxEditCommands.cpp)
//   xlsx read-direct IN [--count]
//       every cell handed over as read, none kept (XlsxDirectCommands.cpp)
//   xlsx write-direct OUT --csv IN [--sheet NAME] [--numeric 1,3]
//       one sheet (the header as row 1) whose cells the writer asks for one by one
// An engine or writer error prints its message and exits 2; the destination stays as it was.
#include "exporters/UExcelWriter.h"

#include "conversion/UFileReader.h"

#include "foundation/UDataTypeUtil.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"

#include "tools/common/ToolCommands.h"
#include "tools/sstool/XlsxRead.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kEngineErrorExit = 2;
constexpr int kDirectMaxRows = 1048576;  // rows of a sheet

struct TXlsxArgs {
  std::string File;
  std::string Sheet;
  std::string Mode = "new";
  std::string Csv;
  std::set<int> Numeric;  // 1-based
  int Limit = 0;
  bool LimitSet = false;
  bool KeepMacros = false;  // xls targets: the component's keep-macros switch
};

int ParseNumber(const std::string& text, const std::string& option) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw tools::EUsage{option + " needs a number, not '" + text + "'"};
  return value;
}

std::set<int> ParseColumns(const std::string& text) {
  std::set<int> columns;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const int column = ParseNumber(text.substr(start, comma - start), "--numeric");
    if (column < 1) throw tools::EUsage{"--numeric columns start at 1"};
    columns.insert(column);
    start = comma + 1;
  }
  return columns;
}

TXlsxArgs ParseOptions(const std::vector<std::string>& args, std::size_t first) {
  TXlsxArgs parsed;
  for (std::size_t at = first; at < args.size(); at += 2) {
    if (args[at] == "--keep-macros") {  // a switch: no value follows
      parsed.KeepMacros = true;
      --at;
      continue;
    }
    if (at + 1 >= args.size()) throw tools::EUsage{args[at] + " needs a value"};
    const std::string& option = args[at];
    const std::string& value = args[at + 1];
    if (option == "--file")
      parsed.File = value;
    else if (option == "--sheet")
      parsed.Sheet = value;
    else if (option == "--mode")
      parsed.Mode = value;
    else if (option == "--csv")
      parsed.Csv = value;
    else if (option == "--numeric")
      parsed.Numeric = ParseColumns(value);
    else if (option == "--limit") {
      parsed.Limit = ParseNumber(value, option);
      parsed.LimitSet = true;
    } else
      throw tools::EUsage{"unknown option '" + option + "'"};
  }
  if (parsed.Csv.empty()) throw tools::EUsage{"--csv is required"};
  if (parsed.Mode != "new" && parsed.Mode != "replace" && parsed.Mode != "append")
    throw tools::EUsage{"--mode is new, replace or append"};
  return parsed;
}

// The writer's sequence as an Excel item runs it, with rows from the CSV file.
int RunWriter(const TXlsxArgs& args) {
  conversion::TTxtFileReader reader;
  reader.SetFileName(args.Csv);
  reader.SetDelimiter(',');
  reader.SetQuote('"');
  reader.SetEncoding("UTF-8");
  reader.SetHasHeader(true);
  exporters::TDirectExcelWriter writer;
  try {
    reader.Open();
    const int columns = reader.GetColumnCount();
    std::vector<std::string> names;
    for (int column = 0; column < columns; ++column) names.push_back(reader.GetFieldName(column));
    writer.SetFileName(args.File);
    writer.SetFieldNames(names);
    writer.SetSourceFieldNames(names);
    // The CSV's number columns hold decimal texts, as a DECIMAL column of the database gives
    // them: digits past a double's stay a text cell.
    for (int column = 0; column < columns; ++column)
      writer.SetFieldType(names[static_cast<std::size_t>(column)],
                          args.Numeric.count(column + 1) != 0 ? foundation::TFieldType::ftBCD
                                                              : foundation::TFieldType::ftString);
    writer.SetSheetName(args.Sheet);
    writer.SetRecordLimit(args.Limit);
    writer.SetKeepMacros(args.KeepMacros);
    writer.SetSaveType(args.Mode == "replace" ? "Replace" : "Append");
    writer.BackupFile(args.Mode == "new");
    writer.BeforeWork();
    for (; reader.HasNext(); reader.Next()) {
      writer.BeginRecord();
      for (int column = 0; column < columns; ++column)
        writer.SetValue(column, reader.GetValue(column));
      writer.Write();
    }
    writer.AfterWork();
    reader.Close();
  } catch (const std::exception& error) {
    writer.AbortWork();
    std::cerr << tools::MessageLines(error.what()) << "\n";
    return kEngineErrorExit;
  }
  return 0;
}

// Direct write: the writer asks for every cell of the sheet row by row (the header first),
// without a cell store. The records are counted first, so that the sheet ends with the last.
int RunWriteDirect(const TXlsxArgs& args) {
  const auto openCsv = [&args](conversion::TTxtFileReader& reader) {
    reader.SetFileName(args.Csv);
    reader.SetDelimiter(',');
    reader.SetQuote('"');
    reader.SetEncoding("UTF-8");
    reader.SetHasHeader(true);
    reader.Open();
  };
  try {
    int records = 0;
    {
      conversion::TTxtFileReader counter;
      openCsv(counter);
      for (; counter.HasNext(); counter.Next()) ++records;
      counter.Close();
    }
    if (records >= kDirectMaxRows) throw std::runtime_error("Too many records for one sheet");
    conversion::TTxtFileReader reader;
    openCsv(reader);
    const int columns = reader.GetColumnCount();
    sscore::TTessaroon5 book;
    book.GetItems(0).SetName(args.Sheet.empty() ? "Sheet1" : args.Sheet);
    book.SetDirectWrite(true);
    sscore::TXLSEventCell& event = book.GetManager().GetEventCell();
    event.SheetIndex = 0;
    event.FirstRow = 0;
    event.LastRow = records;  // the header and the records
    event.FirstCol = 0;
    event.LastCol = columns - 1;
    int row = 0;  // the CSV row the reader is at: 0 the header
    book.SetOnWriteCell([&](sscore::TXLSEventCell& cell) {
      if (cell.GetRow() != row) {
        if (row > 0) reader.Next();
        row = cell.GetRow();
      }
      const int column = cell.GetCol();
      const std::string value = row == 0 ? reader.GetFieldName(column) : reader.GetValue(column);
      if (value.empty()) return;
      double number = 0;
      const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (row > 0 && args.Numeric.count(column + 1) != 0 && failed == std::errc() &&
          end == value.data() + value.size() && std::isfinite(number))
        cell.SetAsFloat(number);
      else
        cell.SetAsString(value);
    });
    book.WriteToFile(args.File);
    reader.Close();
  } catch (const std::exception& error) {
    std::cerr << tools::MessageLines(error.what()) << "\n";
    return kEngineErrorExit;
  }
  return 0;
}

}  // namespace

int sstool::RunXlsx(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, static_cast<std::size_t>(-1));
  if (args[0] == "write") {
    tools::RequireArgs(args, 2, static_cast<std::size_t>(-1));
    TXlsxArgs parsed = ParseOptions(args, 2);
    if (!parsed.File.empty() || parsed.LimitSet || parsed.Mode != "new")
      throw tools::EUsage{"write takes OUT, --sheet, --csv and --numeric"};
    parsed.File = args[1];
    return RunWriter(parsed);
  }
  if (args[0] == "export") {
    TXlsxArgs parsed = ParseOptions(args, 1);
    if (parsed.File.empty()) throw tools::EUsage{"--file is required"};
    return RunWriter(parsed);
  }
  if (args[0] == "sheets" || args[0] == "dump" || args[0] == "roundtrip")
    return sstool::RunXlsxRead(args);
  if (args[0] == "names" || args[0] == "edit" || args[0] == "drawing")
    return sstool::RunXlsxEdit(args);
  if (args[0] == "read-direct") return sstool::RunXlsxDirect(args);
  if (args[0] == "write-direct") {
    tools::RequireArgs(args, 2, static_cast<std::size_t>(-1));
    TXlsxArgs parsed = ParseOptions(args, 2);
    if (!parsed.File.empty() || parsed.LimitSet || parsed.Mode != "new")
      throw tools::EUsage{"write-direct takes OUT, --sheet, --csv and --numeric"};
    parsed.File = args[1];
    return RunWriteDirect(parsed);
  }
  throw tools::EUsage{"unknown xlsx subcommand '" + args[0] + "'"};
}

namespace {

const bool kRegistered = tools::RegisterCommand(
    {"xlsx",
     "xlsx write OUT --sheet NAME --csv IN [--numeric 1,3] | export --file W --sheet NAME "
     "--mode new|replace|append --csv IN [--numeric 1,3] [--limit N] | sheets F | dump "
     "[--formatted] [--styles] IN | "
     "roundtrip IN OUT | names IN | drawing IN | edit IN OUT CMD... (delete-sheet N, insert-sheet "
     "N NAME, rename-sheet N NAME, col-xf COL XF, row-xf ROW XF, cell-xf REF XF, merge A1:C3, "
     "add-name NAME DEF [SHEET], delete-name NAME [SHEET], autofilter SHEET A1:C4, add-image SHEET "
     "PNG COL1 ROW1 COL2 ROW2, "
     "add-comment SHEET REF "
     "TEXT, select SHEET A1:B2, paper SHEET N, freeze SHEET REF, header SHEET TEXT, footer SHEET "
     "TEXT, protect SHEET [PASSWORD], unprotect SHEET, page-break SHEET ROW, active-sheet N, "
     "calc-mode manual|auto|auto-no-table) | read-direct IN [--count] | "
     "write-direct OUT --csv IN [--sheet NAME] [--numeric 1,3]",
     sstool::RunXlsx});

}  // namespace

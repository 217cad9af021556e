// Existing workbooks changed through the workbook API:
//   xlsx names IN          one line per defined name: NAME<TAB>SHEET<TAB>KIND<TAB>DEFINITION
//                          (SHEET empty for a workbook name; KIND 0 formula, 1 cell, 2 area,
//                          3 "#REF!" or another workbook's reference)
//   xlsx drawing IN        one line per sheet: NAME<TAB>IMAGES<TAB>SHAPES<TAB>TEXTBOXES<TAB>
//                          CHARTS<TAB>WORDARTS<TAB>HIGHEST OBJECT ID (1000 at least)
//   xls objects IN         one line per sheet: NAME<TAB>PICTURES<TAB>NOTES<TAB>TEXTBOXES<TAB>
//                          SHAPES, the xls drawing objects the API drawing holds ("-" for none)
//   xlsx edit IN OUT CMD... the commands applied in order, then OUT written. Sheets count from 0,
//                          COL is a column's letters, ROW a 1-based row, REF a cell as in A1:
//     delete-sheet N | insert-sheet N NAME | rename-sheet N NAME
//     col-xf COL XF | row-xf ROW XF | cell-xf REF XF       (on the first sheet)
//     merge A1:C3                                           (on the first sheet)
//     add-name NAME DEF [SHEET] | delete-name NAME [SHEET] | autofilter SHEET A1:C4
//     add-image SHEET PNG COL1 ROW1 COL2 ROW2
//     add-comment SHEET REF TEXT | select SHEET A1:B2 | paper SHEET N
//     freeze SHEET REF           (the cells above and left of REF stay; A1 unfreezes)
//     header SHEET TEXT | footer SHEET TEXT    (odd-page texts in the file's codes, "&CPage &P")
//     protect SHEET [PASSWORD] | unprotect SHEET | page-break SHEET ROW   (a break after ROW)
//     active-sheet N | calc-mode manual|auto|auto-no-table
// A read that fails prints "Can not read file ..." and exits 2; a command or write that fails
// prints its reason and exits 2 with OUT left as it was.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/core/api/XLSDrawing5.h"
#include "spreadsheet/core/api/XLSFormattedObj5.h"
#include "spreadsheet/core/api/XLSNames5.h"
#include "spreadsheet/core/api/XLSSheetWrappers5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include "tools/common/ToolCommands.h"
#include "tools/sstool/XlsxRead.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sstool {

namespace {

// Prints names and drawing counts of existing workbooks, or changes a workbook through a table of
// edit commands. The listing functions read the file, print one line per item and leave it alone.
// An edit runs in three stages: RunEdit splits the command line into steps using the table, reads
// the workbook, then runs the steps in order on that one book, so a later step sees what an
// earlier one did. The small parsers turn argument texts into indexes and throw ECommand on bad
// input, which RunEdit catches before anything reaches OUT.
constexpr int kEngineErrorExit = 2;

// A command's mistake in its own words; reported like an engine error.
struct ECommand : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the whole text as a decimal int; what names the argument in the message. from_chars skips
// no blanks and takes no plus sign, so " 5" and "+5" fail, while "-1" passes and is left to the
// caller's range check.
int Number(const std::string& text, const char* what) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text: "12x" parses as 12 but stops before the x. Empty text and
  // values too large for int are caught by ec.
  if (ec != std::errc() || end != text.data() + text.size())
    throw ECommand(std::string(what) + ": not a number: '" + text + "'");
  return value;
}

// Looks the sheet up when the command runs, not when the line is parsed, so N counts the sheets as
// earlier steps left them: after delete-sheet 0, the former sheet 1 is addressed as 0. The
// reference points into the book, which keeps ownership.
sscore::TXLSWorksheet& Sheet(sscore::TTessaroon5& book, const std::string& text) {
  const int index = Number(text, "sheet");
  if (index < 0 || index >= book.Count())
    throw ECommand("sheet: no sheet " + text + " (the workbook has " +
                   std::to_string(book.Count()) + ")");
  return book.GetItems(index);
}

// Fills col and row from a reference such as B3; the values count only when it returns, since a
// text that does not parse throws.
void CellRef(const std::string& text, int& col, int& row) {
  if (!ssruntime::RefStrToColRow(text, col, row)) throw ECommand("not a cell: '" + text + "'");
}

// Parses both corners straight into the area's fields, and throws rather than return an area that
// is only partly filled.
ssruntime::TXLSCellArea AreaRef(const std::string& text) {
  ssruntime::TXLSCellArea area;
  if (!ssruntime::AreaStrToColRow(text, area.Col1, area.Row1, area.Col2, area.Row2))
    throw ECommand("not an area: '" + text + "'");
  return area;
}

// Borrows the cell parser by adding a row: "C" is parsed as "C1" and the row dropped. The
// letters-only test has to come first, or "A1" would become "A11" and pass as column A. Lowercase
// letters are refused too.
int Column(const std::string& text) {
  int col = 0, row = 0;
  if (text.empty() || text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos ||
      !ssruntime::RefStrToColRow(text + "1", col, row))
    throw ECommand("not a column: '" + text + "'");
  return col;
}

// Turns the 1-based row of the command line into the 0-based one the API calls here take: "1"
// gives 0 and "1048576", the last row of an xlsx sheet, gives 1048575.
int Row(const std::string& text) {
  const int row = Number(text, "row");
  if (row < 1 || row > 1048576) throw ECommand("not a row: '" + text + "'");
  return row - 1;
}

// One entry of the command table. Run receives the arguments without the command word, and RunEdit
// guarantees at least Args of them, so the lambdas index those unchecked and test a.size() only
// for an optional one.
struct TCommand {
  std::size_t Args;
  std::function<void(sscore::TTessaroon5&, const std::vector<std::string>&)> Run;
  std::size_t MaxArgs = 0;  // 0: exactly Args
};

// The table is built on the first call and never changes afterwards, so RunEdit can keep pointers
// to its entries. Its keys serve a second purpose: they tell RunEdit where a command's optional
// arguments end. A new command word therefore also becomes a word that can't be given as an
// optional argument.
const std::map<std::string, TCommand>& Commands() {
  static const std::map<std::string, TCommand> commands = {
      {"delete-sheet",
       {1,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          // Keeps at least one sheet in the book; commands such as merge and col-xf address sheet
          // 0 without a check of their own.
          if (book.Count() == 1) throw ECommand("delete-sheet: the last sheet can not go");
          book.Delete(Sheet(book, a[0]).Index(), 1);
        }}},
      {"insert-sheet",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          // Sheet() is not used here because the place one past the last sheet is valid: a book of
          // three sheets accepts 0 to 3, and 3 appends.
          const int index = Number(a[0], "insert-sheet");
          if (index < 0 || index > book.Count())
            throw ECommand("insert-sheet: no place " + a[0]);
          if (book.SheetByName(a[1]) != nullptr)
            throw ECommand("insert-sheet: there is a sheet '" + a[1] + "' already");
          // The new sheet is fetched by the index it was inserted at and named afterwards; the
          // name was checked above, before the book changed.
          book.Insert(index, 1);
          book.GetItems(index).SetName(a[1]);
        }}},
      {"rename-sheet",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          sscore::TXLSWorksheet& sheet = Sheet(book, a[0]);
          sscore::TXLSWorksheet* other = book.SheetByName(a[1]);
          // Finding the sheet itself under the new name is no clash, so renaming a sheet to the
          // name it already has goes through.
          if (other != nullptr && other != &sheet)
            throw ECommand("rename-sheet: there is a sheet '" + a[1] + "' already");
          sheet.SetName(a[1]);
        }}},
      {"col-xf",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          // The XF index is set on the column object first and Apply called after it; row-xf and
          // cell-xf keep the same order.
          sscore::TXLSColumn& column = book.GetItems(0).Columns().GetItems(Column(a[0]));
          column.SetXFIndex(Number(a[1], "col-xf"));
          column.Apply();
        }}},
      {"row-xf",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          sscore::TXLSRow& row = book.GetItems(0).Rows().GetItems(Row(a[0]));
          row.SetXFIndex(Number(a[1], "row-xf"));
          row.Apply();
        }}},
      {"cell-xf",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          int col = 0, row = 0;
          CellRef(a[0], col, row);
          sscore::TXLSCell& cell = book.GetItems(0).Cell(col, row);
          cell.SetXFIndex(Number(a[1], "cell-xf"));
          cell.Apply();
        }}},
      {"merge",
       {1,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          book.GetItems(0).Model().MergedCells().IncludeArea(AreaRef(a[0]));
        }}},
      {"select",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          Sheet(book, a[0]).Select(AreaRef(a[1]));
        }}},
      {"add-name",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          // -1 stands for a workbook name, any other value for the sheet the name is local to.
          // delete-name uses the same convention.
          const int local = a.size() > 2 ? Sheet(book, a[2]).Index() : -1;
          book.AddName(a[0], a[1], local);
        },
        3}},
      {"delete-name",
       {1,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          const int local = a.size() > 1 ? Sheet(book, a[1]).Index() : -1;
          sscore::TXc12DefinedNames& names = book.GetManager().GetWorkbook().DefinedNames();
          // The search is made with the given scope: without SHEET it asks for the workbook name,
          // so a name local to a sheet needs its SHEET argument.
          const int index = names.FindLocal(a[0], local);
          if (index < 0) throw ECommand("delete-name: no name '" + a[0] + "'");
          // The entry is only marked, not taken out of the list; RunNames skips entries marked
          // this way.
          names.GetItems(index).SetDeleted(true);
        },
        2}},
      {"autofilter",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          // Sets only the filter's range, replacing one that was there.
          Sheet(book, a[0]).Model().AutoFilter().Ref = AreaRef(a[1]);
        }}},
      {"add-image",
       {6,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          sscore::TXLSWorksheet& sheet = Sheet(book, a[0]);
          const int col1 = Column(a[2]), row1 = Row(a[3]), col2 = Column(a[4]), row2 = Row(a[5]);
          // Equal corners pass, so a picture may be placed with both corners in one cell. The
          // check comes before the picture file is opened.
          if (col2 < col1 || row2 < row1) throw ECommand("add-image: the corners are reversed");
          ssruntime::TFileStream stream(a[1], ssruntime::TFileMode::fmOpenRead);
          sscore::TXc12GraphicImage* image =
              book.GetManager().GetGraphicManager().GetImages().AddImageFile(stream, a[1]);
          // The image has already been handed to the graphic manager at this point. Throwing is
          // still enough, because RunEdit then drops the whole book without writing it.
          if (image == nullptr || image->GetWidth() <= 0)
            throw ECommand("add-image: not a picture: " + a[1]);
          // The drawing refers to the picture by its index in the workbook's image list, so the
          // image must have been added there first.
          sheet.GetDrawing().InsertPicture(image->GetIndex(), col1, row1, col2, row2);
        }}},
      {"add-comment",
       {3,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          int col = 0, row = 0;
          CellRef(a[1], col, row);
          Sheet(book, a[0]).Comments().SetAsPlainText(col, row, a[2]);
        }}},
      {"paper",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          const int size = Number(a[1], "paper");
          if (size < 1 || size > 127) throw ECommand("paper: no paper size " + a[1]);
          Sheet(book, a[0]).SetPaperSize(size);
        }}},
      {"freeze",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          int col = 0, row = 0;
          // The zero-based position of REF is also the number of columns and rows that stay: C2
          // gives 2 and 1, A1 gives 0 and 0.
          CellRef(a[1], col, row);
          Sheet(book, a[0]).Pane().Freeze(col, row);
        }}},
      {"header",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          Sheet(book, a[0]).PrintSettings().HeaderFooter().SetHeader(a[1]);
        }}},
      {"footer",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          Sheet(book, a[0]).PrintSettings().HeaderFooter().SetFooter(a[1]);
        }}},
      {"protect",
       {1,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          Sheet(book, a[0]).Protection().Protect(a.size() > 1 ? a[1] : "");
        },
        2}},
      {"unprotect",
       {1,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          Sheet(book, a[0]).Protection().Unprotect();
        }}},
      {"page-break",
       {2,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          // Row() gives the 0-based row and the 1 moves past it: ROW 5 becomes 4, then 5, the
          // 0-based index of the first row after the break.
          Sheet(book, a[0]).PrintSettings().AddHorizPagebreak(Row(a[1]) + 1);
        }}},
      {"active-sheet",
       {1,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          book.WorkbookData().SetActiveSheet(Sheet(book, a[0]).Index(),
                                             book.GetManager().GetSheets());
        }}},
      {"calc-mode",
       {1,
        [](sscore::TTessaroon5& book, const std::vector<std::string>& a) {
          static const std::map<std::string, int> modes = {
              {"manual", 0}, {"auto", 1}, {"auto-no-table", 2}};
          // The match is exact, so "Manual" is refused.
          const auto mode = modes.find(a[0]);
          if (mode == modes.end()) throw ECommand("calc-mode: no mode '" + a[0] + "'");
          book.Options().SetCalcMode(mode->second);
        }}},
  };
  return commands;
}

// Lists the names in stored order, leaving out those marked deleted.
int RunNames(const std::string& fileName) {
  const auto book = ReadXlsxWorkbook(fileName);
  if (book == nullptr) return kEngineErrorExit;
  sscore::TXc12DefinedNames& names = book->GetManager().GetWorkbook().DefinedNames();
  for (int index = 0; index < names.Count(); ++index) {
    const sscore::TXc12DefinedName& name = names.GetItems(index);
    if (name.GetDeleted()) continue;
    // Only a TXLSName carries a kind and a definition; for another entry the line shows kind 0 and
    // the name's raw content.
    const auto* compiled = dynamic_cast<const sscore::TXLSName*>(&name);
    const int local = name.GetLocalSheet();
    // The range test keeps a sheet index outside the book from reaching GetItems; such a name is
    // printed with an empty SHEET, like a workbook name.
    std::cout << name.GetFileName() << "\t"
              << (local >= 0 && local < book->Count() ? book->GetItems(local).GetName() : "")
              << "\t" << (compiled != nullptr ? static_cast<int>(compiled->GetKind()) : 0) << "\t"
              << (compiled != nullptr ? compiled->GetDefinition() : name.GetContent()) << "\n";
  }
  return 0;
}

// ReadXlsxWorkbook has already printed the reason when it returns null, so only the exit code is
// left to give.
int RunDrawing(const std::string& fileName) {
  const auto book = ReadXlsxWorkbook(fileName);
  if (book == nullptr) return kEngineErrorExit;
  for (int index = 0; index < book->Count(); ++index) {
    sscore::TXLSWorksheet& sheet = book->GetItems(index);
    const sscore::TXLSDrawing& drawing = sheet.GetDrawing();
    std::cout << sheet.GetName() << "\t" << drawing.Images().Count() << "\t"
              << drawing.Shapes().Count() << "\t" << drawing.TextBoxes().Count() << "\t"
              << drawing.Charts().Count() << "\t" << drawing.WordArts().Count() << "\t"
              << drawing.MaxId() << "\n";
  }
  return 0;
}

int RunObjects(const std::string& fileName) {
  const auto book = ReadXlsxWorkbook(fileName);
  if (book == nullptr) return kEngineErrorExit;
  for (int index = 0; index < book->Count(); ++index) {
    sscore::TXLSWorksheet& sheet = book->GetItems(index);
    const sscore::TXLSXlsDrawingObjects* objects = sheet.GetDrawing().XlsObjects();
    std::cout << sheet.GetName();
    // The dash tells a sheet without xls drawing objects from one that has them but counts zero of
    // each kind.
    if (objects == nullptr)
      std::cout << "\t-\n";
    else
      std::cout << "\t" << objects->PictureCount() << "\t" << objects->NoteCount() << "\t"
                << objects->TextBoxCount() << "\t" << objects->ShapeCount() << "\n";
  }
  return 0;
}

// Usage mistakes leave as EUsage for the caller to report, while failures of a command or of the
// write are caught here. With no commands at all, the book is read and written to OUT unchanged by
// any step.
int RunEdit(const std::vector<std::string>& args) {
  if (args.size() < 3) throw tools::EUsage{"edit takes IN OUT CMD..."};
  // Every command is checked for its word and arguments before the file is read.
  std::vector<std::pair<const TCommand*, std::vector<std::string>>> steps;
  for (std::size_t at = 3; at < args.size();) {
    const auto found = Commands().find(args[at]);
    if (found == Commands().end()) throw tools::EUsage{"unknown edit command '" + args[at] + "'"};
    const TCommand& command = found->second;
    // MaxArgs 0 means no optional arguments: add-name takes 2 or 3, merge exactly 1.
    const std::size_t most = command.MaxArgs != 0 ? command.MaxArgs : command.Args;
    std::size_t count = 0;
    // Optional arguments end where the next command word starts.
    while (count < most && at + 1 + count < args.size() &&
           (count < command.Args || Commands().count(args[at + 1 + count]) == 0))
      ++count;
    // Required arguments are taken even when they equal a command word, so this fails only when
    // the line runs out: "insert-sheet 0 merge" names the new sheet merge.
    if (count < command.Args)
      throw tools::EUsage{args[at] + " takes " + std::to_string(command.Args) + " arguments"};
    steps.emplace_back(&command, std::vector<std::string>(args.begin() + static_cast<long>(at) + 1,
                                                          args.begin() + static_cast<long>(at) + 1 +
                                                              static_cast<long>(count)));
    // Steps over the word and its arguments. In "edit IN OUT protect 0 merge A1:C3", protect at 3
    // takes "0" and stops at the word merge, so at becomes 5; merge takes one argument and at
    // becomes 7, the end.
    at += 1 + count;
  }
  const auto book = ReadXlsxWorkbook(args[1]);
  if (book == nullptr) return kEngineErrorExit;
  const std::string& out = args[2];
  // Written beside OUT, so the rename stays within one directory and OUT is replaced only once the
  // write has finished.
  const std::string temporary = out + ".part";
  try {
    for (const auto& [command, arguments] : steps) command->Run(*book, arguments);
    // Must precede the write: the temporary name ends in ".part" and says nothing about the kind
    // of workbook.
    book->SetFilename(out);  // the kind of workbook follows OUT's extension
    book->WriteToFile(temporary);
    std::filesystem::rename(temporary, out);
  } catch (const std::exception& error) {
    // A command may fail before the temporary file exists; remove then merely returns an error,
    // which is ignored.
    std::remove(temporary.c_str());
    std::cerr << tools::MessageLines(error.what()) << "\n";
    return kEngineErrorExit;
  }
  return 0;
}

}  // namespace

// Dispatches on args[0], which must be present. RequireArgs counts that word too, so 2 means the
// word and IN. Any word not matched here is treated as an edit.
int RunXlsxEdit(const std::vector<std::string>& args) {
  if (args[0] == "names") {
    tools::RequireArgs(args, 2, 2);
    return RunNames(args[1]);
  }
  if (args[0] == "drawing") {
    tools::RequireArgs(args, 2, 2);
    return RunDrawing(args[1]);
  }
  if (args[0] == "objects") {
    tools::RequireArgs(args, 2, 2);
    return RunObjects(args[1]);
  }
  return RunEdit(args);
}

}  // namespace sstool

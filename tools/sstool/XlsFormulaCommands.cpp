// sstool xls setformula IN|- OUT SHEET!CELL=TEXT...: stores each formula text in the cell store
// as the xlsx reader stores a cell formula (without a result, so that readers calculate it) and
// writes OUT as an xls workbook, where the formulas are compiled into BIFF8 tokens. IN "-"
// starts from a new xls workbook. A formula that does not compile fails the write with its
// message and OUT is not written.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"
#include "tools/sstool/XlsxRead.h"

#include <string>
#include <vector>

namespace sstool {

int RunXlsSetFormula(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 4, 10'000);
  struct TAssignment {
    std::string Sheet;
    int Col = 0;
    int Row = 0;
    std::string Text;
  };
  std::vector<TAssignment> assignments;
  for (std::size_t at = 3; at < args.size(); ++at) {
    const std::string& item = args[at];
    const std::size_t equals = item.find('=');
    const std::size_t bang = equals == std::string::npos ? equals : item.rfind('!', equals);
    TAssignment assignment;
    if (bang == std::string::npos ||
        !ssruntime::RefStrToColRow(item.substr(bang + 1, equals - bang - 1), assignment.Col,
                                   assignment.Row))
      throw tools::EUsage{"expected SHEET!CELL=TEXT, got '" + item + "'"};
    assignment.Sheet = item.substr(0, bang);
    assignment.Text = item.substr(equals + 1);
    assignments.push_back(std::move(assignment));
  }
  return EngineCall([&] {
    sscore::TTessaroon5 book;
    ReadXlsOrNew(book, args[1]);
    for (const TAssignment& assignment : assignments) {
      sscore::TXLSWorksheet* sheet = book.SheetByName(assignment.Sheet);
      if (sheet == nullptr)
        throw ssxls::ESpreadsheetXls("No sheet \"" + assignment.Sheet + "\" in the workbook");
      sscore::TXLSCellMMU& cells = sheet->Cells();
      sscore::TXLSFormulaHelper& formula = cells.FormulaHelper();
      formula.Clear();
      formula.Col = assignment.Col;
      formula.Row = assignment.Row;
      formula.Formula = assignment.Text;
      formula.SetNoResult();
      cells.StoreFormula();
    }
    book.WriteToFile(args[2]);
    return 0;
  });
}

}  // namespace sstool

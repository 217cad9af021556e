// sstool xls convert IN OUT reads an .xls workbook (its notes and pictures reach the API sheets
// as comments and images), leaves the xls state (the model keeps its data) and writes OUT as an
// .xlsx workbook.
#include "tools/sstool/XlsConvert.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"

namespace sstool {

int RunXlsConvert(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 3, 3);
  return EngineCall([&] {
    sscore::TTessaroon5 book;
    book.ReadFromFile(args[1]);
    book.SetVersion(ssruntime::xvExcel2007);
    book.WriteToFile(args[2]);
    return 0;
  });
}

}  // namespace sstool

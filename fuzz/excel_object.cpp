// Bytes as the existing output workbook the Excel page reads: the file is loaded through the
// page's workbook reader, which counts each sheet's rows and reads its header texts. A file it
// cannot read must fail with the reader's message; one it reads must offer only sheets with
// rows, sum their rows, and give the same header texts through the 1-based cell getter.
#include "FuzzSupport.h"

#include "exporters/EExporters.h"
#include "exporters/UExcelObject.h"

#include "spreadsheet/core/api/Tessaroon5.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Kept for the whole process (never destroyed), so that the exit handler can still remove it.
const std::string& WorkbookFile() {
  static const std::string* const file = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("brannoch-fuzz-excel-object-" + std::to_string(::getpid()) + ".xlsx");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(WorkbookFile(), ignored);
    });
    return new std::string(path.string());
  }();
  return *file;
}

constexpr int kHeaderColumnsChecked = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(WorkbookFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  exporters::TNativeExcelObject excel;
  try {
    excel.Load(WorkbookFile());
  } catch (const exporters::EExporters& error) {
    const std::string prefix = "Can not read file \"" + WorkbookFile() + "\" as Excel file: ";
    if (std::string(error.what()).rfind(prefix, 0) != 0)
      fuzzing::Fail("read message", error.what());
    return 0;
  }
  int total = 0;
  for (const std::string& name : excel.SheetNames()) {
    if (excel.RowCount(name) <= 0) fuzzing::Fail("a sheet without rows is offered", name);
    total += excel.RowCount(name);
  }
  if (total != excel.TotalRows()) fuzzing::Fail("total rows");
  const sscore::TTessaroon5& workbook = excel.Workbook();
  for (int index = 0; index < workbook.Count(); ++index) {
    const std::vector<std::string>& header = excel.ColumnNames(workbook.GetItems(index).GetName());
    excel.SetCurrentSheet(index);
    const int columns = std::min(static_cast<int>(header.size()), kHeaderColumnsChecked);
    for (int column = 1; column <= columns; ++column) {
      const std::string text = excel.GetCellText(1, column);
      if (text != header[static_cast<std::size_t>(column - 1)])
        fuzzing::Fail("header text", text, header[static_cast<std::size_t>(column - 1)]);
      excel.GetCellVariant(1, column);
    }
  }
  return 0;
}

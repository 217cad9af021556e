// The xlsx subcommands that read existing workbooks (XlsxReadCommands.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sscore {
class TTessaroon5;
}  // namespace sscore

namespace sstool {

// The workbook of the file; null after printing "Can not read file "F" as Excel file: " and
// the reason. A password, when given, answers the workbook's password event.
std::unique_ptr<sscore::TTessaroon5> ReadXlsxWorkbook(const std::string& fileName,
                                                      const std::string* password = nullptr);
// args[0] is "read-direct" (XlsxDirectCommands.cpp).
int RunXlsxDirect(const std::vector<std::string>& args);
// args[0] is "names", "drawing" or "edit" (XlsxEditCommands.cpp).
int RunXlsxEdit(const std::vector<std::string>& args);

// args[0] is "write", "export" or one of the others of the xlsx command (XlsxCommands.cpp).
int RunXlsx(const std::vector<std::string>& args);

// args[0] is "sheets", "dump" or "roundtrip".
int RunXlsxRead(const std::vector<std::string>& args);

// args[0] is "setformula" (XlsFormulaCommands.cpp).
int RunXlsSetFormula(const std::vector<std::string>& args);
// args[0] is "addcondfmt" (XlsCondFmtCommands.cpp).
int RunXlsAddCondFmt(const std::vector<std::string>& args);
// args[0] is "copyshapes" (XlsCopyShapes.cpp).
int RunXlsCopyShapes(const std::vector<std::string>& args);

}  // namespace sstool

// sstool: exposes the spreadsheet engine on the command line for tests.
#include "spreadsheet/xls/XlsEngine.h"
#include "tools/common/ToolCommands.h"

int main(int argc, char** argv) {
  ssxls::RegisterXlsEngine();
  return tools::RunTool("sstool", argc, argv);
}

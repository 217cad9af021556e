// Program entry of brannoch.
#include "app/UBrannoch.h"
#include "database/db2/UDB2Util.h"
#include "spreadsheet/xls/XlsEngine.h"

#include "platform/Version.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "Brannoch " << platform::ProgramVersion() << "\n";
    return 0;
  }
  // Before anything else: the restart replaces this process.
  const std::string restartFailure = db2::EnsureCliDriverOnLibraryPath({argv, argv + argc});
  if (!restartFailure.empty()) std::cerr << restartFailure << "\n";
  ssxls::RegisterXlsEngine();
  return app::RunProgram(argc, argv);
}

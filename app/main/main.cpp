// Program entry of brannoch.
#include "app/UBrannoch.h"
#include "app/UCmdLineProcessor.h"
#include "database/db2/UDB2Util.h"
#include "spreadsheet/xls/XlsEngine.h"

#include "platform/RunSignals.h"
#include "platform/System.h"
#include "platform/Version.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // Asked for help or the version, the program answers and does nothing else: no database
  // client is looked for, no window opens.
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], "--help") == 0 || std::strcmp(argv[index], "-h") == 0) {
      std::cout << app::CommandLineUsage();
      return 0;
    }
    if (std::strcmp(argv[index], "--version") == 0) {
      std::cout << "Brannoch " << platform::ProgramVersion() << "\n";
      return 0;
    }
  }
  // A command-line run may hold a password from its arguments or its session: a crash must not
  // leave it in a core file.
  if (argc > 1 && !platform::DisableCoreDumps())
    std::cerr << "brannoch: core dumps could not be turned off\n";
  // Before anything else: the restart replaces this process.
  const std::string restartFailure = db2::EnsureCliDriverOnLibraryPath({argv, argv + argc});
  if (!restartFailure.empty()) std::cerr << restartFailure << "\n";
  ssxls::RegisterXlsEngine();
  // A command-line run that a crash or a stop signal ends says so, and leaves its temporary files
  // and locks behind no more than a run that failed.
  if (argc > 1) platform::InstallRunSignalHandlers();
  return app::RunProgram(argc, argv);
}

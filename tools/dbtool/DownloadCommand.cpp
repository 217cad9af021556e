// dbtool download URL FILE: prints "Download Complete." and exits 0, or prints "Download Failed."
// and the error (on stderr) and exits 1.
#include "conversion/UFileDownloader.h"
#include "tools/common/ToolCommands.h"

namespace {

// Prints the monitor's message lines.
class TConsoleMonitor : public conversion::TMockProgressMonitor {
 public:
  void SetMessage(const std::string& text) override { std::cout << text << std::endl; }
};

int RunDownload(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 2, 2);
  TConsoleMonitor monitor;
  conversion::TFileDownloader downloader(monitor);
  downloader.Download(args[0], args[1]);
  return 0;
}

const bool registered = tools::RegisterCommand({"download", "download URL FILE", RunDownload});

}  // namespace

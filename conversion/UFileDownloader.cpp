#include "conversion/UFileDownloader.h"

#include "platform/Http.h"

namespace conversion {

namespace {

// Downloads may be large: the connection has a time limit and the transfer ends when no byte
// comes for a minute, but a download as a whole may take as long as it needs. Stop ends a
// stalled transfer too.
constexpr long kNoTotalTimeLimit = 0;

}  // namespace

bool TFileDownloader::OnProgress(std::int64_t received, std::int64_t total) {
  if (FStopped) return false;
  if (FContentLength < 0 || (FContentLength == 0 && total > 0)) {
    FContentLength = total > 0 ? total : 0;
    FMonitor->SetTotal(FContentLength > 0 ? FContentLength : 100);
    FMonitor->StartTicking();
  }
  if (FContentLength > 0) {
    FMonitor->Progress(received);
  } else {
    FPseudoPosition += 5;
    if (FPseudoPosition > 90) FPseudoPosition = 80;
    FMonitor->Progress(FPseudoPosition);
  }
  return !FStopped;
}

void TFileDownloader::Download(const std::string& url, const std::string& file) {
  FMonitor->Reset();
  FStopped = false;
  FContentLength = -1;
  FPseudoPosition = 0;
  try {
    platform::HttpGetToFile(
        url, file,
        [this](std::int64_t received, std::int64_t total) { return OnProgress(received, total); },
        kNoTotalTimeLimit);
  } catch (const std::exception& error) {
    FMonitor->Progress(0);
    if (FStopped) {
      FMonitor->SetMessage("Download Stopped.");
      return;
    }
    // A stall says why: "Download Failed: no data for 60 s".
    const std::string what = error.what();
    const std::size_t reason = what.rfind(": ");
    const bool stalled = dynamic_cast<const platform::EHttpStalled*>(&error) != nullptr;
    FMonitor->SetMessage(stalled && reason != std::string::npos
                             ? "Download Failed" + what.substr(reason)
                             : std::string("Download Failed."));
    throw;
  }
  FMonitor->Finish(FContentLength > 0 ? FContentLength : 100);
  FMonitor->SetMessage("Download Complete.");
}

}  // namespace conversion

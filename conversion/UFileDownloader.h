// Downloads a URL into a file through the program's HTTP layer, reporting progress to a monitor.
// The body streams to a temporary file that replaces the target only when the whole body
// arrived with status 200: a failed or stopped download leaves the target as it was.
#pragma once

#include "conversion/UProgressMonitor.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace conversion {

class TFileDownloader : public foundation::TObject {
 public:
  explicit TFileDownloader(TProgressMonitor& monitor) : FMonitor(&monitor) {}

  // Resets the monitor, downloads, and ends with "Download Complete." (finished), "Download
  // Stopped." (position 0, after Stop; no exception) or "Download Failed." (position 0; the
  // error is raised again; "Download Failed: no data for 60 s" when the server went silent).
  void Download(const std::string& url, const std::string& file);
  // Ends the running transfer at its next progress notification.
  void Stop() { FStopped = true; }

 private:
  bool OnProgress(std::int64_t received, std::int64_t total);

  TProgressMonitor* FMonitor;  // not owned
  std::atomic<bool> FStopped = false;
  std::int64_t FContentLength = -1;  // -1 until the transfer starts, 0 when not told
  std::int64_t FPseudoPosition = 0;
};

}  // namespace conversion

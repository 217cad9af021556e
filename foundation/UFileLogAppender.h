// Log sink that appends each line to a text file, opening and closing it per line so that the
// line is on disk when the call returns and the file can be read or rotated between lines.
#pragma once

#include "foundation/ULogAppender.h"

#include <string>

namespace foundation {

// Appends "[yyyy-mm-dd hh:mm:ss:zzz] " + line + CR LF to the file (UTF-8), creating it when
// missing and never truncating it. Nothing for an empty file name. One process-wide lock keeps
// lines of concurrent callers whole. Throws EFoundation naming the file when it cannot be
// opened or written.
void AppendLogLine(const std::string& fileName, const std::string& line);

// A log file that cannot be written is told on stderr once per process and file, as the one
// line "brannoch: " + message: a scheduled run's mail then says why its log is missing, and the
// line reads like every other failure line of the command line.
void ReportLogFileFailure(const std::string& fileName, const std::string& message);

class TFileLogAppender : public TLogAppender {
 public:
  explicit TFileLogAppender(std::string fileName) : FFileName(std::move(fileName)) {}

  // Writes through AppendLogLine. A failing write never reaches the code that logged: it is
  // reported by ReportLogFileFailure, later ones are dropped quietly until a write works.
  void Append(const std::string& line) override;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
  // True while the last write failed (its failure has been reported on stderr).
  bool LastWriteFailed() const { return FFailureReported; }

 private:
  std::string FFileName;
  bool FFailureReported = false;
};

}  // namespace foundation

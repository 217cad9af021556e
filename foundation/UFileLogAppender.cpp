#include "foundation/UFileLogAppender.h"

#include "foundation/EFoundation.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>

namespace foundation {

namespace {
std::mutex& LogFileLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void AppendLogLine(const std::string& fileName, const std::string& line) {
  if (fileName.empty()) return;
  std::string record;
  record.reserve(line.size() + 32);
  record.append("[").append(LogTimeStamp()).append("] ").append(line).append("\r\n");
  const std::lock_guard<std::mutex> guard(LogFileLock());
  std::ofstream file(fileName, std::ios::binary | std::ios::app);
  if (!file) {
    throw EFoundation("Cannot open log file \"" + fileName + "\": " + std::strerror(errno));
  }
  file.write(record.data(), static_cast<std::streamsize>(record.size()));
  file.close();
  if (!file) throw EFoundation("Cannot write log file \"" + fileName + "\"");
}

void ReportLogFileFailure(const std::string& fileName, const std::string& message) {
  static std::mutex lock;
  static std::set<std::string> reported;
  const std::lock_guard<std::mutex> guard(lock);
  if (!reported.insert(fileName).second) return;
  std::cerr << "brannoch: " << message << std::endl;
}

void TFileLogAppender::Append(const std::string& line) {
  try {
    AppendLogLine(FFileName, line);
    FFailureReported = false;
  } catch (const EFoundation& error) {
    if (FFailureReported) return;
    FFailureReported = true;
    ReportLogFileFailure(FFileName, error.what());
  }
}

}  // namespace foundation

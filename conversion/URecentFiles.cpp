#include "conversion/URecentFiles.h"

#include "foundation/ULog.h"

#include "platform/UserReg.h"

#include <algorithm>
#include <exception>

namespace conversion {

namespace {

std::string ValueName(int index) {
  return "File" + std::to_string(index + 1);
}

}  // namespace

void TRecentFiles::Add(const std::string& fileName) {
  if (FKey.empty() || fileName.empty()) return;
  std::vector<std::string> files = Files();
  files.erase(std::remove(files.begin(), files.end(), fileName), files.end());
  files.insert(files.begin(), fileName);
  if (files.size() > static_cast<std::size_t>(kMaxFiles)) files.resize(kMaxFiles);
  std::vector<std::pair<std::string, std::string>> values;
  values.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    values.emplace_back(ValueName(static_cast<int>(i)), files[i]);
  try {
    // One change of the store: the list is never left half rewritten.
    platform::WriteUserRegValues(FKey, values);
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error("Can not update the recent files " + FKey + ": " +
                                     error.what());
  }
}

std::vector<std::string> TRecentFiles::Files() const {
  std::vector<std::string> files;
  for (int i = 0; i < kMaxFiles; ++i) {
    const auto value = platform::ReadUserRegValue(FKey, ValueName(i));
    if (!value || value->empty()) break;
    files.push_back(*value);
  }
  return files;
}

}  // namespace conversion

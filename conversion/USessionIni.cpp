#include "conversion/USessionIni.h"

#include "foundation/UFileUtil.h"

#include <filesystem>

namespace conversion {

TSessionIniReader::TSessionIniReader(const std::string& fileName)
    : foundation::TMyIniFile(ExpandFileName(fileName), TLoadOnce()) {}

TSessionIniWriter::TSessionIniWriter(std::string fileName)
    : FFileName(std::move(fileName)), FProfile(platform::TProfile::Load(FFileName)) {}

void TSessionIniWriter::WriteString(const std::string& section, const std::string& key,
                                    const std::string& value) {
  // Readers drop one pair of enclosing quotes, so a value that starts and ends with the same
  // quote ("MY TABLE" in an item list, a query ending in a quoted name) gets one more pair and
  // reads back as written.
  const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
  FProfile.Write(section, key, enclosed ? value.front() + value + value.back() : value);
}

void TSessionIniWriter::WriteInteger(const std::string& section, const std::string& key,
                                     long long value) {
  WriteString(section, key, std::to_string(value));
}

void TSessionIniWriter::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TSessionIniWriter::Save() {
  FProfile.Save(FFileName);
}

std::string ReadEncoding(const TSessionIniReader& ini, const std::string& section,
                         const std::string& fallback) {
  std::string encoding = ini.ReadString(section, "Encoding");
  if (!encoding.empty()) return encoding;
  return ini.ReadBool(section, "UseUnicode", false) ? "Unicode" : fallback;
}

std::string ReadSessionFileText(const std::string& fileName) {
  return foundation::ReadTextFile(fileName);
}

std::string ExpandFileName(const std::string& fileName) {
  if (fileName.empty()) return fileName;
  std::error_code error;
  const auto absolute = std::filesystem::absolute(fileName, error);
  return error ? fileName : absolute.lexically_normal().string();
}

}  // namespace conversion

#include "foundation/UMyIniFile.h"

#include "platform/Ini.h"

#include <charconv>
#include <limits>

namespace foundation {

TMyIniFile::TMyIniFile(std::string fileName, TLoadOnce)
    : FFileName(std::move(fileName)), FLoaded(platform::TProfile::Load(FFileName)) {}

const platform::TProfile& TMyIniFile::Content(platform::TProfile& now) const {
  if (FLoaded) return *FLoaded;
  now = platform::TProfile::Load(FFileName);
  return now;
}

void TMyIniFile::Reload() {
  if (FLoaded) FLoaded = platform::TProfile::Load(FFileName);
}

std::string TMyIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
  platform::TProfile now;
  auto value = Content(now).Read(section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

int TMyIniFile::ReadInteger(std::string_view section, std::string_view key,
                            int defaultValue) const {
  const std::string text = ReadString(section, key, "");
  std::string_view digits = text;
  int base = 10;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  long long value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return defaultValue;
  }
  value = negative ? -value : value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return defaultValue;
  }
  return static_cast<int>(value);
}

bool TMyIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMyIniFile::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) {
  platform::WriteProfileString(FFileName, section, key, value);
  Reload();
}

void TMyIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TMyIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TMyIniFile::SectionExists(std::string_view section) const {
  platform::TProfile now;
  return Content(now).HasSection(section);
}

bool TMyIniFile::ValueExists(std::string_view section, std::string_view key) const {
  platform::TProfile now;
  return Content(now).Read(section, key).has_value();
}

std::vector<std::string> TMyIniFile::ReadSections() const {
  platform::TProfile now;
  return Content(now).SectionNames();
}

std::vector<std::string> TMyIniFile::ReadSection(std::string_view section) const {
  platform::TProfile now;
  return Content(now).KeyNames(section);
}

void TMyIniFile::EraseSection(std::string_view section) {
  platform::TProfile profile = platform::TProfile::Load(FFileName);
  if (profile.EraseSection(section)) profile.Save(FFileName);
  Reload();
}

void TMyIniFile::DeleteKey(std::string_view section, std::string_view key) {
  platform::TProfile profile = platform::TProfile::Load(FFileName);
  if (profile.DeleteKey(section, key)) profile.Save(FFileName);
  Reload();
}

}  // namespace foundation

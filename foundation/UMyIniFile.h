// TMyIniFile: the ini reader through which option models and logon options load session files.
// Values of any length are read whole (long SQL queries live in them); every read goes to the
// file afresh, as the profile functions do, so a write is seen by the next read at once. A reader
// made to read many keys at one moment (TLoadOnce) reads the file once, when it is made, and
// again after each write of its own.
#pragma once

#include "platform/Ini.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class TMyIniFile {
 public:
  explicit TMyIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
  struct TLoadOnce {};
  // Throws platform::EPlatform when the file exists but cannot be read.
  TMyIniFile(std::string fileName, TLoadOnce);

  const std::string& FileName() const { return FFileName; }

  // The value, or the default when the section or key is missing. Blanks around the value and
  // one pair of enclosing quotes are removed. Throws platform::EPlatform when the file exists but
  // cannot be read.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // The value as a decimal or "0x" hexadecimal integer; the default when missing or not a number.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // True when the value is a non-zero integer (1 and -1 both read as true).
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Writes the value, keeping all other lines and sections; creates the file when missing.
  // Throws platform::EPlatform when the file cannot be written or the value holds a line break.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Writes 1 or 0.
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Section names in file order; key names of one section in file order.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;

  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

 private:
  // The file's content: the one loaded once, or the file as it is now (loaded into now).
  const platform::TProfile& Content(platform::TProfile& now) const;
  // After a write: the content loaded once is loaded again.
  void Reload();

  std::string FFileName;
  std::optional<platform::TProfile> FLoaded;
};

}  // namespace foundation

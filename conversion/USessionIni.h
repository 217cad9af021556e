// Ini access of the option models: every model reads its keys from the session file afresh and
// writes them into the file keeping all other keys and sections, so one session file can be
// shared by models that know nothing of each other.
#pragma once

#include "foundation/UMyIniFile.h"

#include "platform/Ini.h"

#include <string>

namespace conversion {

// Reads keys of a session file: the long-value reader on the expanded file name, the file read
// once when the reader is made (a model reads its keys at one moment). A missing file reads as
// empty; Booleans are integers (1 and -1 are true).
class TSessionIniReader : public foundation::TMyIniFile {
 public:
  explicit TSessionIniReader(const std::string& fileName);
  using foundation::TMyIniFile::ReadString;
  std::string ReadString(const std::string& section, const std::string& key) const {
    return TMyIniFile::ReadString(section, key, "");
  }
};

// Writes the keys of one model into a session file; Save writes the file once, keeping every
// other line.
class TSessionIniWriter {
 public:
  explicit TSessionIniWriter(std::string fileName);

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, long long value);
  // Booleans are written 1 and 0.
  void WriteBool(const std::string& section, const std::string& key, bool value);
  // Throws when the file cannot be written.
  void Save();

 private:
  std::string FFileName;
  platform::TProfile FProfile;
};

// The "Encoding" of a file or folder destination; older files say "UseUnicode" instead (true
// gives "Unicode"). Otherwise fallback: the format's default 8-bit encoding ("ANSI"; JSON, whose
// readers take UTF-8 only, "UTF-8").
std::string ReadEncoding(const TSessionIniReader& ini, const std::string& section,
                         const std::string& fallback);

// The whole text of a session file, decoded (UTF-8, UTF-16 with a mark, else Windows-1252);
// throws when the file cannot be read.
std::string ReadSessionFileText(const std::string& fileName);

// The absolute form of a file name, as the readers open it.
std::string ExpandFileName(const std::string& fileName);

}  // namespace conversion

// Ini ("profile") files with the rules the program's session and option files were written under:
// section and key names compare without regard to case and surrounding blanks; the first
// occurrence of a section, and of a key inside it, wins; values lose surrounding blanks and one
// pair of enclosing quotes; lines starting with ";" are comments. Writing a value keeps every
// other line, comment and section as it was.
//
// Files are read as UTF-8, UTF-16 with a byte-order mark, or Windows-1252 (DecodeTextFile), and
// written as UTF-8 without a mark, keeping the file's line breaks (LF for a new file).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One ini file held in memory as its lines.
class TProfile {
 public:
  // The profile of the file; empty when the file does not exist. Throws EPlatform when it exists
  // but cannot be read.
  static TProfile Load(const std::string& path);
  static TProfile Parse(std::string_view text);

  // The value of the key in the first section of that name; nothing when either is missing.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;

  // Sets the key in the first section of that name: replaces the key's first line, or adds a
  // line after the section's last entry, or adds the section at the end. The value is written as
  // given, except that invalid UTF-8 in it (or in a name) becomes U+FFFD: the file stays UTF-8,
  // so that its other values read back as they were. Throws EPlatform when a name or the value
  // cannot be stored in an ini line (line breaks, "=" in a key, an empty key).
  void Write(std::string_view section, std::string_view key, std::string_view value);

  // Adds an empty section at the end when no section of that name exists.
  void AddSection(std::string_view section);

  // Removes every line of the key in the first section of that name; false when there was none.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every section of that name with its lines; false when there was none.
  bool EraseSection(std::string_view section);

  bool HasSection(std::string_view section) const;
  // Section names in file order, each once (first spelling).
  std::vector<std::string> SectionNames() const;
  // Key names of the first section of that name in file order, each once (first spelling).
  std::vector<std::string> KeyNames(std::string_view section) const;

  // The file text, UTF-8.
  std::string Text() const;
  // Writes Text() to the file by replace-and-rename. Throws EPlatform naming the file.
  void Save(const std::string& path) const;

 private:
  struct TRange {
    std::size_t Header;  // index of the "[section]" line
    std::size_t End;     // one past the section's last line
  };
  std::optional<TRange> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const TRange& range, std::string_view key) const;

  std::vector<std::string> FLines;
  std::string FLineBreak = "\n";
};

// Reads one value from the file afresh, as the profile functions do; nothing when the file,
// section or key is missing. Throws EPlatform when the file exists but cannot be read.
std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key);

// Writes one value into the file, keeping all its other lines; creates the file when missing.
void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace platform

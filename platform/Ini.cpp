#include "platform/Ini.h"

#include "platform/EPlatform.h"
#include "platform/Files.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/Utf16.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::string_view Trim(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The section name of a "[name]" line; nothing for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (!line.starts_with('[')) return std::nullopt;
  line.remove_prefix(1);
  // The last "]" ends the name, so names holding "]" read back as written.
  const std::size_t close = line.rfind(']');
  return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

struct TEntry {
  std::string_view Key;
  std::string_view Value;
};

// The key and value of a "key=value" line; nothing for comments and lines without "=".
std::optional<TEntry> EntryOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';') return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view value = Trim(line.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return TEntry{Trim(line.substr(0, equals)), value};
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

// Built by appending: g++ 12 warns falsely (-Wrestrict) on "[" + std::string + "]".
std::string SectionLine(std::string_view section) {
  std::string line;
  line.reserve(section.size() + 2);
  line += '[';
  line += Trim(section);
  line += ']';
  return line;
}

}  // namespace

TProfile TProfile::Load(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) return TProfile();
  return Parse(DecodeTextFile(ReadFileBytes(path)));
}

TProfile TProfile::Parse(std::string_view text) {
  TProfile profile;
  if (text.find("\r\n") != std::string_view::npos) profile.FLineBreak = "\r\n";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    profile.FLines.emplace_back(line);
  }
  return profile;
}

std::optional<TProfile::TRange> TProfile::FindSection(std::string_view section) const {
  const std::string_view wanted = Trim(section);
  for (std::size_t index = 0; index < FLines.size(); ++index) {
    const auto name = SectionOf(FLines[index]);
    if (!name || !SameTextIgnoringCase(*name, wanted)) continue;
    std::size_t end = index + 1;
    while (end < FLines.size() && !SectionOf(FLines[end])) ++end;
    return TRange{index, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> TProfile::FindKey(const TRange& range, std::string_view key) const {
  const std::string_view wanted = Trim(key);
  for (std::size_t index = range.Header + 1; index < range.End; ++index) {
    const auto entry = EntryOf(FLines[index]);
    if (entry && SameTextIgnoringCase(entry->Key, wanted)) return index;
  }
  return std::nullopt;
}

std::optional<std::string> TProfile::Read(std::string_view section, std::string_view key) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  const auto line = FindKey(*range, key);
  if (!line) return std::nullopt;
  return std::string(EntryOf(FLines[*line])->Value);
}

namespace {

void CheckSectionName(std::string_view section) {
  if (HasLineBreak(section) || Trim(section).empty()) {
    throw EPlatform("ini section name '" + std::string(section) + "' cannot be stored");
  }
}

}  // namespace

void TProfile::AddSection(std::string_view sectionText) {
  const std::string section = SanitizeUtf8(sectionText);
  CheckSectionName(section);
  if (!FindSection(section)) FLines.push_back(SectionLine(section));
}

void TProfile::Write(std::string_view sectionText, std::string_view keyText,
                     std::string_view valueText) {
  // A file is read as UTF-8 only when all of it is: one stray byte would make every other
  // value read as Windows-1252 (DecodeTextFile).
  const std::string section = SanitizeUtf8(sectionText);
  const std::string key = SanitizeUtf8(keyText);
  const std::string value = SanitizeUtf8(valueText);
  const std::string_view keyName = Trim(key);
  CheckSectionName(section);
  if (keyName.empty() || HasLineBreak(key) || key.find('=') != key.npos || keyName.front() == '[' ||
      keyName.front() == ';') {
    throw EPlatform("ini key '" + std::string(key) + "' in section '" + std::string(section) +
                    "' cannot be stored");
  }
  if (HasLineBreak(value)) {
    throw EPlatform("ini value of key '" + std::string(key) + "' in section '" +
                    std::string(section) + "' holds a line break, which an ini line cannot keep");
  }
  const std::string line = std::string(keyName) + "=" + std::string(value);
  const auto range = FindSection(section);
  if (!range) {
    FLines.push_back(SectionLine(section));
    FLines.push_back(line);
    return;
  }
  if (const auto existing = FindKey(*range, key)) {
    FLines[*existing] = std::string(EntryOf(FLines[*existing])->Key) + "=" + std::string(value);
    return;
  }
  std::size_t insertAt = range->End;
  while (insertAt > range->Header + 1 && Trim(FLines[insertAt - 1]).empty()) --insertAt;
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
}

bool TProfile::DeleteKey(std::string_view section, std::string_view key) {
  const auto range = FindSection(section);
  if (!range) return false;
  bool deleted = false;
  for (std::size_t index = range->End; index-- > range->Header + 1;) {
    const auto entry = EntryOf(FLines[index]);
    if (!entry || !SameTextIgnoringCase(entry->Key, Trim(key))) continue;
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(index));
    deleted = true;
  }
  return deleted;
}

bool TProfile::EraseSection(std::string_view section) {
  bool erased = false;
  while (const auto range = FindSection(section)) {
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(range->Header),
                 FLines.begin() + static_cast<std::ptrdiff_t>(range->End));
    erased = true;
  }
  return erased;
}

bool TProfile::HasSection(std::string_view section) const {
  return FindSection(section).has_value();
}

std::vector<std::string> TProfile::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& line : FLines) {
    const auto name = SectionOf(line);
    if (!name) continue;
    bool seen = false;
    for (const auto& known : names) seen = seen || SameTextIgnoringCase(known, *name);
    if (!seen) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::string> TProfile::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  const auto range = FindSection(section);
  if (!range) return names;
  for (std::size_t index = range->Header + 1; index < range->End; ++index) {
    const auto entry = EntryOf(FLines[index]);
    if (!entry) continue;
    bool seen = false;
    for (const auto& known : names) seen = seen || SameTextIgnoringCase(known, entry->Key);
    if (!seen) names.emplace_back(entry->Key);
  }
  return names;
}

std::string TProfile::Text() const {
  std::string text;
  for (const auto& line : FLines) text += line + FLineBreak;
  return text;
}

void TProfile::Save(const std::string& path) const {
  ReplaceFile(path, Text());
}

std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
  return TProfile::Load(path).Read(section, key);
}

void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  TProfile profile = TProfile::Load(path);
  profile.Write(section, key, value);
  profile.Save(path);
}

}  // namespace platform

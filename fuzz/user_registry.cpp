// The settings store (the current user's registry file, which holds saved logons): any bytes in
// the store file read without a crash or a hang. The input's first three lines name a key, a
// value name and a value that is then written: it reads back as written, and no other value of
// the store changes.
#include "FuzzSupport.h"

#include "platform/EPlatform.h"
#include "platform/Ini.h"
#include "platform/TextCase.h"
#include "platform/UserReg.h"
#include "platform/Utf16.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace {

// A configuration folder of this process in memory (/dev/shm) where there is one: the store is
// written for every input.
const std::string& StorePath() {
  static const std::string path = [] {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::filesystem::path folder =
        base / ("fuzz_user_registry." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    static const struct TRemover {
      std::filesystem::path Folder;
      ~TRemover() {
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
      }
    } remover{folder};
    return platform::UserRegistryPath();
  }();
  return path;
}

std::string_view NextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line;
}

// Names that the store takes for one: without regard to case, surrounding blanks and the "\"
// around a key path.
bool SameSpot(std::string_view spelled, std::string_view other) {
  const auto strip = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\\'))
      text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\\'))
      text.remove_suffix(1);
    return std::string(text);
  };
  return platform::SameTextIgnoringCase(strip(spelled), strip(other));
}

// Every value of the store as the registry functions read it, by section and key name as the
// file spells them.
std::map<std::pair<std::string, std::string>, std::optional<std::string>> ReadAll(
    const platform::TProfile& store) {
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> values;
  for (const std::string& section : store.SectionNames())
    for (const std::string& name : store.KeyNames(section))
      values[{section, name}] = platform::ReadUserRegValue(section, name);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzzing::AsText(data, size);
  const std::string key(NextLine(rest));
  const std::string name(NextLine(rest));
  const std::string value(NextLine(rest));
  const std::string& path = StorePath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(rest.data(), rest.size());

  const platform::TProfile before = platform::TProfile::Load(path);
  const auto values = ReadAll(before);
  for (const std::string& sub : platform::UserRegSubKeys(key))
    (void)platform::UserRegKeyExists(sub);
  (void)platform::UserRegValueNames(key);

  try {
    platform::WriteUserRegValue(key, name, value);
  } catch (const platform::EPlatform&) {
    return 0;  // a value, name or key the store cannot hold is refused
  }
  // Invalid UTF-8 is stored as U+FFFD, so that the store stays UTF-8.
  const std::string stored = platform::SanitizeUtf8(value);
  const std::optional<std::string> back = platform::ReadUserRegValue(key, name);
  if (back != stored)
    fuzzing::Fail("a written value reads back otherwise", stored, back.value_or("<none>"));
  for (const auto& [where, earlier] : values) {
    const std::optional<std::string> now = platform::ReadUserRegValue(where.first, where.second);
    if (now == earlier) continue;
    // The value written may be this one under another spelling of its key or name.
    if (now == stored && SameSpot(where.first, key) && SameSpot(where.second, name)) continue;
    fuzzing::Fail("writing one value changed another", where.first + " / " + where.second,
                  earlier.value_or("<none>") + " -> " + now.value_or("<none>"));
  }
  return 0;
}

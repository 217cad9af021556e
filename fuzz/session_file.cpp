// Session files: any bytes as an ini profile, then as a session file loaded through the session
// object factory (the first byte picks the file's extension, which names the session kind when
// the file does not). Loading must end in a session or in the program's error.
#include "FuzzSupport.h"

#include "conversion/UConvertSession.h"
#include "conversion/USessionObjectFactory.h"
#include "platform/EBrannoch.h"
#include "platform/Ini.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// A folder of this process for the session file, and as home, configuration and data folder,
// so that nothing the load touches lies outside it. In memory: every load writes the session
// into the recent files of the user's registry store, which flushes the store to its disk.
const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    const auto path =
        fuzzing::MemoryFolderBase() / ("brannoch-fuzz-session-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    ::setenv("HOME", path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return path;
  }();
  return folder;
}

conversion::TConvertSessionObjectFactory& Factory() {
  static const std::unique_ptr<conversion::TConvertSessionObjectFactory> factory = [] {
    auto created = conversion::TLombericSessionObjectFactory::Create();
    conversion::SetSessionObjectFactory(created.get());
    return created;
  }();
  return *factory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 65536) return 0;
  const std::string_view text = fuzzing::AsText(data + 1, size - 1);
  try {
    const platform::TProfile profile = platform::TProfile::Parse(text);
    for (const auto& section : profile.SectionNames())
      for (const auto& key : profile.KeyNames(section)) (void)profile.Read(section, key);
  } catch (const EBrannoch&) {
  }

  static const char* const kExtensions[] = {".uld", ".ulq", ".uls", ".ula"};
  const auto file = WorkFolder() / (std::string("session") + kExtensions[data[0] % 4]);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  try {
    const auto session = Factory().NewSessionFromFile(file.string());
    (void)session->GetItemCount();
    (void)session->GetSummary();
  } catch (const EBrannoch&) {
    // not a session file we can load, refused with a message
  }
  return 0;
}

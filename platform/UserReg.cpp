#include "platform/UserReg.h"

#include "platform/EPlatform.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Ini.h"
#include "platform/TextCase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

constexpr unsigned kStoreMode = 0600;  // holds encrypted passwords of saved logons

// Key paths compare without regard to case and without leading or trailing "\".
std::string NormalizeKey(const std::string& key) {
  std::size_t begin = 0;
  std::size_t end = key.size();
  while (begin < end && key[begin] == '\\') ++begin;
  while (end > begin && key[end - 1] == '\\') --end;
  return key.substr(begin, end - begin);
}

// Holds the store's exclusive lock from construction to destruction. The lock lives on a file of
// its own: the store itself is replaced by rename, and a lock on a replaced inode locks nothing.
class TStoreLock {
 public:
  explicit TStoreLock(const std::string& storePath) {
    const std::string folder = std::filesystem::path(storePath).parent_path().string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      throw EPlatform("Cannot create folder \"" + folder + "\". " + error.message());
    }
    const std::string lockPath = storePath + ".lock";
    FHandle = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kStoreMode);
    if (FHandle < 0) {
      throw EPlatform("Cannot open file \"" + lockPath + "\". " + std::strerror(errno));
    }
    while (::flock(FHandle, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int error2 = errno;
      ::close(FHandle);
      throw EPlatform("Cannot lock file \"" + lockPath + "\". " + std::strerror(error2));
    }
  }
  ~TStoreLock() { ::close(FHandle); }  // closing releases the lock
  TStoreLock(const TStoreLock&) = delete;
  TStoreLock& operator=(const TStoreLock&) = delete;

 private:
  int FHandle = -1;
};

std::string RequireStorePath() {
  std::string path = UserRegistryPath();
  if (path.empty()) throw EPlatform("The user registry has no place: no home folder is known");
  return path;
}

// Runs change on the store under the lock and saves the result when change returns true.
template <typename TChange>
void ChangeStore(TChange change) {
  const std::string path = RequireStorePath();
  const TStoreLock lock(path);
  TProfile store = TProfile::Load(path);
  if (change(store)) ReplaceFile(path, store.Text(), kStoreMode);
}

TProfile LoadStore() {
  const std::string path = UserRegistryPath();
  return path.empty() ? TProfile() : TProfile::Load(path);
}

// Reading a profile drops surrounding blanks and one pair of quotes; a value that would lose
// either is wrapped in double quotes, which the reader then removes again.
std::string StoredForm(const std::string& value) {
  if (value.empty()) return value;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (isBlank(value.front()) || isBlank(value.back()) || quoted) return "\"" + value + "\"";
  return value;
}

}  // namespace

std::string UserRegistryPath() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/Tarvolin/registry.ini";
}

std::optional<std::string> ReadUserRegValue(const std::string& key, const std::string& name) {
  return LoadStore().Read(NormalizeKey(key), name);
}

void WriteUserRegValue(const std::string& key, const std::string& name, const std::string& value) {
  ChangeStore([&](TProfile& store) {
    store.Write(NormalizeKey(key), name, StoredForm(value));
    return true;
  });
}

void WriteUserRegValues(const std::string& key,
                        const std::vector<std::pair<std::string, std::string>>& values) {
  if (values.empty()) return;
  ChangeStore([&](TProfile& store) {
    const std::string normalized = NormalizeKey(key);
    for (const auto& [name, value] : values) store.Write(normalized, name, StoredForm(value));
    return true;
  });
}

void DeleteUserRegValue(const std::string& key, const std::string& name) {
  ChangeStore([&](TProfile& store) { return store.DeleteKey(NormalizeKey(key), name); });
}

bool UserRegKeyExists(const std::string& key) {
  const std::string wanted = NormalizeKey(key);
  const std::string prefix = UpperCaseText(wanted) + "\\";
  for (const auto& section : LoadStore().SectionNames()) {
    if (SameTextIgnoringCase(section, wanted) || UpperCaseText(section).starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

void CreateUserRegKey(const std::string& key) {
  if (UserRegKeyExists(key)) return;
  ChangeStore([&](TProfile& store) {
    if (store.HasSection(NormalizeKey(key))) return false;
    store.AddSection(NormalizeKey(key));
    return true;
  });
}

void DeleteUserRegKey(const std::string& key) {
  const std::string wanted = NormalizeKey(key);
  const std::string prefix = UpperCaseText(wanted) + "\\";
  ChangeStore([&](TProfile& store) {
    bool changed = false;
    for (const auto& section : store.SectionNames()) {
      if (SameTextIgnoringCase(section, wanted) || UpperCaseText(section).starts_with(prefix)) {
        changed = store.EraseSection(section) || changed;
      }
    }
    return changed;
  });
}

std::vector<std::string> UserRegSubKeys(const std::string& key) {
  const std::string wanted = NormalizeKey(key);
  const std::string prefix = wanted.empty() ? std::string() : UpperCaseText(wanted) + "\\";
  const auto separators = static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), '\\'));
  std::vector<std::string> names;
  for (const auto& section : LoadStore().SectionNames()) {
    const std::string upper = UpperCaseText(section);
    if (!upper.starts_with(prefix)) continue;
    // Skip as many "\\" of the original name as the prefix holds (upper-casing may change
    // byte lengths, so the prefix's length cannot be used).
    std::size_t start = 0;
    for (std::size_t level = 0; level < separators; ++level) start = section.find('\\', start) + 1;
    const std::string child = section.substr(start, section.find('\\', start) - start);
    const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& known) {
      return SameTextIgnoringCase(known, child);
    });
    if (!child.empty() && !seen) names.push_back(child);
  }
  std::sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
    return UpperCaseText(left) < UpperCaseText(right);
  });
  return names;
}

std::vector<std::string> UserRegValueNames(const std::string& key) {
  return LoadStore().KeyNames(NormalizeKey(key));
}

}  // namespace platform

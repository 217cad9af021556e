#include "platform/System.h"

#include "platform/EPlatform.h"
#include "platform/Files.h"
#include "platform/Utf16.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

// The PRETTY_NAME value of os-release, unquoted; empty when missing.
std::string OsReleaseName() {
  std::string content;
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    try {
      content = ReadFileBytes(path);
      break;
    } catch (const EPlatform&) {
      continue;  // the second location is the standard fallback
    }
  }
  std::string_view rest = content;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.starts_with("PRETTY_NAME=")) continue;
    line.remove_prefix(12);
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
        line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    return std::string(line);
  }
  return {};
}

// A locale object for the user's settings of the given categories; released by its owner.
class TUserLocale {
 public:
  explicit TUserLocale(int mask) : FLocale(newlocale(mask, "", static_cast<locale_t>(0))) {}
  ~TUserLocale() {
    if (FLocale != static_cast<locale_t>(0)) freelocale(FLocale);
  }
  TUserLocale(const TUserLocale&) = delete;
  TUserLocale& operator=(const TUserLocale&) = delete;
  bool Valid() const { return FLocale != static_cast<locale_t>(0); }
  std::string Info(nl_item item) const { return nl_langinfo_l(item, FLocale); }

 private:
  locale_t FLocale;
};

std::string UserLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

}  // namespace

std::string OSVersionText() {
  const std::string name = OsReleaseName();
  utsname system{};
  if (uname(&system) != 0) return name;
  const std::string kernel =
      std::string(system.sysname) + " " + system.release + " " + system.machine;
  return name.empty() ? kernel : name + " (" + kernel + ")";
}

std::string SystemLanguageName() {
  const TUserLocale locale(LC_ALL_MASK);
  if (locale.Valid()) {
    const std::string language = locale.Info(_NL_IDENTIFICATION_LANGUAGE);
    const std::string territory = locale.Info(_NL_IDENTIFICATION_TERRITORY);
    if (!language.empty() && !territory.empty()) return language + " (" + territory + ")";
    if (!language.empty()) return language;
  }
  return UserLocaleName();
}

std::string DecimalSeparator() {
  const TUserLocale locale(LC_NUMERIC_MASK);
  if (!locale.Valid()) return ".";
  const std::string separator = SanitizeUtf8(locale.Info(RADIXCHAR));
  return separator.empty() ? "." : separator;
}

std::optional<std::string> GetEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnvironmentVariable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::string RunShellCommand(const std::string& command, const std::string& folder) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char shell[] = "/bin/sh";
  char option[] = "-c";
  char* arguments[] = {shell, option, const_cast<char*>(command.c_str()), nullptr};
  pid_t child = 0;
  const int started = posix_spawn(&child, shell, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);  // only the child writes; our copy would keep the pipe open forever

  std::string output;
  if (started == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      output.append(buffer, static_cast<std::size_t>(count));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(pipeEnds[0]);
  return SanitizeUtf8(output);
}

bool IsPortListening(int port) {
  if (port <= 0 || port > 65535) return false;
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  // SO_REUSEADDR lets the bind pass over connections in TIME_WAIT, so only a listener blocks it.
  const int on = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool inUse =
      ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno == EADDRINUSE;
  ::close(probe);
  return inUse;
}

bool DisableCoreDumps() {
  struct rlimit limit {};
  bool done = ::getrlimit(RLIMIT_CORE, &limit) == 0;
  if (done) {
    limit.rlim_cur = 0;
    done = ::setrlimit(RLIMIT_CORE, &limit) == 0;
  }
  return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && done;
}

}  // namespace platform

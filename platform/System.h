// Facts about the running system and the process: operating system, locale words, environment,
// shell commands and local ports.
#pragma once

#include <optional>
#include <string>

namespace platform {

// "<PRETTY_NAME of /etc/os-release> (<kernel name> <release> <machine>)", for instance
// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64 x86_64)". Either part alone when the
// other cannot be read.
std::string OSVersionText();

// The language of the user's locale (LC_ALL, LC_MESSAGES, LANG) as "<language> (<territory>)"
// from the locale's identification, for instance "German (Germany)"; the locale's own name
// ("C.UTF-8") when it names no language.
std::string SystemLanguageName();

// The decimal separator of the user's numeric locale (one character, UTF-8); "." when the locale
// cannot be loaded. Read through a private locale object: the process locale is never changed.
std::string DecimalSeparator();

// The variable's value, or nothing when it is not set.
std::optional<std::string> GetEnvironmentVariable(const std::string& name);
// Sets the variable for this process and the processes it starts.
void SetEnvironmentVariable(const std::string& name, const std::string& value);

// Runs "sh -c <command>" in the folder (the current one when empty), with standard input
// inherited and standard output and error captured together, and waits for it to end. Returns
// the captured text (invalid UTF-8 replaced by U+FFFD); empty when the command cannot start.
std::string RunShellCommand(const std::string& command, const std::string& folder);

// Keeps what the process holds in memory (a password typed on the command line, a decrypted
// logon) out of core files: the core size limit becomes 0 and the process is marked not
// dumpable, which also stops core handlers that ignore the limit (a pipe in core_pattern). The
// mark also keeps other processes of the same user from tracing the process or reading its
// memory, fd and environ entries under /proc; the process itself keeps every use of /proc/self.
// Both are undone by nothing short of a new program (exec restores dumpability, so a restarted
// process calls this again). Answers false when the system refused either.
[[nodiscard]] bool DisableCoreDumps();

// True when the TCP port of 127.0.0.1 is taken, tested by trying to bind it: a listener blocks
// it, and so does a socket merely bound there, which a new listener could not use either.
bool IsPortListening(int port);

}  // namespace platform

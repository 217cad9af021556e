#include "platform/Process.h"

#include "platform/EPlatform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

// Both ends of a pipe, closed when they go out of scope.
struct TPipe {
  int Read = -1;
  int Write = -1;
  TPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      throw EPlatform(std::string("Cannot create a pipe. ") + std::strerror(errno));
    Read = ends[0];
    Write = ends[1];
  }
  ~TPipe() {
    CloseRead();
    CloseWrite();
  }
  TPipe(const TPipe&) = delete;
  TPipe& operator=(const TPipe&) = delete;
  void CloseRead() {
    if (Read >= 0) ::close(Read);
    Read = -1;
  }
  void CloseWrite() {
    if (Write >= 0) ::close(Write);
    Write = -1;
  }
};

// Reads what is there; false at the end of the stream.
bool Drain(int handle, std::string& into) {
  char buffer[4096];
  const ssize_t count = ::read(handle, buffer, sizeof buffer);
  if (count < 0) return errno == EINTR || errno == EAGAIN;
  into.append(buffer, static_cast<std::size_t>(count));
  return count > 0;
}

// Feeds the input and collects both outputs at the same time, so that a program that writes
// before it has read everything never blocks against us.
void Exchange(TPipe& input, TPipe& output, TPipe& errors, const std::string& text,
              TProgramResult& result) {
  std::size_t written = 0;
  if (text.empty()) input.CloseWrite();
  while (output.Read >= 0 || errors.Read >= 0) {
    pollfd handles[3] = {
        {output.Read, POLLIN, 0}, {errors.Read, POLLIN, 0}, {input.Write, POLLOUT, 0}};
    if (::poll(handles, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw EPlatform(std::string("Cannot wait for a program. ") + std::strerror(errno));
    }
    if (handles[0].revents != 0 && !Drain(output.Read, result.Output)) output.CloseRead();
    if (handles[1].revents != 0 && !Drain(errors.Read, result.Errors)) errors.CloseRead();
    if (handles[2].revents == 0) continue;
    const ssize_t count = (handles[2].revents & POLLOUT) != 0
                              ? ::write(input.Write, text.data() + written, text.size() - written)
                              : -1;
    if (count > 0) written += static_cast<std::size_t>(count);
    // A program that stops reading early closes its end; what it did not take is its business.
    if ((count < 0 && errno != EINTR && errno != EAGAIN) || written == text.size())
      input.CloseWrite();
  }
}

}  // namespace

TProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& input) {
  if (arguments.empty()) throw EPlatform("Cannot run a program without a name.");
  TPipe inPipe;
  TPipe outPipe;
  TPipe errPipe;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe.Read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe.Write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe.Write, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw EPlatform("Cannot run " + arguments[0] + ". " + std::strerror(started));
  // Only the child uses these ends; our copies would keep the pipes open for ever.
  inPipe.CloseRead();
  outPipe.CloseWrite();
  errPipe.CloseWrite();
  // A blocking write of the whole input would wait for a child that waits for us to read.
  ::fcntl(inPipe.Write, F_SETFL, ::fcntl(inPipe.Write, F_GETFL) | O_NONBLOCK);

  // A child that exits before reading all input must not kill us with SIGPIPE.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  TProgramResult result;
  try {
    Exchange(inPipe, outPipe, errPipe, input, result);
  } catch (...) {
    ::sigaction(SIGPIPE, &previous, nullptr);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    throw;
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace platform

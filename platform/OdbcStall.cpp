// The guard that bounds a driver call's wait for a stalled server (odbc::TStallGuard): a thread
// of its own waits for the deadline of the call in progress and, when it passes, shuts down the
// sockets the driver opened for the connection. A driver blocked reading its socket then sees
// the connection end and returns an error.
#include "platform/Odbc_p.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace platform::odbc {

namespace {

struct TSocket {
  int Descriptor = -1;
  ino_t Inode = 0;
};

// The process's open sockets, from /proc/self/fd.
std::vector<TSocket> OpenSockets() {
  std::vector<TSocket> sockets;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return sockets;
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long descriptor = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || descriptor == own) continue;
    struct stat status {};
    if (::fstat(static_cast<int>(descriptor), &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
    sockets.push_back({static_cast<int>(descriptor), status.st_ino});
  }
  ::closedir(folder);
  return sockets;
}

}  // namespace

struct TStallGuard::TState {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<TSocket> Before;
  std::vector<TSocket> Sockets;  // the connection's
  bool Armed = false;
  std::chrono::steady_clock::time_point Deadline;
  bool Fired = false;  // the armed call's deadline passed
  bool CutOff = false;
  bool Stop = false;
  std::thread Thread;  // started by the first Arm with a bound

  void Run() {
    std::unique_lock lock(Mutex);
    while (!Stop) {
      if (!Armed) {
        Changed.wait(lock);
        continue;
      }
      if (Changed.wait_until(lock, Deadline) != std::cv_status::timeout) continue;
      if (!Armed || Stop || std::chrono::steady_clock::now() < Deadline) continue;
      Fired = true;
      CutOff = true;
      Armed = false;
      ShutDown();
    }
  }

  // A descriptor still standing for the socket it was at the connect is shut down; one closed
  // and reused since is left alone.
  void ShutDown() const {
    for (const TSocket& socket : Sockets) {
      struct stat status {};
      if (::fstat(socket.Descriptor, &status) != 0 || !S_ISSOCK(status.st_mode) ||
          status.st_ino != socket.Inode)
        continue;
      ::shutdown(socket.Descriptor, SHUT_RDWR);
    }
  }
};

TStallGuard::TStallGuard() : FState(std::make_unique<TState>()) {}

TStallGuard::~TStallGuard() {
  {
    std::lock_guard lock(FState->Mutex);
    FState->Stop = true;
  }
  FState->Changed.notify_all();
  if (FState->Thread.joinable()) FState->Thread.join();
}

void TStallGuard::NoteSocketsBefore() {
  std::vector<TSocket> before = OpenSockets();
  std::lock_guard lock(FState->Mutex);
  FState->Before = std::move(before);
  FState->Sockets.clear();
  FState->CutOff = false;
}

void TStallGuard::NoteSocketsAfter() {
  std::vector<TSocket> after = OpenSockets();
  std::lock_guard lock(FState->Mutex);
  FState->Sockets.clear();
  for (const TSocket& socket : after) {
    bool known = false;
    for (const TSocket& old : FState->Before)
      known = known || (old.Descriptor == socket.Descriptor && old.Inode == socket.Inode);
    if (!known) FState->Sockets.push_back(socket);
  }
  FState->Before.clear();
}

void TStallGuard::Arm(long long milliseconds) {
  if (milliseconds <= 0) return;
  {
    std::lock_guard lock(FState->Mutex);
    FState->Armed = true;
    FState->Fired = false;
    FState->Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (!FState->Thread.joinable())
      FState->Thread = std::thread([state = FState.get()] { state->Run(); });
  }
  FState->Changed.notify_all();
}

bool TStallGuard::Disarm() {
  std::lock_guard lock(FState->Mutex);
  FState->Armed = false;
  return std::exchange(FState->Fired, false);
}

bool TStallGuard::CutOff() const {
  std::lock_guard lock(FState->Mutex);
  return FState->CutOff;
}

}  // namespace platform::odbc

// SPDX-License-Identifier: GPL-3.0-or-later
// The show as a child process, and the stop signals of a daemon.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/idle.h"

extern char** environ;

namespace ot::platform {

namespace {

std::atomic<bool> stop_flag{false};

void on_stop_signal(int) {
  stop_flag.store(true);
}

// Only there to wake a waiting source (its poll ends with EINTR) when the show ends.
void on_child_signal(int) {}

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 1;
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start_self(
    const std::vector<std::string>& arguments) {
  std::vector<std::string> args{"/proc/self/exe"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child starts with the default signal actions, not the daemon's flag handler.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0)
    return std::unexpected(std::string("cannot start the show: ") + std::strerror(error));
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    status_ = other.status_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  stop();
}

std::optional<int> ChildProcess::poll() {
  if (pid_ < 0 || status_) return status_;
  int wait_status = 0;
  const pid_t done = waitpid(pid_, &wait_status, WNOHANG);
  if (done == pid_) {
    status_ = status_of(wait_status);
  } else if (done < 0 && errno != EINTR) {
    status_ = 1;  // not ours to wait for any more
  }
  return status_;
}

void ChildProcess::stop() {
  if (pid_ < 0 || poll()) return;
  kill(pid_, SIGTERM);
  // The show ends at its next loop turn; one that hangs is not waited for past five seconds.
  for (int waited_ms = 0; !poll(); waited_ms += 20) {
    if (waited_ms == 5000) kill(pid_, SIGKILL);
    usleep(20000);
  }
}

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  struct sigaction child {};
  child.sa_handler = on_child_signal;
  child.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&child.sa_mask);
  sigaction(SIGCHLD, &child, nullptr);
}

bool stop_signal_caught() {
  return stop_flag.load();
}

}  // namespace ot::platform

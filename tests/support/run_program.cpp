// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

// The process's environment, which the child's environment is built from.
extern char** environ;

namespace ot::test {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Owns the temporary directory that holds the child's stdout and stderr files, so they are removed
// with the RunningProgram.
struct RunningProgram::Capture {
  TempDir dir;
};

RunningProgram::RunningProgram(const fs::path& program, const std::vector<std::string>& args,
                               const RunOptions& options)
    : capture_(std::make_unique<Capture>()) {
  const fs::path out_path = capture_->dir / "stdout";
  const fs::path err_path = capture_->dir / "stderr";

  // The map keeps one entry per name, so options.env can override or erase a variable by its name.
  // Entries without '=' are skipped.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  // envp and argv point into these string vectors, which outlive execve. Everything is built
  // before fork, so the child only uses memory that is already there.
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings{program.string()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_ = fork();
  // A fork failure throws, and no program runs.
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // In the child, stdin comes from /dev/null, and stdout and stderr go to the capture files.
    // Exit status 127 reports any setup failure, the way a shell reports a command it cannot run.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Gone with the test when the test dies first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Signals as a shell gives them to a program it starts, whatever the test runner ignores.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
      _exit(127);
    // execve does not search PATH, so `program` must be a path. argv[0] is that same path.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

RunningProgram::~RunningProgram() {
  // Kills and reaps a child that no one has waited for, so that it does not outlive the object. A
  // wait interrupted by a signal (EINTR) is retried.
  if (pid_ > 0 && !wait_status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool RunningProgram::running() {
  if (wait_status_) return false;
  int status = 0;
  // With WNOHANG, a return of pid_ means the program has ended. The status is kept, so later calls
  // and finish never wait again.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    wait_status_ = status;
    return false;
  }
  return true;
}

void RunningProgram::signal(int signal_number) {
  if (running()) kill(pid_, signal_number);
}

bool RunningProgram::wait_until_catching(int signal_number, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const fs::path status_file = "/proc/" + std::to_string(pid_) + "/status";
  // Bit n-1 stands for signal n: SIGTERM, 15, is bit 14, 0x4000.
  const std::uint64_t bit = std::uint64_t{1} << (signal_number - 1);
  // The status file is reopened every 5 ms, because a handler may be installed at any point after
  // exec.
  while (running() && std::chrono::steady_clock::now() < deadline) {
    // "SigCgt:" is the mask of the signals the process has handlers for, in hexadecimal.
    std::ifstream in(status_file);
    for (std::string line; std::getline(in, line);) {
      // substr(7) skips "SigCgt:". stoull reads the rest as hexadecimal and skips the tab before
      // it.
      if (line.starts_with("SigCgt:") && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

ProgramRun RunningProgram::finish(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // At the deadline the program is killed and waited for, so wait_status_ is set whichever way
      // the loop ends.
      kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      wait_status_ = status;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ProgramRun run;
  // A program ended by a signal, including this kill, gives -1.
  run.status = WIFEXITED(*wait_status_) ? WEXITSTATUS(*wait_status_) : -1;
  run.out = slurp(capture_->dir / "stdout");
  run.err = slurp(capture_->dir / "stderr");
  return run;
}

ProgramRun run_program(const fs::path& program, const std::vector<std::string>& args,
                       const RunOptions& options) {
  RunningProgram running(program, args, options);
  if (options.terminate_after) {
    // The result is not checked: if no handler appears within 60 s, the wait for terminate_after
    // still follows. For example, with 2 s: wait for the handler, then 2 s, then SIGTERM, then
    // finish within the limit.
    running.wait_until_catching(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + *options.terminate_after;
    while (running.running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // If the program has already exited, signal() does nothing.
    running.signal(SIGTERM);
  }
  return running.finish(options.limit);
}

fs::path install_program(const fs::path& program, const fs::path& directory) {
  const fs::path target = directory / program.filename();
  std::error_code ec;
  fs::remove(target, ec);
  // A hard link is tried first. On any error, such as a link across filesystems, the file is
  // copied instead, overwriting the target.
  fs::create_hard_link(program, target, ec);
  if (ec) fs::copy_file(program, target, fs::copy_options::overwrite_existing);
  // Owner permissions are added so that the target is executable whichever way it was made.
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
  return target;
}

}  // namespace ot::test

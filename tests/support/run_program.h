// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a built program and collects its exit status and output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ot::test {

struct ProgramRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

struct RunOptions {
  // Environment changes: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> env;
  std::filesystem::path working_directory;
  // For programs that run until told to stop: SIGTERM this long after the program has begun to
  // catch it (so a busy machine's slow start never turns the signal into a kill).
  std::optional<std::chrono::milliseconds> terminate_after;
  // A hang guard: a program still running after this long is killed (status -1). Far above
  // any normal run, even on a busy machine.
  std::chrono::milliseconds limit = std::chrono::seconds(120);
};

// A program started in the background; its output is collected when it has ended.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const RunOptions& options = {});
  ~RunningProgram();  // a program still running is killed
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  void signal(int signal_number);
  // Waits until the program has a handler for the signal; false when it ended first or the
  // limit passed.
  bool wait_until_catching(int signal_number,
                           std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Waits for the end; a program still running after `limit` is killed (status -1).
  ProgramRun finish(std::chrono::milliseconds limit = std::chrono::seconds(120));

 private:
  struct Capture;
  std::unique_ptr<Capture> capture_;
  pid_t pid_ = -1;
  std::optional<int> wait_status_;
};

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const RunOptions& options = {});

// A copy of `program` inside `directory` (the player looks for its data beside itself).
std::filesystem::path install_program(const std::filesystem::path& program,
                                      const std::filesystem::path& directory);

}  // namespace ot::test

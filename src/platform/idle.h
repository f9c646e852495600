// SPDX-License-Identifier: GPL-3.0-or-later
// Linux sessions without a screensaver host: where the user's idleness comes from, and the show
// run as a process of its own. Built on Linux only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "std_expected.h"

namespace ot::platform {

enum class IdleChange : std::uint8_t {
  Idle,    // idle for the time asked, and nothing inhibits the screensaver
  Active,  // the first input after Idle
};

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Waits at most `timeout` for the next change: Idle once per idle period (when an inhibition
  // ends while the user is still idle, then); Active at the first input after it. Nothing: no
  // change in time. An error: the source is gone (the session has ended).
  [[nodiscard]] virtual std::expected<std::optional<IdleChange>, std::string> wait(
      std::chrono::milliseconds timeout) = 0;
  // What the user should know of how it works here, said with its name; often nothing.
  [[nodiscard]] virtual std::string note() const { return {}; }
};

// Why a source cannot be used.
struct NoIdleSource {
  bool other_daemon = false;  // another screensaver daemon serves this session: stay out
  std::string text;
};

struct ChosenIdleSource {
  std::unique_ptr<IdleSource> source;
  std::string name;  // said once on standard error
};

// The first source the session offers, in this order: the Wayland protocol ext-idle-notify-v1;
// GNOME's org.gnome.Mutter.IdleMonitor with org.gnome.SessionManager's inhibitions; X11's
// MIT-SCREEN-SAVER idle counter, with the inhibitions of org.freedesktop.ScreenSaver, which we
// then own on the session bus.
[[nodiscard]] std::expected<ChosenIdleSource, NoIdleSource> open_idle_source(
    std::chrono::milliseconds idle_time);

// Each source alone. `other_daemon` stops the search; any other NoIdleSource lets the next try.
[[nodiscard]] std::expected<std::unique_ptr<IdleSource>, NoIdleSource> open_wayland_idle(
    std::chrono::milliseconds idle_time);
[[nodiscard]] std::expected<std::unique_ptr<IdleSource>, NoIdleSource> open_gnome_idle(
    std::chrono::milliseconds idle_time);
[[nodiscard]] std::expected<std::unique_ptr<IdleSource>, NoIdleSource> open_x11_idle(
    std::chrono::milliseconds idle_time);

// This program run again with `arguments`, its standard streams shared.
class ChildProcess {
 public:
  [[nodiscard]] static std::expected<ChildProcess, std::string> start_self(
      const std::vector<std::string>& arguments);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();  // stops it when it still runs

  // Its exit status once it has ended (a signal counts as 128 + its number); nothing while it runs.
  [[nodiscard]] std::optional<int> poll();
  // Asks it to end (SIGTERM) and waits for it.
  void stop();

 private:
  explicit ChildProcess(int pid) : pid_(pid) {}
  int pid_ = -1;
  std::optional<int> status_;
};

// SIGTERM, SIGINT and SIGHUP only raise a flag from now on: a daemon's loop asks it. They and
// a child's end interrupt a source's wait, which then returns early with no change.
void catch_stop_signals();
[[nodiscard]] bool stop_signal_caught();

}  // namespace ot::platform

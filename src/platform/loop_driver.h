// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the event loop, written once for every backend: resumed; then each turn the
// pending events, the queued redraws as RedrawRequested, about_to_wait, and a wait until the
// deadline or an event; loop_exiting at the end. The backend supplies the system's side through
// LoopBackend, the window table (shared/window_table.h) what the driver asks of the windows; the
// driver owns the redraw queue, the deadline and the exit flag.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace ot::platform {

class LoopBackend {
 public:
  // Hands every pending event to the driver without waiting; stops once the loop is exiting.
  virtual void pump_events() = 0;
  // Returns when the deadline has passed (none: never) or an event is pending.
  virtual void wait_for_events(std::optional<MonotonicTime> deadline) = 0;

 protected:
  ~LoopBackend() = default;
};

// The windows as the driver sees them.
class OpenWindows {
 public:
  // The `whole` of a queued window's redraw; none when the window is gone.
  [[nodiscard]] virtual std::optional<bool> redraw_whole(WindowId window) const = 0;
  // The first window still open, in the order of creation.
  [[nodiscard]] virtual std::optional<WindowId> first() const = 0;

 protected:
  ~OpenWindows() = default;
};

class LoopDriver {
 public:
  void run(EventLoop& loop, LoopHandler& handler, LoopBackend& backend, const OpenWindows& windows);

  // To the handler, while the loop runs; dropped otherwise.
  void send(WindowId window, const WindowEvent& event);
  // A close request of the program (a signal, the console): CloseRequested to the first window,
  // or the end of the loop when there is none.
  void close_program();

  // In the order asked for, each window once.
  void request_redraw(WindowId window);
  void wait_until(MonotonicTime deadline) { deadline_ = deadline; }
  void exit() { exit_ = true; }
  bool exiting() const { return exit_; }

 private:
  EventLoop* loop_ = nullptr;
  LoopHandler* handler_ = nullptr;
  const OpenWindows* windows_ = nullptr;
  std::vector<WindowId> redraws_;
  std::optional<MonotonicTime> deadline_;
  bool exit_ = false;
};

// Milliseconds left until the deadline, rounded up so that a wait never ends before it: 0 once
// it has passed, -1 without one. (With the system's clock: in portable/clock.cpp.)
std::int64_t milliseconds_left(const std::optional<MonotonicTime>& deadline);

}  // namespace ot::platform

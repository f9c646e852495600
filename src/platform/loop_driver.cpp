// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loop_driver.h"

#include <algorithm>

namespace ot::platform {

// Sets these pointers so that send and close_program reach the handler only while the loop runs;
// they are cleared after loop_exiting, and later sends are dropped.
void LoopDriver::run(EventLoop& loop, LoopHandler& handler, LoopBackend& backend,
                     const OpenWindows& windows) {
  loop_ = &loop;
  handler_ = &handler;
  windows_ = &windows;
  handler.resumed(loop);
  while (!exit_) {
    backend.pump_events();
    // Redraws come after the other events, as the windows asked for them.
    while (!exit_ && !redraws_.empty()) {
      const WindowId id = redraws_.front();
      // Removed before the handler runs, so a redraw it asks for queues the window again and is
      // handled in this same pass.
      redraws_.erase(redraws_.begin());
      if (const std::optional<bool> whole = windows.redraw_whole(id)) {
        WindowEvent redraw{WindowEvent::Kind::RedrawRequested};
        redraw.whole = *whole;
        handler.window_event(loop, id, redraw);
      }
    }
    if (exit_) break;
    handler.about_to_wait(loop);
    // Redraws queued by about_to_wait skip the wait: the next turn pumps events and draws them
    // without sleeping.
    if (exit_ || !redraws_.empty()) continue;
    backend.wait_for_events(deadline_);
  }
  handler.loop_exiting(loop);
  handler_ = nullptr;
  loop_ = nullptr;
  windows_ = nullptr;
}

void LoopDriver::send(WindowId window, const WindowEvent& event) {
  if (handler_ != nullptr) handler_->window_event(*loop_, window, event);
}

void LoopDriver::close_program() {
  // Outside run there is no window table, so the request ends the loop.
  const std::optional<WindowId> first = windows_ != nullptr ? windows_->first() : std::nullopt;
  if (first) {
    send(*first, {WindowEvent::Kind::CloseRequested});
  } else {
    exit_ = true;
  }
}

void LoopDriver::request_redraw(WindowId window) {
  if (std::find(redraws_.begin(), redraws_.end(), window) == redraws_.end())
    redraws_.push_back(window);
}

}  // namespace ot::platform

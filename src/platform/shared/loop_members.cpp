// SPDX-License-Identifier: GPL-3.0-or-later
// The members of EventLoop that only pass on to the loop driver, once for every backend.
#include "platform/loop_driver.h"
#include "platform/platform.h"
#include "platform/shared/window_table.h"

namespace ot::platform {

void EventLoop::request_redraw(WindowId window) {
  loop_driver(*state_).request_redraw(window);
}

void EventLoop::wait_until(MonotonicTime deadline) {
  loop_driver(*state_).wait_until(deadline);
}

void EventLoop::exit() {
  loop_driver(*state_).exit();
}

}  // namespace ot::platform

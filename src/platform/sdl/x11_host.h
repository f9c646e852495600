// SPDX-License-Identifier: GPL-3.0-or-later
// Windows of other programs to draw into on X11 (a screensaver host's window or the root), and
// the end of a run whose X server went away. Without Xlib or SDL's X11 driver every host window
// is refused.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "platform/platform.h"

namespace ot::platform {

// SDL's text for its last error.
std::string sdl_error();

// Another program's window (0: the root window) as an SDL window, watched for its resizes and
// its end.
std::expected<SDL_Window*, std::string> adopt_host_window(HostHandle host);

// The host window that an SDL_SYSWMEVENT says is gone; none for any other event.
std::optional<HostHandle> destroyed_host(const SDL_Event& event);

// The socket of the X connection that `window` belongs to, or -1 for another window system.
int x11_connection_of(SDL_Window* window);

// While the loop runs on SDL's X11 driver, the end of the display runs loop_exiting and ends
// the process with an error line, instead of Xlib's own exit without the settings.
void watch_display(EventLoop& loop, LoopHandler& handler);
void stop_watching_display();

}  // namespace ot::platform

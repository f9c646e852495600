// SPDX-License-Identifier: GPL-3.0-or-later
// Where we go beside SDL's X11 driver: windows of other programs to draw into (a screensaver
// host's window or the root), the end of a run whose X server went away, pictures in memory
// shared with the server or small changes sent without a round trip, and a look at the
// connection that reads nothing. Without Xlib or SDL's X11 driver every host window is refused
// and SDL does the rest.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>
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

// The X connection that an SDL window belongs to; none (socket -1) for another window system.
struct X11Connection {
  void* display = nullptr;  // Xlib's Display
  int socket = -1;
};
X11Connection x11_connection_of(SDL_Window* window);

// Whether Xlib holds events it has read already (while waiting for a reply, say), which a look
// at the socket does not show. Reads nothing.
bool x11_events_queued(const X11Connection& connection);

// An SDL window's X window as a target for plain images, worked out on first use.
struct X11Target {
  enum class State : std::uint8_t { Unknown, Usable, Unusable };
  State state = State::Unknown;
  void* display = nullptr;  // Xlib's Display
  unsigned long window = 0;
  void* gc = nullptr;      // Xlib's GC, ours
  void* visual = nullptr;  // Xlib's Visual, the window's
  int depth = 0;
  // The picture in shared memory: whether the server takes it, and the image (x11_host.cpp's).
  State sharing = State::Unknown;
  void* shared = nullptr;
};

// Whether the window's picture can go through memory shared with the X server; when it can,
// the window needs no SDL surface. Asks the server on first use only.
bool x11_may_share(X11Target& target, SDL_Window* window);

// The window's picture in memory shared with the X server, at `size`: kept when the size is the
// last one, otherwise made anew (all black, `kept` false). None where the server cannot share
// memory with us (no MIT-SHM, a server on another machine) or the window's pixels are not ours
// (32 bits, 0x00RRGGBB); SDL's surface serves then.
struct X11SharedPixels {
  std::span<std::uint32_t> pixels;
  bool kept = false;
};
std::optional<X11SharedPixels> x11_shared_pixels(X11Target& target, SDL_Window* window, Size size);

// Shows the shared picture's `rects` (all of it when empty): a few small requests, the server
// copies the pixels from the memory itself. No wait for the server: it may still be copying
// while the next picture is drawn, but only inside rectangles that the next show sends again,
// so once the server has caught up the window shows the last picture everywhere.
void x11_show_shared(X11Target& target, std::span<const Rect> rects);

// Where the picture is not shared (the window surface serves): sends the `rects` of `surface`,
// the window surface of `window`, to its X window as plain images in the connection's own
// stream, and does not wait for the server. SDL's own update waits for the server to answer
// (a second wake-up for every picture); for a few small rectangles the copy through the socket
// costs less. False when nothing was sent: another video driver, a window whose pixels differ
// from the surface's, or more bytes than that pays for; SDL presents them then.
bool x11_put_rects(X11Target& target, SDL_Window* window, const SDL_Surface& surface,
                   std::span<const SDL_Rect> rects);

// Frees what `target` holds on the X server and the shared memory; before its window goes.
void x11_release(X11Target& target);

// While the loop runs on SDL's X11 driver, the end of the display runs loop_exiting and ends
// the process with an error line, instead of Xlib's own exit without the settings.
void watch_display(EventLoop& loop, LoopHandler& handler);
void stop_watching_display();

}  // namespace ot::platform

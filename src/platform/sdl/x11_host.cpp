// SPDX-License-Identifier: GPL-3.0-or-later
// Other programs' windows on X11, behind error handlers of our own.
#include "platform/sdl/x11_host.h"

#include <SDL_syswm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(OT_XLIB)
#define OT_X11_HOSTS 1
#endif

namespace ot::platform {

namespace {

#if OT_X11_HOSTS
// Xlib is ours to call only while SDL draws through X11: under another driver (Wayland) the
// session's X server, if any, is not where our windows are.
bool sdl_on_x11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return std::string_view(driver != nullptr ? driver : "") == "x11";
}

// Xlib's own handler ends the process on any error; another program's window may vanish at any
// moment (BadWindow, BadDrawable), so errors are only noted. SDL's X11 calls go through the
// same process-wide handler.
bool x_error_seen = false;

int note_x_error(Display*, XErrorEvent*) {
  x_error_seen = true;
  return 0;
}

void install_x_error_handler() {
  static const bool installed = [] {
    XSetErrorHandler(note_x_error);
    return true;
  }();
  static_cast<void>(installed);
}

// The display of the host windows we draw into; set with the first one.
Display* host_display = nullptr;

// The loop that runs, for the end when the X server goes away: Xlib's own handler would end the
// process with its words and without the settings.
EventLoop* running_loop = nullptr;
LoopHandler* running_handler = nullptr;

int display_lost(Display*) {
  if (running_handler != nullptr) running_handler->loop_exiting(*running_loop);
  std::fputs("error: lost the connection to the display\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);  // nothing more may touch the display; the audio thread ends with the process
}
#endif

}  // namespace

std::string sdl_error() {
  const char* text = SDL_GetError();
  return text != nullptr && *text != '\0' ? text : "unknown SDL error";
}

std::expected<SDL_Window*, std::string> adopt_host_window(HostHandle host) {
#if OT_X11_HOSTS
  if (!sdl_on_x11()) {
    return std::unexpected(std::string(
        "windows inside another program's window need the X11 video driver (SDL_VIDEODRIVER=x11)"));
  }
  install_x_error_handler();
  if (host == 0) {
    // The root window of the screen SDL draws on.
    Display* own = XOpenDisplay(nullptr);
    if (own == nullptr) return std::unexpected(std::string("cannot open the X display"));
    host = static_cast<HostHandle>(DefaultRootWindow(own));
    XCloseDisplay(own);
  }
  if (host <= 0 || host > 0xFFFFFFFF) return std::unexpected(std::string("not a window id"));
  x_error_seen = false;
  SDL_Window* window =
      SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(host)));
  if (window == nullptr) return std::unexpected(sdl_error());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_DestroyWindow(window);
    return std::unexpected(std::string("not an X11 window"));
  }
  Display* display = info.info.x11.display;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  XSelectInput(display, info.info.x11.window, StructureNotifyMask | ExposureMask);
  XSync(display, False);
  if (x_error_seen) {
    SDL_DestroyWindow(window);
    return std::unexpected(std::string("no such window"));
  }
  host_display = display;
  return window;
#else
  static_cast<void>(host);
  return std::unexpected(
      std::string("windows inside another program's window are not available on this system"));
#endif
}

std::optional<HostHandle> destroyed_host(const SDL_Event& e) {
#if OT_X11_HOSTS
  if (e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr ||
      e.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return std::nullopt;
  return static_cast<HostHandle>(x.xdestroywindow.window);
#else
  static_cast<void>(e);
  return std::nullopt;
#endif
}

int x11_connection_of(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  static_cast<void>(window);
#endif
  return -1;
}

void watch_display(EventLoop& loop, LoopHandler& handler) {
#if OT_X11_HOSTS
  // SDL loads the same Xlib, so this handler is the one its display calls.
  if (sdl_on_x11()) {
    running_loop = &loop;
    running_handler = &handler;
    XSetIOErrorHandler(display_lost);
  }
#else
  static_cast<void>(loop);
  static_cast<void>(handler);
#endif
}

void stop_watching_display() {
#if OT_X11_HOSTS
  running_handler = nullptr;
#endif
}

bool host_window_exists(HostHandle handle) {
#if OT_X11_HOSTS
  if (host_display == nullptr || handle < 0 || handle > 0xFFFFFFFF) return false;
  if (handle == 0) return true;  // the root window stays as long as the display
  install_x_error_handler();
  x_error_seen = false;
  XWindowAttributes attributes;
  const Status found =
      XGetWindowAttributes(host_display, static_cast<::Window>(handle), &attributes);
  return found != 0 && !x_error_seen;
#else
  static_cast<void>(handle);
  return false;  // no windows of other programs to live in here
#endif
}

}  // namespace ot::platform

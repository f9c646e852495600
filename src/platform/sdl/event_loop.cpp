// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop, windows and framebuffer surfaces through SDL2.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/loop_driver.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_audio_registry.h"

#if defined(SDL_VIDEO_DRIVER_X11) && defined(OT_XLIB)
#define OT_X11_HOSTS 1
#endif

namespace ot::platform {

namespace {

#if OT_X11_HOSTS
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
#endif

#if defined(SDL_VIDEO_DRIVER_X11) && defined(OT_XLIB)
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

constexpr std::string_view kNoDisplay =
    "cannot create window: no display (set DISPLAY or WAYLAND_DISPLAY)";

std::string sdl_error() {
  const char* text = SDL_GetError();
  return text != nullptr && *text != '\0' ? text : "unknown SDL error";
}

Key logical_key(SDL_Keycode code) {
  switch (code) {
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_F12:
      return Key::F12;
    default:
      return Key::Other;
  }
}

// 0x00RRGGBB with the pixel's top byte unused, as the presenter writes it.
bool takes_our_pixels(const SDL_Surface* surface) {
  return surface->format->format == SDL_PIXELFORMAT_RGB888 ||
         surface->format->format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

struct EventLoopState {
  struct Window {
    SDL_Window* sdl = nullptr;
    WindowId id;
    bool has_surface = false;
    // Used when the window surface cannot take the buffer directly (another pixel format, row
    // padding, or a size that has not caught up with the window yet).
    std::vector<std::uint32_t> own_buffer;
    Size buffer_size;
    bool direct = false;
    const SDL_Surface* last_surface = nullptr;  // what the last borrowed buffer belonged to
    bool whole_present = true;       // the window system needs all of it again (exposed, resized)
    std::optional<HostHandle> host;  // a window of another program that we draw into
  };

  std::vector<Window> windows;
  std::vector<SDL_Rect> rects;  // of the present under way
  LoopDriver driver;
  std::optional<SDL_Event> waited;  // the event that ended the last wait, not yet handed on
  int x11_connection = -1;          // the X server's socket, when SDL draws through X11

  Window* find(WindowId id) {
    const auto it = std::ranges::find(windows, id, &Window::id);
    return it == windows.end() ? nullptr : &*it;
  }
  const Window* find(WindowId id) const {
    const auto it = std::ranges::find(windows, id, &Window::id);
    return it == windows.end() ? nullptr : &*it;
  }
};

EventLoop::EventLoop(std::unique_ptr<EventLoopState> state) : state_(std::move(state)) {}

EventLoop::~EventLoop() {
  for (const auto& w : state_->windows) SDL_DestroyWindow(w.sdl);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
  // Our own buffer straight to the window system (shared memory on X11), never through an
  // OpenGL texture, which software rendering makes far dearer than the picture itself.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A full-screen window stays when another one (a cover window) takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The picture is the screensaver: the system's own saver may stay as it is configured.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The windows' class is the desktop id, so that a desktop matches them to the launcher (SDL
  // would take the program's file name).
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", OT_APP_ID, 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", OT_APP_ID, 0);
  // Only the display systems the session names. Left to itself SDL falls back to drivers that
  // show nothing (a run nobody sees, for ever), and probing a system that is not there lets its
  // library write complaints of its own. A driver asked for by name (the tests' dummy) is taken.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked == nullptr || *asked == '\0') {
    const auto named = [](const char* variable) {
      const char* value = SDL_getenv(variable);
      return value != nullptr && *value != '\0';
    };
    const bool x11 = named("DISPLAY"), wayland = named("WAYLAND_DISPLAY");
    if (!x11 && !wayland) return std::unexpected(std::string(kNoDisplay));
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return std::unexpected(asked != nullptr && *asked != '\0' ? sdl_error()
                                                              : std::string(kNoDisplay));
  }
  return std::unique_ptr<EventLoop>(new EventLoop(std::make_unique<EventLoopState>()));
}

namespace {

WindowEvent window_event_of(const SDL_Event& e) {
  WindowEvent out;
  using Kind = WindowEvent::Kind;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = e.type == SDL_KEYDOWN ? Kind::KeyPressed : Kind::KeyReleased;
      out.key = logical_key(e.key.keysym.sym);
      break;
    case SDL_MOUSEMOTION:
      out.kind = Kind::CursorMoved;
      out.x = e.motion.x;
      out.y = e.motion.y;
      break;
    case SDL_MOUSEWHEEL:
      out.kind = Kind::MouseWheel;
      break;
    case SDL_MOUSEBUTTONDOWN:
      out.kind = Kind::ButtonPressed;
      break;
    case SDL_MOUSEBUTTONUP:
      out.kind = Kind::ButtonReleased;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.kind = Kind::CloseRequested;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.kind = Kind::FocusGained;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.kind = Kind::FocusLost;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return out;
}

// The window an event belongs to (SDL's window id), 0 for none.
std::uint32_t window_of(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return e.key.windowID;
    case SDL_MOUSEMOTION:
      return e.motion.windowID;
    case SDL_MOUSEWHEEL:
      return e.wheel.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.windowID;
    case SDL_WINDOWEVENT:
      return e.window.windowID;
    default:
      return 0;
  }
}

// The socket of the X connection that `window` belongs to, or -1 for another window system.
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

// The next event, or none once the deadline has passed. On X11 we wait on the connection
// ourselves: SDL's own wait wakes itself by sending an event to one of our windows over a second
// connection, and when that window is destroyed before the server has taken the event, the
// server's BadWindow reply makes Xlib end the program.
bool next_event(int x11_connection, const std::optional<MonotonicTime>& deadline,
                SDL_Event& event) {
  if (x11_connection < 0) {
    const auto ms = static_cast<int>(milliseconds_left(deadline));
    if (ms < 0) return SDL_WaitEvent(&event) != 0;
    return ms > 0 && SDL_WaitEventTimeout(&event, ms) != 0;
  }
  for (;;) {
    // Pumping reads everything the connection holds, so an empty queue means an idle socket.
    if (SDL_PollEvent(&event) != 0) return true;
    const auto ms = static_cast<int>(milliseconds_left(deadline));
    if (ms == 0) return false;
    // A signal ends the wait early (EINTR); the next pump turns it into an event.
    pollfd connection{x11_connection, POLLIN, 0};
    poll(&connection, 1, ms);
  }
}

class SdlBackend final : public LoopBackend {
 public:
  explicit SdlBackend(EventLoopState& state) : s_(state) {}

  void pump_events() override {
    if (s_.waited) {
      const SDL_Event event = *s_.waited;
      s_.waited.reset();
      dispatch(event);
    }
    SDL_Event event;
    while (!s_.driver.exiting() && SDL_PollEvent(&event) != 0) dispatch(event);
  }

  void wait_for_events(std::optional<MonotonicTime> deadline) override {
    SDL_Event event;
    if (next_event(s_.x11_connection, deadline, event)) s_.waited = event;
  }

  std::optional<bool> redraw_whole(WindowId window) override {
    const auto* w = s_.find(window);
    if (w == nullptr) return std::nullopt;
    return w->whole_present;
  }

 private:
  void dispatch(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
      // A signal (SIGINT, SIGTERM) or the session ending: a close request of the program.
      s_.driver.close_program(s_.windows.empty() ? std::nullopt
                                                 : std::optional(s_.windows.front().id));
      return;
    }
    if (e.type == SDL_SYSWMEVENT) {
      host_event(e);
      return;
    }
    if (e.type == SDL_AUDIODEVICEREMOVED) {
      if (e.adevice.iscapture == 0) report_audio_device_removed(e.adevice.which);
      return;
    }
    const std::uint32_t sdl_window = window_of(e);
    EventLoopState::Window* w = sdl_window == 0 ? nullptr : s_.find(WindowId{sdl_window});
    if (w == nullptr) return;
    if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                      e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      w->whole_present = true;
      s_.driver.request_redraw(w->id);
    }
    s_.driver.send(w->id, window_event_of(e));
  }

  // The host window gone: a close request of its window. (Its resizes and exposures reach SDL's
  // own window events, as for a window of ours.)
  void host_event(const SDL_Event& e) {
#if OT_X11_HOSTS
    if (e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify) return;
    for (const auto& w : s_.windows) {
      if (w.host && static_cast<::Window>(*w.host) == x.xdestroywindow.window) {
        s_.driver.send(w.id, WindowEvent{WindowEvent::Kind::CloseRequested});
        return;
      }
    }
#else
    static_cast<void>(e);
#endif
  }

  EventLoopState& s_;
};

// Another program's window to draw into, watched for its resizes and its end.
std::expected<SDL_Window*, std::string> adopt_host_window(HostHandle host) {
#if OT_X11_HOSTS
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

}  // namespace

std::expected<void, std::string> EventLoop::run(LoopHandler& handler) {
  SdlBackend backend(*state_);
#if defined(SDL_VIDEO_DRIVER_X11) && defined(OT_XLIB)
  // SDL loads the same Xlib, so this handler is the one its display calls.
  if (std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "x11") {
    running_loop = this;
    running_handler = &handler;
    XSetIOErrorHandler(display_lost);
  }
#endif
  state_->driver.run(*this, handler, backend);
#if defined(SDL_VIDEO_DRIVER_X11) && defined(OT_XLIB)
  running_handler = nullptr;
#endif
  return {};
}

std::expected<WindowId, std::string> EventLoop::create_window(const WindowAttributes& a) {
  Uint32 flags = SDL_WINDOW_SHOWN;
  int x = SDL_WINDOWPOS_UNDEFINED;
  int y = SDL_WINDOWPOS_UNDEFINED;
  int w = a.inner_size.width;
  int h = a.inner_size.height;
  switch (a.kind) {
    case WindowKind::Windowed:
      break;
    case WindowKind::Fullscreen: {
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
      const int display = a.monitor ? static_cast<int>(*a.monitor) : 0;
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(display, &bounds) != 0) return std::unexpected(sdl_error());
      x = bounds.x;
      y = bounds.y;
      w = bounds.w;
      h = bounds.h;
      break;
    }
    case WindowKind::Child: {
      auto host = adopt_host_window(a.parent);
      if (!host) return std::unexpected(host.error());
      if (state_->x11_connection < 0) state_->x11_connection = x11_connection_of(*host);
      EventLoopState::Window entry;
      entry.sdl = *host;
      entry.id = WindowId{SDL_GetWindowID(*host)};
      entry.host = a.parent;
      state_->windows.push_back(std::move(entry));
      return state_->windows.back().id;
    }
  }
  SDL_Window* window =
      SDL_CreateWindow(a.title.c_str(), x, y, std::max(w, 1), std::max(h, 1), flags);
  if (window == nullptr) return std::unexpected(sdl_error());
  if (a.min_inner_size.width > 0 && a.min_inner_size.height > 0) {
    SDL_SetWindowMinimumSize(window, a.min_inner_size.width, a.min_inner_size.height);
  }
  if (a.icon != nullptr && a.icon->rgba.size() == std::size_t{Icon::kSize} * Icon::kSize * 4) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(a.icon->rgba.data()), Icon::kSize, Icon::kSize, 32,
        Icon::kSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
  }
  if (state_->x11_connection < 0) state_->x11_connection = x11_connection_of(window);
  EventLoopState::Window entry;
  entry.sdl = window;
  entry.id = WindowId{SDL_GetWindowID(window)};
  state_->windows.push_back(std::move(entry));
  return state_->windows.back().id;
}

void EventLoop::destroy_window(WindowId id) {
  auto& windows = state_->windows;
  const auto it = std::ranges::find(windows, id, &EventLoopState::Window::id);
  if (it == windows.end()) return;
  SDL_DestroyWindow(it->sdl);
  windows.erase(it);
}

void EventLoop::request_redraw(WindowId id) {
  state_->driver.request_redraw(id);
}

Size EventLoop::inner_size(WindowId id) const {
  const auto* w = state_->find(id);
  if (w == nullptr) return {};
  if ((SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) != 0) return {};
  Size size;
  SDL_GetWindowSizeInPixels(w->sdl, &size.width, &size.height);
  return size;
}

Size EventLoop::outer_size(WindowId id) const {
  const auto* w = state_->find(id);
  if (w == nullptr) return {};
  Size size;
  SDL_GetWindowSize(w->sdl, &size.width, &size.height);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) == 0) {
    size.width += left + right;
    size.height += top + bottom;
  }
  return size;
}

void EventLoop::set_outer_position(WindowId id, int x, int y) {
  const auto* w = state_->find(id);
  if (w == nullptr) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) != 0) top = left = 0;
  SDL_SetWindowPosition(w->sdl, x + left, y + top);
}

void EventLoop::set_cursor_visible(WindowId, bool visible) {
  // SDL has one cursor setting for all windows: the last window's wish holds.
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

std::vector<Monitor> EventLoop::monitors() const {
  std::vector<Monitor> out;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    // SDL lists the primary display first.
    out.push_back({{r.x, r.y, r.w, r.h}, out.empty()});
  }
  return out;
}

void EventLoop::wait_until(MonotonicTime deadline) {
  state_->driver.wait_until(deadline);
}

void EventLoop::exit() {
  state_->driver.exit();
}

std::expected<void, std::string> EventLoop::create_surface(WindowId id) {
  auto* w = state_->find(id);
  if (w == nullptr) return std::unexpected(std::string("no such window"));
  if (SDL_GetWindowSurface(w->sdl) == nullptr) return std::unexpected(sdl_error());
  w->has_surface = true;
  return {};
}

void EventLoop::drop_surface(WindowId id) {
  if (auto* w = state_->find(id)) {
    w->has_surface = false;
    w->own_buffer = {};
  }
}

std::expected<EventLoop::Buffer, std::string> EventLoop::borrow_buffer(WindowId id, Size size) {
  auto* w = state_->find(id);
  if (w == nullptr || !w->has_surface) return std::unexpected(std::string("no surface"));
  if (size.width <= 0 || size.height <= 0) return std::unexpected(std::string("empty size"));
  SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
  if (surface == nullptr) return std::unexpected(sdl_error());
  const std::size_t pixels = std::size_t(size.width) * std::size_t(size.height);
  const bool direct = surface->w == size.width && surface->h == size.height &&
                      surface->pitch == size.width * 4 && takes_our_pixels(surface) &&
                      !SDL_MUSTLOCK(surface);
  Buffer buffer;
  buffer.kept =
      w->buffer_size == size && w->direct == direct && (!direct || w->last_surface == surface);
  w->buffer_size = size;
  w->direct = direct;
  w->last_surface = surface;
  if (direct) {
    w->own_buffer = {};
    buffer.pixels = std::span<std::uint32_t>(static_cast<std::uint32_t*>(surface->pixels), pixels);
  } else {
    w->own_buffer.resize(pixels);
    buffer.pixels = w->own_buffer;
  }
  return buffer;
}

std::expected<void, std::string> EventLoop::present(WindowId id, std::span<const Rect> changed) {
  auto* w = state_->find(id);
  if (w == nullptr || !w->has_surface) return std::unexpected(std::string("no surface"));
  SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
  if (surface == nullptr) return std::unexpected(sdl_error());
  if (!w->direct) {
    // Our buffer into the surface, converted, as far as both reach.
    const int cw = std::min(surface->w, w->buffer_size.width);
    const int ch = std::min(surface->h, w->buffer_size.height);
    if (cw > 0 && ch > 0 && !w->own_buffer.empty()) {
      if (SDL_LockSurface(surface) != 0) return std::unexpected(sdl_error());
      const int converted = SDL_ConvertPixels(cw, ch, SDL_PIXELFORMAT_RGB888, w->own_buffer.data(),
                                              w->buffer_size.width * 4, surface->format->format,
                                              surface->pixels, surface->pitch);
      SDL_UnlockSurface(surface);
      if (converted != 0) return std::unexpected(sdl_error());
    }
    changed = {};
  }
  if (w->whole_present) changed = {};
  w->whole_present = false;
  int result = 0;
  if (changed.empty()) {
    result = SDL_UpdateWindowSurface(w->sdl);
  } else {
    std::vector<SDL_Rect>& rects = state_->rects;
    rects.clear();
    for (const Rect& r : changed) rects.push_back({r.x, r.y, r.width, r.height});
    result = SDL_UpdateWindowSurfaceRects(w->sdl, rects.data(), static_cast<int>(rects.size()));
  }
  if (result != 0) return std::unexpected(sdl_error());
  return {};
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

// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop, windows and framebuffer surfaces through SDL2. Where the video driver has a
// framebuffer of its own (X11) our buffer goes straight into it, or into memory shared with the
// X server beside SDL; where it has none (Wayland) it goes through a renderer and a streaming
// texture.
#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/loop_driver.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_audio_registry.h"
#include "platform/sdl/x11_host.h"
#include "platform/shared/window_table.h"

namespace ot::platform {

namespace {

constexpr std::string_view kNoDisplay =
    "cannot create window: no display (set DISPLAY or WAYLAND_DISPLAY)";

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

// What a window of ours keeps beside the table's part.
struct SdlWindow {
  SDL_Window* sdl = nullptr;
  // Without a framebuffer: the own buffer reaches the screen through these.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  Size texture_size;
  // On X11 the picture lives in memory shared with the server, when the server can share it.
  bool shared = false;
  // Otherwise the window surface, or the own buffer when that cannot take the buffer directly
  // (another pixel format, row padding, or a size that has not caught up with the window yet).
  bool direct = false;
  Size direct_size;
  const SDL_Surface* last_surface = nullptr;  // what the last borrowed buffer belonged to
  std::optional<HostHandle> host;             // a window of another program that we draw into
  X11Target x11;                              // pictures sent beside SDL
};

// What the video driver offers beyond SDL's common ground.
struct DriverTraits {
  // A window surface in memory that SDL shows by itself; otherwise a renderer draws ours.
  bool framebuffer = true;
  // Windows are placed where we ask; a Wayland compositor places them itself.
  bool positions = true;
};

DriverTraits traits_of_driver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (std::string_view(driver != nullptr ? driver : "") == "wayland") return {false, false};
  return {};
}

void destroy_renderer(SdlWindow& w) {
  if (w.texture != nullptr) SDL_DestroyTexture(w.texture);
  if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
  w.texture = nullptr;
  w.renderer = nullptr;
  w.texture_size = {};
}

void destroy_native(SdlWindow& w) {
  destroy_renderer(w);
  x11_release(w.x11);
  SDL_DestroyWindow(w.sdl);
}

struct EventLoopState : LoopState<SdlWindow> {
  DriverTraits driver_traits;
  std::vector<SDL_Rect> rects;      // of the present under way
  std::optional<SDL_Event> waited;  // the event that ended the last wait, not yet handed on
  X11Connection x11;                // when SDL draws through X11
  // SDL's pump reads the X socket several times over, so the loop pumps only when something may
  // have come: bytes on the socket, events Xlib read while waiting for a reply, events in SDL's
  // queue (from other threads), a signal, or a while without a pump.
  bool pump_due = true;
  MonotonicTime last_pump{};
};

// Whether SDL's pump may find something; on other window systems, always.
bool pump_due(EventLoopState& s) {
  if (s.x11.socket < 0 || s.pump_due) return true;
  constexpr auto kLongestWithoutPump = std::chrono::milliseconds(250);
  return x11_events_queued(s.x11) || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE ||
         monotonic_now() - s.last_pump >= kLongestWithoutPump;
}

// The next event from SDL, pumping it when something may have come.
bool poll_event(EventLoopState& s, SDL_Event& event) {
  if (!pump_due(s)) return false;
  if (SDL_PollEvent(&event) != 0) return true;
  s.pump_due = false;
  s.last_pump = monotonic_now();
  return false;
}

LoopDriver& loop_driver(EventLoopState& state) {
  return state.driver;
}

EventLoop::EventLoop(std::unique_ptr<EventLoopState> state) : state_(std::move(state)) {}

EventLoop::~EventLoop() {
  for (auto& w : state_->windows) destroy_native(w.native);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
  // Our own buffer straight to the window system (shared memory on X11), never through an
  // OpenGL texture, which software rendering makes far dearer than the picture itself. (A
  // driver without a framebuffer draws through a renderer of ours, which this leaves alone.)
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
  auto state = std::make_unique<EventLoopState>();
  state->driver_traits = traits_of_driver();
  return std::unique_ptr<EventLoop>(new EventLoop(std::move(state)));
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

// The next event, or none once the deadline has passed. On X11 we wait on the connection
// ourselves: SDL's own wait wakes itself by sending an event to one of our windows over a second
// connection, and when that window is destroyed before the server has taken the event, the
// server's BadWindow reply makes Xlib end the program.
bool next_event(EventLoopState& s, const std::optional<MonotonicTime>& deadline, SDL_Event& event) {
  if (s.x11.socket < 0) {
    const auto ms = static_cast<int>(milliseconds_left(deadline));
    if (ms < 0) return SDL_WaitEvent(&event) != 0;
    return ms > 0 && SDL_WaitEventTimeout(&event, ms) != 0;
  }
  for (;;) {
    // Pumping reads everything the connection holds, so after it an empty queue means an idle
    // socket.
    if (poll_event(s, event)) return true;
    const auto ms = static_cast<int>(milliseconds_left(deadline));
    if (ms == 0) return false;
    // Bytes on the socket or a signal (EINTR, which the pump turns into an event) end the wait
    // early. A wait that ran out with an idle socket needs no pump.
    pollfd connection{s.x11.socket, POLLIN, 0};
    if (poll(&connection, 1, ms) != 0) {
      s.pump_due = true;
    } else if (milliseconds_left(deadline) == 0) {
      return false;
    }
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
    while (!s_.driver.exiting() && poll_event(s_, event)) dispatch(event);
  }

  void wait_for_events(std::optional<MonotonicTime> deadline) override {
    SDL_Event event;
    if (next_event(s_, deadline, event)) s_.waited = event;
  }

 private:
  void dispatch(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
      // A signal (SIGINT, SIGTERM) or the session ending: a close request of the program.
      s_.driver.close_program();
      return;
    }
    if (e.type == SDL_SYSWMEVENT) {
      // The host window gone: a close request of its window. (Its resizes and exposures reach
      // SDL's own window events, as for a window of ours.)
      if (const auto host = destroyed_host(e)) {
        const auto* w = s_.windows.find_native([&](const SdlWindow& n) { return n.host == *host; });
        if (w != nullptr) s_.driver.send(w->id, WindowEvent{WindowEvent::Kind::CloseRequested});
      }
      return;
    }
    if (e.type == SDL_RENDER_DEVICE_RESET || e.type == SDL_RENDER_TARGETS_RESET) {
      // What the renderers showed is gone (with their textures, after a device reset): all of
      // every window again.
      for (auto& w : s_.windows) {
        if (w.native.renderer == nullptr) continue;
        if (e.type == SDL_RENDER_DEVICE_RESET && w.native.texture != nullptr) {
          SDL_DestroyTexture(w.native.texture);
          w.native.texture = nullptr;
          w.native.texture_size = {};
        }
        s_.expose(w.id);
      }
      return;
    }
    if (e.type == SDL_AUDIODEVICEREMOVED) {
      if (e.adevice.iscapture == 0) report_audio_device_removed(e.adevice.which);
      return;
    }
    const std::uint32_t sdl_window = window_of(e);
    if (sdl_window == 0 || s_.windows.find(WindowId{sdl_window}) == nullptr) return;
    const WindowId id{sdl_window};
    if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                      e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      s_.expose(id);
    }
    s_.driver.send(id, window_event_of(e));
  }

  EventLoopState& s_;
};

}  // namespace

std::expected<void, std::string> EventLoop::run(LoopHandler& handler) {
  SdlBackend backend(*state_);
  watch_display(*this, handler);
  state_->run(*this, handler, backend);
  stop_watching_display();
  return {};
}

std::expected<WindowId, std::string> EventLoop::create_window(const WindowAttributes& a) {
  Uint32 flags = SDL_WINDOW_SHOWN;
  // The renderer's OpenGL from the start: added later, SDL would make the window anew.
  if (!state_->driver_traits.framebuffer) flags |= SDL_WINDOW_OPENGL;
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
      if (state_->x11.socket < 0) state_->x11 = x11_connection_of(*host);
      SdlWindow entry;
      entry.sdl = *host;
      entry.host = a.parent;
      return state_->windows.add(WindowId{SDL_GetWindowID(*host)}, entry).id;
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
  if (state_->x11.socket < 0) state_->x11 = x11_connection_of(window);
  SdlWindow entry;
  entry.sdl = window;
  return state_->windows.add(WindowId{SDL_GetWindowID(window)}, entry).id;
}

void EventLoop::destroy_window(WindowId id) {
  if (auto w = state_->windows.remove(id)) destroy_native(*w);
}

Size EventLoop::inner_size(WindowId id) const {
  const auto* w = state_->windows.find(id);
  if (w == nullptr) return {};
  if ((SDL_GetWindowFlags(w->native.sdl) & SDL_WINDOW_MINIMIZED) != 0) return {};
  Size size;
  SDL_GetWindowSizeInPixels(w->native.sdl, &size.width, &size.height);
  return size;
}

Size EventLoop::outer_size(WindowId id) const {
  const auto* w = state_->windows.find(id);
  if (w == nullptr) return {};
  Size size;
  SDL_GetWindowSize(w->native.sdl, &size.width, &size.height);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w->native.sdl, &top, &left, &bottom, &right) == 0) {
    size.width += left + right;
    size.height += top + bottom;
  }
  return size;
}

void EventLoop::set_outer_position(WindowId id, int x, int y) {
  const auto* w = state_->windows.find(id);
  if (w == nullptr || !state_->driver_traits.positions) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w->native.sdl, &top, &left, &bottom, &right) != 0) top = left = 0;
  SDL_SetWindowPosition(w->native.sdl, x + left, y + top);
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

std::expected<void, std::string> EventLoop::create_surface(WindowId id) {
  auto* w = state_->windows.find(id);
  if (w == nullptr) return std::unexpected(std::string("no such window"));
  if (state_->driver_traits.framebuffer || w->native.host) {
    // A picture shared with the X server needs no surface of SDL's (another one as large).
    if (!x11_may_share(w->native.x11, w->native.sdl) &&
        SDL_GetWindowSurface(w->native.sdl) == nullptr) {
      return std::unexpected(sdl_error());
    }
  } else if (w->native.renderer == nullptr) {
    // No vsync: the loop's own deadlines pace the presents, and a present must never wait for
    // the compositor (a hidden window gets no frames at all).
    w->native.renderer = SDL_CreateRenderer(w->native.sdl, -1, 0);
    if (w->native.renderer == nullptr) return std::unexpected(sdl_error());
    SDL_SetRenderDrawColor(w->native.renderer, 0, 0, 0, 255);
  }
  w->surface.exists = true;
  return {};
}

void EventLoop::drop_surface(WindowId id) {
  if (auto* w = state_->windows.find(id)) destroy_renderer(w->native);
  state_->drop_surface(id);
}

namespace {

// The own buffer's changes into the window's texture (made anew at another size), and the whole
// texture to the screen: what a present of GL shows must be drawn in full each time.
std::expected<void, std::string> present_through_renderer(SdlWindow& n, Surface& surface,
                                                          std::span<const Rect> changed) {
  OwnBuffer& own = surface.own;
  if (own.empty()) {
    static_cast<void>(own.to_show(changed, surface.redraw));
    return {};
  }
  const Size size = own.size();
  bool all = false;
  if (n.texture == nullptr || n.texture_size != size) {
    if (n.texture != nullptr) SDL_DestroyTexture(n.texture);
    n.texture = SDL_CreateTexture(n.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  size.width, size.height);
    n.texture_size = n.texture != nullptr ? size : Size{};
    if (n.texture == nullptr) return std::unexpected(sdl_error());
    all = true;
  }
  const OwnBuffer::Showing showing = own.to_show(changed, surface.redraw, all);
  const std::span<const std::uint32_t> pixels = own.pixels();
  const int pitch = size.width * 4;
  if (showing.all) {
    if (SDL_UpdateTexture(n.texture, nullptr, pixels.data(), pitch) != 0) {
      return std::unexpected(sdl_error());
    }
  } else {
    for (const Rect& r : showing.rects) {
      const SDL_Rect area{r.x, r.y, r.width, r.height};
      const std::uint32_t* first =
          pixels.data() + std::size_t(r.y) * std::size_t(size.width) + std::size_t(r.x);
      if (SDL_UpdateTexture(n.texture, &area, first, pitch) != 0) {
        return std::unexpected(sdl_error());
      }
    }
  }
  // Not stretched: a window that has just changed size shows the last picture at its own size
  // until the next redraw brings one of the new size; black where it does not reach.
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(n.renderer, &out_w, &out_h) != 0) out_w = out_h = 0;
  if (size.width < out_w || size.height < out_h) SDL_RenderClear(n.renderer);
  const SDL_Rect whole{0, 0, size.width, size.height};
  if (SDL_RenderCopy(n.renderer, n.texture, nullptr, &whole) != 0) {
    return std::unexpected(sdl_error());
  }
  SDL_RenderPresent(n.renderer);
  return {};
}

}  // namespace

std::expected<EventLoop::Buffer, std::string> EventLoop::borrow_buffer(WindowId id, Size size) {
  auto* w = state_->windows.find(id);
  if (w == nullptr || !w->surface.exists) return std::unexpected(std::string("no surface"));
  if (w->native.renderer != nullptr) return state_->borrow_own_buffer(id, size);
  if (size.width <= 0 || size.height <= 0) return std::unexpected(std::string("empty size"));
  SdlWindow& n = w->native;
  if (const auto shared = x11_shared_pixels(n.x11, n.sdl, size)) {
    w->surface.own.drop();
    const bool kept = n.shared && shared->kept;
    if (!kept) w->surface.redraw.lose_buffer();
    n.shared = true;
    n.direct = false;
    return Buffer{shared->pixels, kept};
  }
  n.shared = false;
  SDL_Surface* surface = SDL_GetWindowSurface(n.sdl);
  if (surface == nullptr) return std::unexpected(sdl_error());
  const bool direct = surface->w == size.width && surface->h == size.height &&
                      surface->pitch == size.width * 4 && takes_our_pixels(surface) &&
                      !SDL_MUSTLOCK(surface);
  const bool was_direct = n.direct;
  n.direct = direct;
  if (!direct) {
    n.direct_size = {};
    return w->surface.own.borrow(size, w->surface.redraw);
  }
  w->surface.own.drop();
  Buffer buffer;
  buffer.kept = was_direct && n.direct_size == size && n.last_surface == surface;
  if (!buffer.kept) w->surface.redraw.lose_buffer();
  n.direct_size = size;
  n.last_surface = surface;
  const std::size_t pixels = std::size_t(size.width) * std::size_t(size.height);
  buffer.pixels = std::span<std::uint32_t>(static_cast<std::uint32_t*>(surface->pixels), pixels);
  return buffer;
}

std::expected<void, std::string> EventLoop::present(WindowId id, std::span<const Rect> changed) {
  auto* w = state_->windows.find(id);
  if (w == nullptr || !w->surface.exists) return std::unexpected(std::string("no surface"));
  if (w->native.renderer != nullptr)
    return present_through_renderer(w->native, w->surface, changed);
  if (w->native.shared) {
    x11_show_shared(w->native.x11,
                    w->surface.redraw.present_all() ? std::span<const Rect>{} : changed);
    w->surface.redraw.presented();
    return {};
  }
  SDL_Window* window = w->native.sdl;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return std::unexpected(sdl_error());
  const OwnBuffer& own = w->surface.own;
  if (!w->native.direct) {
    // Our buffer into the surface, converted, as far as both reach.
    const int cw = std::min(surface->w, own.size().width);
    const int ch = std::min(surface->h, own.size().height);
    if (cw > 0 && ch > 0 && !own.empty()) {
      if (SDL_LockSurface(surface) != 0) return std::unexpected(sdl_error());
      const int converted = SDL_ConvertPixels(cw, ch, SDL_PIXELFORMAT_RGB888, own.pixels().data(),
                                              own.size().width * 4, surface->format->format,
                                              surface->pixels, surface->pitch);
      SDL_UnlockSurface(surface);
      if (converted != 0) return std::unexpected(sdl_error());
    }
    changed = {};
  }
  if (w->surface.redraw.present_all()) changed = {};
  w->surface.redraw.presented();
  int result = 0;
  if (changed.empty()) {
    result = SDL_UpdateWindowSurface(window);
  } else {
    std::vector<SDL_Rect>& rects = state_->rects;
    rects.clear();
    for (const Rect& r : changed) rects.push_back({r.x, r.y, r.width, r.height});
    if (x11_put_rects(w->native.x11, window, *surface, rects)) return {};
    result = SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
  }
  if (result != 0) return std::unexpected(sdl_error());
  return {};
}

}  // namespace ot::platform

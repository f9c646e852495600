// SPDX-License-Identifier: GPL-3.0-or-later
// Xlib beside SDL's X11 driver, behind error handlers of our own.
#include "platform/sdl/x11_host.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/shared/surface.h"

#if defined(SDL_VIDEO_DRIVER_X11) && defined(OT_XLIB)
#define OT_X11_HOSTS 1
#include <X11/Xutil.h>
#if defined(OT_XSHM)
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif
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

X11Connection x11_connection_of(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return {info.info.x11.display, ConnectionNumber(info.info.x11.display)};
  }
#else
  static_cast<void>(window);
#endif
  return {};
}

bool x11_events_queued(const X11Connection& connection) {
#if OT_X11_HOSTS
  return connection.display != nullptr &&
         XEventsQueued(static_cast<Display*>(connection.display), QueuedAlready) > 0;
#else
  // Without Xlib of our own there is no looking: always worth a pump.
  return connection.socket >= 0;
#endif
}

#if OT_X11_HOSTS
namespace {

// Beyond this many bytes SDL presents a picture (in shared memory of its own where the server
// takes that): its wait for the server then costs less than the copies through the socket.
constexpr std::size_t kMostBytesThroughTheSocket = std::size_t{512} * 1024;

// Whether the X window takes pixels of these masks as they are: 32 bits, 24 of them colour.
// (Xvfb's windows are DirectColor; SDL sends them the same pixels.)
bool takes_pixels(const X11Target& target, std::uint32_t red, std::uint32_t green,
                  std::uint32_t blue) {
  const auto* v = static_cast<const Visual*>(target.visual);
  return v != nullptr && (v->c_class == TrueColor || v->c_class == DirectColor) &&
         (target.depth == 24 || target.depth == 32) && v->red_mask == red &&
         v->green_mask == green && v->blue_mask == blue;
}

bool make_target(X11Target& target, SDL_Window* window) {
  if (!sdl_on_x11()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* display = info.info.x11.display;
  install_x_error_handler();
  x_error_seen = false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 || x_error_seen) {
    return false;
  }
  GC gc = XCreateGC(display, info.info.x11.window, 0, nullptr);
  if (gc == nullptr) return false;
  target.display = display;
  target.window = info.info.x11.window;
  target.gc = gc;
  target.visual = attributes.visual;
  target.depth = attributes.depth;
  return true;
}

bool usable(X11Target& target, SDL_Window* window) {
  if (target.state == X11Target::State::Unknown) {
    target.state =
        make_target(target, window) ? X11Target::State::Usable : X11Target::State::Unusable;
  }
  return target.state == X11Target::State::Usable;
}

#if defined(OT_XSHM)
// A picture in a System V segment that the server has attached too.
struct SharedImage {
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  Size size;
};

// Ours and the server's attachments go in any order: the segment is marked for removal as soon
// as both hold it, and lives on until the last detaches (the server after the puts before it).
void free_shared(X11Target& target) {
  auto* shared = static_cast<SharedImage*>(target.shared);
  if (shared == nullptr) return;
  XShmDetach(static_cast<Display*>(target.display), &shared->segment);
  shmdt(shared->segment.shmaddr);
  XDestroyImage(shared->image);  // frees the image, not the segment's pixels
  delete shared;
  target.shared = nullptr;
}

SharedImage* make_shared(X11Target& target, Size size) {
  auto* display = static_cast<Display*>(target.display);
  auto shared = std::make_unique<SharedImage>();
  shared->size = size;
  XImage* image =
      XShmCreateImage(display, static_cast<Visual*>(target.visual),
                      static_cast<unsigned>(target.depth), ZPixmap, nullptr, &shared->segment,
                      static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
  if (image == nullptr) return nullptr;
  if (image->bits_per_pixel != 32 || image->bytes_per_line != size.width * 4) {
    XDestroyImage(image);
    return nullptr;
  }
  const std::size_t bytes = std::size_t(size.width) * 4 * std::size_t(size.height);
  // Only we and the server (its own user, or root) may read it.
  shared->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shared->segment.shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  void* address = shmat(shared->segment.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(shared->segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    return nullptr;
  }
  shared->segment.shmaddr = image->data = static_cast<char*>(address);
  shared->segment.readOnly = False;
  shared->image = image;
  // A server on another machine, or one that may not read our memory, refuses the attach; only
  // the answer to a round trip tells.
  x_error_seen = false;
  const bool attached =
      XShmAttach(display, &shared->segment) != 0 && XSync(display, False) != 0 && !x_error_seen;
  shmctl(shared->segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(address);
    XDestroyImage(image);
    return nullptr;
  }
  return shared.release();  // all zero: black
}
#endif

}  // namespace
#endif

bool x11_may_share(X11Target& target, SDL_Window* window) {
#if OT_X11_HOSTS && defined(OT_XSHM)
  if (target.sharing == X11Target::State::Unknown) {
    const bool may = usable(target, window) &&
                     XShmQueryExtension(static_cast<Display*>(target.display)) != 0 &&
                     takes_pixels(target, 0xFF0000, 0x00FF00, 0x0000FF);
    target.sharing = may ? X11Target::State::Usable : X11Target::State::Unusable;
  }
  return target.sharing == X11Target::State::Usable;
#else
  static_cast<void>(target);
  static_cast<void>(window);
  return false;
#endif
}

std::optional<X11SharedPixels> x11_shared_pixels(X11Target& target, SDL_Window* window, Size size) {
#if OT_X11_HOSTS && defined(OT_XSHM)
  if (size.width <= 0 || size.height <= 0 || !x11_may_share(target, window)) return std::nullopt;
  auto* shared = static_cast<SharedImage*>(target.shared);
  const bool kept = shared != nullptr && shared->size == size;
  if (!kept) {
    free_shared(target);
    shared = make_shared(target, size);
    target.shared = shared;
    if (shared == nullptr) {
      target.sharing = X11Target::State::Unusable;
      return std::nullopt;
    }
  }
  const std::size_t pixels = std::size_t(size.width) * std::size_t(size.height);
  return X11SharedPixels{
      std::span<std::uint32_t>(reinterpret_cast<std::uint32_t*>(shared->image->data), pixels),
      kept};
#else
  static_cast<void>(target);
  static_cast<void>(window);
  static_cast<void>(size);
  return std::nullopt;
#endif
}

void x11_show_shared(X11Target& target, std::span<const Rect> rects) {
#if OT_X11_HOSTS && defined(OT_XSHM)
  const auto* shared = static_cast<const SharedImage*>(target.shared);
  if (shared == nullptr) return;
  auto* display = static_cast<Display*>(target.display);
  const Size size = shared->size;
  const auto put = [&](const Rect& r) {
    XShmPutImage(display, target.window, static_cast<GC>(target.gc), shared->image, r.x, r.y, r.x,
                 r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), False);
  };
  if (rects.empty()) put({0, 0, size.width, size.height});
  for (const Rect& r : rects) {
    if (const auto part = clamp_to(r, size)) put(*part);
  }
  XFlush(display);
#else
  static_cast<void>(target);
  static_cast<void>(rects);
#endif
}

bool x11_put_rects(X11Target& target, SDL_Window* window, const SDL_Surface& surface,
                   std::span<const SDL_Rect> rects) {
#if OT_X11_HOSTS
  const SDL_PixelFormat& format = *surface.format;
  if (!usable(target, window) || surface.pixels == nullptr || format.BytesPerPixel != 4 ||
      !takes_pixels(target, format.Rmask, format.Gmask, format.Bmask)) {
    return false;
  }
  std::size_t bytes = 0;
  for (const SDL_Rect& r : rects)
    bytes += std::size_t(std::max(r.w, 0)) * std::size_t(std::max(r.h, 0)) * 4;
  if (bytes > kMostBytesThroughTheSocket) return false;
  auto* display = static_cast<Display*>(target.display);
  // The image borrows the surface's pixels; Xlib copies the rows it sends.
  XImage* image = XCreateImage(display, static_cast<Visual*>(target.visual),
                               static_cast<unsigned>(target.depth), ZPixmap, 0,
                               static_cast<char*>(surface.pixels), static_cast<unsigned>(surface.w),
                               static_cast<unsigned>(surface.h), 32, surface.pitch);
  if (image == nullptr) return false;
  image->byte_order =
      SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;  // ours, not the server's
  const bool fits = image->bits_per_pixel == 32;
  if (fits) {
    const SDL_Rect whole{0, 0, surface.w, surface.h};
    for (const SDL_Rect& r : rects) {
      SDL_Rect part;
      if (SDL_IntersectRect(&r, &whole, &part) != SDL_TRUE) continue;
      XPutImage(display, target.window, static_cast<GC>(target.gc), image, part.x, part.y, part.x,
                part.y, static_cast<unsigned>(part.w), static_cast<unsigned>(part.h));
    }
    XFlush(display);
  } else {
    target.state = X11Target::State::Unusable;
  }
  image->data = nullptr;  // the surface's, not the image's to free
  XDestroyImage(image);
  return fits;
#else
  static_cast<void>(target);
  static_cast<void>(window);
  static_cast<void>(surface);
  static_cast<void>(rects);
  return false;
#endif
}

void x11_release(X11Target& target) {
#if OT_X11_HOSTS
#if defined(OT_XSHM)
  free_shared(target);
#endif
  if (target.gc != nullptr)
    XFreeGC(static_cast<Display*>(target.display), static_cast<GC>(target.gc));
#endif
  target = {};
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

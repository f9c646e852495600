// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
// Xlib last: its macros (None, Status, ...) would clash with names in our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "support/run_program.h"

namespace ot::test {

namespace {

std::optional<std::string> tool_output(const std::string& display, const char* tool,
                                       const std::vector<std::string>& args) {
  // Only DISPLAY is set here, pointing the tool at this server.
  RunOptions options;
  options.env["DISPLAY"] = display;
  const ProgramRun run = run_program(std::string("/usr/bin/") + tool, args, options);
  // Any nonzero exit status becomes nullopt and the tool's output is dropped.
  if (run.status != 0) return std::nullopt;
  return run.out;
}

}  // namespace

// With -displayfd, Xvfb writes its display number to the pipe once it accepts clients. If exec
// fails, the child exits with 127 without writing, so the parent reads end of file and display_
// stays empty.
XServer::XServer(int width, int height, SharedMemory shared_memory) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // Xvfb is killed if the test process dies first, so no server outlives a crashed test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    const char* shm = shared_memory == SharedMemory::Offered ? "+extension" : "-extension";
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
          "-nolisten", "tcp", "-noreset", shm, "MIT-SHM", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must close its write end, or the read below would never see end of file if Xvfb
  // died without writing.
  close(fds[1]);
  // A failed fork leaves display_ empty, so ok() is false.
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  // Reads byte by byte up to the newline; for example, "99\n" gives display_ ":99".
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
  stop();
}

void XServer::stop() {
  // Repeated calls are harmless, since pid_ becomes -1. waitpid is retried when a signal
  // interrupts it, so the server has exited and left no zombie when stop returns.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::optional<std::string> XServer::xdotool(const std::vector<std::string>& args) const {
  return tool_output(display_, "xdotool", args);
}

std::optional<std::string> XServer::find_window(const std::string& title) const {
  // The title is anchored as a regular expression, so "Foo" does not match "Foo Bar", and regex
  // characters in title keep their meaning. Polls every 20 ms and returns the first id printed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto out = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"})) {
      std::istringstream lines(*out);
      std::string first;
      if (lines >> first) return first;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// --shell prints KEY=VALUE lines; only X, Y, WIDTH and HEIGHT are read, and absent keys stay 0.
// std::stoi throws on a value that is not a number.
std::optional<WindowGeometry> XServer::geometry(const std::string& window) const {
  const auto out = xdotool({"getwindowgeometry", "--shell", window});
  if (!out) return std::nullopt;
  WindowGeometry g;
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::stoi(line.substr(eq + 1));
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// Each call uses a connection of its own. Returns nullopt when the display cannot be opened or
// XGetImage fails.
std::optional<Grab> XServer::grab() const {
  // In this process, straight from the server: quick enough to poll a busy machine's screen.
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes root_attributes{};
  XGetWindowAttributes(display, root, &root_attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(root_attributes.width),
                            static_cast<unsigned>(root_attributes.height), AllPlanes, ZPixmap);
  std::optional<Grab> g;
  if (image != nullptr) {
    g.emplace();
    g->width = image->width;
    g->height = image->height;
    g->pixels.resize(static_cast<std::size_t>(image->width) *
                     static_cast<std::size_t>(image->height));
    // Fast path for 32-bit little-endian pixels: the bytes are blue, green, red. Example: bytes 10
    // 20 30 FF give 0x302010. Other formats go through XGetPixel; both keep only the low 24 bits.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < image->height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint8_t*>(image->data) +
          static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line);
      for (int x = 0; x < image->width; ++x) {
        std::uint32_t v = 0;
        if (direct) {
          const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
          v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
        } else {
          v = static_cast<std::uint32_t>(XGetPixel(image, x, y));
        }
        g->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                  static_cast<std::size_t>(x)] = v & 0xFFFFFF;
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return g;
}

// Override-redirect places the window at area even under a window manager. Waiting for its Expose
// means it has really been shown; XSync after destroying it makes sure the server has removed it
// before returning.
bool XServer::cover_briefly(const WindowGeometry& area, std::uint32_t colour) const {
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;   // placed exactly where asked, window manager or not
  attributes.background_pixel = colour;  // a TrueColor screen: the pixel is the colour
  attributes.event_mask = StructureNotifyMask | ExposureMask;
  const Window window = XCreateWindow(
      display, RootWindow(display, screen), area.x, area.y, static_cast<unsigned>(area.width),
      static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(display, window);
  // Shown once the server has painted it and tells us so.
  XEvent event;
  bool shown = false;
  while (!shown) {
    XNextEvent(display, &event);
    shown = event.type == Expose && event.xexpose.window == window;
  }
  XDestroyWindow(display, window);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

// The connection stays open for the object's lifetime, because closing it would destroy the
// window. The constructor returns only once the window is mapped and exposed; if the display
// cannot be opened, ok() is false.
HostWindow::HostWindow(const XServer& x, int width, int height) {
  Display* display = XOpenDisplay(x.display().c_str());
  if (display == nullptr) return;
  display_ = display;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0;
  attributes.event_mask = ExposureMask;
  const Window window =
      XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(display, window);
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (!(event.type == Expose && event.xexpose.window == window));
  window_ = window;
}

HostWindow::~HostWindow() {
  destroy();
  // The window is destroyed before its connection closes.
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

std::string HostWindow::id_text() const {
  char text[32];
  // Hexadecimal with a 0x prefix, for example "0x200001", the form the other program and xdotool
  // take as a window id.
  std::snprintf(text, sizeof text, "0x%lx", window_);
  return text;
}

void HostWindow::resize(int width, int height) {
  if (window_ == 0) return;
  auto* display = static_cast<Display*>(display_);
  XResizeWindow(display, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // XSync makes sure the server has applied the resize before returning.
  XSync(display, False);
}

void HostWindow::destroy() {
  if (window_ == 0) return;
  auto* display = static_cast<Display*>(display_);
  XDestroyWindow(display, window_);
  XSync(display, False);
  // Reset so that resize, a second destroy and the destructor do nothing.
  window_ = 0;
}

}  // namespace ot::test

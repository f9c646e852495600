// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/wayland_server.h"

#include <signal.h>

#include <chrono>
#include <map>
#include <thread>
// Xlib last: its macros (None, Status, ...) would clash with names in our headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ot::test {

namespace {

// Checked by path before weston starts, so that a missing compositor is reported as such.
constexpr const char* kWeston = "/usr/bin/weston";
// The socket's name inside the runtime directory, and the WAYLAND_DISPLAY that reach() gives
// clients.
constexpr const char* kSocket = "ot-wayland";

// weston's output windows by their number. They name themselves in _NET_WM_NAME alone
// ("Weston Compositor - screenN"), which xdotool's name search does not read.
std::map<int, Window> output_windows(Display* display) {
  std::map<int, Window> out;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Only the root's direct children are listed. On failure the map is empty.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return out;
  }
  const std::string prefix = "Weston Compositor - screen";
  for (unsigned k = 0; k < count; ++k) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* value = nullptr;
    // Reads at most 64 32-bit units (256 bytes) of _NET_WM_NAME as UTF8_STRING. For 8-bit data,
    // `items` is the byte count.
    if (XGetWindowProperty(display, children[k], name, 0, 64, False, utf8, &type, &format, &items,
                           &left, &value) == Success &&
        value != nullptr) {
      const std::string text(reinterpret_cast<const char*>(value), items);
      // "Weston Compositor - screen2" gives the key 2. When two windows share a number, the later
      // one wins.
      if (text.starts_with(prefix)) out[std::stoi(text.substr(prefix.size()))] = children[k];
      XFree(value);
    }
  }
  if (children != nullptr) XFree(children);
  return out;
}

// Output k at (k * width, 0): without a window manager every output window starts at the
// screen's origin.
bool place_outputs(const XServer& x, int width, int outputs) {
  using namespace std::chrono_literals;
  Display* display = XOpenDisplay(x.display().c_str());
  if (display == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
  std::map<int, Window> windows = output_windows(display);
  // Checks every 20 ms until as many windows as outputs have appeared, or 30 s have passed.
  while (static_cast<int>(windows.size()) < outputs &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    windows = output_windows(display);
  }
  const bool all = static_cast<int>(windows.size()) >= outputs;
  // The windows found are moved even when some are missing. With width 640, screen0 goes to x 0
  // and screen1 to x 640. XSync makes the server apply the moves before the display closes.
  for (const auto& [k, window] : windows) XMoveWindow(display, window, k * width, 0);
  XSync(display, False);
  XCloseDisplay(display);
  return all;
}

}  // namespace

// The X screen is as wide as all outputs side by side: width 640 with 2 outputs gives 1280.
WaylandServer::WaylandServer(int width, int height, int outputs) : x_(width * outputs, height) {
  using namespace std::chrono_literals;
  if (!x_.ok()) {
    failure_ = "Xvfb did not start";
    return;
  }
  std::error_code ec;
  if (!std::filesystem::exists(kWeston, ec)) {
    failure_ = "weston is not installed";
    return;
  }
  // The compositor refuses a runtime directory that others may enter.
  std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all, ec);
  RunOptions options;
  // DISPLAY names the Xvfb server for weston's x11 backend. The Wayland variables are removed, so
  // none from the test's environment reach weston.
  options.env = {{"DISPLAY", x_.display()},
                 {"XDG_RUNTIME_DIR", runtime_.path().string()},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"WAYLAND_SOCKET", std::nullopt}};
  // Software rendering with pixman, no configuration file, and --idle-time=0 so that the outputs
  // stay on.
  weston_ = std::make_unique<RunningProgram>(
      kWeston,
      std::vector<std::string>{
          "--no-config", "--idle-time=0", "--backend=x11-backend.so", "--use-pixman",
          std::string("--socket=") + kSocket, "--width=" + std::to_string(width),
          "--height=" + std::to_string(height), "--output-count=" + std::to_string(outputs)},
      options);
  // Its socket and its output windows; a hang guard only.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The socket file in the runtime directory appears once weston accepts clients.
  while (!std::filesystem::exists(runtime_ / kSocket, ec)) {
    if (!weston_->running() || std::chrono::steady_clock::now() > deadline) {
      // What weston wrote to stderr goes into the failure message; ok_ stays false.
      failure_ = "weston did not start: " + weston_->finish(5s).err;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  // Until the outputs are placed, every output window covers the screen's origin, so the pointer
  // positions below would be wrong.
  if (!place_outputs(x_, width, outputs)) {
    failure_ = "weston's output windows did not appear";
    return;
  }
  ok_ = true;
}

WaylandServer::~WaylandServer() {
  // Null when the constructor returned before starting weston.
  if (weston_ == nullptr) return;
  weston_->signal(SIGTERM);
  weston_->finish(std::chrono::seconds(20));
}

std::string WaylandServer::failure() const {
  return failure_;
}

void WaylandServer::reach(RunOptions& options) const {
  // DISPLAY is removed, so the program is given only the Wayland socket.
  options.env["DISPLAY"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = kSocket;
  options.env["XDG_RUNTIME_DIR"] = runtime_.path().string();
  options.env["SDL_VIDEODRIVER"] = "wayland";
}

bool WaylandServer::point_at(int x, int y) const {
  // x and y are X screen coordinates. With the outputs placed, x from k * width to (k + 1) * width
  // - 1 falls on output k. --sync makes xdotool wait until the pointer has moved.
  return x_.xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}).has_value();
}

}  // namespace ot::test

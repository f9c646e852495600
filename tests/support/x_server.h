// SPDX-License-Identifier: GPL-3.0-or-later
// A virtual X server (Xvfb) of a chosen size for tests of real windows, with the tools that look
// at it: xdotool to find windows and press keys, and grabs of the screen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ot::test {

struct Grab {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class XServer {
 public:
  // Starts Xvfb with one screen of this size; `ok()` tells whether it came up. Without shared
  // memory (MIT-SHM) it is as a server on another machine to its clients.
  enum class SharedMemory : bool { Offered, Refused };
  XServer(int width, int height, SharedMemory shared_memory = SharedMemory::Offered);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  // Ends the server now, as a crash or a logout would: its clients lose the display.
  void stop();
  const std::string& display() const { return display_; }  // ":N"

  // xdotool with these arguments on this display; its standard output, nullopt on failure.
  std::optional<std::string> xdotool(const std::vector<std::string>& args) const;
  // The first visible window of that exact title, waiting up to 10 s for it.
  std::optional<std::string> find_window(const std::string& title) const;
  std::optional<WindowGeometry> geometry(const std::string& window) const;
  // The whole screen.
  std::optional<Grab> grab() const;
  // A window of another client in one colour (0x00RRGGBB) over this rectangle, mapped and gone
  // again before it returns: what it covered is exposed again. False when it could not be shown.
  bool cover_briefly(const WindowGeometry& area, std::uint32_t colour) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A plain black window of this process at the top left of the screen, as a screensaver host
// gives one to draw into; it can be resized and destroyed while another program draws in it.
class HostWindow {
 public:
  HostWindow(const XServer& x, int width, int height);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  bool ok() const { return window_ != 0; }
  std::string id_text() const;  // "0x..."
  void resize(int width, int height);
  void destroy();

 private:
  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
};

}  // namespace ot::test

// SPDX-License-Identifier: GPL-3.0-or-later
// What the application needs of the system, and no more: an event loop with windows and
// framebuffer surfaces, an audio device that pulls samples, clocks and the local time, and the
// error box. One backend implements it per system: sdl/ on Linux, win32/ on Windows, web/ for
// the page, and headless/ for the tests; nothing here names a system type.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include "std_expected.h"

namespace ot::platform {

// ---- Clocks and the local time.

using MonotonicTime = std::chrono::steady_clock::time_point;
MonotonicTime monotonic_now();

// The wall clock as a Windows file time: 100-nanosecond units since 1601-01-01 UTC.
std::uint64_t wall_clock_file_time();

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
};
// Now, in the system's time zone.
LocalDateTime local_date_time();

// ---- The error box: modal, no owner, caption "Open Tobelund", error icon, brought to the front.
// Returns when the user has closed it.
void show_error_box(std::string_view text);

// ---- Files and processes.

// The running program's directory, or "." when it cannot be determined.
std::filesystem::path executable_directory();

// The per-user data folder: "OpenTobelund" under APPDATA on Windows, `$XDG_DATA_HOME/open-tobelund`
// (by default ~/.local/share/open-tobelund) elsewhere; none when the variable it rests on is not
// set. Not created here.
std::optional<std::filesystem::path> user_data_directory();

// The user's home folder (HOME, or USERPROFILE on Windows); none when not set or not absolute.
std::optional<std::filesystem::path> home_directory();

// Creates (or truncates) the file and writes all of `bytes`; `durable`: on the disk before it
// returns. The system's error otherwise.
[[nodiscard]] std::error_code write_file(const std::filesystem::path& path,
                                         std::span<const std::uint8_t> bytes, bool durable);

// Replaces `to` by `from` in one step; the system's error otherwise.
[[nodiscard]] std::error_code replace_file(const std::filesystem::path& from,
                                           const std::filesystem::path& to);

// The whole file or nothing: `bytes` go to "<path>.tmp" beside it, which then replaces `path`.
// `path` keeps its old content (or stays absent) when anything fails, and the temporary file is
// removed then.
[[nodiscard]] std::error_code write_file_whole(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes, bool durable);

// Claims the full-screen saver's single instance for the rest of the process: false when another
// process of this user holds it already. When the claim cannot be made at all, true.
[[nodiscard]] bool claim_saver_instance();

// The program's arguments after its name, as UTF-8 text.
std::vector<std::string> program_arguments(int argc, char** argv);

// Standard output and error byte for byte (no line-end translation).
void binary_standard_streams();

// Whether standard error is a terminal, where a line may be redrawn in place.
[[nodiscard]] bool standard_error_is_terminal();

// ---- Windows and the event loop.

// A window of this process, as the event loop names it.
struct WindowId {
  std::uint32_t value = 0;
  bool operator==(const WindowId&) const = default;
};

// A window of another program, by its system handle (the screensaver's preview host).
using HostHandle = std::int64_t;
[[nodiscard]] bool host_window_exists(HostHandle handle);

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  Rect bounds;  // the whole monitor in desktop coordinates, not its work area
  bool primary = false;
};

// 64 x 64 pixels, 4 bytes each: red, green, blue, alpha.
struct Icon {
  static constexpr int kSize = 64;
  std::span<const std::uint8_t> rgba;
};

enum class WindowKind { Windowed, Fullscreen, Child };

struct WindowAttributes {
  std::string title;
  WindowKind kind = WindowKind::Windowed;
  const Icon* icon = nullptr;
  Size inner_size;                     // Windowed
  Size min_inner_size;                 // {0, 0}: none
  std::optional<std::size_t> monitor;  // Fullscreen: index into monitors(); none: the system picks
  HostHandle parent = 0;  // Child: the host window, filled by its client area; 0 on X11: the root
};

enum class Key : std::uint8_t { Escape, F12, Other };

struct WindowEvent {
  enum class Kind : std::uint8_t {
    CloseRequested,
    KeyPressed,
    KeyReleased,
    RedrawRequested,
    CursorMoved,
    MouseWheel,
    ButtonPressed,
    ButtonReleased,
    FocusGained,
    FocusLost,
    Other,  // resized, moved, scale changes and the rest
  };
  Kind kind = Kind::Other;
  Key key = Key::Other;  // key events: the logical key
  // RedrawRequested: the whole picture must be shown again, not only what changed since the
  // last present: the window system asked for it (uncovered, resized), or the buffer was made
  // anew and has not been shown yet.
  bool whole = false;
  double x = 0;  // CursorMoved: physical pixels within the window
  double y = 0;
};

class EventLoop;

// The application's side of the loop. Everything runs on the main thread.
class LoopHandler {
 public:
  virtual void resumed(EventLoop& loop) = 0;
  virtual void window_event(EventLoop& loop, WindowId window, const WindowEvent& event) = 0;
  // The loop has handled its pending events and is about to wait.
  virtual void about_to_wait(EventLoop& loop) = 0;
  virtual void loop_exiting(EventLoop& loop) = 0;

 protected:
  ~LoopHandler() = default;
};

struct EventLoopState;

class EventLoop {
 public:
  // On the main thread, once per process.
  [[nodiscard]] static std::expected<std::unique_ptr<EventLoop>, std::string> create();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until exit() is asked for; the error text when the system failed while it ran.
  std::expected<void, std::string> run(LoopHandler& handler);

  std::expected<WindowId, std::string> create_window(const WindowAttributes& attributes);
  void destroy_window(WindowId window);
  void request_redraw(WindowId window);
  Size inner_size(WindowId window) const;
  Size outer_size(WindowId window) const;
  void set_outer_position(WindowId window, int x, int y);
  void set_cursor_visible(WindowId window, bool visible);
  // In the system's order; exactly one is primary when there is any.
  std::vector<Monitor> monitors() const;
  // The loop sleeps until this time unless an event comes first; without one it waits for
  // events only.
  void wait_until(MonotonicTime deadline);
  void exit();

  // The framebuffer surface of a window: a buffer of width x height pixels 0x00RRGGBB, row by
  // row, presented whole or by the rectangles that changed.
  std::expected<void, std::string> create_surface(WindowId window);
  void drop_surface(WindowId window);
  // The buffer at this size (resized when it differs), valid until the next call for the window.
  // `kept`: it still holds what was presented last, so only changes need writing.
  struct Buffer {
    std::span<std::uint32_t> pixels;
    bool kept = false;
  };
  std::expected<Buffer, std::string> borrow_buffer(WindowId window, Size size);
  // Shows the buffer; an empty list of rectangles shows all of it.
  std::expected<void, std::string> present(WindowId window, std::span<const Rect> changed = {});

 private:
  explicit EventLoop(std::unique_ptr<EventLoopState> state);
  std::unique_ptr<EventLoopState> state_;
};

// ---- The audio device: the default output in its default configuration. It pulls interleaved
// float samples on its own thread and reports stream errors from any thread.

enum class AudioErrorKind : std::uint8_t { Underrun, Overrun, DeviceLost, Other };

struct AudioCallbacks {
  // Audio thread: fill the whole span, channels interleaved.
  std::function<void(std::span<float> samples)> fill;
  std::function<void(AudioErrorKind kind, std::string_view text)> error;
};

struct AudioDeviceState;

class AudioDevice {
 public:
  static std::expected<std::unique_ptr<AudioDevice>, std::string> open_default(
      AudioCallbacks callbacks);
  // Stops the audio thread before it returns: the callbacks are not called afterwards.
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  int rate() const;      // samples a second
  int channels() const;  // interleaved in the buffer that `fill` gets

 private:
  explicit AudioDevice(std::unique_ptr<AudioDeviceState> state);
  std::unique_ptr<AudioDeviceState> state_;
};

#ifdef _WIN32
// ---- The screensaver's settings dialog: a check box for each label, ticked as `values` says.
// OK stores the boxes into `values` and gives true; false when cancelled or closed, or when it
// cannot be shown.
bool run_switches_dialog(std::span<const std::string_view> labels, std::span<bool> values,
                         HostHandle owner);
#endif

}  // namespace ot::platform

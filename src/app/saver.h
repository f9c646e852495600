// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver program's front: its arguments, and the input watch that ends the full-screen
// saver when the user touches mouse or keyboard.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup_resources.h"
#include "platform/platform.h"

namespace ot {

enum class SaverCommand {
  Configure,  // the settings dialog, owned by the handle's window when there is one
  Run,        // full screen, or with `root` into the handle's window (the root window without one)
  Preview,    // inside the handle's window
  Window,     // a window of its own, as the console program opens one
  Ignore,     // nothing: the program ends with status 0
  Usage,      // a rejected argument: `error` on standard error, status 2
  Help,       // X11: the help on standard output, status 0
  Version,    // X11: the version line on standard output, status 0
  Idle,       // X11: wait in the background, the full-screen show after `idle_time` without input
  Autostart,  // X11: write (`autostart`) or remove the user's autostart entry for Idle
};

// Windows: the "/s", "/p", "/c" switches alone, no argument is the settings dialog. X11: those
// switches too, and the forms X screensaver hosts use ("--root", "--window-id ID", "--window",
// the console program's setting overrides); no argument is a window of its own.
enum class SaverConventions { Windows, X11 };

struct SaverArguments {
  SaverCommand command = SaverCommand::Configure;
  std::optional<std::int64_t> handle;
  bool root = false;  // Run: drawn into the host's window, not a full-screen one of its own
  bool demo = false;  // X11: our own demo data set instead of the user's files
  SettingsOverrides overrides;
  std::chrono::milliseconds idle_time{0};  // Idle
  bool autostart = false;                  // Autostart: on
  std::string error;                       // Usage
};

// "10", "0.05": minutes as a decimal number (read without the locale), above 0 and at most a
// week; in milliseconds, rounded. Nothing otherwise.
std::optional<std::chrono::milliseconds> parse_idle_minutes(std::string_view text);

// "/s" and what gives the full-screen show the same demo choice and overrides: the show that
// --idle starts.
std::vector<std::string> full_screen_arguments(const SaverArguments& parsed);

// `args`: the program's arguments after its name. `host_window`: the value of
// XSCREENSAVER_WINDOW, which names the window "--root" draws into.
SaverArguments parse_saver_arguments(std::span<const std::string_view> args,
                                     SaverConventions conventions = SaverConventions::Windows,
                                     std::optional<std::string_view> host_window = std::nullopt);

// The X11 saver's help: its modes and options, then `closing` (where the files are); `name` is
// the program's file name. No line feed at the end.
std::string saver_usage_text(std::string_view name, std::string_view closing);
inline constexpr std::string_view kSaverVersionLine = "open-tobelund-saver " OT_VERSION "\n";

// An X window id: decimal or "0x" hexadecimal, above zero and at most 32 bits.
std::optional<std::int64_t> parse_x_window_id(std::string_view text);

// The window handle: from the text after the switch's ":" when it had one, else from the next
// argument when that is all digits.
std::optional<std::int64_t> parse_window_handle(std::optional<std::string_view> after_colon,
                                                std::span<const std::string_view> rest);

// Ends the saver on input: a key or button press, the wheel, the cursor more than 4 pixels from
// where it was first seen, or losing the focus it had; nothing ends it during the first second.
struct InputWatch {
  bool armed = false;  // off when not
  std::optional<double> anchor_x, anchor_y;
  std::optional<platform::MonotonicTime> start;
  bool had_focus = false;
};

inline constexpr double kWatchThreshold = 4.0;

// True when this event (of any of the program's windows, at `now`) ends the run.
bool watch_event(InputWatch& watch, const platform::WindowEvent& event,
                 platform::MonotonicTime now);

}  // namespace ot

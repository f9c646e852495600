// The screensaver program's front: its arguments, and the input watch that ends the full-screen
// saver when the user touches mouse or keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace ot {

enum class SaverCommand {
  Configure,  // the settings dialog, owned by the handle's window when there is one
  Run,        // full screen
  Preview,    // inside the handle's window
  Ignore,     // nothing: the program ends with status 0
};

struct SaverArguments {
  SaverCommand command = SaverCommand::Configure;
  std::optional<std::int64_t> handle;
};

// `args`: the program's arguments after its name.
SaverArguments parse_saver_arguments(std::span<const std::string_view> args);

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

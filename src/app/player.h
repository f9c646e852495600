// SPDX-License-Identifier: GPL-3.0-or-later
// The player: the window (or full screen, or a preview inside a host window) that shows the
// engine's picture, stepped on its 55 ms grid, with sounds, screenshots and the settings written
// back as the story moves on.
#pragma once

#include <optional>

#include "app/saver.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "platform/platform.h"

namespace ot {

// Preview and Hosted draw into the host's window and end when it goes away; a preview is silent
// and writes no settings, a hosted run is the whole saver.
enum class WindowMode { Windowed = 0, Fullscreen = 1, Preview = 2, Hosted = 3 };

struct PlayerOptions {
  WindowMode mode = WindowMode::Windowed;
  std::optional<platform::HostHandle> host;  // Preview, Hosted
  bool cover_others = false;
  InputWatch input_watch;  // armed: the screensaver's full-screen run
  // The saver's single instance is claimed once its window exists (a run that cannot show
  // anything must not hold it); a second instance ends then, quietly.
  bool claim_instance = false;
  // The show on demand: as if the local clock read this (minutes since 1970) when the steps
  // begin, and on from there; one catalog entry (from 0) again and again.
  std::optional<std::int64_t> at_minutes;
  std::optional<std::size_t> only_entry;
};

// The inner size of the centred window on a primary monitor of this size: 640 x 480 times
// max(1, min(width / 800, height / 600)).
platform::Size windowed_size(platform::Size monitor);

// Builds the engine, creates the event loop (a failure ends through fail_startup with `style`)
// and runs it until the show ends. The settings file is written back to `settings_file` as the
// stored state changes and once more at the end; without one (a preview, our demo) never.
void run_player(StartupData startup, const PlayerOptions& options, FatalStyle style,
                std::optional<std::filesystem::path> settings_file);

}  // namespace ot

// SPDX-License-Identifier: GPL-3.0-or-later
// The resources every run needs, loaded in a fixed order after the data files are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "assets/archive.h"
#include "assets/exe.h"
#include "assets/images.h"
#include "audio/sound.h"
#include "engine/engine.h"
#include "engine/gfx.h"

namespace ot {

struct StartupData {
  std::filesystem::path data_directory;
  ResourceArchive archive;
  ExecutableTables tables;
  std::uint64_t clock_reading = 0;          // wall clock as a Windows file time
  Settings settings;                        // as merged with the overrides
  Settings file_settings;                   // as read from the file
  std::optional<audio::SoundPlayer> sound;  // none: the run is silent
  Palette palette;
  std::shared_ptr<const SpriteSheet> walk_sheet;        // ZEBOWALK.BMP
  std::shared_ptr<const SpriteSheet> background_sheet;  // BACKGRND.BMP
  std::shared_ptr<const SpriteSheet> raft_sheet;        // MRAFT.BMP
  std::shared_ptr<const SpriteSheet> holiday_sheet;     // HOLIDAY.BMP
  Layer initial_picture;                                // INTRO.SCR pasted onto zeros
};

// On any loading failure ends through fail_startup.
StartupData load_startup_resources(LoadedData data, FatalStyle style,
                                   const SettingsOverrides& overrides, bool want_sound);

// The steps that can fail, for callers that report errors themselves. `settings_file` is read
// (and repaired) on the way; with an opener the sound output is opened after the settings.
[[nodiscard]] Result<StartupData> try_load_startup_resources(
    LoadedData data, const std::filesystem::path& settings_file, const SettingsOverrides& overrides,
    audio::DeviceOpener sound_device = {});
// The same with a settings record read by the caller (nothing is read or written).
[[nodiscard]] Result<StartupData> try_load_startup_resources(LoadedData data,
                                                             const Settings& file_settings,
                                                             const SettingsOverrides& overrides,
                                                             audio::DeviceOpener sound_device = {});

// Our demo data set, given as its files' bytes, with a fresh settings record: nothing is read
// from or written to a settings file. On any failure ends through fail_startup.
StartupData load_demo_resources(DataFiles files, FatalStyle style,
                                const SettingsOverrides& overrides, bool want_sound);

// What the engine takes over; the archive, tables and sheets move out of `startup`.
EngineData engine_data(StartupData& startup);

}  // namespace ot

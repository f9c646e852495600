// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup_resources.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/messages.h"
#include "app/sound_output.h"
#include "platform/platform.h"

namespace ot {

namespace {

Result<std::shared_ptr<const SpriteSheet>> shared_sheet(const ResourceArchive& archive,
                                                        std::string_view name) {
  auto sheet = load_sprite_sheet(archive, name);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  return std::make_shared<const SpriteSheet>(std::move(*sheet));
}

// A TOBELUND.SCR cut short still plays, without the sounds past its end: said once.
std::optional<std::string> cut_short_warning(const ExecutableTables& tables) {
  // When even the sound names lie past the end, one sentence covers every sound and no per-sound
  // list is given.
  if (tables.sound_names_past_end) {
    return "TOBELUND.SCR is cut short: the names of its sounds lie past its end, so no sound plays";
  }
  if (tables.sounds_past_end.empty()) return std::nullopt;
  std::string numbers;
  // Numbers are joined with ", ". For example, sounds_past_end {3, 7} gives "TOBELUND.SCR is cut
  // short: sounds 3, 7 lie past its end and are left out", and a single entry takes the singular
  // wording.
  for (const std::uint32_t n : tables.sounds_past_end) {
    numbers.append(numbers.empty() ? "" : ", ").append(std::to_string(n));
  }
  const bool one = tables.sounds_past_end.size() == 1;
  return "TOBELUND.SCR is cut short: " + std::string(one ? "sound " : "sounds ") + numbers +
         (one ? " lies past its end and is left out" : " lie past its end and are left out");
}

Result<StartupData> load_resources(LoadedData data,
                                   const std::function<Settings()>& read_file_settings,
                                   const SettingsOverrides& overrides,
                                   audio::DeviceOpener sound_device) {
  StartupData out;
  out.data_directory = std::move(data.data_directory);
  out.archive = std::move(data.archive);

  // The tables are parsed from the executable bytes first. Once they are moved into out, the bytes
  // are cleared.
  auto tables = read_executable(data.executable);
  if (!tables) return std::unexpected(std::move(tables.error()));
  out.tables = std::move(*tables);
  data.executable = {};
  if (const std::optional<std::string> warning = cut_short_warning(out.tables)) {
    print_warning(*warning);
  }

  out.clock_reading = platform::wall_clock_file_time();

  // file_settings keeps exactly what the source gave. settings carries the same progress, with the
  // overrides merged into the switches only.
  out.file_settings = read_file_settings();
  out.settings = {out.file_settings.progress,
                  merge_overrides(out.file_settings.switches, overrides)};

  // A null opener means no sound was wanted, and out.sound stays empty. The soft switch is taken
  // from the merged settings, so an override decides it.
  if (sound_device) {
    out.sound =
        open_sound_output(out.tables, out.settings.switches.soft_audio, std::move(sound_device));
  }

  const bool has_final =
      std::any_of(out.tables.catalog.begin(), out.tables.catalog.end(),
                  [](const CatalogEntry& e) { return (e.flags & kFlagFinal) != 0; });
  // This is checked after sound is opened: a catalog without any entry flagged final fails the
  // whole load.
  if (!has_final) return invalid("scene catalog has no final scene");

  auto palette = load_palette(out.archive, "ZEBOHUES.PAL");
  if (!palette) return std::unexpected(std::move(palette.error()));
  out.palette = *palette;

  // Each name is paired with the member of out that it fills. The first sheet that fails to load
  // ends the load with its error, and the later sheets stay unloaded.
  const std::pair<std::string_view, std::shared_ptr<const SpriteSheet>*> sheets[] = {
      {"ZEBOWALK.BMP", &out.walk_sheet},
      {"BACKGRND.BMP", &out.background_sheet},
      {"MRAFT.BMP", &out.raft_sheet},
      {"HOLIDAY.BMP", &out.holiday_sheet},
  };
  for (const auto& [name, target] : sheets) {
    auto sheet = shared_sheet(out.archive, name);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    *target = std::move(*sheet);
  }

  auto intro = load_screen_image(out.archive, "INTRO.SCR");
  if (!intro) return std::unexpected(std::move(intro.error()));
  // The intro screen image is pasted into out.initial_picture as the last step before success.
  paste_screen(out.initial_picture, *intro);
  return out;
}

}  // namespace

Result<StartupData> try_load_startup_resources(LoadedData data,
                                               const std::filesystem::path& settings_file,
                                               const SettingsOverrides& overrides,
                                               audio::DeviceOpener sound_device) {
  // The lambda holds settings_file by reference, which holds because load_resources calls it
  // before returning. read_settings may rewrite the file with the defaults.
  return load_resources(
      std::move(data), [&] { return read_settings(settings_file); }, overrides,
      std::move(sound_device));
}

Result<StartupData> try_load_startup_resources(LoadedData data, const Settings& file_settings,
                                               const SettingsOverrides& overrides,
                                               audio::DeviceOpener sound_device) {
  // The given settings stand as the file's record, and no settings file is read or written.
  return load_resources(
      std::move(data), [&] { return file_settings; }, overrides, std::move(sound_device));
}

// The archive, tables and sheets are moved out. Those members of startup are left moved-from and
// must not be used afterwards.
EngineData engine_data(StartupData& startup) {
  return {std::move(startup.archive),    std::move(startup.tables),
          std::move(startup.walk_sheet), std::move(startup.background_sheet),
          std::move(startup.raft_sheet), std::move(startup.holiday_sheet)};
}

StartupData load_demo_resources(DataFiles files, FatalStyle style,
                                const SettingsOverrides& overrides, bool want_sound) {
  // The demo data set has no data directory, so an empty path is stored.
  auto data = open_data({}, std::move(files));
  if (!data) fail_startup(style, data.error(), false);
  // Default settings stand in for the file, so this path never reads or writes TOBELUND.INI.
  auto startup = try_load_startup_resources(std::move(*data), Settings{}, overrides,
                                            want_sound ? system_audio_device() : nullptr);
  // Errors here come from the archive or the resources, never from finding the files, so false
  // keeps the copying advice out.
  if (!startup) fail_startup(style, startup.error(), false);
  return std::move(*startup);
}

StartupData load_startup_resources(LoadedData data, FatalStyle style,
                                   const SettingsOverrides& overrides, bool want_sound) {
  // settings_path() searches on its first call, which may be this one, and reuses that result
  // afterwards.
  auto startup = try_load_startup_resources(std::move(data), settings_path(), overrides,
                                            want_sound ? system_audio_device() : nullptr);
  if (!startup) fail_startup(style, startup.error(), false);
  return std::move(*startup);
}

}  // namespace ot

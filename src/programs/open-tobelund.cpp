// SPDX-License-Identifier: GPL-3.0-or-later
// The console player.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/player.h"
#include "app/settings.h"
#include "app/show_moment.h"
#include "app/sound_output.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "authoring/demo/demo.h"
#include "platform/platform.h"

// Turns the command line into one run of the player. A parse that stops ends the program with the
// stop's status. Otherwise the start-up data comes from one of three places: the demo, the user's
// files with their settings file, or the user's files with the settings only read. The scene and
// the clock reading are then applied, and the settings path is passed on only when the run may
// write it.
int main(int argc, char** argv) {
  ot::platform::binary_standard_streams();
  const std::vector<std::string> arguments = ot::platform::program_arguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
#ifdef _WIN32
  const std::string closing(ot::kClosingParagraph);
#else
  // Elsewhere the help names the folders themselves: the program's own is a system folder when
  // it is installed.
  const std::string closing = ot::data_places_paragraph(ot::candidate_directories());
#endif
  // The result is either the parsed line or a CommandLineStop, which holds a status and the text
  // to print.
  const auto command_line = ot::parse_command_line(args, closing);
  if (!command_line) {
    const ot::CommandLineStop& stop = command_line.error();
    // A stop with the normal status prints through write_stdout. Any other status writes its text
    // unchanged to stderr.
    if (stop.status == ot::kExitNormal) {
      ot::write_stdout(stop.text);
    } else {
      std::fwrite(stop.text.data(), 1, stop.text.size(), stderr);
    }
    return stop.status;
  }
  const ot::SettingsOverrides& overrides = command_line->switches;
  ot::PlayerOptions options;
  options.mode = command_line->fullscreen ? ot::WindowMode::Fullscreen : ot::WindowMode::Windowed;
  options.cover_others = command_line->cover_others;
  options.at_minutes = command_line->at_minutes;
  // Another moment, or one scene, is not the user's story: its settings file stays as it is.
  const bool on_demand = command_line->at_minutes || command_line->scene;
  ot::StartupData startup = [&] {
    if (command_line->demo) {
      return ot::load_demo_resources(ot::authoring::demo::demo_data_files(),
                                     ot::FatalStyle::Console, overrides, true);
    }
    ot::LoadedData data = ot::load_data(ot::FatalStyle::Console);
    if (!on_demand) {
      return ot::load_startup_resources(std::move(data), ot::FatalStyle::Console, overrides, true);
    }
    // On demand the settings file is only read: when reading fails, default Settings stand in.
    // Only the values reach try_load_startup_resources, never the path.
    const ot::Settings file = ot::read_settings_file(ot::settings_path()).value_or(ot::Settings{});
    auto loaded =
        ot::try_load_startup_resources(std::move(data), file, overrides, ot::system_audio_device());
    if (!loaded) ot::fail_startup(ot::FatalStyle::Console, loaded.error(), false);
    return std::move(*loaded);
  }();
  if (command_line->scene) {
    const std::size_t count = startup.tables.catalog.size();
    // Scenes count from 1. With 12 catalog entries, scene 12 becomes only_entry 11, and scene 13
    // fails here.
    if (*command_line->scene > count) {
      ot::fail_startup(ot::FatalStyle::Console, "--scene takes a catalog entry from 1 to " +
                                                    std::to_string(count) + ", not " +
                                                    std::to_string(*command_line->scene));
    }
    options.only_entry = *command_line->scene - 1;
  }
  if (command_line->at_minutes) {
    // The same start as open-tobelund-tool render --at: the clock read at that moment, as UTC.
    startup.clock_reading = ot::file_time_of(*command_line->at_minutes * 60);
  }
  // The player gets the settings path only for a plain run. A demo or an on-demand run leaves
  // TOBELUND.INI untouched, and only the on-demand run says so below.
  const bool write_settings = !command_line->demo && !on_demand;
  if (on_demand && !command_line->demo) {
    ot::print_line(std::string("open-tobelund: ") +
                   (command_line->at_minutes ? "--at" : "--scene") +
                   " plays the show on demand; TOBELUND.INI is left as it is");
  }
  ot::run_player(std::move(startup), options, ot::FatalStyle::Console,
                 write_settings ? std::optional(ot::settings_path()) : std::nullopt);
  return ot::kExitNormal;
}

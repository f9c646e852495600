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
#include "app/startup.h"
#include "app/startup_resources.h"
#include "authoring/demo/demo.h"
#include "platform/platform.h"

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
  const auto command_line = ot::parse_command_line(args, closing);
  if (!command_line) {
    const ot::CommandLineStop& stop = command_line.error();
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
  if (command_line->demo) {
    ot::run_player(ot::load_demo_resources(ot::authoring::demo::demo_data_files(),
                                           ot::FatalStyle::Console, overrides, true),
                   options, ot::FatalStyle::Console, std::nullopt);
    return ot::kExitNormal;
  }
  ot::LoadedData data = ot::load_data(ot::FatalStyle::Console);
  ot::StartupData startup =
      ot::load_startup_resources(std::move(data), ot::FatalStyle::Console, overrides, true);
  ot::run_player(std::move(startup), options, ot::FatalStyle::Console, ot::settings_path());
  return ot::kExitNormal;
}

// The screensaver program: the settings dialog, the full-screen saver or the preview.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "app/player.h"
#include "app/saver.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "platform/platform.h"
#ifdef _WIN32
#include "app/settings_dialog.h"
#endif

int main(int argc, char** argv) {
  ot::platform::binary_standard_streams();
  const std::vector<std::string> arguments = ot::platform::program_arguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
#ifdef _WIN32
  const ot::SaverArguments parsed = ot::parse_saver_arguments(args);
#else
  std::optional<std::string_view> host_window;
  if (const char* value = std::getenv("XSCREENSAVER_WINDOW")) host_window = value;
  const ot::SaverArguments parsed =
      ot::parse_saver_arguments(args, ot::SaverConventions::X11, host_window);
#endif

  ot::PlayerOptions options;
  ot::FatalStyle style = ot::FatalStyle::MessageBox;
  bool sound = true;
  switch (parsed.command) {
    case ot::SaverCommand::Ignore:
      return ot::kExitNormal;
    case ot::SaverCommand::Usage:
      ot::print_error(parsed.error);
      return ot::kExitUsage;
    case ot::SaverCommand::Window:
      options.mode = ot::WindowMode::Windowed;
      break;
    case ot::SaverCommand::Configure:
#ifdef _WIN32
      ot::run_settings_dialog(parsed.handle);
#endif
      return ot::kExitNormal;  // elsewhere the dialog is still to come
    case ot::SaverCommand::Run:
      if (parsed.root) {
        // The host's window (the root window without one): no lock, no input watch, the host
        // decides when it ends.
        options.mode = ot::WindowMode::Hosted;
        options.host = parsed.handle.value_or(0);
        break;
      }
      if (!ot::platform::claim_saver_instance()) return ot::kExitNormal;
      options.mode = ot::WindowMode::Fullscreen;
      options.cover_others = true;
      options.input_watch.armed = true;
      break;
    case ot::SaverCommand::Preview:
      options.mode = ot::WindowMode::Preview;
      options.host = parsed.handle;
      style = ot::FatalStyle::Silent;
      sound = false;
      break;
  }
  ot::LoadedData data = ot::load_data(ot::ProgramKind::Screensaver, style);
  const std::filesystem::path& settings_file = ot::settings_path(ot::ProgramKind::Screensaver);
#ifndef _WIN32
  if (options.mode == ot::WindowMode::Preview) {
    // A preview writes no settings, not even the defaults for a missing file.
    const ot::Settings file = ot::read_settings_file(settings_file).value_or(ot::Settings{});
    auto startup = ot::try_load_startup_resources(std::move(data), file, parsed.overrides);
    if (!startup) ot::fail_startup(style, startup.error(), false);
    ot::run_player(std::move(*startup), options, style, settings_file);
    return ot::kExitNormal;
  }
#endif
  ot::StartupData startup = ot::load_startup_resources(
      std::move(data), ot::ProgramKind::Screensaver, style, parsed.overrides, sound);
  ot::run_player(std::move(startup), options, style, settings_file);
  return ot::kExitNormal;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver program: the settings dialog, the full-screen saver or the preview; on X11 also
// the window a screensaver host gives, or a window of its own.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/player.h"
#include "app/saver.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "authoring/demo/demo.h"
#include "platform/platform.h"
#ifdef _WIN32
#include "app/settings_dialog.h"
#else
#include "app/autostart.h"
#include "app/idle_daemon.h"
#include "platform/idle.h"
#endif

namespace {

#ifdef _WIN32
// Windows asks for the files in the saver's error box and keeps the preview silent.
constexpr bool kDemoWhenFilesMissing = false;
#else
// The X11 hosts show a failed program as a red box with its status: our demo instead.
constexpr bool kDemoWhenFilesMissing = true;
#endif

#ifndef _WIN32
// "10 minutes", "3 seconds", "1.5 seconds".
std::string duration_text(std::chrono::milliseconds time) {
  const auto ms = time.count();
  if (ms % 60000 == 0) return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  std::string seconds = std::to_string(ms / 1000);
  if (const auto part = ms % 1000; part != 0) {
    std::string digits = std::to_string(1000 + part).substr(1);
    while (digits.back() == '0') digits.pop_back();
    seconds += "." + digits;
  }
  return seconds + (ms == 1000 ? " second" : " seconds");
}

// --idle: the show as a process of its own each time the user is idle long enough.
int run_idle(const ot::SaverArguments& parsed) {
  ot::platform::catch_stop_signals();
  auto chosen = ot::platform::open_idle_source(parsed.idle_time);
  if (!chosen) {
    if (!chosen.error().other_daemon) {
      ot::print_error(chosen.error().text);
      return ot::kExitStartupError;
    }
    ot::print_line("open-tobelund-saver: " + chosen.error().text + "; nothing to do here");
    return ot::kExitNormal;
  }
  ot::SaverArguments show_arguments = parsed;
  if (!parsed.demo) {
    // Known now rather than at each show: a missing set plays our demo, which says where the
    // files go; anything else wrong with them is said once and ends the program.
    auto data = ot::try_load_data(ot::candidate_directories());
    if (!data && data.error().from_data_files &&
        data.error().error.kind == ot::DataErrorKind::Missing) {
      ot::print_warning(
          "the data files are missing: the show is our demo, which says where they go");
      show_arguments.demo = true;
    } else if (!data) {
      ot::print_error(data.error().error.display_text());
      return ot::kExitStartupError;
    }
  }
  ot::print_line("open-tobelund-saver: the show starts after " + duration_text(parsed.idle_time) +
                 " without input; idle time from " + chosen->name);
  std::optional<ot::platform::ChildProcess> child;
  const ot::IdleShow show{[&]() -> std::expected<void, std::string> {
                            auto started = ot::platform::ChildProcess::start_self(
                                ot::full_screen_arguments(show_arguments));
                            if (!started) return std::unexpected(started.error());
                            child.emplace(std::move(*started));
                            return {};
                          },
                          [&] { return child ? child->poll() : std::optional<int>(0); },
                          [&] {
                            if (child) child->stop();
                          }};
  return ot::run_idle_daemon(*chosen->source, show, ot::platform::stop_signal_caught);
}
#endif

}  // namespace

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
    case ot::SaverCommand::Help: {
      const std::string name =
          argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "open-tobelund-saver";
      ot::write_stdout(
          ot::saver_usage_text(name, ot::data_places_paragraph(ot::candidate_directories())) +
          "\n");
      return ot::kExitNormal;
    }
    case ot::SaverCommand::Version:
      ot::write_stdout(ot::kSaverVersionLine);
      return ot::kExitNormal;
#ifndef _WIN32
    case ot::SaverCommand::Idle:
      return run_idle(parsed);
    case ot::SaverCommand::Autostart: {
      // The program as it lies on the disk, whatever link started it.
      std::error_code ec;
      std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
      if (ec) self = ot::platform::executable_directory() / "open-tobelund-saver";
      const auto done = ot::set_autostart(parsed.autostart, self);
      if (!done) {
        ot::print_error(done.error());
        return ot::kExitStartupError;
      }
      ot::write_stdout(*done + "\n");
      return ot::kExitNormal;
    }
#else
    case ot::SaverCommand::Idle:
    case ot::SaverCommand::Autostart:
      return ot::kExitNormal;  // not parsed on Windows
#endif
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
#ifdef _WIN32
      if (!ot::platform::claim_saver_instance()) return ot::kExitNormal;
#else
      // Claimed once the window exists: a run without a display must not hold it.
      options.claim_instance = true;
#endif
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
  const bool preview = options.mode == ot::WindowMode::Preview;

  // Where no one can be asked (a host's window, a menu launcher), our demo plays when the user's
  // files are missing, and its introduction says where they go.
  std::optional<std::string> demo_note;
  std::optional<ot::LoadedData> data;
  if (parsed.demo) {
    demo_note.emplace();
  } else {
    auto loaded = ot::try_load_data(ot::candidate_directories());
    if (loaded) {
      data = std::move(*loaded);
    } else if (options.mode != ot::WindowMode::Fullscreen && loaded.error().from_data_files &&
               loaded.error().error.kind == ot::DataErrorKind::Missing && kDemoWhenFilesMissing) {
      demo_note = ot::missing_files_note();
    } else {
      ot::fail_startup(style, loaded.error().error, loaded.error().from_data_files);
    }
  }
  if (demo_note) {
    ot::run_player(ot::load_demo_resources(ot::authoring::demo::demo_data_files(*demo_note), style,
                                           parsed.overrides, sound),
                   options, style, std::nullopt);
    return ot::kExitNormal;
  }

  const std::filesystem::path& settings_file = ot::settings_path();
  if (preview) {
#ifdef _WIN32
    // Read as the other modes read it (repaired when unusable), never written back.
    ot::StartupData startup =
        ot::load_startup_resources(std::move(*data), style, parsed.overrides, sound);
#else
    // A preview writes no settings, not even the defaults for a missing file.
    const ot::Settings file = ot::read_settings_file(settings_file).value_or(ot::Settings{});
    auto loaded = ot::try_load_startup_resources(std::move(*data), file, parsed.overrides);
    if (!loaded) ot::fail_startup(style, loaded.error(), false);
    ot::StartupData startup = std::move(*loaded);
#endif
    ot::run_player(std::move(startup), options, style, std::nullopt);
    return ot::kExitNormal;
  }
  ot::StartupData startup =
      ot::load_startup_resources(std::move(*data), style, parsed.overrides, sound);
  ot::run_player(std::move(startup), options, style, settings_file);
  return ot::kExitNormal;
}

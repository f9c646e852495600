// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_dialog.h"

#include "app/settings.h"
#include "app/startup.h"
#include "assets/data_files.h"
#include "platform/platform.h"

namespace ot {

void run_settings_dialog(std::optional<std::int64_t> owner) {
  const auto directory = find_data_directory(candidate_directories(ProgramKind::Screensaver));
  if (!directory) {
    platform::show_error_box(error_box_text(directory.error(), true));
    return;
  }
  const std::filesystem::path& path = settings_path(ProgramKind::Screensaver);
  Settings settings = read_settings(path);
  bool Settings::*const switches[] = {&Settings::background, &Settings::clouds,
                                      &Settings::waves,      &Settings::sounds,
                                      &Settings::dedither,   &Settings::soft_audio};
  std::array<bool, 6> initial{};
  for (std::size_t i = 0; i < initial.size(); ++i) initial[i] = settings.*switches[i];

  const auto chosen = platform::run_switches_dialog(initial, owner.value_or(0));
  if (!chosen) return;
  for (std::size_t i = 0; i < initial.size(); ++i) settings.*switches[i] = (*chosen)[i];
  if (auto written = write_settings(settings, path); !written) {
    platform::show_error_box("Cannot save " + display_path(path) + ": " +
                             written.error().message());
  }
}

}  // namespace ot

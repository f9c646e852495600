// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_dialog.h"

#include <array>
#include <string_view>

#include "app/settings.h"
#include "app/startup.h"
#include "assets/data_files.h"
#include "platform/platform.h"

namespace ot {

void run_settings_dialog(std::optional<std::int64_t> owner) {
  // When the data files cannot be found, the error box shows the same text as the screensaver
  // does, with the copying advice for missing files, and the settings file is neither read nor
  // written.
  const auto directory = find_data_directory(candidate_directories());
  if (!directory) {
    platform::show_error_box(error_box_text(directory.error(), true));
    return;
  }
  const std::filesystem::path& path = settings_path();
  // read_settings writes the defaults when the file is missing or unusable, so that write happens
  // even if the dialog is then cancelled.
  Settings settings = read_settings(path);
  std::array<bool, kSwitchCount> values{};
  std::array<std::string_view, kSwitchCount> labels{};
  for (std::size_t i = 0; i < kSwitchCount; ++i) {
    values[i] = settings.switches.*kSwitchRows[i].member;
    labels[i] = kSwitchRows[i].label;
  }
  // A false return (cancel) ends here and leaves the file as read; with no owner window, 0 is
  // passed.
  if (!platform::run_switches_dialog(labels, values, owner.value_or(0))) return;
  for (std::size_t i = 0; i < kSwitchCount; ++i) {
    settings.switches.*kSwitchRows[i].member = values[i];
  }
  // Only the switches were changed, so the story progress read above is written back as it was.
  if (auto written = write_settings(settings, path); !written) {
    platform::show_error_box("Cannot save " + display_path(path) + ": " +
                             written.error().message());
  }
}

}  // namespace ot

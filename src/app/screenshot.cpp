// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screenshot.h"

#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "app/messages.h"
#include "assets/data_files.h"
#include "platform/platform.h"
#include "present/png.h"
#include "present/present.h"

namespace ot {

namespace fs = std::filesystem;

std::string screenshot_stem(const LocalTime& time, std::uint64_t tick_count) {
  char buf[96];
  // Date and time fields are zero-padded to fixed widths. The tick count sets apart shots taken
  // within the same minute.
  std::snprintf(buf, sizeof buf, "screenshot-%04d%02d%02d-%02d%02d-%llu", time.year, time.month,
                time.day, time.hour, time.minute, static_cast<unsigned long long>(tick_count));
  return buf;
}

void save_screenshot(std::span<const fs::path> directories,
                     std::span<const std::uint8_t> shown_layer, const Palette& palette,
                     bool dedither, const LocalTime& time, std::uint64_t tick_count) {
  // With no directories, nothing is written and nothing is reported.
  if (directories.empty()) return;
  const std::string stem = screenshot_stem(time, tick_count);
  const std::vector<std::uint32_t> view = to_colour(shown_layer, palette, dedither);
  // The raw picture is always rendered without dedithering. When `dedither` is off, the two
  // pictures come out identical.
  const std::vector<std::uint32_t> raw = dedither ? to_colour(shown_layer, palette, false) : view;
  // The first directory that takes the raw picture gets both; the warnings name the last one.
  std::size_t chosen = 0;
  // Raw is written first so that the directory where it succeeds, held in `chosen`, also receives
  // the view picture.
  for (const auto& [kind, image] : {std::pair{"raw", &raw}, std::pair{"view", &view}}) {
    const std::vector<std::uint8_t> png = encode_png(*image);
    const bool first_file = image == &raw;
    for (;;) {
      const fs::path path = directories[chosen] / (stem + "-" + kind + ".png");
      // Whole or not at all: a full disk leaves no broken picture behind.
      const std::error_code error = platform::write_file_whole(path, png, false);
      if (!error) {
        print_line("saved " + display_path(path));
        break;
      }
      // Only the raw file moves on to the next directory. A failing view file is warned about
      // without trying others, and when every directory refuses the raw file, the view file also
      // goes to the last one.
      if (first_file && chosen + 1 < directories.size()) {
        ++chosen;
        continue;
      }
      print_warning("cannot save " + display_path(path) + ": " + error.message());
      break;
    }
  }
}

void save_screenshot(const fs::path& directory, std::span<const std::uint8_t> shown_layer,
                     const Palette& palette, bool dedither, const LocalTime& time,
                     std::uint64_t tick_count) {
  // A one-element span over `directory` sends the single-directory form through the same fallback
  // code.
  save_screenshot(std::span(&directory, 1), shown_layer, palette, dedither, time, tick_count);
}

void save_screenshot(std::span<const std::uint8_t> shown_layer, const Palette& palette,
                     bool dedither, const LocalTime& time, std::uint64_t tick_count) {
  // The executable's directory is tried first, and the per-user folder, when the platform names
  // one, serves as the fallback.
  std::vector<fs::path> directories{platform::executable_directory()};
  if (const std::optional<fs::path> user = platform::user_data_directory()) {
    std::error_code ec;
    fs::create_directories(*user, ec);  // a failure shows as the warning of the write
    directories.push_back(*user);
  }
  save_screenshot(directories, shown_layer, palette, dedither, time, tick_count);
}

}  // namespace ot

#include "app/screenshot.h"

#include <cstdio>
#include <system_error>

#include "app/messages.h"
#include "assets/data_files.h"
#include "platform/platform.h"
#include "present/png.h"
#include "present/present.h"

namespace ot {

namespace fs = std::filesystem;

std::string screenshot_stem(const LocalTime& time, std::uint64_t tick_count) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "screenshot-%04d%02d%02d-%02d%02d-%llu", time.year, time.month,
                time.day, time.hour, time.minute, static_cast<unsigned long long>(tick_count));
  return buf;
}

void save_screenshot(const fs::path& directory, std::span<const std::uint8_t> shown_layer,
                     const Palette& palette, bool dedither, const LocalTime& time,
                     std::uint64_t tick_count) {
  const std::string stem = screenshot_stem(time, tick_count);
  const std::vector<std::uint32_t> view = to_colour(shown_layer, palette, dedither);
  const std::vector<std::uint32_t> raw = dedither ? to_colour(shown_layer, palette, false) : view;
  for (const auto& [kind, image] : {std::pair{"raw", &raw}, std::pair{"view", &view}}) {
    const fs::path path = directory / (stem + "-" + kind + ".png");
    const std::error_code error = platform::write_file(path, encode_png(*image), false);
    if (!error) {
      print_line("saved " + display_path(path));
    } else {
      print_warning("cannot save " + display_path(path) + ": " + error.message());
    }
  }
}

void save_screenshot(std::span<const std::uint8_t> shown_layer, const Palette& palette,
                     bool dedither, const LocalTime& time, std::uint64_t tick_count) {
  save_screenshot(platform::executable_directory(), shown_layer, palette, dedither, time,
                  tick_count);
}

}  // namespace ot

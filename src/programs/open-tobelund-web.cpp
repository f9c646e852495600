// SPDX-License-Identifier: GPL-3.0-or-later
// The page's program: plays the data files the page put in its folder, or our demo data set,
// through the same start-up, settings file and player as the console program. The page's
// script (web/page.js) calls the exported functions; a run lasts until the page ends it.
#include <emscripten.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "app/player.h"
#include "app/settings.h"
#include "app/show_moment.h"
#include "app/sound_output.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "assets/data_files.h"
#include "authoring/demo/demo.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Where the page puts the chosen files; the settings file beside them is the one the page keeps
// in the browser's local storage.
const fs::path kDataDirectory = "/data";

fs::path settings_file() {
  return kDataDirectory / "TOBELUND.INI";
}

// The page shows the error (the platform's error box); the browser's console gets the same line
// as the console program's.
void report(const std::string& text) {
  ot::print_error(text);
  ot::platform::show_error_box(text);
}

void report(const ot::DataError& error) {
  report(error.display_text());
}

}  // namespace

extern "C" {

// Plays the files in the page's folder until the page ends the run: 0 then, 1 when the data
// could not be loaded or the address asks for what cannot be (the error is shown on the page).
// `at` ("YYYY-MM-DDTHH:MM" or empty) and `scene` (from 1, or 0) are the address's at= and
// scene=: the show on demand, which leaves the settings file as it is.
EMSCRIPTEN_KEEPALIVE int ot_web_play(const char* at, int scene) {
  const std::string_view at_text = at != nullptr ? at : "";
  ot::PlayerOptions options;
  if (!at_text.empty()) {
    options.at_minutes = ot::parse_at(at_text);
    if (!options.at_minutes) {
      report("at= takes a local time as YYYY-MM-DDTHH:MM, not " + std::string(at_text));
      return 1;
    }
  }
  const bool on_demand = options.at_minutes || scene != 0;
  const std::vector<fs::path> candidates{kDataDirectory};
  auto data = ot::try_load_data(candidates);
  if (!data) {
    report(data.error().error);
    return 1;
  }
  auto startup = on_demand ? ot::try_load_startup_resources(
                                 std::move(*data),
                                 ot::read_settings_file(settings_file()).value_or(ot::Settings{}),
                                 {}, ot::system_audio_device())
                           : ot::try_load_startup_resources(std::move(*data), settings_file(), {},
                                                            ot::system_audio_device());
  if (!startup) {
    report(startup.error());
    return 1;
  }
  if (scene != 0) {
    const std::size_t count = startup->tables.catalog.size();
    if (scene < 0 || static_cast<std::size_t>(scene) > count) {
      report("scene= takes a catalog entry from 1 to " + std::to_string(count) + ", not " +
             std::to_string(scene));
      return 1;
    }
    options.only_entry = static_cast<std::size_t>(scene - 1);
  }
  if (options.at_minutes) startup->clock_reading = ot::file_time_of(*options.at_minutes * 60);
  ot::run_player(std::move(*startup), options, ot::FatalStyle::Console,
                 on_demand ? std::nullopt : std::optional(settings_file()));
  return 0;
}

// Writes our demo data set into the page's folder, as make-demo writes it: 0, or 1 when a file
// could not be written.
EMSCRIPTEN_KEEPALIVE int ot_web_write_demo() {
  const ot::authoring::demo::DemoFiles demo = ot::authoring::demo::make_demo();
  std::error_code ec;
  fs::create_directories(kDataDirectory, ec);
  for (const auto& [name, bytes] : {std::pair{ot::kExecutableFile, &demo.executable},
                                    std::pair{ot::kMapFile, &demo.archive.map},
                                    std::pair{ot::kArchiveFile, &demo.archive.data}}) {
    if (ot::platform::write_file(kDataDirectory / name, *bytes, false)) return 1;
  }
  return 0;
}

// The switches of the settings file as bits, the first row of the table the lowest.
EMSCRIPTEN_KEEPALIVE int ot_web_switches() {
  const ot::Settings settings = ot::read_settings(settings_file());
  int bits = 0;
  for (std::size_t i = 0; i < ot::kSwitchCount; ++i) {
    if (settings.switches.*ot::kSwitchRows[i].member) bits |= 1 << i;
  }
  return bits;
}

// The page's check boxes, one a line in the order of the bits: the label, a tab, and the note
// below it (the help's text for the switches the command line only turns on).
EMSCRIPTEN_KEEPALIVE const char* ot_web_switch_rows() {
  static const std::string rows = [] {
    std::string out;
    for (const ot::SwitchRow& row : ot::kSwitchRows) {
      out.append(row.label).append("\t").append(row.takes_value ? "" : row.help).append("\n");
    }
    return out;
  }();
  return rows.c_str();
}

// The settings file's keys, one a line, as the program writes them: the page keeps each in local
// storage under its own name.
EMSCRIPTEN_KEEPALIVE const char* ot_web_settings_keys() {
  static const std::string keys = [] {
    std::string out;
    std::size_t at = 0;
    const std::string text = ot::settings_text(ot::Settings{});
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string_view line = std::string_view(text).substr(at, end - at);
      if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
        out.append(line.substr(0, equals)).push_back('\n');
      }
      at = end + 1;
    }
    return out;
  }();
  return keys.c_str();
}

// Writes the switches into the settings file (between runs: a run writes its own record back).
EMSCRIPTEN_KEEPALIVE int ot_web_set_switches(int bits) {
  ot::Settings settings = ot::read_settings(settings_file());
  for (std::size_t i = 0; i < ot::kSwitchCount; ++i) {
    settings.switches.*ot::kSwitchRows[i].member = (bits >> i) & 1;
  }
  if (auto written = ot::write_settings(settings, settings_file()); !written) {
    ot::print_warning("cannot save settings: " + written.error().message());
    return 1;
  }
  return 0;
}

}  // extern "C"

int main() {
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Subcommands over the screensaver executable: exe (its tables as JSON) and sound.
#include <charconv>
#include <string>

#include "app/messages.h"
#include "assets/data_files.h"
#include "assets/exe.h"
#include "authoring/data_set_files.h"
#include "authoring/executable_json.h"
#include "authoring/executable_writer.h"
#include "tool/common.h"

namespace ot::tool {

namespace {

// Reads the executable data file from DIR and parses its tables. A read error is passed on as the
// same DataError, so it prints the same way as in other subcommands.
Result<ExecutableTables> load_tables(std::string_view dir) {
  auto bytes = read_data_file(std::filesystem::path(std::string(dir)), kExecutableFile);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return read_executable(*bytes);
}

}  // namespace

// Prints the executable's tables as JSON on standard output and returns 0. If loading fails, it
// returns kFailed after printing the error.
int exe(std::string_view dir) {
  auto tables = load_tables(dir);
  if (!tables) return fail(tables.error());
  write_stdout(authoring::executable_tables_json(*tables));
  return 0;
}

int sound(std::string_view dir, std::string_view number_text, std::string_view out_path) {
  std::uint32_t n = 0;
  // from_chars accepts plain decimal digits only. A sign, leading spaces and values beyond 32 bits
  // set ec, and trailing text leaves end short of the whole string: "12a" stops at 'a' and is
  // refused.
  const auto [end, ec] =
      std::from_chars(number_text.data(), number_text.data() + number_text.size(), n);
  if (ec != std::errc() || end != number_text.data() + number_text.size()) {
    return fail(std::string(number_text) + " is not a sound number");
  }
  // The number is checked before the file is read, so a bad argument fails without touching DIR.
  auto tables = load_tables(dir);
  if (!tables) return fail(tables.error());
  const auto it = tables->sounds.find(n);
  if (it == tables->sounds.end()) return fail("TOBELUND.SCR has no sound " + std::to_string(n));
  // The stored samples of the found sound are wrapped as a wave file. The exit code is 0 on
  // success, or kFailed with write_output's error already printed.
  return write_output(std::filesystem::path(std::string(out_path)),
                      authoring::wave_sound(authoring::stored_samples(*it->second)))
             ? 0
             : kFailed;
}

}  // namespace ot::tool

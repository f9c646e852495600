// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include <cstdlib>
#include <optional>
#include <system_error>

#include "app/messages.h"
#include "platform/platform.h"

namespace ot {

namespace fs = std::filesystem;

std::vector<fs::path> candidate_directories() {
  std::vector<fs::path> dirs{platform::executable_directory()};
  // The per-user folder is added only when the platform reports one, after the program's
  // directory.
  if (std::optional<fs::path> user = platform::user_data_directory()) dirs.push_back(*user);
  return dirs;
}

Result<LoadedData> open_data(fs::path data_directory, DataFiles files) {
  // Only the archive is checked here; the executable bytes are passed on unread for later parsing.
  auto archive = open_archive(files.map, std::move(files.archive));
  if (!archive) return std::unexpected(std::move(archive.error()));
  return LoadedData{std::move(data_directory), std::move(*archive), std::move(files.executable)};
}

std::expected<LoadedData, LoadFailure> try_load_data(std::span<const fs::path> candidates) {
  auto files = load_data_files(candidates);
  // from_data_files tells error_box_text whether copying advice may be added. It is true when
  // finding or reading the files failed, and false when the archive they hold could not be opened.
  if (!files) return std::unexpected(LoadFailure{std::move(files.error()), true});
  auto data = open_data(std::move(files->data_directory), std::move(files->files));
  if (!data) return std::unexpected(LoadFailure{std::move(data.error()), false});
  return std::move(*data);
}

std::string missing_files_note() {
  std::string folder = "the folder of this program";
  if (const std::optional<fs::path> user = platform::user_data_directory()) {
    folder = display_path(*user);
    const std::optional<fs::path> home = platform::home_directory();
    if (home) {
      const std::string prefix = display_path(*home);
      // The home prefix is replaced only when a separator follows it. A home of /home/al therefore
      // leaves /home/alice/data as it is, while /home/al/data becomes ~/data.
      if (folder.size() > prefix.size() && folder.starts_with(prefix) &&
          (folder[prefix.size()] == '/' || folder[prefix.size()] == '\\')) {
        folder = "~" + folder.substr(prefix.size());
      }
    }
  }
  // (No commas: the demo's lettering has none that reads well.)
  return "This is our own demo. For the original show copy TOBELUND.SCR RESOURCE.MAP and "
         "RESOURCE.001 of the 1992 screensaver to\n" +
         folder;
}

LoadedData load_data(FatalStyle style) {
  const std::vector<fs::path> candidates = candidate_directories();
  auto loaded = try_load_data(candidates);
  // fail_startup never returns, so the dereference below runs only on success.
  if (!loaded) fail_startup(style, loaded.error().error, loaded.error().from_data_files);
  return std::move(*loaded);
}

std::string error_box_text(const DataError& error, bool from_data_files) {
  std::string text = error.display_text();
  // The advice is added only for files that are missing, not for files that exist but are bad, and
  // not for archive errors.
  if (!from_data_files || error.kind != DataErrorKind::Missing) return text;
  const std::optional<fs::path> folder = platform::user_data_directory();
  if (!folder) return text;
  std::error_code ec;
  fs::create_directories(*folder, ec);  // advice only: a failure here changes nothing
  return text +
         "\n\nCopy TOBELUND.SCR, RESOURCE.MAP and RESOURCE.001 of the original screensaver to:\n" +
         display_path(*folder);
}

namespace {

[[noreturn]] void end_with_startup_error(FatalStyle style, std::string_view console_text,
                                         const std::string& box_text) {
  // Silent shows nothing, but the process still ends with kExitStartupError.
  switch (style) {
    case FatalStyle::Console:
      print_error(console_text);
      break;
    case FatalStyle::MessageBox:
      platform::show_error_box(box_text);
      break;
    case FatalStyle::Silent:
      break;
  }
  // std::exit does not unwind the stack, so the callers' local objects are not destroyed.
  std::exit(kExitStartupError);
}

}  // namespace

void fail_startup(FatalStyle style, const DataError& error, bool from_data_files) {
  // The box text is built only when a box is shown, because error_box_text can create the per-user
  // folder as a side effect.
  const std::string box =
      style == FatalStyle::MessageBox ? error_box_text(error, from_data_files) : "";
  end_with_startup_error(style, error.display_text(), box);
}

void fail_startup(FatalStyle style, std::string_view display_text) {
  // Without a DataError there is no advice, so the console and the box show the same text.
  end_with_startup_error(style, display_text, std::string(display_text));
}

}  // namespace ot

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/autostart.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <system_error>

#include "assets/data_files.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace ot {

namespace {

// The file name under the autostart folder. set_autostart writes the entry and removes it under
// this same name, so a rename here leaves old entries behind.
constexpr const char* kEntryName = "open-tobelund-saver.desktop";

// A desktop entry's Exec argument: quoted when it holds a reserved character, with the quote,
// backquote, dollar and backslash escaped inside the quotes.
std::string exec_argument(const std::string& text) {
  // Text without a reserved character goes in unchanged. For example, /usr/bin/saver stays bare,
  // while /opt/my saver comes back as "/opt/my saver" in double quotes.
  if (text.find_first_of(" \t\n\"'\\><~|&;$*?#()`%") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // Each of the four characters gets a backslash before it. For example, a$b inside quotes
    // becomes a\$b.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A literal percent sign is doubled in Exec, quoted or not.
    quoted += c == '%' ? std::string("%%") : std::string(1, c);
  }
  return quoted + "\"";
}

}  // namespace

std::optional<fs::path> autostart_entry_path() {
  // Only an absolute XDG_CONFIG_HOME counts. An empty or relative value falls through to the home
  // directory's .config.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return fs::path(config) / "autostart" / kEntryName;
  }
  const std::optional<fs::path> home = platform::home_directory();
  if (!home) return std::nullopt;
  return *home / ".config" / "autostart" / kEntryName;
}

std::string autostart_entry(const fs::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Open Tobelund screensaver\n"
         "Comment=Starts the island show after 10 minutes without input\n"
         "Exec=" +
         exec_argument(program.string()) +
         " --idle 10\n"
         "Icon=" OT_APP_ID
         "\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::expected<std::string, std::string> set_autostart(bool on, const fs::path& program) {
  const std::optional<fs::path> path = autostart_entry_path();
  if (!path) return std::unexpected(std::string("neither XDG_CONFIG_HOME nor HOME names a folder"));
  std::error_code ec;
  if (!on) {
    // fs::remove reports a missing file as false without an error. A missing entry therefore ends
    // in the "nothing to remove" line, not in an error.
    const bool removed = fs::remove(*path, ec);
    if (ec) return std::unexpected("cannot remove " + display_path(*path) + ": " + ec.message());
    return removed ? "removed " + display_path(*path) + ": the show no longer starts by itself"
                   : "no autostart entry at " + display_path(*path) + ": nothing to remove";
  }
  // The autostart folder may not exist yet. An existing folder is no error here.
  fs::create_directories(path->parent_path(), ec);
  if (ec) {
    return std::unexpected("cannot create " + display_path(path->parent_path()) + ": " +
                           ec.message());
  }
  // The entry is built only once the folder exists, and it is written in a single call.
  const std::string text = autostart_entry(program);
  ec = platform::write_file_whole(
      *path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), false);
  if (ec) return std::unexpected("cannot write " + display_path(*path) + ": " + ec.message());
  return "wrote " + display_path(*path) +
         ": from the next login the show starts after 10 minutes without input";
}

}  // namespace ot

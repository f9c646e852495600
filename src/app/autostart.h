// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own XDG autostart entry that starts the saver's --idle at each login.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include "std_expected.h"

namespace ot {

// `$XDG_CONFIG_HOME/autostart/open-tobelund-saver.desktop`, by default under ~/.config; nothing
// when neither variable gives an absolute folder.
std::optional<std::filesystem::path> autostart_entry_path();

// The entry's text: `program` run with "--idle 10" (quoted as desktop entries want).
std::string autostart_entry(const std::filesystem::path& program);

// Writes the entry whole (on) or removes it (off; a missing entry is fine). The line to show the
// user, or the error.
[[nodiscard]] std::expected<std::string, std::string> set_autostart(
    bool on, const std::filesystem::path& program);

}  // namespace ot

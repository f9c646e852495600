// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver's settings dialog: the six switches of TOBELUND.INI, saved on OK.
#pragma once

#include <cstdint>
#include <optional>

namespace ot {

// Shows the dialog (owned by that window when it exists) and writes the switches when the user
// confirms; problems are shown in the error box. Returns when the dialog is gone.
void run_settings_dialog(std::optional<std::int64_t> owner);

}  // namespace ot

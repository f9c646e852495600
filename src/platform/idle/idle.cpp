// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of an idle source: the first the session offers.
#include "platform/idle.h"

namespace ot::platform {

// Each source is tried in order and the first that opens wins; its name gets its note after "; ".
// An other_daemon failure ends the search at once; other failures' texts are joined with "; ", in
// order, into the final error.
std::expected<ChosenIdleSource, NoIdleSource> open_idle_source(
    std::chrono::milliseconds idle_time) {
  using Open =
      std::expected<std::unique_ptr<IdleSource>, NoIdleSource> (*)(std::chrono::milliseconds);
  const struct {
    Open open;
    const char* name;
  } sources[] = {
      {open_wayland_idle, "the Wayland compositor's idle notifications (ext-idle-notify-v1)"},
      {open_gnome_idle, "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor)"},
      {open_x11_idle, "X11's idle counter (MIT-SCREEN-SAVER)"},
  };
  std::string reasons;
  for (const auto& candidate : sources) {
    auto opened = candidate.open(idle_time);
    if (opened) {
      std::string name = candidate.name;
      if (const std::string note = (*opened)->note(); !note.empty()) name += "; " + note;
      return ChosenIdleSource{std::move(*opened), std::move(name)};
    }
    if (opened.error().other_daemon) return std::unexpected(std::move(opened.error()));
    reasons += (reasons.empty() ? "" : "; ") + opened.error().text;
  }
  return std::unexpected(NoIdleSource{false, "no way to learn when the user is idle: " + reasons});
}

}  // namespace ot::platform

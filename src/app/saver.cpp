#include "app/saver.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace ot {

namespace {

// A signed 64-bit decimal number: an optional sign, then one or more digits and nothing else.
std::optional<std::int64_t> parse_int64(std::string_view text, bool sign_allowed) {
  bool negative = false;
  if (sign_allowed && !text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated negatively, so that the smallest value fits too.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> parse_window_handle(std::optional<std::string_view> after_colon,
                                                std::span<const std::string_view> rest) {
  if (after_colon) return parse_int64(*after_colon, true);
  if (rest.empty()) return std::nullopt;
  for (const char c : rest.front()) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return parse_int64(rest.front(), false);
}

SaverArguments parse_saver_arguments(std::span<const std::string_view> args) {
  if (args.empty()) return {SaverCommand::Configure, std::nullopt};
  const std::string_view first = args[0];
  if (first.empty() || first[0] != '/') return {SaverCommand::Ignore, std::nullopt};
  const std::string_view body = first.substr(1);
  const std::size_t colon = body.find(':');
  const std::string_view key = body.substr(0, colon);
  std::optional<std::string_view> after_colon;
  if (colon != std::string_view::npos) after_colon = body.substr(colon + 1);
  if (key.size() != 1) return {SaverCommand::Ignore, std::nullopt};
  const char letter =
      key[0] >= 'A' && key[0] <= 'Z' ? static_cast<char>(key[0] - 'A' + 'a') : key[0];
  const auto rest = args.subspan(1);
  switch (letter) {
    case 's':
      return {SaverCommand::Run, std::nullopt};
    case 'p': {
      const auto handle = parse_window_handle(after_colon, rest);
      if (!handle) return {SaverCommand::Ignore, std::nullopt};
      return {SaverCommand::Preview, handle};
    }
    case 'c':
      return {SaverCommand::Configure, parse_window_handle(after_colon, rest)};
    default:
      return {SaverCommand::Ignore, std::nullopt};
  }
}

bool watch_event(InputWatch& watch, const platform::WindowEvent& event,
                 platform::MonotonicTime now) {
  if (!watch.armed) return false;
  if (!watch.start) watch.start = now;
  const bool grace_over = now - *watch.start >= std::chrono::seconds(1);
  using Kind = platform::WindowEvent::Kind;
  switch (event.kind) {
    case Kind::FocusGained:
      watch.had_focus = true;
      return false;
    case Kind::FocusLost: {
      if (!grace_over) return false;
      const bool had = watch.had_focus;
      watch.had_focus = false;
      return had;
    }
    case Kind::KeyPressed:
    case Kind::MouseWheel:
    case Kind::ButtonPressed:
      return grace_over;
    case Kind::CursorMoved:
      if (!watch.anchor_x) {
        watch.anchor_x = event.x;
        watch.anchor_y = event.y;
      }
      return grace_over && (std::fabs(event.x - *watch.anchor_x) > kWatchThreshold ||
                            std::fabs(event.y - *watch.anchor_y) > kWatchThreshold);
    default:
      return false;
  }
}

}  // namespace ot

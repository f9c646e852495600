// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/saver.h"

#include <array>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "app/command_line.h"

namespace ot {

namespace {

// A signed 64-bit decimal number: an optional sign, then one or more digits and nothing else.
std::optional<std::int64_t> parse_int64(std::string_view text, bool sign_allowed) {
  // The sign is taken only where `sign_allowed` is set; otherwise a leading '+' or '-' fails at
  // the digit check below.
  bool negative = false;
  if (sign_allowed && !text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Empty text, or a sign with nothing after it, has no digits and is rejected.
  if (text.empty()) return std::nullopt;
  // Accumulated negatively, so that the smallest value fits too.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // `value` is never positive, so `value * 10 - digit` stays in range only while `value >= (kMin
    // + digit) / 10`, with the division truncating toward zero. For "9223372036854775808", the
    // last step has `value` -922337203685477580 and digit 8, and the bound is also
    // -922337203685477580, so it passes and lands on exactly kMin. With a last digit of 9, the
    // bound is -922337203685477579 and the text is rejected.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // Without a minus sign, the magnitude of kMin has no positive counterpart, so
    // "9223372036854775808" fails here, while "-9223372036854775808" is returned unchanged.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> parse_window_handle(std::optional<std::string_view> after_colon,
                                                std::span<const std::string_view> rest) {
  // After a colon the text is read with an optional sign, so "/p:-5" gives -5 and "/p:" gives
  // nothing.
  if (after_colon) return parse_int64(*after_colon, true);
  if (rest.empty()) return std::nullopt;
  // Without a colon, the next argument counts only when it is digits alone: "/p 1234" gives 1234,
  // "/p -5" gives nothing, and any further arguments are not looked at.
  for (const char c : rest.front()) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return parse_int64(rest.front(), false);
}

std::optional<std::int64_t> parse_x_window_id(std::string_view text) {
  std::int64_t value = 0;
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  // The "0x" prefix is stripped first, so "0x" alone is empty and rejected. At most 10 digits
  // keeps the accumulation inside 64 bits (below 0x10000000000 in hex, below 10^10 in decimal)
  // before the 32-bit range check.
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
  }
  // Zero and values past 32 bits are rejected after the loop: "0x1a00003" gives 27262979, and
  // "4294967296" fails here.
  if (value == 0 || value > 0xFFFFFFFF) return std::nullopt;
  return value;
}

std::optional<std::chrono::milliseconds> parse_idle_minutes(std::string_view text) {
  // Digits, optionally a point and more digits: the value is `number` / `scale` minutes, read
  // without the locale's help.
  std::int64_t number = 0;
  std::int64_t scale = 1;
  std::size_t digits = 0;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // Twelve digits at most keeps `number` below 10^12 and `scale` at most 10^12, so `number *
      // 60000` and `kWeek * scale` both fit in 64 bits.
      if (++digits > 12) return std::nullopt;
      number = number * 10 + (c - '0');
      if (point) scale *= 10;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  constexpr std::int64_t kWeek = 7 * 24 * 60;
  // The week limit is compared in whole numbers with no rounding: "10080" passes, while "10080.1"
  // (100801 against 100800) fails.
  if (digits == 0 || number > kWeek * scale) return std::nullopt;
  // Adding `scale / 2` rounds half up to whole milliseconds. For example, "0.5" gives (300000 + 5)
  // / 10 = 30000, and "0.00001" gives (60000 + 50000) / 100000 = 1.
  const std::int64_t ms = (number * 60000 + scale / 2) / scale;
  // Too small a fraction rounds to zero and is rejected: "0.000001" gives (60000 + 500000) /
  // 1000000 = 0.
  if (ms < 1) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

std::vector<std::string> full_screen_arguments(const SaverArguments& parsed) {
  // "/s" comes first, so the saver's own argument parser reads the list as Run and hands the words
  // after it to the X11 parser.
  std::vector<std::string> arguments{"/s"};
  if (parsed.demo) arguments.emplace_back("--demo");
  for (std::size_t i = 0; i < kSwitchCount; ++i) {
    const std::optional<bool>& value = parsed.overrides.values[i];
    if (!value) continue;
    const SwitchRow& row = kSwitchRows[i];
    // Switches that take a value carry the override as "=1" or "=0". A flag-only switch appears
    // only when set true, so a false override of one is dropped. The order follows kSwitchRows.
    if (row.takes_value) {
      arguments.push_back(std::string(row.flag) + (*value ? "=1" : "=0"));
    } else if (*value) {
      arguments.emplace_back(row.flag);
    }
  }
  return arguments;
}

namespace {

SaverArguments command_only(SaverCommand command, std::optional<std::int64_t> handle) {
  // Every field other than the command and handle keeps its default.
  SaverArguments parsed;
  parsed.command = command;
  parsed.handle = handle;
  return parsed;
}

SaverArguments usage_error(std::string message) {
  // Nothing parsed before the error is kept, only the command and the message.
  SaverArguments parsed;
  parsed.command = SaverCommand::Usage;
  parsed.error = std::move(message);
  return parsed;
}

// The forms of X screensaver hosts; a single dash is taken as well as two.
SaverArguments parse_x11_arguments(std::span<const std::string_view> args,
                                   std::optional<std::string_view> host_window) {
  SaverArguments parsed;
  // Starting as Window means that options naming no mode (such as only --demo) give a window of
  // its own.
  parsed.command = SaverCommand::Window;
  // A wrong switch value is said after the loop, so that --help and a later unknown argument win.
  std::optional<std::string> setting_error;
  // Each mode word overwrites `command`, `root` and `handle`, so the last mode given wins. `demo`
  // and the overrides accumulate across all words.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // "--root" and "-root" compare alike, because one dash of two is dropped.
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (arg == "-root") {
      parsed.command = SaverCommand::Run;
      parsed.root = true;
      parsed.handle = std::nullopt;
      // With XSCREENSAVER_WINDOW set, a value that is not a window id is a usage error rather than
      // a fall back to the root window. Without it, `handle` stays empty.
      if (host_window) {
        parsed.handle = parse_x_window_id(*host_window);
        if (!parsed.handle) {
          return usage_error("XSCREENSAVER_WINDOW is not a window id: " +
                             std::string(*host_window));
        }
      }
    } else if (arg == "-window-id") {
      if (i + 1 == args.size()) return usage_error("--window-id needs a window id");
      parsed.command = SaverCommand::Preview;
      parsed.root = false;
      // The id word is consumed here, so the loop does not read it again as an argument.
      parsed.handle = parse_x_window_id(args[++i]);
      if (!parsed.handle) return usage_error("not a window id: " + std::string(args[i]));
    } else if (arg == "-window") {
      parsed.command = SaverCommand::Window;
      parsed.root = false;
      parsed.handle = std::nullopt;
    } else if (arg == "-help" || arg == "-h") {
      // Help and version return at once, discarding any switch error seen so far. An unknown
      // argument earlier in the list has already returned, though.
      return command_only(SaverCommand::Help, std::nullopt);
    } else if (arg == "-version" || arg == "-V") {
      return command_only(SaverCommand::Version, std::nullopt);
    } else if (arg == "-demo") {
      parsed.demo = true;
    } else if (arg == "-idle") {
      if (i + 1 == args.size()) return usage_error("--idle needs the minutes without input");
      const auto time = parse_idle_minutes(args[++i]);
      if (!time) {
        return usage_error(
            "--idle takes minutes above 0 and at most a week (such as 10 or 0.5), "
            "not " +
            std::string(args[i]));
      }
      parsed.command = SaverCommand::Idle;
      parsed.idle_time = *time;
    } else if (arg == "-autostart") {
      // The next word must be exactly "on" or "off". Its presence is checked before it is indexed.
      if (i + 1 == args.size() || (args[i + 1] != "on" && args[i + 1] != "off")) {
        return usage_error("--autostart takes on or off");
      }
      parsed.command = SaverCommand::Autostart;
      parsed.autostart = args[++i] == "on";
    } else if (const auto setting = parse_switch_argument("-" + std::string(arg))) {
      if (!*setting) {
        if (!setting_error) setting_error = (*setting).error();
      } else {
        parsed.overrides.values[(*setting)->row] = (*setting)->value;
      }
    } else {
      // The message quotes the word as typed, with its own dashes.
      return usage_error("unknown argument " + std::string(args[i]));
    }
  }
  // Only the first bad switch value is reported.
  if (setting_error) return usage_error(std::move(*setting_error));
  return parsed;
}

}  // namespace

namespace {

bool is_x11_option(std::string_view arg) {
  // Any "--" word counts, even an unknown one, so it reaches the X11 parser and is rejected there
  // instead of being ignored.
  if (arg.starts_with("--")) return true;
  for (const std::string_view name : {"-root", "-window", "-window-id", "-demo", "-help", "-h",
                                      "-version", "-V", "-idle", "-autostart"}) {
    if (arg == name) return true;
  }
  // A switch with a bad value still counts, since only an empty result is refused, and the X11
  // parser then reports the error.
  return parse_switch_argument("-" + std::string(arg)).has_value();
}

}  // namespace

std::string saver_usage_text(std::string_view name, std::string_view closing) {
  // The fixed mode words come first, then each switch's synopsis word in the order
  // `switch_synopsis` gives.
  std::vector<std::string> words{"[--root | --window-id ID | --window | /s | --idle MINUTES]",
                                 "[--autostart on|off]", "[--demo]"};
  for (std::string& word : switch_synopsis()) words.push_back(std::move(word));
  return usage_synopsis(name, words) +
         "\n\n"
         "The island show as a screensaver: for X11 screensaver hosts, full screen, or by itself\n"
         "when the user is idle.\n"
         "\n"
         "Modes:\n"
         "  --root          draw into the window the host names in XSCREENSAVER_WINDOW, or into\n"
         "                  the root window (as xscreensaver and mate-screensaver start it)\n"
         "  --window-id ID  draw into the X window ID (decimal, or hexadecimal after 0x)\n"
         "  --window        a window of its own (also with no arguments)\n"
         "  /s              full screen on every display until the mouse moves or a key is\n"
         "                  pressed (after a second), once per user\n"
         "  --idle MINUTES  stay in the background and start /s after MINUTES without input (such\n"
         "                  as 10 or 0.5), again each time; never while a program holds the\n"
         "                  screensaver off (a video playing). For desktops without a screensaver\n"
         "                  host: Wayland (ext-idle-notify-v1), GNOME, or X11 alone\n"
         "  --autostart on|off\n"
         "                  start --idle 10 at each login (an entry in ~/.config/autostart), or\n"
         "                  no more\n"
         "\n"
         "Options:\n" +
         setting_option_lines() +
         "  -V, --version   print the version and exit\n"
         "  -h, --help      print this help and exit\n"
         "\n"
         "Without the data files, --root, --window-id and --window play our own demo show, which\n"
         "says where to copy them.\n"
         "\n" +
         std::string(closing);
}

SaverArguments parse_saver_arguments(std::span<const std::string_view> args,
                                     SaverConventions conventions,
                                     std::optional<std::string_view> host_window) {
  const bool x11 = conventions == SaverConventions::X11;
  if (args.empty()) {
    // No arguments means a window of its own under X11, and the settings dialog under Windows.
    return command_only(x11 ? SaverCommand::Window : SaverCommand::Configure, std::nullopt);
  }
  const std::string_view first = args[0];
  // The options of the X11 hosts' programs: any "--" word, or one of theirs with a single dash.
  // Other words keep the Windows meaning (a lone "-s" is quietly ignored, as there).
  if (x11 && is_x11_option(first)) return parse_x11_arguments(args, host_window);
  // Words not starting with '/' are ignored; under X11 they reach this point only when they are
  // not X11 options.
  if (first.empty() || first[0] != '/') return command_only(SaverCommand::Ignore, std::nullopt);
  const std::string_view body = first.substr(1);
  // "/p:1234" splits into key "p" and "1234". Without a colon, `substr(0, npos)` keeps the whole
  // body as the key.
  const std::size_t colon = body.find(':');
  const std::string_view key = body.substr(0, colon);
  std::optional<std::string_view> after_colon;
  if (colon != std::string_view::npos) after_colon = body.substr(colon + 1);
  // Only one-letter keys are taken: "/scr" and a bare "/" are ignored.
  if (key.size() != 1) return command_only(SaverCommand::Ignore, std::nullopt);
  // ASCII upper case is folded, so "/S", "/P" and "/C" act like their lower-case forms.
  const char letter =
      key[0] >= 'A' && key[0] <= 'Z' ? static_cast<char>(key[0] - 'A' + 'a') : key[0];
  const auto rest = args.subspan(1);
  switch (letter) {
    case 's':
      // X11: the options that follow (--demo, the switches) count too, as --idle passes them on.
      if (x11 && !rest.empty() && is_x11_option(rest[0])) {
        SaverArguments parsed = parse_x11_arguments(rest, host_window);
        if (parsed.command == SaverCommand::Usage) return parsed;
        // Any mode word after "/s" (--root, --idle, --autostart, even --help) leaves a command
        // other than Window and is refused. "--window" and "--demo" keep Window.
        if (parsed.command != SaverCommand::Window) {
          return usage_error("after /s only --demo and the switches");
        }
        parsed.command = SaverCommand::Run;
        return parsed;
      }
      return command_only(SaverCommand::Run, std::nullopt);
    case 'p': {
      const auto handle = parse_window_handle(after_colon, rest);
      // A preview without a readable handle does nothing.
      if (!handle) return command_only(SaverCommand::Ignore, std::nullopt);
      return command_only(SaverCommand::Preview, handle);
    }
    case 'c':
      // A missing or unreadable handle still opens the dialog, just without an owner window.
      return command_only(SaverCommand::Configure, parse_window_handle(after_colon, rest));
    default:
      return command_only(SaverCommand::Ignore, std::nullopt);
  }
}

bool watch_event(InputWatch& watch, const platform::WindowEvent& event,
                 platform::MonotonicTime now) {
  // A watch that is not armed never ends the run and records nothing.
  if (!watch.armed) return false;
  // The one-second grace counts from the first event the watch sees, not from when it was armed.
  if (!watch.start) watch.start = now;
  const bool grace_over = now - *watch.start >= std::chrono::seconds(1);
  using Kind = platform::WindowEvent::Kind;
  switch (event.kind) {
    case Kind::FocusGained:
      watch.had_focus = true;
      return false;
    // Focus losses inside the grace period are passed over without clearing `had_focus`.
    // Afterwards, a loss ends the run only if focus was gained first, so a window that never had
    // focus does not end on losing it.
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
      // The anchor is the first cursor position seen, even within the grace period, and it never
      // moves. With the anchor at (100, 100), a cursor at (103, 104) keeps running, while one at
      // (105, 100) ends it once the grace is over.
      if (!watch.anchor_x) {
        watch.anchor_x = event.x;
        watch.anchor_y = event.y;
      }
      return grace_over && (std::fabs(event.x - *watch.anchor_x) > kWatchThreshold ||
                            std::fabs(event.y - *watch.anchor_y) > kWatchThreshold);
    default:
      // Every other kind of event is passed over.
      return false;
  }
}

}  // namespace ot

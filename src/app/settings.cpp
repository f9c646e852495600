// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"

#include <optional>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "assets/data_error.h"
#include "assets/text.h"
#include "assets/whole_file.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace ot {

namespace {

constexpr std::string_view kSettingsFile = "TOBELUND.INI";
constexpr std::string_view kSection = "[ScreenSaver.Driftrevel]";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMaxSettingsSize = 4096;
// An unusable file is kept as a copy up to this size; a larger one is left where it is.
constexpr std::size_t kMaxBackupSize = 64 * 1024 * 1024;

// The stored numbers, written after the switches (kSwitchRows, 0 or 1 each). Read values
// outside [0, high] make the file unusable.
struct ProgressField {
  std::string_view key;  // as written; matched without regard to ASCII case
  std::int32_t high;
  std::int32_t StoryProgress::*member;
};

constexpr ProgressField kProgressFields[] = {
    {"NumDays", 11, &StoryProgress::calendar_day_count},
    {"Introduction", 12, &StoryProgress::story_day},
    {"CurrentYear", 9999, &StoryProgress::stored_year},
    {"CurrentMonth", 12, &StoryProgress::stored_month},
    {"CurrentDay", 31, &StoryProgress::stored_day},
    {"StartTime", 2359, &StoryProgress::start_time},
};

bool accepts(const ProgressField& field, std::int32_t value) {
  if (value < 0 || value > field.high) return false;
  // hhmm: the minutes must be a real minute.
  return field.member != &StoryProgress::start_time || value % 100 < 60;
}

// Stores `value` under `key`: false when the value is out of the key's range. Keys that are
// not ours are skipped, whatever they say.
bool store(Settings& settings, std::string_view key, std::int32_t value) {
  for (const SwitchRow& row : kSwitchRows) {
    if (!ascii_iequal(key, row.key)) continue;
    if (value != 0 && value != 1) return false;
    settings.switches.*row.member = value != 0;
  }
  for (const ProgressField& field : kProgressFields) {
    if (!ascii_iequal(key, field.key)) continue;
    if (!accepts(field, value)) return false;
    settings.progress.*field.member = value;
  }
  return true;
}

bool is_ours(std::string_view key) {
  for (const SwitchRow& row : kSwitchRows) {
    if (ascii_iequal(key, row.key)) return true;
  }
  for (const ProgressField& field : kProgressFields) {
    if (ascii_iequal(key, field.key)) return true;
  }
  return false;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // The decoder gives U+FFFD for a bad sequence; a U+FFFD actually stored is fine.
    if (next_scalar(text, pos) == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

// `text` must be valid UTF-8.
std::string_view trim(std::string_view text) {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (!is_white_space(next_scalar(text, pos))) {
      if (begin == std::string_view::npos) begin = start;
      end = pos;
    }
  }
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, end - begin);
}

// Optional sign, then at least one decimal digit and nothing else, within 32 bits.
std::optional<std::int32_t> parse_int32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const std::int64_t limit = negative ? 2147483648 : 2147483647;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The next line of `text`, taken off it together with its "\n" or "\r\n".
std::string_view take_line(std::string_view& text) {
  const std::size_t newline = text.find('\n');
  std::string_view line = text.substr(0, newline);
  if (newline == std::string_view::npos) {
    text = {};
    return line;
  }
  text.remove_prefix(newline + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The record the text holds, or what makes the file unusable ("not UTF-8", or the line).
std::expected<Settings, std::string> parse_settings(std::string_view text) {
  if (!is_valid_utf8(text)) return std::unexpected("not UTF-8");
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  Settings settings;
  bool in_section = false;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::string_view line = trim(take_line(text));
    if (line.empty()) continue;
    const auto unusable = [&] {
      return std::unexpected("line " + std::to_string(number) + " \"" + sanitize_detail(line) +
                             "\"");
    };

    if (line.front() == '[') {
      in_section = ascii_iequal(line, kSection);
      continue;
    }
    if (!in_section) continue;

    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return unusable();
    const std::string_view key = trim(line.substr(0, equals));
    if (key.empty()) continue;
    if (!is_ours(key)) continue;  // kept out of the record, whatever it says
    const std::optional<std::int32_t> value = parse_int32(trim(line.substr(equals + 1)));
    if (!value || !store(settings, key, *value)) return unusable();
  }
  return settings;
}

// The whole file, or nullopt when it is missing, not a regular file, too long or unreadable.
std::optional<std::string> read_small_file(const fs::path& path) {
  const auto bytes = read_whole_file(path, kMaxSettingsSize);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

const fs::path& settings_path() {
  // Initialised once, by whichever thread asks first.
  static const fs::path path = [] {
    const std::vector<fs::path> candidates = candidate_directories();
    const Result<fs::path> data_directory = find_data_directory(candidates);
    return (data_directory ? *data_directory : platform::executable_directory()) / kSettingsFile;
  }();
  return path;
}

std::optional<Settings> read_settings_file(const fs::path& path) {
  const std::optional<std::string> text = read_small_file(path);
  if (!text) return std::nullopt;
  auto settings = parse_settings(*text);
  if (!settings) return std::nullopt;
  return *settings;
}

namespace {

// The settings file that is about to be replaced by the defaults because of what it holds is kept
// first as "TOBELUND.INI.bak" (written whole), and one warning says why and where. When the copy
// cannot be made, the file is left alone (the defaults serve this run only): false.
bool keep_unusable_file(const fs::path& path, std::string_view problem) {
  fs::path backup = path;
  backup += ".bak";
  const auto old = read_whole_file(path, kMaxBackupSize);
  const std::error_code error =
      !old ? (old.error().implausible ? std::make_error_code(std::errc::file_too_large)
                                      : old.error().code)
           : platform::write_file_whole(backup, *old, true);
  const std::string what = display_path(path) + ": " + std::string(problem);
  if (error) {
    print_warning(what + "; the defaults are in use for this run and the file is left as it is " +
                  "(cannot write " + display_path(backup) + ": " + error.message() + ")");
    return false;
  }
  print_warning(what + "; the defaults are in use, the old file is kept as " +
                display_path(backup));
  return true;
}

}  // namespace

Settings read_settings(const fs::path& path) {
  const Settings defaults;
  // What makes an existing file unusable; none when it is missing or cannot be read at all.
  std::optional<std::string> problem;
  if (const auto bytes = read_whole_file(path, kMaxSettingsSize)) {
    auto settings = parse_settings(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (settings) return *settings;
    problem = settings.error();
  } else if (std::error_code ec; bytes.error().implausible && fs::is_regular_file(path, ec)) {
    problem = "too long";
  }
  if (problem && !keep_unusable_file(path, *problem)) return defaults;
  if (auto written = write_settings(defaults, path); !written) {
    print_warning("cannot write " + display_path(path) + ": " + written.error().message());
  }
  return defaults;
}

std::string settings_text(const Settings& settings) {
  std::string text(kSection);
  text += '\n';
  const auto line = [&](std::string_view key, std::int32_t value) {
    text.append(key).append("=").append(std::to_string(value)).append("\n");
  };
  for (const SwitchRow& row : kSwitchRows) line(row.key, settings.switches.*row.member ? 1 : 0);
  const StoryProgress& progress = settings.progress;
  for (const ProgressField& field : kProgressFields) {
    // 1992: "Introduction" is the story day mark when there is one, else the story day.
    const bool marked = field.member == &StoryProgress::story_day && progress.story_day_mark != 0;
    line(field.key, marked ? progress.story_day_mark : progress.*field.member);
  }
  return text;
}

std::expected<void, std::error_code> write_settings(const Settings& settings,
                                                    const fs::path& path) {
  const std::string text = settings_text(settings);
  std::error_code ec;
  if (const fs::path directory = path.parent_path(); !directory.empty()) {
    fs::create_directories(directory, ec);
    if (ec) return std::unexpected(ec);
  }

  // Through "TOBELUND.INI.tmp" beside it.
  ec = platform::write_file_whole(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), true);
  if (ec) return std::unexpected(ec);
  return {};
}

}  // namespace ot

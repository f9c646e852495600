// SPDX-License-Identifier: GPL-3.0-or-later
// scenes: the scene catalog as people read it, numbered as --scene takes it.
#include <string>
#include <vector>

#include "app/messages.h"
#include "assets/data_files.h"
#include "assets/exe.h"
#include "authoring/json.h"
#include "tool/common.h"

namespace ot::tool {

namespace {

// Each flag of an entry in words, in bit order.
constexpr struct {
  std::uint32_t bit;
  std::string_view word;
} kFlagWords[] = {
    {kFlagOpener, "opener"},
    {kFlagFiller, "filler"},
    {kFlagFinal, "final"},
    {kFlagRepeat, "repeat"},
    {kFlagNoHoliday, "no holiday decoration"},
    {kFlagSpecial, "special"},
    {kFlagLowTide, "low tide"},
    {kFlagShifted, "shifted"},
    {kFlagNight, "night island"},
    {kFlagNoSeaLife, "no sea life"},
    {kFlagNoIsland, "no island"},
    {kFlagNoRaft, "no raft"},
    {kFlagLayout4, "island place 4"},
    {kFlagLayout8, "island place 8"},
    {kFlagLayout16, "island place 16"},
    {kFlagLayout32, "island place 32"},
    {kFlagLayoutFixedRight, "island fixed right"},
    {kFlagLayoutLeft, "island fixed left"},
};

// Walks kFlagWords in table order, so the words come out in that order however the bits lie; bits
// with no row are left out, and flags of 0 give an empty list, which both outputs print as
// nothing.
std::vector<std::string_view> flag_words(std::uint32_t flags) {
  std::vector<std::string_view> words;
  for (const auto& f : kFlagWords) {
    if ((flags & f.bit) != 0) words.push_back(f.word);
  }
  return words;
}

// A session phase (half hours since StartTime) as "+H:MM".
std::string after_start(unsigned phase) {
  // A phase is half an hour, so minutes is a multiple of 30 and the remainder is 0 or 30: phase 3
  // gives 90 minutes, "+1:30"; phase 16 gives "+8:00".
  const unsigned minutes = phase * 30;
  return "+" + std::to_string(minutes / 60) + ":" + (minutes % 60 == 0 ? "00" : "30");
}

// When in each eight hours after StartTime the entry may play.
std::string hours_text(const CatalogEntry& e) {
  constexpr unsigned kPhases = 16;
  const unsigned start = e.window_start, end = e.window_end;
  // Phases 0 to 16 cover the eight hours; a window from 0 reaching 16 or beyond is the whole
  // cycle.
  if (start == 0 && end >= kPhases) return "any time";
  // An empty or reversed window, or one starting past the cycle, never plays.
  if (start >= end || start >= kPhases) return "never";
  // The end is clamped to the cycle: start 14, end 20 gives "+7:00 to +8:00"; start 4, end 10
  // gives "+2:00 to +5:00".
  return after_start(start) + " to " + after_start(std::min(end, kPhases));
}

std::string ads_name(const ExecutableTables& tables, const CatalogEntry& e) {
  // The kIdleEntry entry is named without a lookup in ads_names.
  if (e.ads_number == kIdleEntry) return "(idle walk)";
  const auto it = tables.ads_names.find(e.ads_number);
  // ADS numbers with no name in the tables are shown by number, e.g. "ADS 7".
  return it != tables.ads_names.end() ? it->second : "ADS " + std::to_string(e.ads_number);
}

std::string padded(std::string text, std::size_t width) {
  // Only pads; longer text stays whole, so a long name pushes the later columns right instead of
  // being cut.
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

int scenes(std::string_view dir, bool json) {
  auto bytes = read_data_file(std::filesystem::path(std::string(dir)), kExecutableFile);
  if (!bytes) return fail(bytes.error());
  const auto tables = read_executable(*bytes);
  if (!tables) return fail(tables.error());
  std::string out;
  if (json) {
    out = "[";
    for (std::size_t i = 0; i < tables->catalog.size(); ++i) {
      const CatalogEntry& e = tables->catalog[i];
      // The separator goes before each entry, so no comma follows the last one.
      out += i == 0 ? "\n" : ",\n";
      // Numbers count from 1 to match --scene, which start_engine turns back into an index by
      // subtracting 1.
      out += "  {\"number\": " + std::to_string(i + 1) +
             ", \"ads\": " + authoring::json_quote(ads_name(*tables, e)) +
             ", \"ads_number\": " + std::to_string(e.ads_number) +
             ", \"tag\": " + std::to_string(e.section) + ", \"phases\": [" +
             std::to_string(e.window_start) + ", " + std::to_string(e.window_end) +
             "], \"hours\": " + authoring::json_quote(hours_text(e)) +
             ", \"story_day\": " + std::to_string(e.story_day) + ", \"flags\": [";
      const auto words = flag_words(e.flags);
      for (std::size_t k = 0; k < words.size(); ++k) {
        out += (k == 0 ? "" : ", ") + authoring::json_quote(words[k]);
      }
      out += "], \"weight\": " + std::to_string(e.weight) + "}";
    }
    // An empty catalog prints "[]" on one line; otherwise the closing bracket gets its own line.
    out += tables->catalog.empty() ? "]\n" : "\n]\n";
    write_stdout(out);
    return 0;
  }
  // The header's column positions follow the widths given to padded below (13, 4, 34, 10, 7, each
  // plus one space).
  out = "  #  ADS           tag  hours after StartTime (every 8 h)  story day  weight  flags\n";
  for (std::size_t i = 0; i < tables->catalog.size(); ++i) {
    const CatalogEntry& e = tables->catalog[i];
    std::string flags;
    for (const std::string_view w : flag_words(e.flags)) {
      flags += (flags.empty() ? "" : ", ") + std::string(w);
    }
    // The number is right-aligned in three characters; numbers of four digits or more get no
    // padding.
    std::string number = std::to_string(i + 1);
    // Story day 0 prints as "any" here, while the JSON output writes the 0 as it is.
    out += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "  " +
           padded(ads_name(*tables, e), 13) + " " + padded(std::to_string(e.section), 4) + " " +
           padded(hours_text(e), 34) + " " +
           padded(e.story_day == 0 ? "any" : std::to_string(e.story_day), 10) + " " +
           padded(std::to_string(e.weight), 7) + " " + flags + "\n";
  }
  write_stdout(out);
  return 0;
}

}  // namespace ot::tool

// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/ads_language.h"

#include <algorithm>

namespace ot {

Result<AdsResList> read_ads_res(Bytes payload) {
  ByteReader reader(payload);
  OT_TRY(const std::uint16_t count, reader.read<std::uint16_t>());
  AdsResList list;
  bool every_name_ended = true;
  for (std::size_t i = 0; i < count; ++i) {
    OT_TRY(const std::uint16_t slot, reader.read<std::uint16_t>());
    std::optional<Bytes> name = reader.try_read_until_zero();
    if (!name) {
      // Only the last entry may lack its zero byte: the next one then finds no slot word.
      every_name_ended = false;
      OT_TRY(name, reader.read_bytes(reader.remaining()));
    }
    list.entries.push_back({slot, *name});
  }
  // Exact only when every name had its zero byte and no bytes follow the last entry.
  list.exact = every_name_ended && reader.at_end();
  return list;
}

std::vector<AdsSectionSpan> cut_ads_sections(Bytes program) {
  std::vector<AdsSectionSpan> sections;
  const std::size_t n = program.size();
  // Each section's number word sits just before b, so b starts at 2, and b = p + 4 skips the end
  // word and the next number word. ads_word reads a cut-off word as the end word, and min keeps
  // the remaining count from wrapping when a command's length runs p past n.
  for (std::size_t b = 2; b < n;) {
    AdsSectionSpan section;
    section.number = ads_word(program, b - 2);
    section.start = b;
    std::size_t p = b;
    while (n - std::min(p, n) >= 2) {
      const std::uint16_t op = ads_word(program, p);
      if (op == kAdsEnd) break;
      section.commands.push_back(p);
      p += ads_command_length(op);
    }
    section.end = p;
    sections.push_back(std::move(section));
    b = p + 4;
  }
  return sections;
}

}  // namespace ot

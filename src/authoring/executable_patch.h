// SPDX-License-Identifier: GPL-3.0-or-later
// Rewriting a screensaver executable for modders: the scene catalog and the ADS name table from
// edited tables, in place and in the record layout the reader reads, and sounds from WAVE files.
// Nothing moves: each table keeps the space it has, each sound the space its resource has up to
// whatever is stored after it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/bytes.h"
#include "authoring/executable_json.h"

namespace ot::authoring {

// The unsigned 8-bit samples of a WAVE file that is PCM (format 1), one channel, 8 bits; any other
// file is an error that says what it is, such as "the WAVE file is 16-bit stereo; sounds must be
// 8-bit mono". The sample rate is not looked at: sounds play at the rate the player chooses.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_wave_samples(Bytes file);

struct ExecutablePatch {
  std::optional<ExecutableEdits> tables;                      // nullopt: keep both tables
  std::map<std::uint32_t, std::vector<std::uint8_t>> sounds;  // sound number -> samples
};

// A copy of `original` with the patch applied, checked by reading it back. A table equal to the
// original's is left as it is, so an empty patch gives the original's bytes. Catalog records keep
// the marker word of the record they replace (new ones get 1); ADS records keep their order, new
// numbers following in ascending order, and an unchanged name keeps its stored bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> patch_executable(
    Bytes original, const ExecutablePatch& patch);

}  // namespace ot::authoring

// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the fuzz targets: cutting one input into the several files a target needs, and a
// temporary directory of the process's own.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "assets/images.h"

namespace ot::fuzz {

using Bytes = std::span<const std::uint8_t>;

// Inputs above this are not run: nothing the formats hold needs more, and memory stays bounded.
inline constexpr std::size_t kMaxInput = 4 << 20;

// `count` parts: each but the last prefixed with its length (u32, little-endian), the last one
// what remains. A length past the end takes what there is.
inline std::vector<Bytes> split(Bytes input, std::size_t count) {
  std::vector<Bytes> parts;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4 && k < input.size(); ++k) {
      n |= std::uint32_t{input[k]} << (8 * k);
    }
    input = input.subspan(std::min<std::size_t>(4, input.size()));
    const std::size_t take = std::min<std::size_t>(n, input.size());
    parts.push_back(input.first(take));
    input = input.subspan(take);
  }
  parts.push_back(input);
  return parts;
}

// The same, the other way round: for the seed corpora.
inline std::vector<std::uint8_t> join(const std::vector<std::vector<std::uint8_t>>& parts) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 < parts.size()) {
      const auto n = static_cast<std::uint32_t>(parts[i].size());
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
    }
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

inline std::vector<std::uint8_t> copy(Bytes b) {
  return {b.begin(), b.end()};
}

// The palette the PNG target maps against, and its seeds are drawn in: entries 0..15 distinct.
inline Palette png_palette() {
  Palette palette;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    palette.colours[i] = {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 4),
                          static_cast<std::uint8_t>(i * 7)};
  }
  return palette;
}

// Made once per process, emptied by the targets that use it.
inline const std::filesystem::path& scratch_directory() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ot-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace ot::fuzz

// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/palette_text.h"

#include "assets/bytes.h"
#include "present/png.h"

namespace ot::authoring {

namespace {

// The swatch side sets the picture size in palette_swatches: sixteen swatches of 16 pixels give a
// 256 x 256 picture.
constexpr int kSwatch = 16;  // pixels a side of one palette swatch

}  // namespace

Palette to_palette(const Palette6& stored) {
  Palette p;
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    // Widens a 6-bit value to 8 bits: it shifts left by two and copies the top two bits into the
    // bottom two, so 0 gives 0, 63 gives 255 and 32 gives 128 | 2 = 130.
    const auto widen = [](unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
    p.colours[i] = {widen(stored[i][0]), widen(stored[i][1]), widen(stored[i][2])};
  }
  return p;
}

Palette6 grey_palette() {
  Palette6 p{};
  for (std::size_t i = 0; i < kPixelColours; ++i) {
    // Spreads the ramp over the sixteen pixel values: i * 63 / 15 gives 0, 4, 8, ... and 63 for
    // index 15. Entries 16 to 255 keep the zeros from the value-initialisation, so they are black.
    const auto v = static_cast<std::uint8_t>(i * 63 / (kPixelColours - 1));
    p[i] = {v, v, v};
  }
  return p;
}

Palette6 palette_from_chunk(std::span<const std::uint8_t> vga) {
  Palette6 p{};
  ByteReader r(vga);
  for (auto& entry : p) {
    // Reads red, green and blue for each of the 256 entries in order, 768 bytes in all. A short
    // chunk leaves the remaining values 0, and the mask keeps six bits, so a stored 0xFF reads as
    // 63.
    for (auto& v : entry) v = r.try_read<std::uint8_t>().value_or(0) & 0x3F;
  }
  return p;
}

std::string palette_text(const Palette6& p) {
  // The header line is a '#' comment, and each index gets its own line. read_palette_text skips
  // the header and reads these lines back into the same values.
  std::string out = "# index red green blue, six bits each (0 to 63)\n";
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    out += std::to_string(i) + ' ' + std::to_string(p[i][0]) + ' ' + std::to_string(p[i][1]) + ' ' +
           std::to_string(p[i][2]) + '\n';
  }
  return out;
}

std::expected<Palette6, std::string> read_palette_text(std::string_view text,
                                                       const std::string& file) {
  Palette6 p{};
  std::array<bool, kPaletteEntries> seen{};
  std::size_t line_number = 0;
  // Splits the text on '\n'. A last line without a newline is still read, and each line is counted
  // for the error messages, blank lines included.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (const auto hash = line.find('#'); hash != line.npos) line = line.substr(0, hash);
    std::array<long, 4> values{};
    std::size_t count = 0;
    bool bad = false;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
        ++i;
        continue;
      }
      long v = 0;
      std::size_t digits = 0;
      // Takes at most four digits. After a fifth digit the next character is still a digit, so the
      // token counts as bad: "0012" reads as 12, but "00012" is refused. A sign or a letter is
      // refused too.
      for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 4; ++i, ++digits)
        v = v * 10 + (line[i] - '0');
      if (digits == 0 ||
          (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')) {
        bad = true;
        break;
      }
      // Numbers past the fourth are counted but not stored, so "1 2 3 4 5" fails the check for
      // exactly four numbers.
      if (count < values.size()) values[count] = v;
      ++count;
    }
    const std::string at = file + ":" + std::to_string(line_number) + ": ";
    // A blank line or a comment-only line yields no numbers and is skipped.
    if (count == 0 && !bad) continue;
    if (bad || count != 4) {
      return std::unexpected(at + "expected four numbers: index red green blue");
    }
    if (values[0] >= static_cast<long>(kPaletteEntries)) {
      return std::unexpected(at + "index " + std::to_string(values[0]) + " is above 255");
    }
    for (std::size_t c = 1; c < 4; ++c) {
      if (values[c] > 63) {
        return std::unexpected(at + std::to_string(values[c]) + " is above 63 (six bits)");
      }
    }
    const auto index = static_cast<std::size_t>(values[0]);
    // An index may appear only once, but the lines may come in any order.
    if (seen[index]) return std::unexpected(at + "index " + std::to_string(index) + " again");
    seen[index] = true;
    for (std::size_t c = 0; c < 3; ++c) p[index][c] = static_cast<std::uint8_t>(values[c + 1]);
  }
  // All 256 indices must be present; the first missing one is reported, without a line number.
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    if (!seen[i]) return std::unexpected(file + ": index " + std::to_string(i) + " is missing");
  }
  return p;
}

std::vector<std::uint8_t> palette_swatches(const Palette& palette) {
  constexpr int side = 16 * kSwatch;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(std::size_t{side} * side * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Pixel (x, y) shows entry y / 16 * 16 + x / 16; for example, pixel (40, 20) shows entry 1 *
      // 16 + 2 = 18.
      const Colour c = palette.colours[static_cast<std::size_t>(y / kSwatch * 16 + x / kSwatch)];
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  return encode_png(side, side, PngColour::Rgb, rgb);
}

std::span<const Colour> pixel_colours(const Palette& palette) {
  // Returns the first sixteen entries, because a 4-bit pixel can only name those.
  return std::span<const Colour>(palette.colours).first(kPixelColours);
}

}  // namespace ot::authoring

// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/text.h"

namespace ot {

// Picks the byte count by range: one byte below 0x80, two below 0x800, three below 0x10000, else
// four; no range check is made, so `cp` must be a scalar value. For example, U+00E9 gives 0xC0|3 =
// 0xC3 and 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  auto put = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  const auto c = static_cast<std::uint32_t>(cp);
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence starting at bytes[i]. Returns the scalar value, or kReplacement for
// an ill-formed maximal subpart; `length` is the number of bytes consumed (at least 1).
char32_t decode_one(std::span<const std::uint8_t> bytes, std::size_t i, std::size_t& length) {
  const std::uint8_t b0 = bytes[i];
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  // Bounds for the first continuation byte only: E0 needs A0..BF (no overlongs), ED needs 80..9F
  // (no surrogates), F0 needs 90..BF and F4 needs 80..8F (nothing above U+10FFFF).
  std::uint8_t lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  // C0, C1, F5..FF and bare continuation bytes fall through to one U+FFFD of length 1.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A cut-off sequence yields one U+FFFD covering the bytes accepted so far. For example, E2 82
    // at the end gives length 2.
    if (i + k >= bytes.size()) return kReplacement;
    const std::uint8_t b = bytes[i + k];
    if (b < lo || b > hi) return kReplacement;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3Fu);
    // Set only after a byte is accepted, so a rejected byte is not consumed and starts the next
    // decode.
    length = k + 1;
  }
  return cp;
}

}  // namespace

std::string to_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t length = 1;
    const char32_t cp = decode_one(bytes, i, length);
    // Each U+FFFD is re-encoded as the three bytes EF BF BD.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else {
      append_utf8(out, cp);
    }
    i += length;
  }
  return out;
}

std::string to_text(std::string_view bytes) {
  return to_text(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string utf16_to_text(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // Combines a high/low pair. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      append_utf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

// `pos` must be below text.size(). Invalid bytes give U+FFFD and still advance `pos` by at least
// one, so a scanning loop always ends.
char32_t next_scalar(std::string_view text, std::size_t& pos) {
  std::size_t length = 1;
  const char32_t cp = decode_one(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), pos, length);
  pos += length;
  return cp;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The do-while makes zero give "0". `digits` is only a minimum, so longer values are not cut. For
// example, 0x1F with 4 digits gives "001f".
std::string hex_digits(std::uint64_t value, int digits, bool upper) {
  const char* numerals = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), numerals[value % 16]);
    value /= 16;
  } while (value != 0);
  if (static_cast<int>(out.size()) < digits) {
    out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
  }
  return out;
}

}  // namespace ot

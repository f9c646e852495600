// SPDX-License-Identifier: GPL-3.0-or-later
// TTM, the animation bytecode, written down once: the interpreter, the loader, the assembler and
// the disassembler all read this table and this decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/bytes.h"
#include "assets/data_error.h"

namespace ot {

// The low nibble of an opcode is its argument count (0 to 6) or 15 for one zero-terminated text.
inline constexpr unsigned kTtmTextArgument = 15;

// Arguments of a TTM opcode: 0..6 words, kTtmTextArgument for a text, nullopt when invalid.
constexpr std::optional<unsigned> ttm_argument_count(std::uint16_t opcode) {
  const unsigned n = opcode & 0x000Fu;
  if (n <= 6 || n == kTtmTextArgument) return n;
  return std::nullopt;
}

// A text argument is followed by its zero byte and as many zero bytes (0 or 1) as make text and
// zero byte an even length.
constexpr std::size_t ttm_text_padding(std::size_t text_length) {
  return text_length % 2 == 0 ? 1 : 0;
}

// Argument words a0..a3 are signed, a4 and a5 unsigned, for every opcode.
constexpr bool ttm_argument_signed(std::size_t index) {
  return index < 4;
}

// Which of a command's arguments a0..a5 get the drawing origin's dx and which its dy
// (bit i = argument i).
struct OriginArgs {
  std::uint8_t x_mask = 0;
  std::uint8_t y_mask = 0;
  bool operator==(const OriginArgs&) const = default;
};

inline constexpr OriginArgs kNoOrigin{};
inline constexpr OriginArgs kOriginFirstPoint{0b0001, 0b0010};  // a0 += dx, a1 += dy
inline constexpr OriginArgs kOriginTwoPoints{0b0101, 0b1010};   // and a2 += dx, a3 += dy

inline constexpr std::uint16_t kTtmFreeBitmap = 0x0080;
inline constexpr std::uint16_t kTtmEndAnimation = 0x0110;
inline constexpr std::uint16_t kTtmEndPage = 0x0FF0;
inline constexpr std::uint16_t kTtmDelay = 0x1021;
inline constexpr std::uint16_t kTtmSelectSlot = 0x1051;
inline constexpr std::uint16_t kTtmMark = 0x1101;
inline constexpr std::uint16_t kTtmTag = 0x1111;
inline constexpr std::uint16_t kTtmJump = 0x1201;
inline constexpr std::uint16_t kTtmColours = 0x2002;
inline constexpr std::uint16_t kTtmRandomDelay = 0x2022;
inline constexpr std::uint16_t kTtmClip = 0x4004;
inline constexpr std::uint16_t kTtmCopyToBackground = 0x4204;
inline constexpr std::uint16_t kTtmPlot = 0xA002;
inline constexpr std::uint16_t kTtmSaveZone = 0xA054;
inline constexpr std::uint16_t kTtmRestoreZone = 0xA064;
inline constexpr std::uint16_t kTtmLine = 0xA0A4;
inline constexpr std::uint16_t kTtmBox = 0xA104;
inline constexpr std::uint16_t kTtmOutline = 0xA114;
inline constexpr std::uint16_t kTtmDisc = 0xA404;
inline constexpr std::uint16_t kTtmDiscAlt = 0xA424;
inline constexpr std::uint16_t kTtmBlit = 0xA504;
inline constexpr std::uint16_t kTtmBlitFlipped = 0xA514;
inline constexpr std::uint16_t kTtmBlitMirrored = 0xA524;
inline constexpr std::uint16_t kTtmBlitFlippedMirrored = 0xA534;
inline constexpr std::uint16_t kTtmCopyZone = 0xB606;
inline constexpr std::uint16_t kTtmSound = 0xC051;
inline constexpr std::uint16_t kTtmLoadScreen = 0xF01F;
inline constexpr std::uint16_t kTtmLoadBitmap = 0xF02F;

struct TtmOpcode {
  std::uint16_t opcode;
  std::string_view name;
  OriginArgs origin = kNoOrigin;
  bool once_only = false;  // skipped on the later passes of a page
};

// Opcodes not listed here decode by their low nibble and do nothing.
inline constexpr TtmOpcode kTtmOpcodes[] = {
    {kTtmFreeBitmap, "free_bitmap", kNoOrigin, true},
    {kTtmEndAnimation, "end_animation"},
    {kTtmEndPage, "end_page"},
    {kTtmDelay, "delay"},
    {kTtmSelectSlot, "select_slot"},
    {kTtmMark, "mark"},
    {kTtmTag, "tag"},
    {kTtmJump, "jump"},
    {kTtmColours, "colours"},
    {kTtmRandomDelay, "random_delay", kNoOrigin, true},
    {kTtmClip, "clip", kOriginTwoPoints},
    {kTtmCopyToBackground, "copy_to_background", kOriginFirstPoint, true},
    {kTtmPlot, "plot", kOriginFirstPoint},
    {kTtmSaveZone, "save_zone", kOriginFirstPoint, true},
    {kTtmRestoreZone, "restore_zone", kOriginFirstPoint, true},
    {kTtmLine, "line", kOriginTwoPoints},
    {kTtmBox, "box", kOriginFirstPoint},
    {kTtmOutline, "outline", kOriginFirstPoint},
    {kTtmDisc, "disc", kOriginFirstPoint},
    {kTtmDiscAlt, "disc_alt", kOriginFirstPoint},
    {kTtmBlit, "blit", kOriginFirstPoint},
    {kTtmBlitFlipped, "blit_flipped", kOriginFirstPoint},
    {kTtmBlitMirrored, "blit_mirrored", kOriginFirstPoint},
    {kTtmBlitFlippedMirrored, "blit_flipped_mirrored", kOriginFirstPoint},
    {kTtmCopyZone, "copy_zone", kNoOrigin, true},
    {kTtmSound, "sound", kNoOrigin, true},
    {kTtmLoadScreen, "load_screen", kNoOrigin, true},
    {kTtmLoadBitmap, "load_bitmap", kNoOrigin, true},
};

// The index of the row of `opcode` in kTtmOpcodes, or nullopt.
constexpr std::optional<std::size_t> ttm_opcode_index(std::uint16_t opcode) {
  for (std::size_t i = 0; i < std::size(kTtmOpcodes); ++i) {
    if (kTtmOpcodes[i].opcode == opcode) return i;
  }
  return std::nullopt;
}

constexpr const TtmOpcode* find_ttm_opcode(std::uint16_t opcode) {
  const auto index = ttm_opcode_index(opcode);
  return index ? &kTtmOpcodes[*index] : nullptr;
}

constexpr const TtmOpcode* find_ttm_opcode(std::string_view name) {
  for (const TtmOpcode& row : kTtmOpcodes) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The origin rule of opcodes without a row, which draw nothing: the drawing group moves its
// first point but for three opcodes. First match wins.
struct TtmUnnamedOrigin {
  std::uint16_t first;
  std::uint16_t last;
  OriginArgs origin;
};

inline constexpr TtmUnnamedOrigin kTtmUnnamedOrigins[] = {
    {0xA601, 0xA601, kNoOrigin},
    {0xAF1F, 0xAF1F, kNoOrigin},
    {0xAF2F, 0xAF2F, kNoOrigin},
    {0xA000, 0xAFFF, kOriginFirstPoint},
};

constexpr OriginArgs origin_arguments(std::uint16_t opcode) {
  if (const TtmOpcode* row = find_ttm_opcode(opcode)) return row->origin;
  for (const TtmUnnamedOrigin& range : kTtmUnnamedOrigins) {
    if (opcode >= range.first && opcode <= range.last) return range.origin;
  }
  return kNoOrigin;
}

// ---- Decoding

// One command of a TTM stream as stored.
struct TtmCommand {
  std::uint16_t opcode = 0;
  unsigned word_count = 0;
  std::array<std::uint16_t, 6> args{};
  std::optional<Bytes> text;  // up to its zero byte, or to the stream's end without one
  // The text ends with its zero byte and, when that leaves an odd length, one more zero byte:
  // what the assembler writes.
  bool text_padded = false;
};

// Reads the command at the reader's position. A text's zero byte and pad byte are passed over;
// when either is missing the reader stops at the stream's end. An opcode without an argument
// count or with its arguments cut off is "bad TTM opcode xxxx", the reader unmoved.
[[nodiscard]] Result<TtmCommand> read_ttm_command(ByteReader& reader);

struct TtmInstruction {
  std::uint16_t opcode = 0;
  std::array<std::uint16_t, 6> args{};
  std::optional<std::string> text;  // for text opcodes

  bool operator==(const TtmInstruction&) const = default;
};

using TtmPage = std::vector<TtmInstruction>;

struct TtmTag {
  std::uint16_t tag = 0;
  std::int32_t page = 0;
  bool operator==(const TtmTag&) const = default;
};

struct TtmCode {
  std::vector<TtmPage> pages;  // each ends with an end_page command, the last one maybe not
  std::vector<TtmTag> tags;    // one per tag command, in stream order
};

// The unpacked bytecode cut into pages, at most `page_limit` of them. Tags keep pointing at
// dropped pages.
[[nodiscard]] Result<TtmCode> decode_ttm_code(Bytes code, std::uint16_t page_limit);

}  // namespace ot

// SPDX-License-Identifier: GPL-3.0-or-later
// ADS, the scene script language, written down once: the interpreter, the loader, the assembler
// and the disassembler all read these tables and this decoder. A command is its opcode word and
// 0 to 4 argument words, read as signed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "assets/bytes.h"
#include "assets/data_error.h"

namespace ot {

// What a command does to the block structure of a script.
enum class AdsRole : std::uint8_t {
  None,
  Loop,  // a condition that repeats the block after its chain up to end_loop
  If,    // a condition that runs the block after its chain up to else or end_if
  And,   // joiners of conditions
  Or,
  Else,
  EndIf,
  EndLoop,
  RandomStart,  // one weighted command up to RandomEnd runs
  RandomNothing,
  RandomEnd,
  LaterPasses,  // later passes of a section begin after it
  End,          // ends a section
};

// What a loop or if tests about the thread its arguments name, or about the section's counter.
enum class AdsCondition : std::uint8_t {
  None,  // never holds
  Held,
  NotHeld,
  NeverStarted,
  Started,
  Finished,
  Idle,
  Playing,
  Counter,
};

inline constexpr std::uint16_t kAdsNop = 0x0001;
inline constexpr std::uint16_t kAdsLaterPasses = 0x0005;
inline constexpr std::uint16_t kAdsWhileHeld = 0x1010;
inline constexpr std::uint16_t kAdsWhileNotHeld = 0x1020;
inline constexpr std::uint16_t kAdsWhileNeverStarted = 0x1030;
inline constexpr std::uint16_t kAdsWhileStarted = 0x1040;
inline constexpr std::uint16_t kAdsWhileFinished = 0x1050;
inline constexpr std::uint16_t kAdsWhileIdle = 0x1060;
inline constexpr std::uint16_t kAdsWhilePlaying = 0x1070;
inline constexpr std::uint16_t kAdsWhileCounter = 0x1080;
inline constexpr std::uint16_t kAdsIfHeld = 0x1310;
inline constexpr std::uint16_t kAdsIfNotHeld = 0x1320;
inline constexpr std::uint16_t kAdsIfNeverStarted = 0x1330;
inline constexpr std::uint16_t kAdsIfStarted = 0x1340;
inline constexpr std::uint16_t kAdsIfFinished = 0x1350;
inline constexpr std::uint16_t kAdsIfIdle = 0x1360;
inline constexpr std::uint16_t kAdsIfPlaying = 0x1370;
inline constexpr std::uint16_t kAdsIfCounter = 0x1380;
inline constexpr std::uint16_t kAdsAnd = 0x1420;
inline constexpr std::uint16_t kAdsOr = 0x1430;
inline constexpr std::uint16_t kAdsElse = 0x1500;
inline constexpr std::uint16_t kAdsEndIf = 0x1510;
inline constexpr std::uint16_t kAdsEndLoop = 0x1520;
inline constexpr std::uint16_t kAdsStart = 0x2000;
inline constexpr std::uint16_t kAdsPlay = 0x2005;
inline constexpr std::uint16_t kAdsStopThread = 0x2010;
inline constexpr std::uint16_t kAdsHold = 0x2015;
inline constexpr std::uint16_t kAdsReset = 0x2020;
inline constexpr std::uint16_t kAdsRandom = 0x3010;
inline constexpr std::uint16_t kAdsNothing = 0x3020;
inline constexpr std::uint16_t kAdsEndRandom = 0x30FF;
inline constexpr std::uint16_t kAdsDrawLast = 0x4000;
inline constexpr std::uint16_t kAdsDrawFirst = 0x4010;
inline constexpr std::uint16_t kAdsStop = 0xF000;
inline constexpr std::uint16_t kAdsStopSection = 0xF010;
inline constexpr std::uint16_t kAdsContinueSection = 0xF200;
inline constexpr std::uint16_t kAdsRestartSection = 0xF210;
inline constexpr std::uint16_t kAdsEnd = 0xFFFF;

struct AdsOpcode {
  std::uint16_t opcode;
  std::string_view name;
  unsigned argument_count = 0;
  AdsRole role = AdsRole::None;
  AdsCondition condition = AdsCondition::None;
};

inline constexpr AdsOpcode kAdsOpcodes[] = {
    {kAdsNop, "nop"},
    {kAdsLaterPasses, "later_passes", 0, AdsRole::LaterPasses},
    {kAdsWhileHeld, "while_held", 2, AdsRole::Loop, AdsCondition::Held},
    {kAdsWhileNotHeld, "while_not_held", 2, AdsRole::Loop, AdsCondition::NotHeld},
    {kAdsWhileNeverStarted, "while_never_started", 2, AdsRole::Loop, AdsCondition::NeverStarted},
    {kAdsWhileStarted, "while_started", 2, AdsRole::Loop, AdsCondition::Started},
    {kAdsWhileFinished, "while_finished", 2, AdsRole::Loop, AdsCondition::Finished},
    {kAdsWhileIdle, "while_idle", 2, AdsRole::Loop, AdsCondition::Idle},
    {kAdsWhilePlaying, "while_playing", 2, AdsRole::Loop, AdsCondition::Playing},
    {kAdsWhileCounter, "while_counter", 1, AdsRole::Loop, AdsCondition::Counter},
    {kAdsIfHeld, "if_held", 2, AdsRole::If, AdsCondition::Held},
    {kAdsIfNotHeld, "if_not_held", 2, AdsRole::If, AdsCondition::NotHeld},
    {kAdsIfNeverStarted, "if_never_started", 2, AdsRole::If, AdsCondition::NeverStarted},
    {kAdsIfStarted, "if_started", 2, AdsRole::If, AdsCondition::Started},
    {kAdsIfFinished, "if_finished", 2, AdsRole::If, AdsCondition::Finished},
    {kAdsIfIdle, "if_idle", 2, AdsRole::If, AdsCondition::Idle},
    {kAdsIfPlaying, "if_playing", 2, AdsRole::If, AdsCondition::Playing},
    {kAdsIfCounter, "if_counter", 1, AdsRole::If, AdsCondition::Counter},
    {kAdsAnd, "and", 0, AdsRole::And},
    {kAdsOr, "or", 0, AdsRole::Or},
    {kAdsElse, "else", 0, AdsRole::Else},
    {kAdsEndIf, "end_if", 0, AdsRole::EndIf},
    {kAdsEndLoop, "end_loop", 0, AdsRole::EndLoop},
    {kAdsStart, "start", 4},
    {kAdsPlay, "play", 4},
    {kAdsStopThread, "stop_thread", 3},
    {kAdsHold, "hold", 3},
    {kAdsReset, "reset", 3},
    {kAdsRandom, "random", 0, AdsRole::RandomStart},
    {kAdsNothing, "nothing", 1, AdsRole::RandomNothing},
    {kAdsEndRandom, "end_random", 0, AdsRole::RandomEnd},
    {kAdsDrawLast, "draw_last", 3},
    {kAdsDrawFirst, "draw_first", 3},
    {kAdsStop, "stop"},
    {kAdsStopSection, "stop_section", 1},
    {kAdsContinueSection, "continue_section", 1},
    {kAdsRestartSection, "restart_section", 1},
    {kAdsEnd, "end", 0, AdsRole::End},
};

// Opcodes without a name that scripts still hold: their length and their part in blocks (an if
// whose condition never holds). Read after kAdsOpcodes, first match wins.
struct AdsUnnamedOpcodes {
  std::uint16_t first;
  std::uint16_t last;
  unsigned argument_count;
  AdsRole role;
};

inline constexpr AdsUnnamedOpcodes kAdsUnnamedOpcodes[] = {
    {kAdsWhileHeld, kAdsWhilePlaying, 2, AdsRole::None},
    {kAdsIfHeld, kAdsIfPlaying, 2, AdsRole::If},
    {0x1390, 0x1390, 1, AdsRole::If},
    {0x13A0, 0x13A1, 1, AdsRole::If},
    {0x13B0, 0x13B1, 1, AdsRole::If},
    {0x13C0, 0x13C1, 1, AdsRole::If},
    {kAdsIfPlaying, 0x13C1, 0, AdsRole::If},
};

constexpr const AdsOpcode* find_ads_opcode(std::uint16_t opcode) {
  for (const AdsOpcode& row : kAdsOpcodes) {
    if (row.opcode == opcode) return &row;
  }
  return nullptr;
}

constexpr const AdsOpcode* find_ads_opcode(std::string_view name) {
  for (const AdsOpcode& row : kAdsOpcodes) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The shape of any opcode word: its named row, else its unnamed range, else no arguments and
// no role.
struct AdsShape {
  unsigned argument_count = 0;
  AdsRole role = AdsRole::None;
  AdsCondition condition = AdsCondition::None;
};

constexpr AdsShape ads_shape(std::uint16_t opcode) {
  if (const AdsOpcode* row = find_ads_opcode(opcode)) {
    return {row->argument_count, row->role, row->condition};
  }
  for (const AdsUnnamedOpcodes& range : kAdsUnnamedOpcodes) {
    if (opcode >= range.first && opcode <= range.last) return {range.argument_count, range.role};
  }
  return {};
}

constexpr unsigned ads_argument_count(std::uint16_t opcode) {
  return ads_shape(opcode).argument_count;
}

constexpr std::size_t ads_command_length(std::uint16_t opcode) {
  return 2 + 2 * std::size_t{ads_argument_count(opcode)};
}

constexpr AdsRole ads_role(std::uint16_t opcode) {
  return ads_shape(opcode).role;
}

constexpr bool is_ads_loop(std::uint16_t opcode) {
  return ads_role(opcode) == AdsRole::Loop;
}
constexpr bool is_ads_if(std::uint16_t opcode) {
  return ads_role(opcode) == AdsRole::If;
}
constexpr bool is_ads_condition(std::uint16_t opcode) {
  return is_ads_loop(opcode) || is_ads_if(opcode);
}
constexpr bool is_ads_joiner(std::uint16_t opcode) {
  const AdsRole role = ads_role(opcode);
  return role == AdsRole::And || role == AdsRole::Or;
}

// ---- Decoding

// The opcode word at `offset`, or the end word when it cannot be read whole.
constexpr std::uint16_t ads_word(Bytes program, std::size_t offset) {
  return peek_le<std::uint16_t>(program, offset).value_or(kAdsEnd);
}

struct AdsResEntry {
  std::uint16_t slot = 0;
  Bytes name;  // as stored, without its zero byte
};

struct AdsResList {
  std::vector<AdsResEntry> entries;
  // Every name ends with its zero byte and nothing follows the last: what the assembler writes.
  bool exact = false;
};

// The "RES:" payload: a count, then as many slot words each followed by a zero-terminated name.
// The last name may run to the end without its zero byte.
[[nodiscard]] Result<AdsResList> read_ads_res(Bytes payload);

struct AdsSectionSpan {
  std::uint16_t number = 0;
  std::size_t start = 0;              // its first command, just after the number word
  std::vector<std::size_t> commands;  // before its end word; the last may be cut off
  std::size_t end = 0;  // its end word, else where its commands ran out (maybe past the end)
};

// The program cut into sections: a number word, commands up to an end word, and so on while a
// number word and at least one more byte follow.
std::vector<AdsSectionSpan> cut_ads_sections(Bytes program);

}  // namespace ot

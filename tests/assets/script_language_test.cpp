// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "assets/ads_language.h"
#include "assets/ttm_language.h"
#include "support/printers.h"

namespace ot {
namespace {

using namespace std::literals;

// Views the characters as unsigned bytes; the literals below use the sv suffix so that their
// embedded zero bytes count in the size.
Bytes bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copies decoded bytes into a string so they compare against the expected literal.
std::string text(Bytes b) {
  return {b.begin(), b.end()};
}

// Each code starts with a two-byte little-endian opcode word, so the text begins at offset 2. In
// the first case "ab" and its zero byte end at 5, and one pad byte brings the reader to 6; "abc"
// and its zero byte already end at 6. A non-zero byte after the text is still consumed (6) but
// marks the text unpadded, while a missing pad byte leaves the reader at 5.
TEST(TtmDecoder, TextIsEndedAndPaddedOrMarkedOtherwise) {
  const struct {
    std::string_view code;
    std::string_view text;
    bool padded;
    std::size_t next;
  } cases[] = {
      {"\x1F\xF0"
       "ab\0\0\xF0\x0F"sv,
       "ab", true, 6},  // even: zero byte and a pad byte
      {"\x1F\xF0"
       "abc\0\xF0\x0F"sv,
       "abc", true, 6},  // odd: the zero byte alone
      {"\x1F\xF0"
       "ab\0\x07"sv,
       "ab", false, 6},  // a pad byte that is not zero
      {"\x1F\xF0"
       "ab\0"sv,
       "ab", false, 5},  // the pad byte missing
      {"\x2F\xF0"
       "abc"sv,
       "abc", false, 5},  // no zero byte: the rest
  };
  // Both the text and the reader's stopping point are checked, so the trailing bytes of the first
  // two cases must stay unread.
  for (const auto& c : cases) {
    ByteReader reader(bytes(c.code));
    const auto command = read_ttm_command(reader);
    ASSERT_TRUE(command) << c.text;
    ASSERT_TRUE(command->text) << c.text;
    EXPECT_EQ(text(*command->text), c.text);
    EXPECT_EQ(command->text_padded, c.padded) << c.text;
    EXPECT_EQ(reader.position(), c.next) << c.text;
  }
}

TEST(TtmDecoder, WordsByTheLowNibbleAndBadOpcodesLeaveTheReader) {
  // Opcode word 0xA002 has low nibble 2, so two little-endian words follow, 0x1234 and 0xFFFF,
  // ending at offset 6 with the last byte left unread.
  ByteReader words(bytes("\x02\xA0\x34\x12\xFF\xFF\x77"sv));
  const auto plot = read_ttm_command(words);
  ASSERT_TRUE(plot);
  EXPECT_EQ(plot->word_count, 2u);
  EXPECT_EQ(plot->args, (std::array<std::uint16_t, 6>{0x1234, 0xFFFF}));
  EXPECT_FALSE(plot->text);
  EXPECT_EQ(words.position(), 6u);

  // Failures: 0x1007 has no argument count for its nibble, 0xA002 comes with only one of its two
  // words, and a lone byte cannot hold an opcode word. The opcode is printed in lowercase hex
  // without a prefix.
  for (const auto& [code, message] :
       {std::pair{"\x07\x10\x01\x00"sv, "bad TTM opcode 1007"sv},  // no argument count
        std::pair{"\x02\xA0\x34\x12"sv, "bad TTM opcode a002"sv},  // an argument cut off
        std::pair{"\x02"sv, "truncated data"sv}}) {
    ByteReader reader(bytes(code));
    const auto command = read_ttm_command(reader);
    ASSERT_FALSE(command) << message;
    EXPECT_EQ(command.error(), DataError::invalid(std::string(message)));
    // Whatever the failure, the reader is left where the command began.
    EXPECT_EQ(reader.position(), 0u) << message;
  }
}

// Opcodes with and without a name each get a shape; several carry a role but no condition.
TEST(AdsTable, ShapesOfNamedAndUnnamedOpcodes) {
  const struct {
    std::uint16_t opcode;
    unsigned arguments;
    AdsRole role;
    AdsCondition condition;
  } cases[] = {
      {0x1350, 2, AdsRole::If, AdsCondition::Finished},
      {0x1080, 1, AdsRole::Loop, AdsCondition::Counter},
      {0x1355, 2, AdsRole::If, AdsCondition::None},  // unnamed, an if that never holds
      {0x1385, 0, AdsRole::If, AdsCondition::None},
      {0x13A1, 1, AdsRole::If, AdsCondition::None},
      {0x13C2, 0, AdsRole::None, AdsCondition::None},
      {0x1015, 2, AdsRole::None, AdsCondition::None},  // a loop's length, but no loop
      {0x1090, 0, AdsRole::None, AdsCondition::None},
      {0x1430, 0, AdsRole::Or, AdsCondition::None},
      {0x2005, 4, AdsRole::None, AdsCondition::None},
      {0x30FF, 0, AdsRole::RandomEnd, AdsCondition::None},
  };
  for (const auto& c : cases) {
    const AdsShape shape = ads_shape(c.opcode);
    EXPECT_EQ(shape.argument_count, c.arguments) << std::hex << c.opcode;
    EXPECT_EQ(shape.role, c.role) << std::hex << c.opcode;
    EXPECT_EQ(shape.condition, c.condition) << std::hex << c.opcode;
  }
}

TEST(AdsDecoder, ResListExactOrAsTheLoaderReadsIt) {
  // A count word of 2, then per entry a slot word and a zero-ended name: slot 1 "A.TTM" and slot
  // 0x1234 "B". All bytes are used and every name is ended, so the list is exact.
  const auto two =
      "\x02\x00\x01\x00"
      "A.TTM\0\x34\x12"
      "B\0"sv;
  const auto list = read_ads_res(bytes(two));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->exact);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->entries[0].slot, 1);
  EXPECT_EQ(text(list->entries[0].name), "A.TTM");
  EXPECT_EQ(list->entries[1].slot, 0x1234);
  EXPECT_EQ(text(list->entries[1].name), "B");

  // A stray byte after the last name is still accepted, but exact is cleared.
  const auto trailing =
      read_ads_res(bytes("\x01\x00\x05\x00"
                         "AB\0\x09"sv));
  ASSERT_TRUE(trailing);
  EXPECT_FALSE(trailing->exact);
  const auto unended =
      read_ads_res(bytes("\x01\x00\x05\x00"
                         "AB"sv));  // the last name may run out
  ASSERT_TRUE(unended);
  EXPECT_FALSE(unended->exact);
  EXPECT_EQ(text(unended->entries.at(0).name), "AB");

  // Truncated lists: a count of 2 with only one entry, half a count word, and a slot word cut
  // after one byte.
  for (const auto payload : {"\x02\x00\x05\x00"
                             "AB"sv,
                             "\x01"sv, "\x01\x00\x05"sv}) {
    EXPECT_EQ(read_ads_res(bytes(payload)).error(), DataError::invalid("truncated data"));
  }
}

TEST(AdsDecoder, SectionsUpToTheirEndWords) {
  // Offsets: section 1's number word is at 0, its commands at 2 (nop, two bytes) and 4 (0x2000
  // with four words, ten bytes), and its end word at 14. Section 2 starts at 18; 0x1380 takes four
  // bytes, so the cut start command lies at 22 and would end at 32, past the 26 bytes given.
  const auto program =
      "\x01\x00"                                  // section 1
      "\x01\x00"                                  // nop
      "\x00\x20\x01\x00\x02\x00\x03\x00\x04\x00"  // start
      "\xFF\xFF"                                  // end
      "\x02\x00"                                  // section 2
      "\x80\x13\x05\x00"                          // if_counter
      "\x00\x20\x01\x00"sv;                       // start, cut off
  const std::vector<AdsSectionSpan> sections = cut_ads_sections(bytes(program));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].number, 1);
  EXPECT_EQ(sections[0].start, 2u);
  EXPECT_EQ(sections[0].commands, (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(sections[0].end, 14u);
  EXPECT_EQ(sections[1].number, 2);
  EXPECT_EQ(sections[1].start, 18u);
  EXPECT_EQ(sections[1].commands, (std::vector<std::size_t>{18, 22}));
  EXPECT_EQ(sections[1].end, 32u);  // past the end

  // A number word with nothing after it is no section.
  EXPECT_TRUE(cut_ads_sections(bytes("\x01\x00\x01\x00\xFF\xFF\x02\x00"sv)).size() == 1);
}

}  // namespace
}  // namespace ot

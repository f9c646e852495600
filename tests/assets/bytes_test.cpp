// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/bytes.h"

#include <gtest/gtest.h>

#include "support/printers.h"

#include <array>
#include <string>

namespace ot {
namespace {

// Values are little-endian, so 34 12 reads as 0x1234. peek reads without moving. A read that would
// pass the end fails with "truncated data" and leaves the position where it was, so the last byte
// can still be read.
TEST(ByteReader, ReadsLittleEndianToTheEndThenFailsWithoutMoving) {
  const std::array<std::uint8_t, 7> data{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB};
  ByteReader r(data);
  EXPECT_EQ(r.peek<std::uint16_t>(), 0x1234);
  EXPECT_EQ(r.position(), 0u);
  EXPECT_EQ(r.read<std::uint16_t>().value(), 0x1234);
  EXPECT_EQ(r.read<std::uint32_t>().value(), 0x12345678u);
  EXPECT_EQ(r.try_read<std::uint16_t>(), std::nullopt);  // one byte left: no partial read
  EXPECT_EQ(r.position(), 6u);
  const auto short_read = r.read<std::uint16_t>();
  ASSERT_FALSE(short_read);
  EXPECT_EQ(short_read.error(), DataError::invalid("truncated data"));
  EXPECT_EQ(r.position(), 6u);
  EXPECT_EQ(r.read<std::uint8_t>().value(), 0xAB);
  EXPECT_TRUE(r.at_end());
  // At the end, skipping or reading one byte fails, while reading zero bytes succeeds with an
  // empty view.
  EXPECT_FALSE(r.skip(1));
  EXPECT_FALSE(r.read_bytes(1));
  EXPECT_TRUE(r.read_bytes(0));
}

// The zero ends the text and is consumed but not returned, so reading "a" leaves the position at
// 2.
TEST(ByteReader, ReadUntilZeroOrEnd) {
  const std::array<std::uint8_t, 5> data{'a', 0, 'b', 'c', 'd'};
  ByteReader r(data);
  const auto text = [](Bytes b) { return std::string(b.begin(), b.end()); };
  EXPECT_EQ(text(r.read_until_zero_or_end()), "a");
  EXPECT_EQ(r.position(), 2u);
  EXPECT_EQ(text(r.read_until_zero_or_end()), "bcd");  // no zero: the rest
  EXPECT_TRUE(r.at_end());
  // At the end it returns an empty view and does not move.
  EXPECT_EQ(r.read_until_zero_or_end().size(), 0u);
  EXPECT_EQ(r.position(), 5u);
}

// A start position beyond the data, even SIZE_MAX, leaves nothing to read. Every read fails, and
// the position is neither moved nor wrapped.
TEST(ByteReader, PositionPastTheEndReadsNothing) {
  const std::array<std::uint8_t, 2> data{0x34, 0x12};
  for (const std::size_t position : {std::size_t{3}, SIZE_MAX}) {
    ByteReader r(data, position);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(r.try_read<std::uint8_t>(), std::nullopt);
    EXPECT_EQ(r.try_read_bytes(0), std::nullopt);
    EXPECT_FALSE(r.skip(1));
    EXPECT_EQ(r.try_read_until_zero(), std::nullopt);
    EXPECT_EQ(r.read_until_zero_or_end().size(), 0u);
    EXPECT_EQ(r.position(), position);
  }
  ByteReader at_end(data, 2);
  // The end itself is a valid place to read nothing.
  EXPECT_TRUE(at_end.try_read_bytes(0));  // the end itself is a place to read nothing
}

// read_until_zero moves past the terminator, so "ab" leaves the position at 3. When no zero
// follows, it fails without moving.
TEST(ByteReader, ReadUntilZeroSeekAndTry) {
  const std::array<std::uint8_t, 6> data{'a', 'b', 0, 0, 'c', 'd'};
  ByteReader r(data);
  const auto ab = r.read_until_zero();
  ASSERT_TRUE(ab);
  EXPECT_EQ(std::string(ab->begin(), ab->end()), "ab");
  EXPECT_EQ(r.position(), 3u);
  EXPECT_EQ(r.read_until_zero().value().size(), 0u);  // an empty string
  EXPECT_EQ(r.position(), 4u);
  EXPECT_EQ(r.try_read_until_zero(), std::nullopt);  // "cd" has no end: nothing moves
  EXPECT_FALSE(r.read_until_zero());
  EXPECT_EQ(r.position(), 4u);
  // Seeking to the size itself is allowed; seeking one past it fails and keeps the position.
  EXPECT_TRUE(r.seek(6));
  EXPECT_TRUE(r.at_end());
  EXPECT_FALSE(r.seek(7));
  EXPECT_EQ(r.position(), 6u);
}

// OT_TRY and OT_CHECK pass the first error on and the values through.
Result<int> sum_of_two_words(Bytes bytes) {
  ByteReader r(bytes);
  // Each OT_TRY binds the value on success and otherwise returns the error from the enclosing
  // function.
  OT_TRY(const std::uint16_t a, r.read<std::uint16_t>());
  OT_TRY(const std::uint16_t b, r.read<std::uint16_t>());
  OT_CHECK(r.skip(0));
  return a + b;
}

TEST(ByteReader, TryAndCheckPassErrorsOn) {
  const std::array<std::uint8_t, 4> data{0x34, 0x12, 0x01, 0x00};
  // 0x1234 + 0x0001 = 0x1235. With only three bytes, the second read fails and its error is what
  // the function returns.
  EXPECT_EQ(sum_of_two_words(data).value(), 0x1235);
  EXPECT_EQ(sum_of_two_words(Bytes(data).first(3)).error(), DataError::invalid("truncated data"));
}

TEST(ByteReader, SignedAndOutOfRangeOffsets) {
  const std::array<std::uint8_t, 4> data{0xFF, 0xFF, 0xFF, 0xFF};
  // Four 0xFF bytes read as a signed 32-bit value give -1. An offset whose value would pass the
  // end, SIZE_MAX included, gives nullopt rather than wrapping.
  EXPECT_EQ(peek_le<std::int32_t>(data, 0), -1);
  EXPECT_EQ(peek_le<std::uint32_t>(data, 1), std::nullopt);
  EXPECT_EQ(peek_le<std::uint8_t>(data, 4), std::nullopt);
  EXPECT_EQ(peek_le<std::uint8_t>(data, SIZE_MAX), std::nullopt);
}

}  // namespace
}  // namespace ot

// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/json.h"

#include <gtest/gtest.h>

namespace ot::authoring {
namespace {

// Tests parse_json on values, escapes and repeated keys, json_uint's range check, json_member's
// missing-member messages, parse errors with their line numbers, the nesting limit, and
// json_quote's round trip.
TEST(Json, ReadsValuesEscapesAndTheLastOfRepeatedKeys) {
  // Key a appears twice; the later object replaces the array.
  const auto doc = parse_json(
      " {\"a\": [1, -2.5e1, true, null], \"s\": \"q\\\"\\\\\\/\\n\\u00e9\\ud83d\\ude00\", "
      "\"a\": {\"k\": false}}\n");
  ASSERT_TRUE(doc) << doc.error();
  // The repeated key counts once.
  EXPECT_EQ(doc->object()->size(), 2u);
  EXPECT_EQ(*(*doc->find("s")).string(), "q\"\\/\n\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(*doc->find("a")->find("k")->boolean(), false);

  const auto list = parse_json("[0, 4294967295, 1.5, -1, 256]");
  ASSERT_TRUE(list);
  const auto& items = *list->array();
  // The top of the 32-bit range is accepted when the limit allows it.
  EXPECT_EQ(json_uint(items[1], "x", 0xFFFFFFFFu).value(), 0xFFFFFFFFu);
  // 1.5, -1 and 256 each fail at a limit of 255, and the name passed in leads the message.
  for (std::size_t i : {2u, 3u, 4u}) {
    EXPECT_EQ(json_uint(items[i], "list[2]", 255).error(),
              "list[2] must be a whole number from 0 to 255");
  }
  // With an empty path the message names just the key; with a path it reads path.key.
  EXPECT_EQ(json_member(*doc, "", "b").error(), "b is missing");
  EXPECT_EQ(json_member(*doc->find("a"), "a", "b").error(), "a.b is missing");
}

TEST(Json, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "line 1: expected a value"},
      {"{\n\"a\": 1,\n}", "line 3: expected a string"},
      {"[1 2]", "line 1: expected ',' or ']'"},
      {"{\"a\" 1}", "line 1: expected ':'"},
      {"\"abc", "line 1: unfinished string"},
      {"\"a\nb\"", "line 1: control character in a string"},
      {"\"\\x\"", "line 1: bad escape in a string"},
      {"\"\\u12\"", "line 1: unfinished \\u escape"},
      {"\"\\u12x4\"", "line 1: bad \\u escape"},
      {"01x", "line 1: text after the document's end"},
      {"-", "line 1: expected a value"},
      {"1.", "line 1: bad number"},
      {"\n\ntru", "line 3: expected a value"},
  };
  for (const auto& c : cases) {
    const auto doc = parse_json(c.text);
    ASSERT_FALSE(doc) << c.text;
    EXPECT_EQ(doc.error(), c.error) << c.text;
  }
  // Nesting is bounded, so a hostile file cannot exhaust the stack.
  EXPECT_EQ(parse_json(std::string(100000, '[')).error(), "line 1: nested too deeply");
  // 60 levels stay under the limit.
  EXPECT_TRUE(parse_json(std::string(60, '[') + std::string(60, ']')));
}

TEST(Json, QuotesWhatItReadsBack) {
  const std::string text = std::string("a\"b\\c\x01\x1f\xC3\xA9");
  EXPECT_EQ(json_quote(text), "\"a\\\"b\\\\c\\u0001\\u001f\xC3\xA9\"");
  // Parsing the quoted text gives back the original bytes.
  EXPECT_EQ(*parse_json(json_quote(text))->string(), text);
}

}  // namespace
}  // namespace ot::authoring

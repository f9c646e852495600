// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ttm.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "authoring/archive_writer.h"
#include "authoring/compress.h"
#include "authoring/image_writer.h"
#include "support/printers.h"

namespace ot {
namespace {

using authoring::ArchiveResource;

// ---- Fixtures --------------------------------------------------------------------------------

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  // Writes the word little-endian, low byte first: 0x1234 becomes 0x34 then 0x12. Every word in
  // the fixtures goes through here, so the bytecode, RES entries and PAG: limits all share this
  // byte order.
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// TTM bytecode written word by word.
class Ttm {
 public:
  // A command with its arguments; the count has to match the opcode's low nibble.
  Ttm& op(std::uint16_t opcode, std::initializer_list<int> args = {}) {
    // The low nibble of the opcode is its argument count, so 0x2002 needs two arguments and 0x0FF0
    // none. A mismatch fails the test, but the bytes are still written. Malformed streams are
    // therefore built with word() and byte() instead.
    EXPECT_EQ(args.size(), opcode & 0xFu) << "opcode " << opcode;
    put16(bytes_, opcode);
    for (const int a : args) put16(bytes_, static_cast<std::uint16_t>(a));
    return *this;
  }
  // A text command: text, zero byte, and a pad byte to an even length.
  Ttm& text(std::uint16_t opcode, std::string_view text) {
    // The stream stays word aligned: "AB" is stored as 'A','B',0,0 and "ABC" as 'A','B','C',0.
    // Both take four bytes, so the next opcode starts on an even offset.
    put16(bytes_, opcode);
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    if (text.size() % 2 == 0) bytes_.push_back(0);
    return *this;
  }
  // Writes one raw word with no argument-count check. The tests use it for opcodes the decoder
  // must reject and for text commands whose stored bytes they set by hand.
  Ttm& word(std::uint16_t w) {
    put16(bytes_, w);
    return *this;
  }
  // Can leave the stream at an odd length. The tests rely on this for a lone trailing byte and for
  // hand-laid text bytes.
  Ttm& byte(std::uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  // Emits the opcode alone, with no arguments. It only fits opcodes whose low nibble is zero, such
  // as the 0x0000 used for the instruction-count limits.
  Ttm& repeat(std::uint16_t opcode, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) put16(bytes_, opcode);
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  // The uncompressed bytecode. It is compressed only when wrapped into a resource.
  std::vector<std::uint8_t> bytes_;
};

// Returns a single word as a two-byte little-endian vector, for chunk payloads and RES counts.
std::vector<std::uint8_t> le16(std::uint16_t v) {
  std::vector<std::uint8_t> out;
  put16(out, v);
  return out;
}

// Builds a script resource from a PAG: chunk holding the page limit and a TT3: chunk holding the
// LZW-compressed bytecode. The default 0xFFFF is larger than any page count in these tests, so no
// pages are cut.
ArchiveResource ttm_resource(std::string name, const Ttm& code, std::uint16_t page_limit = 0xFFFF) {
  return {std::move(name),
          authoring::concat({authoring::chunk("PAG:", le16(page_limit)),
                             authoring::chunk("TT3:", authoring::lzw_compress(code.bytes()))})};
}

// One RES entry: the slot number the scene assigns to a script, and the script's resource name.
struct ResEntry {
  std::uint16_t slot;
  std::string name;
};

// Lays out the RES payload as a count word, then each slot word and zero-terminated name with no
// padding. For example, {{7, "N.TTM"}} gives 01 00 07 00 'N' '.' 'T' 'T' 'M' 00.
std::vector<std::uint8_t> res_payload(const std::vector<ResEntry>& entries) {
  std::vector<std::uint8_t> out = le16(static_cast<std::uint16_t>(entries.size()));
  for (const ResEntry& e : entries) {
    put16(out, e.slot);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(0);
  }
  return out;
}

// A program with one section that starts nothing.
const std::vector<std::uint8_t> kProgram = {0x01, 0x00, 0x05, 0x00, 0xFF, 0xFF};

// Builds a scene resource from a raw RES: chunk and an LZW-compressed SCR: program. Most tests
// keep the default one-section program, which starts no thread.
ArchiveResource ads_resource(std::string name, std::vector<std::uint8_t> res,
                             std::vector<std::uint8_t> program = kProgram) {
  return {std::move(name),
          authoring::concat({authoring::chunk("RES:", res),
                             authoring::chunk("SCR:", authoring::lzw_compress(program))})};
}

// Writes the resources as an archive and reopens it with open_archive. If opening fails, the test
// is marked failed and an empty archive is returned, so later lookups report errors instead of
// touching an empty optional.
ResourceArchive archive_of(const std::vector<ArchiveResource>& resources) {
  auto files = authoring::write_archive(resources);
  auto archive = open_archive(files.map, std::move(files.data));
  EXPECT_TRUE(archive.has_value());
  return archive ? std::move(*archive) : ResourceArchive{};
}

// Decodes a script from an archive that holds only "A.TTM". This lets the decoding tests pass just
// bytecode and an optional page limit.
Result<TtmScript> decode(const Ttm& code, std::uint16_t page_limit = 0xFFFF) {
  return decode_ttm(archive_of({ttm_resource("A.TTM", code, page_limit)}), "A.TTM");
}

// Returns the error detail, or "(no error)" on success. An unexpected success then shows up as a
// readable mismatch in EXPECT_EQ.
std::string error_of(const auto& result) {
  return result ? std::string("(no error)") : result.error().detail;
}

// The expected form of a decoded non-text command: the given arguments padded with zeros to six,
// and no text.
TtmInstruction instruction(std::uint16_t opcode, std::array<std::uint16_t, 6> args = {}) {
  return {opcode, args, std::nullopt};
}

// ---- Decoding --------------------------------------------------------------------------------

TEST(TtmDecode, PagesEndAtEndPageAndObeyThePageLimit) {
  // The stream holds two pages, each closed by 0x0FF0. The stray byte 0x77 after them is too short
  // to form a word, and decoding must still succeed.
  const Ttm code = Ttm()
                       .op(0x1021, {0x1234})
                       .op(0x0FF0)
                       .op(0x2002, {3, 0xFEDC})
                       .op(0x0FF0)
                       .byte(0x77);  // a lone last byte is not a command
  const std::vector<TtmPage> both = {
      {instruction(0x1021, {0x1234}), instruction(0x0FF0)},
      {instruction(0x2002, {3, 0xFEDC}), instruction(0x0FF0)},
  };
  // The page limit keeps a prefix of the pages. Limit 1 keeps page 0 and limit 0 keeps none. Limit
  // 2 and limit 0xFFFF both keep both pages, since the stream has only two.
  const struct {
    std::uint16_t limit;
    std::size_t pages;
  } cases[] = {{2, 2}, {1, 1}, {0, 0}, {0xFFFF, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    auto script = decode(code, c.limit);
    ASSERT_TRUE(script) << error_of(script);
    // Compares the result with the first c.pages entries of both, so each case checks both the
    // count and the content.
    EXPECT_EQ(
        script->pages,
        std::vector<TtmPage>(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(c.pages)));
    EXPECT_EQ(script->name, "A.TTM");
  }
}

// Two end-page commands give two pages of one instruction each. The empty page that would follow
// the last end-page is the only one dropped, and an empty stream gives no pages at all.
TEST(TtmDecode, OnlyTheTrailingEmptyPageIsDropped) {
  auto script = decode(Ttm().op(0x0FF0).op(0x0FF0));
  ASSERT_TRUE(script);
  EXPECT_EQ(script->pages, (std::vector<TtmPage>{{instruction(0x0FF0)}, {instruction(0x0FF0)}}));
  auto empty = decode(Ttm());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->pages.empty());
  // A page without an end-page command at the end of the stream stays.
  auto open = decode(Ttm().op(0x0FF0).op(0xA002, {1, 2}));
  ASSERT_TRUE(open);
  ASSERT_EQ(open->pages.size(), 2u);
  EXPECT_EQ(open->pages[1], TtmPage{instruction(0xA002, {1, 2})});
}

// Each stored form must decode to the same text, whether the zero byte falls on an even or odd
// offset. The trailing command must then be read from the following word.
TEST(TtmDecode, TextTakesItsZeroByteAndPadding) {
  const struct {
    std::vector<std::uint8_t> stored;  // text bytes, zero and pad as stored
    std::string text;
  } cases[] = {
      {{'A', 'B', 0, 0}, "AB"},
      {{'A', 'B', 'C', 0}, "ABC"},
      {{0, 0}, ""},
      {{'A', 0xFF, 0, 0}, "A\xEF\xBF\xBD"},  // invalid UTF-8 becomes U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Ttm code;
    // Written as a raw word followed by the stored bytes, so each case fixes the exact padding.
    // The 0xA002 command after it shows where the decoder resumed.
    code.word(0xF02F);
    for (const std::uint8_t b : c.stored) code.byte(b);
    code.op(0xA002, {0x0102, 0x0304});
    auto script = decode(code);
    ASSERT_TRUE(script) << error_of(script);
    ASSERT_EQ(script->pages.size(), 1u);
    EXPECT_EQ(script->pages[0],
              (TtmPage{{0xF02F, {}, c.text}, instruction(0xA002, {0x0102, 0x0304})}));
  }
  // Text running to the end of the stream without a zero byte.
  auto cut = decode(Ttm().word(0xF01F).byte('X').byte('Y').byte('Z'));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->pages[0], (TtmPage{{0xF01F, {}, "XYZ"}}));
}

// Each case has one opcode the decoder rejects, even after valid commands or an end-page. The
// whole decode fails, and the message gives the opcode in four lowercase hex digits.
TEST(TtmDecode, BadOpcodes) {
  const struct {
    Ttm code;
    std::string error;
  } cases[] = {
      {Ttm().op(0x0FF0).word(0x1027).word(1), "bad TTM opcode 1027"},
      {Ttm().op(0x1021, {1}).word(0x2022).word(4), "bad TTM opcode 2022"},
      {Ttm().word(0x000E), "bad TTM opcode 000e"},
      {Ttm().word(0xABC7), "bad TTM opcode abc7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(decode(c.code)), c.error);
  }
}

// Each tag records its value and the index of the page it sits on. The page limit of 2 drops pages
// 2 and 3, but the tags 0xBEEF (page 2) and 0x0303 (page 3) stay listed. The 0x1101 command is not
// listed.
TEST(TtmDecode, TagsNameTheirPageAndOutliveDroppedPages) {
  const Ttm code = Ttm()
                       .op(0x1111, {0x0101})
                       .op(0x0FF0)
                       .op(0x0FF0)
                       .op(0x1101, {5})  // a mark is no tag
                       .op(0x1111, {0xBEEF})
                       .op(0x0FF0)
                       .op(0x1111, {0x0303});
  auto script = decode(code, 2);
  ASSERT_TRUE(script) << error_of(script);
  EXPECT_EQ(script->pages.size(), 2u);
  EXPECT_EQ(script->tags, (std::vector<TtmTag>{{0x0101, 0}, {0xBEEF, 2}, {0x0303, 3}}));
}

// The limit is exact: 100000 instructions decode into one page, and one more makes the decode
// fail.
TEST(TtmDecode, AtMostOneHundredThousandInstructions) {
  auto full = decode(Ttm().repeat(0x0000, 100000));
  ASSERT_TRUE(full) << error_of(full);
  EXPECT_EQ(full->pages[0].size(), 100000u);
  EXPECT_EQ(error_of(decode(Ttm().repeat(0x0000, 100001))), "TTM has too many instructions");
}

// A one-byte PAG: chunk is too short for its word. A two-byte one with no TT3: chunk reports the
// missing chunk under the name as requested. Asking for "a.ttm" still found "A.TTM", since the
// error is not a missing resource.
TEST(TtmDecode, ChunkErrors) {
  const auto pag_only = [](std::vector<std::uint8_t> pag) {
    return ArchiveResource{"A.TTM", authoring::concat({authoring::chunk("PAG:", pag)})};
  };
  EXPECT_EQ(error_of(decode_ttm(archive_of({pag_only({2})}), "A.TTM")), "truncated data");
  EXPECT_EQ(error_of(decode_ttm(archive_of({pag_only({2, 0})}), "a.ttm")),
            "a.ttm: missing TT3: chunk");
  // An archive without the resource fails with the Missing kind instead of a data error.
  const auto missing = decode_ttm(archive_of({}), "A.TTM");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, DataErrorKind::Missing);
}

// ---- Loading a scene -------------------------------------------------------------------------

TEST(TtmLoadScene, ThreadsFollowTheTagsOfEveryScriptInOrder) {
  // "first" has tag 3 on page 0 and 0x0A0B on page 1. "second" has tag 3 on page 1. "none" has no
  // tags, so its slot yields no thread.
  const Ttm first = Ttm().op(0x1111, {3}).op(0x0FF0).op(0x1111, {0x0A0B}).op(0x0FF0);
  const Ttm second = Ttm().op(0x0FF0).op(0x1111, {3});
  const Ttm none = Ttm().op(0x0FF0);
  // Names of odd and even lengths: entries are not padded.
  const auto archive = archive_of({
      ttm_resource("FIRST.TTM", first),
      ttm_resource("SECOND.TTM", second),
      ttm_resource("N.TTM", none),
      ads_resource("SCENE.ADS",
                   res_payload({{0x0102, "FIRST.TTM"}, {7, "N.TTM"}, {0xFFFE, "second.ttm"}}),
                   {0x2A, 0x00, 0x05, 0x20, 0xFE, 0xFF, 0x03, 0x00, 0, 0, 0, 0, 0xFF, 0xFF}),
  });
  // 0x42 is passed through as the scene's ads_number, as the next assertion checks.
  auto scene = load_scene(archive, 0x42, "SCENE.ADS");
  ASSERT_TRUE(scene) << error_of(scene);
  EXPECT_EQ(scene->ads_number, 0x42);
  EXPECT_EQ(scene->name, "SCENE.ADS");
  EXPECT_EQ(scene->program.size(), 14u);
  // Scripts follow the RES order. scripts[2] keeps the RES spelling "second.ttm" although the
  // resource was written as "SECOND.TTM".
  ASSERT_EQ(scene->scripts.size(), 3u);
  EXPECT_EQ(scene->scripts[2].name, "second.ttm");

  const struct {
    std::size_t script;
    std::uint16_t slot, tag;
    std::int32_t page;
  } expected[] = {{0, 0x0102, 3, 0}, {0, 0x0102, 0x0A0B, 1}, {2, 0xFFFE, 3, 1}};
  ASSERT_EQ(scene->threads.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TtmThread& t = scene->threads[i];
    EXPECT_EQ(t.script, expected[i].script);
    EXPECT_EQ(t.slot, expected[i].slot);
    EXPECT_EQ(t.tag, expected[i].tag);
    EXPECT_EQ(t.start_page, expected[i].page);
    EXPECT_EQ(t.current_page, expected[i].page);
    // A loaded thread starts idle at its tag's page, with no pending page (-1) and default drawing
    // state.
    EXPECT_EQ(t.next_page, -1);
    EXPECT_EQ(t.state, TtmThreadState::Idle);
    EXPECT_EQ(t.draw, DrawState{});
  }
  // The run order starts as the thread indices in list order.
  EXPECT_EQ(scene->order, (std::vector<std::size_t>{0, 1, 2}));
  // The one section starts the thread of slot 0xFFFE, tag 3.
  ASSERT_EQ(scene->sections.size(), 1u);
  EXPECT_EQ(scene->sections[0].number, 0x2A);
  // A section lists indices into threads. Index 2 is the "second" thread with slot 0xFFFE and tag
  // 3.
  EXPECT_EQ(scene->sections[0].threads, std::vector<std::size_t>{2});
}

TEST(TtmLoadScene, Errors) {
  Ttm hundred_thousand;
  hundred_thousand.repeat(0x0000, 100000);
  Ttm fifty_thousand, one_more;
  fifty_thousand.repeat(0x0000, 50000);
  one_more.repeat(0x0000, 50001);
  // A pool of scripts that every case's archive includes. BIG has 100000 instructions, MID 50000
  // and MID1 50001.
  const std::vector<ArchiveResource> ttms = {
      ttm_resource("T.TTM", Ttm().op(0x1111, {1})), ttm_resource("BAD.TTM", Ttm().word(0x1027)),
      ttm_resource("BIG.TTM", hundred_thousand),    ttm_resource("MID.TTM", fifty_thousand),
      ttm_resource("MID1.TTM", one_more),
  };
  // Builds n RES entries that all use slot 1 and the same name, for the script-count cases.
  const auto entries = [](std::size_t n, std::string name) {
    return res_payload(std::vector<ResEntry>(n, ResEntry{1, std::move(name)}));
  };
  // The instruction totals across a scene are 100000 + 100000 + 50000 = 250000, which loads.
  // Adding MID1 instead makes 250001, which is refused. The size error wins over the missing
  // NONE.TTM that follows it.
  const std::vector<ResEntry> large = {{1, "BIG.TTM"}, {2, "BIG.TTM"}, {3, "MID.TTM"}};
  const std::vector<ResEntry> too_large = {
      {1, "BIG.TTM"}, {2, "BIG.TTM"}, {3, "MID1.TTM"}, {4, "NONE.TTM"}};
  // The count word is patched to claim 2 entries while only one follows, so reading runs out.
  std::vector<std::uint8_t> two_claimed = res_payload({{1, "T.TTM"}});
  two_claimed[0] = 2;
  // Dropping the last byte removes the zero that ends the name "T.TTM".
  std::vector<std::uint8_t> unterminated = two_claimed;
  unterminated.pop_back();

  const struct {
    std::string what;
    std::vector<std::uint8_t> res, program;
    std::string error;  // empty: loads
  } cases[] = {
      {"sixteen", entries(16, "T.TTM"), kProgram, ""},
      {"seventeen", entries(17, "T.TTM"), kProgram, "S.ADS: too many TTMs"},
      {"seventeen missing", entries(17, "NONE.TTM"), kProgram, "S.ADS: too many TTMs"},
      {"250000 instructions", res_payload(large), kProgram, ""},
      {"250001 instructions", res_payload(too_large), kProgram, "S.ADS: TTMs too large"},
      {"bad TTM", res_payload({{1, "T.TTM"}, {2, "BAD.TTM"}}), kProgram, "bad TTM opcode 1027"},
      {"empty script", res_payload({{1, "T.TTM"}}), {0x01}, "S.ADS: empty script"},
      {"TTM before empty script", res_payload({{1, "BAD.TTM"}}), {0x01}, "bad TTM opcode 1027"},
      {"no entries", le16(0), kProgram, ""},
      {"short RES", {0x01}, kProgram, "truncated data"},
      {"entries run out", two_claimed, kProgram, "truncated data"},
      {"name runs to the end", unterminated, kProgram, "truncated data"},
      {"slot cut off", {0x01, 0x00, 0x05}, kProgram, "truncated data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ArchiveResource> resources = ttms;
    resources.push_back(ads_resource("S.ADS", c.res, c.program));
    auto scene = load_scene(archive_of(resources), 1, "S.ADS");
    // An empty expected error means the scene must load.
    if (c.error.empty()) {
      EXPECT_TRUE(scene) << error_of(scene);
    } else {
      EXPECT_EQ(error_of(scene), c.error);
    }
  }
  // The archive's own errors pass through.
  const auto no_scr = archive_of({{"S.ADS", authoring::chunk("RES:", le16(0))}});
  EXPECT_EQ(error_of(load_scene(no_scr, 1, "S.ADS")), "S.ADS: missing SCR: chunk");
  EXPECT_EQ(load_scene(no_scr, 1, "X.ADS").error().kind, DataErrorKind::Missing);
}

// ---- Running ---------------------------------------------------------------------------------

constexpr std::uint8_t kPaper = 1;

// Only the first two of the 56 words are nonzero, so the generator's first result is known in
// advance. RandomPause depends on it being 0xA000.
std::array<std::uint16_t, 56> generator_words() {
  std::array<std::uint16_t, 56> w{};
  w[0] = 0x1000;
  w[1] = 0x9000;  // the first draw gives 0xA000
  return w;
}

// Wraps frames into a sheet with its other fields left at their defaults.
SpriteSheet sprite_sheet(std::vector<Sprite> frames) {
  SpriteSheet sheet;
  sheet.frames = std::move(frames);
  return sheet;
}

// One scene whose scripts T0.TTM, T1.TTM, ... sit in RES slots 1, 2, ..., with the engine around
// it: layers, generator, walk sheet, sound list and warnings.
struct Stage {
  ResourceArchive archive;
  AdsScene scene;
  Layers layers;
  // Built from the fixed words, so every Stage draws the same sequence.
  RandomGenerator rng{generator_words(), 0, 1};
  // The one-frame sheet handed to the pass. BitmapLoads expects a load named "zebowalk.bmp", in
  // any case, to put this very pointer in a slot.
  std::shared_ptr<const SpriteSheet> walk =
      std::make_shared<const SpriteSheet>(sprite_sheet({{1, 1, {9}}}));
  // Sound numbers queued by the pass, in order, as signed values.
  std::vector<std::int32_t> sounds;
  // Texts the pass reports through the context callback, such as missing files.
  std::vector<std::string> warnings;
  // Added to command coordinates before drawing. With {3, 2}, a plot at (10, 20) lands on (13,
  // 22).
  DrawOrigin origin;

  // Script i is stored as "Ti.TTM" in RES slot i + 1, after any extra resources, and the scene
  // uses the default program. Both layers are filled with kPaper, so a pixel no command touched
  // reads 1.
  explicit Stage(const std::vector<Ttm>& scripts, std::vector<ArchiveResource> extra = {}) {
    std::vector<ResEntry> entries;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      const std::string name = "T" + std::to_string(i) + ".TTM";
      extra.push_back(ttm_resource(name, scripts[i]));
      entries.push_back({static_cast<std::uint16_t>(i + 1), name});
    }
    extra.push_back(ads_resource("S.ADS", res_payload(entries)));
    archive = archive_of(extra);
    auto loaded = load_scene(archive, 1, "S.ADS");
    EXPECT_TRUE(loaded) << error_of(loaded);
    // On a failed load the scene stays default. thread() then throws from at(), ending the test
    // instead of reading past the end.
    if (loaded) scene = std::move(*loaded);
    layers.background.fill(kPaper);
    layers.frame.fill(kPaper);
  }

  // Uses at(), so a wrong index throws instead of reaching a thread that does not exist.
  TtmThread& thread(std::size_t i = 0) { return scene.threads.at(i); }
  TtmScript& script(std::size_t i = 0) { return scene.scripts.at(i); }

  // One engine tick's share: the frame rebuilt from the background, then the pass.
  void tick(std::uint32_t clock) {
    // The clock is set before the pass. The pass compares it with wake and end times.
    scene.clock = clock;
    // Rebuilding the frame from the background on every tick means only this pass's drawing
    // differs from the background. This is why a page must be redrawn on each tick to stay
    // visible.
    layers.frame.copy_from(layers.background);
    TtmContext context{scene,
                       layers.frame,
                       layers.background,
                       layers.shown,
                       origin,
                       rng,
                       archive,
                       walk,
                       sounds,
                       [this](std::string_view w) { warnings.emplace_back(w); }};
    // Runs each thread once, with all engine state reached through the context's references.
    run_ttm_pass(context);
  }
};

// The 0x1021 command with 10, run at clock 100, holds page 0 until clock 110. The plot at (5, 5)
// uses the default colour 15 on every tick of the wait.
TEST(TtmRun, DelayKeepsThePageUntilTheWakeTime) {
  Stage stage({Ttm()
                   .op(0x1111, {1})
                   .op(0x1021, {10})
                   .op(0xA002, {5, 5})
                   .op(0x0FF0)
                   .op(0x2002, {9, 9})
                   .op(0xA002, {6, 6})
                   .op(0x0FF0)});
  stage.thread().state = TtmThreadState::PlayOnce;
  for (std::uint32_t clock = 100; clock <= 110; ++clock) {
    SCOPED_TRACE(clock);
    stage.tick(clock);
    EXPECT_EQ(stage.layers.frame.at(5, 5), 15);  // drawn on every tick
    // At clock 110 page 0 is still drawn, as (5, 5) shows, and only then does current_page move to
    // 1.
    EXPECT_EQ(stage.thread().current_page, clock < 110 ? 0 : 1);
  }
  // Page 1 sets no delay, yet its wake time is 110 + 10 = 120: the delay from page 0 carries over.
  EXPECT_EQ(stage.thread().wake_time, 120u);
  // At 111 the frame shows page 1 alone: (5, 5) is back to paper and (6, 6) takes colour 9 from
  // the 0x2002 command.
  stage.tick(111);
  EXPECT_EQ(stage.layers.frame.at(5, 5), kPaper);
  EXPECT_EQ(stage.layers.frame.at(6, 6), 9);
}

// Page 0 waits 10 ticks from 100 and advances at 110. Page 1 sets 10 again, so it advances at 120.
TEST(TtmRun, AnEarlierDelayCarriesItsWakeTime) {
  const Ttm code = Ttm()
                       .op(0x1111, {1})
                       .op(0x1021, {10})
                       .op(0x0FF0)
                       .op(0x1021, {10})
                       .op(0xA002, {5, 5})
                       .op(0x0FF0)
                       .op(0x0FF0);
  // In the wrapping case, 0xFFFFFFF8 + 10 wraps to 2, which is below the clock. Page 0 therefore
  // advances on its first tick and page 1 on the next.
  const struct {
    std::uint32_t start;
    std::vector<std::pair<std::uint32_t, std::int32_t>> clock_and_page;
  } cases[] = {
      {100, {{100, 0}, {109, 0}, {110, 1}, {111, 1}, {119, 1}, {120, 2}}},
      // The wake time wraps and is compared unsigned: it lies behind the clock at once.
      {0xFFFFFFF8u, {{0xFFFFFFF8u, 1}, {0xFFFFFFF9u, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    Stage stage({code});
    stage.thread().state = TtmThreadState::PlayOnce;
    for (const auto& [clock, page] : c.clock_and_page) {
      stage.tick(clock);
      EXPECT_EQ(stage.thread().current_page, page) << "clock " << clock;
    }
  }
}

// Plays are counted by the sound queued on page 0, since each pass through page 0 queues one.
TEST(TtmRun, EndOfAnimationLoopsOrFinishesByState) {
  // Page 0 queues a sound once per play, page 1 ends the animation.
  const Ttm code = Ttm().op(0x1111, {1}).op(0xC051, {1}).op(0x0FF0).op(0x0110).op(0x0FF0);
  const struct {
    TtmThreadState state;
    std::int32_t repeats, end_time;
    std::size_t plays;
    TtmThreadState final_state;  // after ticks at clocks 0 to 11
  } cases[] = {
      {TtmThreadState::PlayOnce, 0, 0, 1, TtmThreadState::Idle},
      {TtmThreadState::Repeat, 0, 0, 1, TtmThreadState::Idle},
      {TtmThreadState::Repeat, 2, 0, 3, TtmThreadState::Idle},
      {TtmThreadState::UntilTime, 0, 1000, 6, TtmThreadState::UntilTime},
      {TtmThreadState::UntilTime, 0, 5, 3, TtmThreadState::Idle},
      {TtmThreadState::UntilTime, 0, 0, 1,
       TtmThreadState::Idle},  // an end time of 0 has passed already
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.state) << " " << c.repeats << " " << c.end_time);
    Stage stage({code});
    TtmThread& t = stage.thread();
    t.state = c.state;
    t.repeat_count = c.repeats;
    t.end_time = c.end_time;
    for (std::uint32_t clock = 0; clock < 12; ++clock) stage.tick(clock);
    EXPECT_EQ(stage.sounds.size(), c.plays);
    EXPECT_EQ(t.state, c.final_state);
    EXPECT_EQ(t.repeat_count, 0);
  }

  // A repeating thread finishes on the tick after its third play and idles on the next.
  Stage stage({code});
  stage.thread().state = TtmThreadState::Repeat;
  stage.thread().repeat_count = 2;
  std::vector<std::pair<std::int32_t, TtmThreadState>> seen;
  for (std::uint32_t clock = 0; clock < 7; ++clock) {
    stage.tick(clock);
    seen.emplace_back(stage.thread().current_page, stage.thread().state);
  }
  using enum TtmThreadState;
  EXPECT_EQ(seen, (std::vector<std::pair<std::int32_t, TtmThreadState>>{{1, Repeat},
                                                                        {0, Repeat},
                                                                        {1, Repeat},
                                                                        {0, Repeat},
                                                                        {1, Repeat},
                                                                        {0, Finished},
                                                                        {0, Idle}}));
}

// The delay of 100 would hold page 0 until clock 100. UntilTime still ends at clock 5 while that
// page is held, and the page does not move.
TEST(TtmRun, UntilTimeEndsWhileTheDelayHoldsThePage) {
  Stage stage({Ttm().op(0x1111, {1}).op(0x1021, {100}).op(0x0FF0)});
  TtmThread& t = stage.thread();
  t.state = TtmThreadState::UntilTime;
  t.end_time = 5;
  stage.tick(0);
  stage.tick(4);
  EXPECT_EQ(t.state, TtmThreadState::UntilTime);
  stage.tick(5);
  EXPECT_EQ(t.state, TtmThreadState::Finished);
  EXPECT_EQ(t.current_page, 0);
}

// The delay of 3 keeps page 0 through clocks 0 to 2, yet each sound is queued once. 0xFFFE reaches
// the list as -2.
TEST(TtmRun, SoundIsQueuedOnceWhileThePageStays) {
  Stage stage(
      {Ttm().op(0x1111, {1}).op(0x1021, {3}).op(0xC051, {7}).op(0xC051, {0xFFFE}).op(0x0FF0)});
  stage.thread().state = TtmThreadState::PlayOnce;
  for (std::uint32_t clock = 0; clock < 3; ++clock) stage.tick(clock);
  EXPECT_EQ(stage.sounds, (std::vector<std::int32_t>{7, -2}));
  EXPECT_EQ(stage.thread().current_page, 0);
}

// Equal bounds give a pause of 4 without using the generator. For 4 to 10, 40960 % 6 = 4, so the
// pause is 8.
TEST(TtmRun, RandomPause) {
  // The generator's first draw is 0xA000 = 40960.
  const struct {
    int a0, a1;
    std::int32_t delay;
    bool draws;
  } cases[] = {
      {4, 4, 4, false},
      {4, 10, 4 + 40960 % 6, true},
      {0, -1, 65536 - 40960, true},            // w = 0xFFFF; r of 32768 or more folds back
      {10, 2, 10 + 65536 - 40960, true},       // w = 0xFFF8
      {-3, 0x7FFF, -3 + 40960 - 32770, true},  // w = 0x8002: r = 8190
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a0 << " " << c.a1);
    Stage stage({Ttm().op(0x1111, {1}).op(0x2022, {c.a0, c.a1}).op(0x0FF0)});
    stage.thread().state = TtmThreadState::PlayOnce;
    stage.tick(50);
    EXPECT_EQ(stage.thread().delay, c.delay);
    // The generator is used only when the bounds differ.
    EXPECT_EQ(stage.rng.b() != 1, c.draws);
    // The second tick reruns the page under its delay but must not draw again. The count of draws
    // stays at one.
    stage.tick(51);  // once only: no second draw while the page stays
    EXPECT_EQ(stage.rng.b(), c.draws ? 2 : 1);
  }
}

// The jump goes to the first page whose first command carries the value. A 0x1101 mark or a 0x1111
// tag both count.
TEST(TtmRun, JumpGoesToTheFirstPageOpeningWithTheTag) {
  const auto script = [](int target) {
    return Ttm()
        .op(0x1111, {1})
        .op(0x1201, {target})
        .op(0x0FF0)  // page 0
        .op(0x0FF0)  // page 1
        .op(0x1101, {7})
        .op(0x0FF0)  // page 2
        .op(0x2002, {0, 0})
        .op(0x1101, {8})
        .op(0x0FF0)  // page 3: the mark is not its first command
        .op(0x1111, {8})
        .op(0x0FF0)  // page 4
        .op(0x1101, {7})
        .op(0x0FF0);  // page 5
  };
  const struct {
    int target;
    std::int32_t page;
    bool self_jump;
  } cases[] = {{7, 2, false}, {8, 4, false}, {1, 0, true}, {5, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Stage stage({script(c.target)});
    stage.thread().state = TtmThreadState::PlayOnce;
    stage.tick(0);
    EXPECT_EQ(stage.thread().current_page, c.page);
    EXPECT_EQ(stage.thread().next_page, -1);
    EXPECT_EQ(stage.thread().self_jump, c.self_jump);
  }
}

// A Held thread reruns page 0 on every tick and never reaches page 1.
TEST(TtmRun, HeldThreadKeepsDrawingItsPage) {
  Stage stage({Ttm().op(0x1111, {1}).op(0xA002, {5, 5}).op(0x0FF0).op(0x0FF0)});
  stage.thread().state = TtmThreadState::Held;
  for (std::uint32_t clock = 0; clock < 5; ++clock) {
    stage.tick(clock);
    EXPECT_EQ(stage.layers.frame.at(5, 5), 15);
    EXPECT_EQ(stage.thread().current_page, 0);
    EXPECT_EQ(stage.thread().state, TtmThreadState::Held);
  }

  // With an end of animation it finishes once its delay has passed.
  Stage ending({Ttm().op(0x1111, {1}).op(0x1021, {3}).op(0x0110).op(0xA002, {5, 5}).op(0x0FF0)});
  ending.thread().state = TtmThreadState::Held;
  for (std::uint32_t clock = 10; clock < 13; ++clock) {
    ending.tick(clock);
    EXPECT_EQ(ending.layers.frame.at(5, 5), 15);
    EXPECT_EQ(ending.thread().state, TtmThreadState::Held) << clock;
  }
  ending.tick(13);
  EXPECT_EQ(ending.thread().state, TtmThreadState::Finished);
  EXPECT_EQ(ending.thread().delay, 0);
}

TEST(TtmRun, PageOutOfRangeFinishesAndFinishedIdles) {
  // The only tag is on page 1, so the thread starts there.
  const Ttm code = Ttm().op(0x0FF0).op(0x1111, {1}).op(0x0FF0);  // tag on page 1 of 2
  const struct {
    std::int32_t page;
    std::vector<TtmThreadState> states;  // after each tick
  } cases[] = {
      {1,
       {TtmThreadState::PlayOnce, TtmThreadState::Finished, TtmThreadState::Idle,
        TtmThreadState::Idle}},  // runs past the end
      {2, {TtmThreadState::Finished, TtmThreadState::Idle}},
      {-1, {TtmThreadState::Finished, TtmThreadState::Idle}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Stage stage({code});
    TtmThread& t = stage.thread();
    t.state = TtmThreadState::PlayOnce;
    t.current_page = c.page;
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      stage.tick(static_cast<std::uint32_t>(i));
      EXPECT_EQ(t.state, c.states[i]) << "tick " << i;
    }
    // Whatever the page, next_page ends at 1, the thread's start page.
    EXPECT_EQ(t.next_page, 1);  // the start page
  }
}

// Names match whatever their case. "ZeboWalk.Bmp" gets the shared walk sheet, and "spr.bmp" loads
// the SPR.BMP resource. Slot 5 ends empty after 0x0080 runs with slot 5 selected. Page 1 tries two
// near-miss names.
TEST(TtmRun, BitmapLoads) {
  const auto spr = std::vector<authoring::Frame>{{2, 1, {7, 0}}, {1, 2, {3, 4}}};
  Stage stage({Ttm()
                   .op(0x1111, {1})
                   .op(0x1051, {3})
                   .text(0xF02F, "ZeboWalk.Bmp")
                   .op(0x1051, {4})
                   .text(0xF02F, "spr.bmp")
                   .op(0x1051, {5})
                   .text(0xF02F, "SPR.BMP")
                   .op(0x0080)
                   .op(0x0FF0)
                   .op(0x1051, {3})
                   .text(0xF02F, "zebowalk.bm")
                   .op(0x1051, {4})
                   .text(0xF02F, "zebowalk.bmpx")
                   .op(0x0FF0)},
              {{"SPR.BMP", authoring::bitmap_resource(spr)}});
  TtmScript& script = stage.script();
  stage.thread().state = TtmThreadState::PlayOnce;
  stage.tick(0);
  EXPECT_EQ(script.slots[3], stage.walk);
  ASSERT_NE(script.slots[4], nullptr);
  EXPECT_EQ(script.slots[4]->frames, (std::vector<Sprite>{{2, 1, {7, 0}}, {1, 2, {3, 4}}}));
  EXPECT_EQ(script.slots[5], nullptr);
  EXPECT_TRUE(stage.warnings.empty());

  // On page 1 both loads fail with a warning and empty their slots. The walk sheet's use count
  // drops back to 1, so no slot holds it any more.
  stage.tick(1);
  EXPECT_EQ(script.slots[3], nullptr);
  EXPECT_EQ(script.slots[4], nullptr);
  EXPECT_EQ(stage.walk.use_count(), 1);
  EXPECT_EQ(stage.warnings, (std::vector<std::string>{"missing screensaver file: zebowalk.bm",
                                                      "missing screensaver file: zebowalk.bmpx"}));
}

// The selected slot is kept within 0 to 5: 9 and 0x7FFF become 5, and -3 becomes 0.
TEST(TtmRun, SelectedSlotIsLimited) {
  const struct {
    int a0;
    std::uint16_t slot;
  } cases[] = {{2, 2}, {9, 5}, {-3, 0}, {0x7FFF, 5}};
  for (const auto& c : cases) {
    Stage stage({Ttm().op(0x1111, {1}).op(0x1051, {c.a0}).op(0x0FF0)});
    stage.thread().state = TtmThreadState::PlayOnce;
    stage.tick(0);
    EXPECT_EQ(stage.thread().selected_slot, c.slot) << c.a0;
  }
}

// With 30 failing bitmaps, NONE.SCR is load 31 and zebowalk.bmp is load 32, which still fills slot
// 1. With 31 failing bitmaps, zebowalk.bmp would be load 33 and does not happen. The warnings
// count (failing + 1) shows the skipped load also reports nothing.
TEST(TtmRun, AtMostThirtyTwoLoadsInAPass) {
  for (const std::size_t failing : {30u, 31u}) {
    SCOPED_TRACE(failing);
    Ttm code;
    code.op(0x1111, {1}).op(0x1051, {1});
    for (std::size_t i = 0; i < failing; ++i) code.text(0xF02F, "NONE.BMP");
    code.text(0xF01F, "NONE.SCR").text(0xF02F, "zebowalk.bmp").op(0x0FF0);
    Stage stage({code});
    stage.thread().state = TtmThreadState::PlayOnce;
    stage.tick(0);
    EXPECT_EQ(stage.warnings.size(), failing + 1);
    EXPECT_EQ(stage.script().slots[1] != nullptr, failing == 30);
  }
}

// The screen is drawn at the top-left of both layers. The background also keeps the plot made
// before the load, but not the plot after it. The missing NONE.SCR gives one warning and changes
// no pixels.
TEST(TtmRun, ScreenGoesIntoFrameAndBackground) {
  Stage stage({Ttm()
                   .op(0x1111, {1})
                   .op(0xA002, {100, 100})
                   .text(0xF01F, "ROOM.SCR")
                   .op(0xA002, {200, 200})
                   .text(0xF01F, "NONE.SCR")
                   .op(0x0FF0)},
              {{"ROOM.SCR", authoring::screen_resource({2, 2, {3, 4, 5, 6}})}});
  stage.thread().state = TtmThreadState::PlayOnce;
  stage.tick(0);
  Layer background;
  background.fill(kPaper);
  background.at(100, 100) = 15;
  background.at(0, 0) = 3;
  background.at(1, 0) = 4;
  background.at(0, 1) = 5;
  background.at(1, 1) = 6;
  Layer frame = background;
  frame.at(200, 200) = 15;
  EXPECT_TRUE(stage.layers.background == background);
  EXPECT_TRUE(stage.layers.frame == frame);
  EXPECT_EQ(stage.warnings, std::vector<std::string>{"missing screensaver file: NONE.SCR"});
}

// Each command is checked against the primitive calls below, with the origin {3, 2} added. The two
// 0xB606 commands and the 0xA064 command use their coordinates as given. Failed blits (no frame,
// empty slot, no slot) draw nothing.
TEST(TtmRun, DrawingCommandsMeetThePrimitivesAtTheOrigin) {
  const auto spr = std::vector<authoring::Frame>{{2, 1, {7, 0}}, {2, 2, {1, 2, 3, 4}}};
  Stage stage({Ttm()
                   .op(0x1111, {1})
                   .op(0x2002, {0x0104, 0x0206})
                   .op(0xA002, {10, 20})
                   .op(0xA0A4, {10, 30, 40, 35})
                   .op(0xA104, {50, 50, 8, 6})
                   .op(0xA114, {70, 50, 8, 6})
                   .op(0xA404, {90, 50, 7, 10})
                   .op(0xA424, {90, 70, 99, 5})
                   .op(0x1051, {2})
                   .text(0xF02F, "SPR.BMP")
                   .op(0xA504, {120, 10, 1, 2})
                   .op(0xA514, {130, 10, 1, 2})
                   .op(0xA524, {140, 10, 1, 2})
                   .op(0xA534, {150, 10, 1, 2})
                   .op(0xA504, {160, 10, 2, 2})  // no frame 2
                   .op(0xA504, {160, 10, 0, 3})  // slot 3 is empty
                   .op(0xA504, {160, 10, 0, 8})  // no slot 8
                   .op(0xA054, {10, 18, 4, 4})
                   .op(0xA104, {10, 18, 4, 4})
                   .op(0x4204, {50, 50, 3, 3})
                   .op(0xB606, {300, 300, 10, 10, 0, 1})
                   .op(0xB606, {300, 300, 5, 5, 1, 2})
                   .op(0x4004, {0, 0, 100, 100})
                   .op(0xA104, {95, 95, 20, 20})
                   .op(0xA064, {0, 0, 1, 1})
                   .op(0x0FF0)},
              {{"SPR.BMP", authoring::bitmap_resource(spr)}});
  stage.origin = {3, 2};
  // Every pixel of the shown layer is filled with a nonzero pattern, so pixels copied from it can
  // be told apart from paper.
  for (std::int32_t y = 0; y < kLayerHeight; ++y) {
    for (std::int32_t x = 0; x < kLayerWidth; ++x) {
      stage.layers.shown.at(x, y) = static_cast<std::uint8_t>(0x80 | ((x + y) & 0x3F));
    }
  }
  // Held keeps the thread on this page, so the second tick reruns it.
  stage.thread().state = TtmThreadState::Held;
  stage.tick(0);

  // The same picture drawn with the primitives.
  Layer frame, background;
  background.fill(kPaper);
  frame.fill(kPaper);
  const ClipRect screen{};
  plot(frame, 13, 22, 4, screen);
  draw_line(frame, 13, 32, 43, 37, 4, screen);
  draw_box(frame, 53, 52, 8, 6, 4, 6, screen);
  draw_outline(frame, 73, 52, 8, 6, 4, screen);
  draw_disc(frame, 93, 52, 10, 4, 6, screen);
  draw_disc(frame, 93, 72, 5, 4, 6, screen);
  const Sprite sprite{2, 2, {1, 2, 3, 4}};
  // The four blit commands differ only in the low hex digit of their second byte, which becomes
  // flags 0 to 3, and draw frame 1 ten pixels apart.
  for (std::uint32_t flags = 0; flags < 4; ++flags) {
    blit(frame, sprite, 123 + 10 * static_cast<std::int32_t>(flags), 12, flags, screen);
  }
  std::optional<SavedZone> zone;
  save_zone(frame, 13, 20, 4, 4, zone);
  draw_box(frame, 13, 20, 4, 4, 4, 6, screen);
  copy_zone(frame, background, 53, 52, 3, 3);
  copy_zone(stage.layers.shown, frame, 300, 300, 10, 10);
  copy_zone(frame, background, 300, 300, 5, 5);
  // Clipping follows 0x4004: {0, 0, 100, 100} becomes {3, 2, 103, 102}. The 20×20 box at (98, 97)
  // is cut at that edge.
  draw_box(frame, 98, 97, 20, 20, 4, 6, {3, 2, 103, 102});
  restore_zone(frame, 0, 0, 1, 1, zone);

  EXPECT_TRUE(stage.layers.frame == frame);
  EXPECT_TRUE(stage.layers.background == background);
  // Clip and colours stay on the thread after the pass. The 0x2002 words 0x0104 and 0x0206 gave
  // foreground 4 and background 6.
  EXPECT_EQ(stage.thread().draw.clip, (ClipRect{3, 2, 103, 102}));
  EXPECT_EQ(stage.thread().draw.foreground, 4);
  EXPECT_EQ(stage.thread().draw.background, 6);

  // Later passes skip the zone commands: the box over the saved zone stays.
  stage.tick(1);
  // (14, 21) lies in the saved zone and keeps the box colour 6, since the zone is not restored
  // again. (304, 304) comes from the shown layer through the background, which kept the 5×5 copy.
  // (305, 305) lay only in the 10×10 frame copy, which was not made again, so it reads paper.
  EXPECT_EQ(stage.layers.frame.at(14, 21), 6);
  EXPECT_EQ(stage.layers.frame.at(304, 304), stage.layers.shown.at(304, 304));
  EXPECT_EQ(stage.layers.frame.at(305, 305), kPaper);
}

// Each thread paints (5, 5) in its own colour, so the last thread in the run order wins. Reversing
// order turns it from 4 to 3.
TEST(TtmRun, ThreadsRunInOrderListOrder) {
  const auto painter = [](int colour) {
    return Ttm().op(0x1111, {1}).op(0x2002, {colour, 0}).op(0xA002, {5, 5}).op(0x0FF0);
  };
  Stage stage({painter(3), painter(4)});
  stage.thread(0).state = TtmThreadState::Held;
  stage.thread(1).state = TtmThreadState::Held;
  stage.tick(0);
  EXPECT_EQ(stage.layers.frame.at(5, 5), 4);
  stage.scene.order = {1, 0};
  stage.tick(1);
  EXPECT_EQ(stage.layers.frame.at(5, 5), 3);
}

// reset keeps which script, slot, tag, start page and end time the thread belongs to. It sets
// current_page back to the start page, 5 here. Everything else returns to its default, including
// draw state, next_page, delay, wake time, counters, self_jump and state.
TEST(TtmThreadReset, RestoresThePlayingStateOnly) {
  TtmThread t;
  t.script = 2;
  t.slot = 0x0102;
  t.tag = 0x0304;
  t.start_page = 5;
  t.end_time = 77;
  t.current_page = 9;
  t.next_page = 3;
  t.draw = {{1, 2, 3, 4}, false, 7, 8, true};
  t.selected_slot = 4;
  t.delay = 6;
  t.wake_time = 123;
  t.repeat_count = 2;
  t.start_count = 11;
  t.self_jump = true;
  t.state = TtmThreadState::Held;
  t.reset();

  TtmThread expected;
  expected.script = 2;
  expected.slot = 0x0102;
  expected.tag = 0x0304;
  expected.start_page = 5;
  expected.current_page = 5;
  expected.end_time = 77;
  EXPECT_EQ(t.draw, DrawState{});
  EXPECT_EQ(std::tie(t.script, t.slot, t.tag, t.start_page, t.current_page, t.next_page,
                     t.selected_slot, t.delay, t.wake_time, t.repeat_count, t.end_time,
                     t.start_count, t.self_jump, t.state),
            std::tie(expected.script, expected.slot, expected.tag, expected.start_page,
                     expected.current_page, expected.next_page, expected.selected_slot,
                     expected.delay, expected.wake_time, expected.repeat_count, expected.end_time,
                     expected.start_count, expected.self_jump, expected.state));
}

}  // namespace
}  // namespace ot

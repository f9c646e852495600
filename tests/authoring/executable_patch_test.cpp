// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/executable_patch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/bytes.h"
#include "support/printers.h"

#include "assets/exe_layout.h"
#include "authoring/executable_json.h"
#include "authoring/executable_writer.h"

namespace ot::authoring {
namespace {

using File = std::vector<std::uint8_t>;

// Tests the executable's table JSON and patch_executable by round trips: a spec goes through
// write_executable, read_executable parses the bytes into tables, the tables are changed directly
// as ExecutableEdits or as printed JSON, and the patched bytes are read again and compared.
// read_ok, edits_of and outcome keep those steps short, and expect_other_tables_kept checks that a
// patch touched nothing but what it was given. Byte checks find records from the data segment's
// start plus the exe_layout offsets, and both editable tables use 17-byte records.
constexpr std::size_t kAdsTable = exe_layout::kAdsNameOffset;
constexpr std::size_t kCatalog = exe_layout::kCatalogOffset;

// Uses EXPECT rather than ASSERT because a helper that returns a value cannot use ASSERT; on a
// read error the test is marked failed and empty tables come back, so the caller's later checks
// still run.
ExecutableTables read_ok(Bytes file) {
  auto tables = read_executable(file);
  EXPECT_TRUE(tables) << tables.error().detail;
  return tables ? std::move(*tables) : ExecutableTables{};
}

// Only the catalog and the ADS names go into the edits, the two tables a patch can rewrite; a test
// changes this copy and leaves base as it was read.
ExecutableEdits edits_of(const ExecutableTables& t) {
  return {t.catalog, t.ads_names};
}

// Replaces only the first match, so a pattern that occurs several times in the printed JSON edits
// its first occurrence; if the pattern is absent the test fails and the text comes back unchanged.
std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Reads each byte as unsigned 8-bit PCM centred on 128: 0x00 gives -1.0, 0x80 gives 0.0 and 0xFF
// gives 127/128. The expected samples of a replaced sound are built with it.
std::vector<float> as_samples(const File& bytes) {
  std::vector<float> out;
  for (const std::uint8_t b : bytes) out.push_back(static_cast<float>(b - 128) / 128.0f);
  return out;
}

// Little-endian word: the bytes 0x34 then 0x12 give 0x1234; at() throws rather than reading past
// the file's end.
std::size_t u16_at(const File& f, std::size_t at) {
  return static_cast<std::size_t>(f.at(at) | f.at(at + 1) << 8);
}

// "ok" or the error.
std::string outcome(Bytes file, const ExecutablePatch& patch) {
  const auto patched = patch_executable(file, patch);
  return patched ? "ok" : patched.error();
}

// Every table of `got` but the catalog and the ADS names is as in `base`, sounds included.
void expect_other_tables_kept(const ExecutableTables& got, const ExecutableTables& base) {
  // Copying got's two edited tables into a copy of base means the JSON comparison below can differ
  // only in the other tables.
  ExecutableTables want_rest = base;
  want_rest.catalog = got.catalog;
  want_rest.ads_names = got.ads_names;
  EXPECT_EQ(executable_tables_json(got), executable_tables_json(want_rest));
  // Sounds are compared here by their decoded samples; at() throws if got has no sound under one
  // of base's numbers.
  for (const auto& [number, samples] : base.sounds) {
    EXPECT_EQ(*got.sounds.at(number), *samples) << number;
  }
}

TEST(ExecutableJson, ReadsBackWhatItPrintsAndAnUnchangedPatchKeepsEveryByte) {
  ExecutableSpec plan = default_executable_spec();
  plan.layout_shift = 2;
  plan.ads_names.push_back({300, "SKIPPED.ADS"});  // not read, so not printed: kept as stored
  plan.ads_names.push_back({4, "VISITOR2.ADS"});   // the later record wins
  const File file = write_executable(plan).bytes;
  const ExecutableTables base = read_ok(file);

  // Printing the read tables and parsing them back must give exactly those tables as edits, with
  // ADS 4 under the later record's name.
  const auto doc = parse_json(executable_tables_json(base));
  ASSERT_TRUE(doc) << doc.error();
  const auto edits = executable_edits_from_json(*doc, base);
  ASSERT_TRUE(edits) << edits.error();
  EXPECT_EQ(edits->catalog, base.catalog);
  EXPECT_EQ(edits->ads_names, base.ads_names);

  // An empty patch and a patch of the unchanged tables must each give back the same bytes, the
  // unread ADS 300 record and the first, overridden ADS 4 record included.
  for (const auto& patch : {ExecutablePatch{}, ExecutablePatch{*edits, {}}}) {
    const auto patched = patch_executable(file, patch);
    ASSERT_TRUE(patched) << patched.error();
    EXPECT_EQ(*patched, file);
  }
}

TEST(ExecutableJson, ErrorsNameTheValue) {
  const File file = write_executable(default_executable_spec()).bytes;
  const ExecutableTables base = read_ok(file);
  const std::string printed = executable_tables_json(base);
  // Suffix of every error for a change to a table that pack does not rewrite.
  const std::string kOnly = " cannot be changed: pack rewrites only catalog and ads_names";
  // Each case swaps the first match of from in the printed JSON for to, so from must occur in the
  // default tables: the first "weight": 30, is catalog[0]'s and the first "flags": 65546 is
  // catalog[1]'s. Keys of ads_names must be plain decimal from 1 to 255, so "01" is refused like
  // "0" and "256", and a misspelt member or table name is quoted as it stands.
  const struct {
    std::string from, to, error;
  } cases[] = {
      {"\"weight\": 30,", "\"weight\": 256,",
       "catalog[0].weight must be a whole number from 0 to 255"},
      {"\"flags\": 65546", "\"flags\": 1.5",
       "catalog[1].flags must be a whole number from 0 to 4294967295"},
      {"\"section\": 3}", "\"section\": 3, \"sectoin\": 3}",
       "catalog[1].sectoin is not a field of a catalog entry"},
      {", \"section\": 3}", "}", "catalog[1].section is missing"},
      {"\"catalog\": [", "\"catalog\": [7, ", "catalog[0] must be an object"},
      {"\"1\": \"SHORE.ADS\"", "\"x\": \"SHORE.ADS\"",
       "ads_names key \"x\" must be a number from 1 to 255"},
      {"\"1\": \"SHORE.ADS\"", "\"0\": \"SHORE.ADS\"",
       "ads_names key \"0\" must be a number from 1 to 255"},
      {"\"1\": \"SHORE.ADS\"", "\"256\": \"SHORE.ADS\"",
       "ads_names key \"256\" must be a number from 1 to 255"},
      {"\"1\": \"SHORE.ADS\"", "\"01\": \"SHORE.ADS\"",
       "ads_names key \"01\" must be a number from 1 to 255"},
      {"\"1\": \"SHORE.ADS\"", "\"1\": 1", "ads_names.1 must be a string"},
      {"\"x\": 106,", "\"x\": 107,", "walk_paths[1][0].x" + kOnly},
      {"[]", "[{}]", "walk_paths[0][0]" + kOnly},
      {"\"generator_positions\": [280", "\"generator_positions\": [\"280\"",
       "generator_positions[0]" + kOnly},
      {"\"1,2\":", "\"1,9\":", "walk_routes.1,9" + kOnly},
      {"\"sea_sprites\"", "\"extra\": 0, \"sea_sprites\"",
       "\"extra\" is not one of the executable's tables"},
      {"\"sea_sprites\"", "\"sea_sprite\"", "\"sea_sprite\" is not one of the executable's tables"},
  };
  // Every edited text must still parse, so each case can only fail at the table level, where its
  // message is compared in full.
  for (const auto& c : cases) {
    const auto doc = parse_json(replace_once(printed, c.from, c.to));
    ASSERT_TRUE(doc) << c.to << ": " << doc.error();
    const auto edits = executable_edits_from_json(*doc, base);
    ASSERT_FALSE(edits) << c.to;
    EXPECT_EQ(edits.error(), c.error);
  }
  // Without one of the fixed tables; with the sounds changed or gone, which are not compared.
  Json doc = *parse_json(printed);
  auto& members = std::get<Json::Object>(doc.value);
  members["sounds"] = Json{7.0};
  EXPECT_TRUE(executable_edits_from_json(doc, base));
  members.erase("sounds");
  EXPECT_TRUE(executable_edits_from_json(doc, base));
  members.erase("transit_pose_paths");
  EXPECT_EQ(executable_edits_from_json(doc, base).error(), "transit_pose_paths is missing");
  // A top-level array gets the object error rather than a missing-table error.
  EXPECT_EQ(executable_edits_from_json(Json{Json::Array{}}, base).error(),
            "the document must be an object");
}

TEST(ExecutablePatch, RewritesTheTablesInTheirPlaces) {
  ExecutableSpec plan = default_executable_spec();
  plan.catalog[0].marker = 0x1234;                 // a record's marker word stays
  plan.ads_names.push_back({300, "SKIPPED.ADS"});  // not read: dropped
  plan.ads_names.push_back({4, "VISITOR2.ADS"});   // read in place of the first 4: written once
  plan.ads_names[6].name = "STAR\xFFGAZE";         // not UTF-8: an unchanged name keeps its bytes
  const WrittenExecutable written = write_executable(plan);
  const File& file = written.bytes;
  // d is where the data segment starts in the file; the exe_layout offsets count from it.
  const std::size_t d = written.layout.data_segment;
  const ExecutableTables base = read_ok(file);

  // More entries and a renamed, a dropped and a new ADS name, then fewer entries.
  ExecutableEdits edits = edits_of(base);
  edits.catalog[0].weight = 0x77;
  // Its first value, 1, is read back below as the marker word of record 8, just after the eight
  // records the file had.
  edits.catalog.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9, 0x12345678, 4, 2});
  edits.ads_names[5] = "TALES.ADS";
  // ADS 3 leaves no gap: the later records move up one place, as the stored order below shows.
  edits.ads_names.erase(3);
  edits.ads_names[0xC9] = "FIFTEEN_BYTES_X";  // fills the field, no terminator
  const auto grown = patch_executable(file, {edits, {}});
  ASSERT_TRUE(grown) << grown.error();
  const ExecutableTables got = read_ok(*grown);
  EXPECT_EQ(got.catalog, edits.catalog);
  EXPECT_EQ(got.ads_names, edits.ads_names);
  expect_other_tables_kept(got, base);
  // The marker set in the spec on catalog[0] is still that record's first word after the rewrite.
  EXPECT_EQ(u16_at(*grown, d + kCatalog), 0x1234u);
  EXPECT_EQ(u16_at(*grown, d + kCatalog + 17 * 8), 1u);  // the new record's
  // The ADS numbers in their stored order: the old ones in place, the new one last.
  std::vector<std::size_t> numbers;
  // Walks 17-byte records, a 2-byte number then a 15-byte name field, until a zero number, which
  // ends the table.
  for (std::size_t at = d + kAdsTable; u16_at(*grown, at) != 0; at += 17) {
    numbers.push_back(u16_at(*grown, at));
  }
  // Neither ADS 300 nor a second record for 4 is left, and 3 is gone without a gap.
  EXPECT_EQ(numbers, (std::vector<std::size_t>{1, 2, 4, 5, 6, 7, 0xC9}));
  // Copies the 17 bytes of the i-th ADS record.
  const auto record = [&](const File& f, std::size_t i) {
    return File(f.begin() + static_cast<std::ptrdiff_t>(d + kAdsTable + 17 * i),
                f.begin() + static_cast<std::ptrdiff_t>(d + kAdsTable + 17 * (i + 1)));
  };
  // ADS 7 moved from index 6 to 5 when ADS 3 was dropped, and its bytes are the same, so its
  // non-UTF-8 name was copied as stored.
  EXPECT_EQ(record(*grown, 5), record(file, 6));  // ADS 7
  // Outside the data segment's two tables every byte is as it was.
  for (std::size_t i = 0; i < file.size(); ++i) {
    // The range from the ADS table up to the generator positions holds both edited tables; only
    // bytes inside it may differ.
    const bool in_tables = i >= d + kAdsTable && i < d + exe_layout::kGeneratorPositionOffset;
    if (!in_tables && (*grown)[i] != file[i]) FAIL() << "byte " << i << " changed";
  }

  // A shorter catalog leaves zeros where the old records were.
  edits.catalog.resize(3);
  const auto shrunk = patch_executable(file, {edits, {}});
  ASSERT_TRUE(shrunk) << shrunk.error();
  EXPECT_EQ(read_ok(*shrunk).catalog, edits.catalog);
  // 17 * 3 + 2 = 53 bytes past kCatalog end the three records and their zero end word; 17 * 8 + 2
  // = 138 end the old eight and theirs, so bytes 53 to 137 must be zero.
  const std::size_t new_end = d + kCatalog + 17 * 3 + 2;
  const std::size_t old_end = d + kCatalog + 17 * 8 + 2;
  EXPECT_TRUE(std::all_of(shrunk->begin() + static_cast<std::ptrdiff_t>(new_end),
                          shrunk->begin() + static_cast<std::ptrdiff_t>(old_end),
                          [](std::uint8_t b) { return b == 0; }));
  // The word where record 3 would begin is the table's zero end.
  EXPECT_EQ(u16_at(*shrunk, new_end - 2), 0u);
}

TEST(ExecutablePatch, RefusesTablesThatCannotBeStored) {
  const File file = write_executable(default_executable_spec()).bytes;
  const ExecutableTables base = read_ok(file);
  // Builds a patch of the read tables after one change, with no sounds, so each case breaks just
  // one rule.
  const auto with = [&](auto change) {
    ExecutableEdits edits = edits_of(base);
    change(edits);
    return ExecutablePatch{edits, {}};
  };
  const struct {
    ExecutablePatch patch;
    std::string error;
  } cases[] = {
      {with([](ExecutableEdits& e) {
         const CatalogEntry first = e.catalog[0];
         // 84 copies of entry 0: one past the 83 records the file has room for.
         e.catalog.resize(84, first);
       }),
       "the scene catalog has 84 entries; TOBELUND.SCR has room for 83"},
      {with([](ExecutableEdits& e) {
         // The default names are ADS 1 to 7; adding 8 to 14 makes 14, one past the room for 13.
         for (int n = 8; n <= 14; ++n) e.ads_names[n] = "MORE.ADS";
       }),
       "the ADS name table has 14 names; TOBELUND.SCR has room for 13"},
      {with([](ExecutableEdits& e) { e.ads_names[3] = "SIXTEEN_BYTES_XX"; }),
       "ADS name 3 \"SIXTEEN_BYTES_XX\" is longer than 15 bytes"},
      {with([](ExecutableEdits& e) { e.ads_names[3] = std::string("A\0B", 3); }),
       "ADS name 3 \"A\\u0000B\" has a zero byte"},
      {with([](ExecutableEdits& e) { e.ads_names[3] = "\xFF.ADS"; }),
       "ADS name 3 \"\xFF.ADS\" is not UTF-8 text"},
      {with([](ExecutableEdits& e) { e.ads_names[0] = "ZERO.ADS"; }),
       "ADS number 0 cannot be stored: ADS numbers go from 1 to 255 (0 ends the table)"},
      {with([](ExecutableEdits& e) { e.ads_names[256] = "BIG.ADS"; }),
       "ADS number 256 cannot be stored: ADS numbers go from 1 to 255 (0 ends the table)"},
      {with([](ExecutableEdits& e) { e.ads_names.erase(1); }),
       "the second ADS name must stay \"ACTIVITY.ADS\", by which TOBELUND.SCR is recognised; it "
       "would be \"LOOKOUT.ADS\""},
      {with([](ExecutableEdits& e) { e.ads_names[2] = "PLAY.ADS"; }),
       "the second ADS name must stay \"ACTIVITY.ADS\", by which TOBELUND.SCR is recognised; it "
       "would be \"PLAY.ADS\""},
      {with([](ExecutableEdits& e) {
         // A single name leaves no second one, so the message counts the names instead of quoting
         // one.
         e.ads_names = {{1, "SHORE.ADS"}};
       }),
       "the second ADS name must stay \"ACTIVITY.ADS\", by which TOBELUND.SCR is recognised; the "
       "table would have 1 name"},
  };
  // Every case must be refused with exactly its message; outcome would return "ok" for a patch
  // that went through.
  for (const auto& c : cases) EXPECT_EQ(outcome(file, c.patch), c.error);

  // An edited walk path stops at the JSON, before anything is written.
  const auto doc =
      parse_json(replace_once(executable_tables_json(base), "\"frame\": 0,", "\"frame\": 1,"));
  // The first "frame": 0, in the printed JSON belongs to walk_paths[1][0], as the message shows.
  EXPECT_EQ(executable_edits_from_json(*doc, base).error(),
            "walk_paths[1][0].frame cannot be changed: pack rewrites only catalog and ads_names");
}

TEST(ExecutablePatch, ReplacesSoundsWhereTheFileHasRoom) {
  // Sounds 1, 2 and 3 in this order, the last at the file's end; 512-byte units leave padding.
  ExecutableSpec plan = default_executable_spec();
  // Shift 9 makes resources take whole 512-byte units, so a sound can grow into the padding of its
  // last unit.
  plan.resource_shift = 9;
  const WrittenExecutable written = write_executable(plan);
  const File& file = written.bytes;
  const ExecutableTables base = read_ok(file);
  // Bytes i * 7 + 0x31, cut to 8 bits, so a copy shifted by a byte or cut short reads back
  // differently.
  const auto samples = [](std::size_t n) {
    File s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::uint8_t>(i * 7 + 0x31);
    return s;
  };
  // Patches, checks the new size, then checks that the chosen sounds read back as as_samples of
  // their bytes, with every other table and sound as in base.
  const auto check = [&](const ExecutablePatch& patch, std::size_t size) {
    const auto patched = patch_executable(file, patch);
    ASSERT_TRUE(patched) << patched.error();
    EXPECT_EQ(patched->size(), size);
    const ExecutableTables got = read_ok(*patched);
    expect_other_tables_kept(got, [&] {
      ExecutableTables want = base;
      for (const auto& [number, bytes] : patch.sounds) {
        want.sounds[number] = std::make_shared<const std::vector<float>>(as_samples(bytes));
      }
      return want;
    }());
  };
  // 44 header bytes + 220 samples in 512: the padding takes up to 468 samples.
  check({std::nullopt, {{1, samples(468)}, {2, samples(3)}}}, file.size());
  // Sound 3 is last in the file and may grow: 44 + 5000 = 5044 bytes round up to ten units, 5120,
  // in place of its one 512-byte unit.
  check({std::nullopt, {{3, samples(5000)}}}, file.size() - 512 + 5120);
  // A sound 3 of one sample leaves the file at its size.
  check({std::nullopt, {{3, samples(1)}}}, file.size());
  // 44 + 469 = 513 bytes take two units, but sound 1 has one unit before sound 2 starts.
  EXPECT_EQ(outcome(file, {std::nullopt, {{1, samples(469)}}}),
            "sound 1 does not fit: its resource needs 1024 bytes, and TOBELUND.SCR has room for "
            "512 where it is stored");
  // A number the file holds no sound under is refused by name.
  EXPECT_EQ(outcome(file, {std::nullopt, {{9, samples(1)}}}), "TOBELUND.SCR has no sound 9");

  // Whatever else is stored after a sound bounds it too: a segment's data (segment 1's, moved
  // there), or a table that the NE header points at (the non-resident names).
  const NeLayout layout = read_ne_layout(file).value();
  // File offset of sound 3's data; the moved block will start 256 bytes into it.
  const std::size_t third = layout.resources.at(layout.sounds.at(3)).data.offset;
  // Case 0 points segment 1's data at that spot, case 1 the non-resident name table; either way
  // sound 3 has only 256 bytes.
  for (const std::size_t field : {std::size_t{0}, std::size_t{1}}) {
    File moved = file;
    const std::size_t at = third + 256;
    if (field == 0) {
      // The first word of segment 1's entry is its file offset, here in 16-byte units: at >> 4,
      // low byte then high byte.
      moved.at(written.layout.segment_table) = static_cast<std::uint8_t>(at >> 4);
      moved.at(written.layout.segment_table + 1) = static_cast<std::uint8_t>(at >> 12);
    } else {
      // Offset 44 of the NE header holds the 32-bit file offset of the non-resident name table,
      // stored little-endian.
      for (std::size_t i = 0; i < 4; ++i) {
        moved.at(written.layout.ne_offset + 44 + i) = static_cast<std::uint8_t>(at >> (8 * i));
      }
    }
    // 44 + 300 = 344 bytes round up to one 512-byte unit, more than the 256 left.
    EXPECT_EQ(outcome(moved, {std::nullopt, {{3, samples(300)}}}),
              "sound 3 does not fit: its resource needs 512 bytes, and TOBELUND.SCR has room for "
              "256 where it is stored")
        << field;
  }

  // The freed bytes of a shorter sound are zeros, and its length is counted anew.
  plan.resource_shift = 0;
  // With shift 0 resources take their exact size in bytes, so sound 3, 44 header bytes and 150
  // samples, ends the file with no padding.
  const File tight = write_executable(plan).bytes;
  const auto shorter = patch_executable(tight, {std::nullopt, {{3, samples(10)}}});
  ASSERT_TRUE(shorter) << shorter.error();
  const File wave = wave_sound(samples(10));
  // Sound 3 starts 194 bytes before the end; the ten-sample wave written there leaves 140 bytes
  // after it.
  const std::size_t start = tight.size() - (44 + 150);
  EXPECT_TRUE(
      std::equal(wave.begin(), wave.end(), shorter->begin() + static_cast<std::ptrdiff_t>(start)));
  // Those 140 bytes must be zeros, and the sound read back has ten samples, not 150.
  EXPECT_TRUE(std::all_of(shorter->begin() + static_cast<std::ptrdiff_t>(start + wave.size()),
                          shorter->end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(*read_ok(*shorter).sounds.at(3), as_samples(samples(10)));
  // A length word counts at most 65535 units.
  EXPECT_EQ(outcome(tight, {std::nullopt, {{3, samples(65536)}}}),
            "sound 3 is too big: its resource needs 65580 bytes; an NE resource holds at most "
            "65535 bytes");
}

TEST(WaveFile, ReadsEightBitMonoPcmOnly) {
  // 0x80 is the 8-bit mid value, 0x12 and 0xFF lie near the ends.
  const File samples{0x12, 0x80, 0xFF};
  const File good = wave_sound(samples);
  // The reader returns the stored bytes themselves, not floats.
  EXPECT_EQ(read_wave_samples(good).value(), samples);

  // Other chunks (odd-sized, padded) before the data, and data that claims more than there is.
  File other(good.begin(), good.begin() + 36);
  // A LIST chunk of 3 bytes with one pad byte to make it even, then a data chunk whose size says 9
  // though 2 bytes follow: the reader must step over the pad and keep the 2 bytes.
  for (const File& chunk : {test::bytes_of("LIST\x03\x00\x00\x00\x01\x02\x03\x00"),
                            test::bytes_of("data\x09\x00\x00\x00\x40\x41")}) {
    other.insert(other.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(read_wave_samples(other).value(), (File{0x40, 0x41}));

  // A copy of good with one byte set; in its 44-byte header offset 8 is the WAVE tag, 12 the fmt
  // tag, 20 the format code, 22 the channel count, 34 the bits per sample and 36 the data tag.
  const auto with = [&](std::size_t at, std::uint8_t value) {
    File f = good;
    f.at(at) = value;
    return f;
  };
  const struct {
    File file;
    std::string error;
  } cases[] = {
      {with(22, 2), "the WAVE file is 8-bit stereo; sounds must be 8-bit mono"},
      {[&] {
         File f = with(22, 2);
         f.at(34) = 16;
         return f;
       }(),
       "the WAVE file is 16-bit stereo; sounds must be 8-bit mono"},
      {with(34, 16), "the WAVE file is 16-bit mono; sounds must be 8-bit mono"},
      {with(22, 6), "the WAVE file is 8-bit 6-channel; sounds must be 8-bit mono"},
      {with(20, 3), "the WAVE file is not PCM (format 3); sounds must be 8-bit mono PCM"},
      {with(12, 'F'), "the WAVE file has no \"fmt \" chunk"},
      {with(36, 'D'), "the WAVE file has no \"data\" chunk"},
      {File(good.begin(), good.begin() + 30), "the WAVE file's \"fmt \" chunk is short"},
      {with(8, 'w'), "the file is not a WAVE file"},
      {File{'R', 'I', 'F', 'F'}, "the file is not a WAVE file"},
      {File{}, "the file is not a WAVE file"},
  };
  // Each file must be refused, with exactly the message given.
  for (const auto& c : cases) {
    const auto got = read_wave_samples(c.file);
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST(ExecutablePatch, DamagedInputIsAnError) {
  const WrittenExecutable written = write_executable(default_executable_spec());
  const File& file = written.bytes;
  // Replaces both tables with their own values and sound 1 with one sample, so the whole patch
  // path runs on each cut.
  const ExecutablePatch patch{edits_of(read_ok(file)), {{1, {0x42}}}};
  // A view of the first n bytes, with no copy.
  const auto cut = [&](std::size_t n) { return Bytes(file).first(n); };
  EXPECT_EQ(outcome(cut(0), patch), "invalid screensaver data: TOBELUND is not an executable");
  // 100 bytes into the data segment, the segment is cut short.
  EXPECT_EQ(outcome(cut(written.layout.data_segment + 100), patch),
            "invalid screensaver data: truncated NE segment");
  // Cut inside the last sound: the reader skips it, so there is none to replace.
  EXPECT_EQ(outcome(cut(file.size() - 1), {std::nullopt, {{3, {0x42}}}}),
            "TOBELUND.SCR has no sound 3");
  // Any cut before sound 1's end is an error; none is a crash.
  const NeLayout layout = read_ne_layout(file).value();
  // Where sound 1's data ends in the uncut file; every cut before that end must be refused.
  const FileSpan sound = layout.resources.at(layout.sounds.at(1)).data;
  // Cuts every 97 bytes land at many different offsets; a cut at or past sound 1's end may
  // succeed, so only not crashing is asked of it.
  for (std::size_t n = 0; n < file.size(); n += 97) {
    const std::string got = outcome(cut(n), patch);
    if (n < sound.offset + sound.size) {
      EXPECT_NE(got, "ok") << n;
    }
  }
}

}  // namespace
}  // namespace ot::authoring

// SPDX-License-Identifier: GPL-3.0-or-later
// Black-box runs of open-tobelund-tool's data inspection commands.
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/printers.h"

#include "authoring/archive_writer.h"
#include "authoring/compress.h"
#include "authoring/image_writer.h"
#include "support/data_set.h"
#include "support/json.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using authoring::chunk;
using authoring::concat;
using authoring::container_chunk;
using test::run_program;
using test::TempDir;

using test::bytes_of;

// Fixture for the `list` and `chunk` commands. Each test gets its own temporary archive of five
// resources: a palette, a BMP container holding the same picture twice (LZW, then run-length), an
// empty resource, a BIN: chunk the tool rejects as a bad chunk, and BADPACK.SCR, whose three
// chunks each fail decompression for a different reason.
class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    // 5000 identical bytes, so `--decompress` of either BIN: chunk must give back exactly this
    // run.
    const std::vector<std::uint8_t> picture(5000, 0x42);
    const std::vector<authoring::ArchiveResource> resources{
        {"zebohues.pal", chunk("VGA:", bytes_of("\x01\x02\x03\x00\xFF"))},
        {"BACKGRND.BMP",
         container_chunk("BMP:", concat({chunk("INF:", bytes_of("\x02\x00")),
                                         chunk("BIN:", authoring::lzw_compress(picture)),
                                         chunk("BIN:", authoring::rle_compress(picture))}))},
        {"EMPTY.SCR", {}},
        {"BROKEN.BMP", bytes_of("BIN:\x07\x00\x00\x00"
                                "ab")},
        {"BADPACK.SCR", concat({chunk("BIN:", bytes_of("\x07\x01\x00\x00\x00")),
                                chunk("VGA:", bytes_of("\x01\x02\x00")),
                                chunk("INF:", bytes_of("\x01\x02\x00\x00\x00\x01\x41"))})},
    };
    // write_archive yields a map and a data blob. Here they are stored as mixed-case
    // "Resource.Map" and lower-case "resource.001", while ListsResourcesSortedWithTheirChunks uses
    // upper-case names, so the tool has to find both spellings.
    auto files = authoring::write_archive(resources);
    test::write_file(dir / "Resource.Map", files.map);
    test::write_file(dir / "resource.001", files.data);
  }

  // Runs the built tool with these arguments and returns its exit status, stdout and stderr.
  test::ProgramRun tool(std::vector<std::string> args) { return run_program(OT_TOOL_PATH, args); }

  // Directory holding the archive; each test's `chunk` and `list` calls are pointed at it.
  TempDir dir;
};

// Rewrites the archive without BROKEN.BMP, so `list` can succeed, and under upper-case file names.
TEST_F(Tool, ListsResourcesSortedWithTheirChunks) {
  // The old data and map are removed so that only the upper-case pair is left for the tool to
  // find.
  fs::remove(dir / "resource.001");
  auto files = authoring::write_archive(std::vector<authoring::ArchiveResource>{
      {"zebohues.pal", chunk("VGA:", bytes_of("\x01\x02"))},
      {"BACKGRND.BMP",
       container_chunk("BMP:", concat({chunk("INF:", bytes_of("ab")), chunk("BIN:", {})}))},
      {"EMPTY.SCR", {}}});
  test::write_file(dir / "RESOURCE.MAP", files.map);
  fs::remove(dir / "Resource.Map");
  test::write_file(dir / "RESOURCE.001", files.data);
  const auto run = tool({"list", dir.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  // Each line is the upper-cased name, a tab, the stored size, a tab, and the inner chunk tags.
  // The size counts a 4-byte tag and 4-byte length per chunk: ZEBOHUES.PAL is 4+4+2 = 10.
  // BACKGRND.BMP is 8 for the BMP: header, plus 10 for INF:, plus 8 for the empty BIN:, giving 26.
  // Rows come out sorted by name, not in archive order.
  EXPECT_EQ(run.out,
            "BACKGRND.BMP\t26\tINF: BIN:\n"
            "EMPTY.SCR\t0\t\n"
            "ZEBOHUES.PAL\t10\tVGA:\n");
  EXPECT_EQ(run.err, "");
}

// With the fixture's archive unchanged, one bad resource makes the whole listing fail with status
// 1.
TEST_F(Tool, ListFailsOnABrokenResource) {
  const auto run = tool({"list", dir.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: invalid screensaver data: BROKEN.BMP: bad chunk BIN:\n");
}

TEST_F(Tool, WritesChunkPayloads) {
  // The name is matched regardless of case, and the payload is written raw, without its chunk
  // header.
  auto run = tool({"chunk", dir.path().string(), "ZeboHues.Pal", "VGA:"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string("\x01\x02\x03\x00\xFF", 5));

  run = tool({"chunk", dir.path().string(), "backgrnd.bmp", "BIN:", "--decompress"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(5000, '\x42'));  // the last BIN: chunk (run-length)

  // Without `--decompress` the same last BIN: chunk is written as stored, so its size equals the
  // run-length encoding of the picture.
  run = tool({"chunk", dir.path().string(), "backgrnd.bmp", "BIN:"});
  EXPECT_EQ(run.out.size(), authoring::rle_compress(std::vector<std::uint8_t>(5000, 0x42)).size());
}

// Every failure must exit 1 with exactly this stderr and nothing on stdout. Names are echoed as
// the user typed them, and a missing directory adds the system's error text.
TEST_F(Tool, ChunkFailures) {
  const std::string d = dir.path().string();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"chunk", d, "nothere.bmp", "BIN:"}, "error: missing screensaver file: nothere.bmp\n"},
      {{"chunk", d, "zebohues.pal", "BIN:"},
       "error: invalid screensaver data: zebohues.pal: missing BIN: chunk\n"},
      {{"chunk", d, "broken.bmp", "BIN:"},
       "error: invalid screensaver data: broken.bmp: bad chunk BIN:\n"},
      {{"chunk", d, "BADPACK.SCR", "BIN:", "--decompress"},
       "error: invalid screensaver data: unknown compression method 7\n"},
      {{"chunk", d, "BADPACK.SCR", "VGA:", "--decompress"},
       "error: invalid screensaver data: compressed chunk too small\n"},
      {{"chunk", d, "BADPACK.SCR", "INF:", "--decompress"},
       "error: invalid screensaver data: decompressed size mismatch\n"},
      {{"chunk", d, "ZEBOHUES.PAL", "VGA:", "--decompress"},
       "error: invalid screensaver data: decompressed size too large\n"},
      {{"list", (dir / "absent").string()},
       "error: missing screensaver file: screensaver directory " + (dir / "absent").string() +
           " (No such file or directory)\n"},
  };
  for (const auto& c : cases) {
    const auto run = tool(c.args);
    // The expected message is streamed so a failing iteration names its case.
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// `--help` prints usage on stdout with status 0. Each malformed call below exits 2, with the same
// usage text on stderr and empty stdout. The calls are: no command, `list` without a directory,
// `list` with an extra argument, `chunk` without a tag, `chunk` with an unknown option, and an
// unknown command.
TEST_F(Tool, Usage) {
  const auto help = tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: open-tobelund-tool")) << help.out;
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"list"},
                                                                {"list", "a", "b"},
                                                                {"chunk", "d", "n"},
                                                                {"chunk", "d", "n", "t", "--x"},
                                                                {"frob"}}) {
    const auto run = tool(args);
    EXPECT_EQ(run.status, 2);
    // An option the command does not take is named first.
    EXPECT_EQ(run.err, (args.size() == 5 ? "error: chunk takes no option --x\n" : "") + help.out);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

// Fixture that writes a complete data set, with two resources added to it. It includes the
// executable tables and the MRAFT.BMP bitmap used below. Tool output goes to the separate `out`
// directory.
class ToolOnDataSet : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 3 x 2 screen whose six pixel indices, row by row, are checked against the extracted PNG.
    set.resources.push_back(
        {"OCEAN00.SCR", authoring::screen_resource({3, 2, {0, 1, 2, 13, 14, 15}})});
    // A resource with only an empty VGA: chunk, which `extract` must refuse as neither palette,
    // bitmap nor screen.
    set.resources.push_back({"FISH.TTM", authoring::chunk("VGA:", {})});
    test::write_data_set(dir.path(), set);
  }
  test::ProgramRun tool(std::vector<std::string> args) { return run_program(OT_TOOL_PATH, args); }

  test::DataSet set;
  TempDir dir;
  TempDir out;
};

// Expands a 6-bit palette component to 8 bits by shifting left two and copying the top two bits
// into the bottom. For example 63 gives 252|3 = 255 and 32 gives 128|2 = 130, so 0..63 maps onto
// 0..255.
std::array<std::uint8_t, 3> colour(std::uint8_t index) {
  const auto six = test::test_palette()[index];
  std::array<std::uint8_t, 3> c{};
  for (int k = 0; k < 3; ++k)
    c[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
        six[static_cast<std::size_t>(k)] << 2 | six[static_cast<std::size_t>(k)] >> 4);
  return c;
}

TEST_F(ToolOnDataSet, ExtractsPalettesScreensAndFrames) {
  // The output directory does not exist yet; extract must create both levels. The file takes the
  // resource's upper-cased name plus ".png".
  auto run = tool({"extract", dir.path().string(), "zebohues.pal", (out / "new" / "dir").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  auto png = test::decode_png(test::read_file(out / "new" / "dir" / "ZEBOHUES.PAL.png"));
  ASSERT_TRUE(png);
  // A palette comes out as a 256 x 1 strip, one opaque pixel per entry.
  EXPECT_EQ(png->width, 256u);
  EXPECT_EQ(png->height, 1u);
  for (const int n : {0, 1, 7, 15, 16, 255}) {
    const auto i = static_cast<std::uint8_t>(n);
    const auto c = colour(i);
    EXPECT_EQ((std::array<std::uint8_t, 4>{png->rgba[4u * i], png->rgba[4u * i + 1],
                                           png->rgba[4u * i + 2], png->rgba[4u * i + 3]}),
              (std::array<std::uint8_t, 4>{c[0], c[1], c[2], 255}))
        << int{i};
  }

  // A screen becomes a PNG of its own size with no alpha channel. Only red and blue are compared
  // below.
  run = tool({"extract", dir.path().string(), "Ocean00.Scr", out.path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  png = test::decode_png(test::read_file(out / "OCEAN00.SCR.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 3u);
  EXPECT_EQ(png->height, 2u);
  EXPECT_FALSE(png->has_alpha);
  const std::uint8_t indices[] = {0, 1, 2, 13, 14, 15};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto c = colour(indices[i]);
    EXPECT_EQ(png->rgba[4 * i], c[0]);
    EXPECT_EQ(png->rgba[4 * i + 2], c[2]);
  }

  // A bitmap becomes one PNG per frame, numbered from 0. MRAFT.BMP must give frames 0 and 1 and no
  // frame 2.
  run = tool({"extract", dir.path().string(), "MRAFT.BMP", out.path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  png = test::decode_png(test::read_file(out / "MRAFT.BMP-1.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 22u);
  EXPECT_EQ(png->height, 9u);
  EXPECT_TRUE(png->has_alpha);
  EXPECT_TRUE(fs::exists(out / "MRAFT.BMP-0.png"));
  EXPECT_FALSE(fs::exists(out / "MRAFT.BMP-2.png"));
  bool transparent = false, opaque = false;
  // `transparent` is overwritten at each zero-alpha pixel, so it ends up recording whether the
  // last such pixel is also black.
  for (std::size_t i = 3; i < png->rgba.size(); i += 4) {
    if (png->rgba[i] == 0)
      transparent = png->rgba[i - 3] == 0 && png->rgba[i - 2] == 0 && png->rgba[i - 1] == 0;
    if (png->rgba[i] == 255) opaque = true;
  }
  EXPECT_TRUE(transparent);
  EXPECT_TRUE(opaque);
}

// Both failures exit 1. The missing name is echoed as given, in upper case here.
TEST_F(ToolOnDataSet, ExtractFailures) {
  const std::string d = dir.path().string();
  const std::string o = out.path().string();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"extract", d, "fish.ttm", o}, "error: fish.ttm is not a palette, bitmap or screen\n"},
      {{"extract", d, "NONE.BMP", o}, "error: missing screensaver file: NONE.BMP\n"},
  };
  for (const auto& c : cases) {
    const auto run = tool(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
}

// `exe` prints the executable's tables as JSON, compared field by field with the tables the data
// set was written from.
TEST_F(ToolOnDataSet, PrintsTheExecutableTablesAsJson) {
  const auto run = tool({"exe", dir.path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto json = test::parse_json(run.out);
  ASSERT_TRUE(json) << run.out;
  const auto& plan = set.executable;

  const auto& catalog = (*json)["catalog"].array();
  ASSERT_EQ(catalog.size(), plan.catalog.size());
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    const auto& r = plan.catalog[i];
    const auto& e = catalog[i];
    // Exactly 12 keys per catalog entry, all of them checked below.
    EXPECT_EQ(e.object().size(), 12u);
    EXPECT_EQ(e["weight"].number(), r.weight);
    EXPECT_EQ(e["start_spot"].number(), r.start_spot);
    EXPECT_EQ(e["start_heading"].number(), r.start_heading);
    EXPECT_EQ(e["end_spot"].number(), r.end_spot);
    EXPECT_EQ(e["end_heading"].number(), r.end_heading);
    EXPECT_EQ(e["cost"].number(), r.cost);
    EXPECT_EQ(e["window_start"].number(), r.window_start);
    EXPECT_EQ(e["window_end"].number(), r.window_end);
    EXPECT_EQ(e["story_day"].number(), r.story_day);
    EXPECT_EQ(e["flags"].number(), r.flags);
    EXPECT_EQ(e["ads_number"].number(), r.ads_number);
    EXPECT_EQ(e["section"].number(), r.section);
  }
  // Names are keyed by the decimal ADS number.
  const auto& names = (*json)["ads_names"].object();
  ASSERT_EQ(names.size(), plan.ads_names.size());
  for (const auto& n : plan.ads_names)
    EXPECT_EQ(names.at(std::to_string(n.number)).string(), n.name);

  // The array has 35 entries, and entry 0 is empty. Stored path k appears at index k+1.
  const auto& paths = (*json)["walk_paths"].array();
  ASSERT_EQ(paths.size(), 35u);
  EXPECT_TRUE(paths[0].array().empty());
  for (std::size_t k = 0; k < plan.walk_paths.size(); ++k) {
    const auto& steps = paths[k + 1].array();
    ASSERT_EQ(steps.size(), plan.walk_paths[k].size()) << k;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const auto& raw = plan.walk_paths[k][i];
      EXPECT_EQ(steps[i]["x"].number(), raw.x);
      EXPECT_EQ(steps[i]["y"].number(), raw.y);
      // The low 15 bits of each step word are the frame and the top bit is the mirror flag. For
      // example, 0x8005 gives frame 5, mirrored.
      EXPECT_EQ(steps[i]["frame"].number(), raw.word & 0x7FFF);
      EXPECT_EQ(steps[i]["mirrored"].boolean(), (raw.word & 0x8000) != 0);
    }
  }
  // Unlike walk_paths, this array is indexed directly, with no offset.
  const auto& info = (*json)["walk_path_info"].array();
  ASSERT_EQ(info.size(), 35u);
  for (std::size_t k = 0; k < 35; ++k) {
    EXPECT_EQ(info[k]["start_heading"].number(), plan.walk_path_info[k].start_heading);
    EXPECT_EQ(info[k]["end_heading"].number(), plan.walk_path_info[k].end_heading);
    EXPECT_EQ(info[k]["end_spot"].number(), plan.walk_path_info[k].end_spot);
  }
  for (std::size_t s = 0; s < 7; ++s) {
    EXPECT_EQ((*json)["arrival_pose_paths"][s].number(), plan.arrival_pose_paths[s]);
    EXPECT_EQ((*json)["transit_pose_paths"][s].number(), plan.transit_pose_paths[s]);
  }
  // Routes are keyed by the two numbers of the key pair joined by a comma, e.g. "3,7".
  const auto& routes = (*json)["walk_routes"].object();
  ASSERT_EQ(routes.size(), plan.routes.size());
  for (const auto& [key, words] : plan.routes) {
    const auto& got =
        routes.at(std::to_string(key.first) + "," + std::to_string(key.second)).array();
    ASSERT_EQ(got.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(got[i].number(), words[i]);
  }
  for (std::size_t t = 0; t < 3; ++t) {
    // Sprite lists are keyed "1" to "3" for stored indices 0 to 2.
    const auto& frames = (*json)["sea_sprites"][std::to_string(t + 1)].array();
    ASSERT_EQ(frames.size(), plan.sea_sprites[t].size());
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(frames[i].number(), plan.sea_sprites[t][i]);
  }
  ASSERT_EQ((*json)["generator_words"].array().size(), 56u);
  for (std::size_t i = 0; i < 56; ++i)
    EXPECT_EQ((*json)["generator_words"][i].number(), plan.generator_words[i]);
  EXPECT_EQ((*json)["generator_positions"][0].number(), plan.generator_positions[0]);
  EXPECT_EQ((*json)["generator_positions"][1].number(), plan.generator_positions[1]);
  // Only the sound count is checked here; the sound bytes are tested through the `sound` command.
  const auto& sounds = (*json)["sounds"].object();
  ASSERT_EQ(sounds.size(), plan.sounds.size());
  // Eleven top-level keys, exactly the ones checked above, so no extra table may appear.
  EXPECT_EQ(json->object().size(), 11u);
}

TEST_F(ToolOnDataSet, WritesSoundsAsStored) {
  // Sound numbers on the command line start at 1, so "2" is stored entry 1.
  const auto& stored = set.executable.sounds.at(1);  // "WAVESFX2"
  ASSERT_EQ(stored.name, "WAVESFX2");
  const auto run = tool({"sound", dir.path().string(), "2", (out / "two.wav").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The file must be byte-for-byte what the data set holds, with no re-encoding.
  EXPECT_EQ(test::read_file(out / "two.wav"), stored.data);

  const auto none = tool({"sound", dir.path().string(), "99", (out / "x.wav").string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "error: TOBELUND.SCR has no sound 99\n");
  // A missing sound number fails before any output file is created.
  EXPECT_FALSE(fs::exists(out / "x.wav"));
  const auto bad = tool({"sound", dir.path().string(), "two", (out / "x.wav").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error: two is not a sound number\n");
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

TEST_F(ToolOnDataSet, PresentsALayerFile) {
  // A raw 640 x 480 layer, one index byte per pixel. Its pattern (row + column/3) % 16 makes
  // neighbouring rows and column triples differ, so misplaced pixels show up.
  std::vector<std::uint8_t> layer(640 * 480);
  for (std::size_t i = 0; i < layer.size(); ++i)
    layer[i] = static_cast<std::uint8_t>((i / 640 + i % 640 / 3) % 16);
  test::write_file(out / "frame.layer", layer);
  const auto png_path = (out / "big.png").string();
  auto run = tool(
      {"present", dir.path().string(), (out / "frame.layer").string(), "1280", "960", png_path});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto png = test::decode_png(test::read_file(png_path));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 1280u);
  EXPECT_EQ(png->height, 960u);
  for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {639, 479}, {123, 321}}) {
    const auto c = colour(layer[y * 640 + x]);
    // At 1280 x 960 each layer pixel covers a 2 x 2 block, and the lower-right pixel of that block
    // is sampled. For (123, 321) that is pixel (247, 643), at byte 4 * (643 * 1280 + 247).
    const std::size_t at = 4 * ((2 * y + 1) * 1280 + 2 * x + 1);
    EXPECT_EQ((std::array<std::uint8_t, 3>{png->rgba[at], png->rgba[at + 1], png->rgba[at + 2]}), c)
        << x << "," << y;
  }
  // De-dithered output at an arbitrary smaller size; only the requested width is checked.
  run = tool({"present", dir.path().string(), (out / "frame.layer").string(), "100", "50", png_path,
              "--dedither"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::decode_png(test::read_file(png_path))->width, 100u);

  // One byte short of 640 * 480 must be rejected as not a layer, with status 1.
  layer.pop_back();
  test::write_file(out / "short.layer", layer);
  run = tool(
      {"present", dir.path().string(), (out / "short.layer").string(), "640", "480", png_path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "error: " + (out / "short.layer").string() + " is not a 640 \xC3\x97 480 layer\n");
  // A zero, a non-numeric and a negative size are all usage errors, exiting 2 rather than 1.
  for (const auto& size :
       {std::pair<std::string, std::string>{"0", "480"}, {"640", "x"}, {"-1", "2"}}) {
    run = tool({"present", dir.path().string(), (out / "frame.layer").string(), size.first,
                size.second, png_path});
    EXPECT_EQ(run.status, 2) << size.first;
  }
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

// Names in an archive come from whoever made it: extract and unpack write inside OUTDIR whatever
// they say, and pack refuses a manifest that names resources so.
TEST(ToolNames, NamesFromTheArchiveStayInsideTheOutputFolder) {
  TempDir root;
  // Names that climb out with "..", are absolute, use backslashes or carry a drive prefix.
  const std::vector<std::string> names{"../X.SCR", "/tmp/OTX7.SCR", "..\\Z.SCR", "C:X.SCR",
                                       "../../Y.SCR"};
  test::DataSet set;
  for (const std::string& name : names) {
    set.resources.push_back({name, authoring::screen_resource({3, 2, {0, 1, 2, 13, 14, 15}})});
  }
  fs::create_directories(root / "data");
  test::write_data_set(root / "data", set);
  // The extract target is two levels deep, so a name that climbs one or two levels would land
  // inside root and be caught by the walk below.
  const fs::path extracted = root / "a" / "b", unpacked = root / "u", packed = root / "p";
  for (const std::string& name : names) {
    const auto run =
        run_program(OT_TOOL_PATH, {"extract", (root / "data").string(), name, extracted.string()});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  }
  const auto unpack =
      run_program(OT_TOOL_PATH, {"unpack", (root / "data").string(), unpacked.string()});
  EXPECT_EQ(unpack.status, 0) << unpack.err;

  // Every file is in the data folder or in the folder its command was given.
  std::size_t written = 0;
  // Every regular file under root must lie in the data, extract or unpack folders. Anything
  // written by `pack`, or to an escaped path, fails this check.
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const bool inside = path.starts_with((root / "data").string() + "/") ||
                        path.starts_with(extracted.string() + "/") ||
                        path.starts_with(unpacked.string() + "/");
    EXPECT_TRUE(inside) << path;
    // Counting extracted files checks that each of the five names produced its own PNG and none
    // collapsed into another.
    if (path.starts_with(extracted.string() + "/")) ++written;
  }
  EXPECT_EQ(written, names.size());
  // One of the rewritten names, confirming the separators were replaced rather than followed.
  EXPECT_TRUE(fs::exists(extracted / "_.._X.SCR.png"));
  // The absolute name must not have been written at its absolute location.
  EXPECT_FALSE(fs::exists("/tmp/OTX7.SCR.png"));

  // The manifest of that folder names them as the archive did: pack takes none of them.
  const auto pack = run_program(OT_TOOL_PATH, {"pack", unpacked.string(), packed.string()});
  EXPECT_EQ(pack.status, 1);
  EXPECT_NE(pack.err.find("must be a plain file name"), std::string::npos) << pack.err;
  // A single line of stderr: pack reports one error, not one per bad name.
  EXPECT_EQ(std::count(pack.err.begin(), pack.err.end(), '\n'), 1) << pack.err;
  // Pack either creates no output folder or leaves it empty.
  EXPECT_TRUE(!fs::exists(packed) || fs::is_empty(packed));
}

}  // namespace
}  // namespace ot

// SPDX-License-Identifier: GPL-3.0-or-later
// Black-box runs of the tool's modding commands on our demo data: unpack, edit, pack, render.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "assets/images.h"
#include "authoring/archive_writer.h"
#include "authoring/png_import.h"
#include "present/png.h"
#include "support/bytes.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using test::run_program;
using test::TempDir;

// Path of the built tool.
const fs::path kTool = OT_TOOL_PATH;

// Options default to none.
test::ProgramRun tool(std::vector<std::string> args, test::RunOptions options = {}) {
  return run_program(kTool, args, options);
}

// A failed ASSERT here returns only from this helper; the calling test goes on.
void run_ok(std::vector<std::string> args) {
  const auto run = tool(args);
  ASSERT_EQ(run.status, 0) << args[0] << ": " << run.err;
}

// Every file under `dir` by its relative path.
std::map<std::string, std::vector<std::uint8_t>> files_in(const fs::path& dir) {
  // Keys use '/' separators from `generic_string`, so they match names such as
  // "BACKGRND.BMP/000.png" on any platform.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).generic_string()] = test::read_file(entry.path());
  }
  return files;
}

std::string text_of(const fs::path& file) {
  const auto bytes = test::read_file(file);
  return {bytes.begin(), bytes.end()};
}

// `summary` is the render's standard output, `frames` every file it wrote, keyed by relative path.
struct Render {
  std::string summary;
  std::map<std::string, std::vector<std::uint8_t>> frames;
};

Render render(const fs::path& data, const fs::path& out,
              const std::string& at = "2026-06-15T10:00") {
  const auto run = tool({"render", data.string(), "--at", at, "--seconds", "90", "--every", "50",
                         "--out", out.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  return {run.out, files_in(out)};
}

// Every test starts from freshly made demo data and its unpacked form.
class Modding : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ok({"make-demo", (dir / "demo").string()});
    run_ok({"unpack", (dir / "demo").string(), (dir / "unpacked").string()});
  }

  fs::path unpacked() const { return dir / "unpacked"; }

  TempDir dir;
};

TEST_F(Modding, PackingAnUnpackedSetGivesTheSameShowAndTheSameFiles) {
  const auto unpacked_files = files_in(unpacked());
  // The unpacked form must include the manifest, palette text and picture, per-frame PNG folders,
  // script texts, the .SCR and its JSON, and sounds.
  for (const char* file : {"manifest.json", "ZEBOHUES.PAL.txt", "ZEBOHUES.PAL.png", "INTRO.SCR.png",
                           "BACKGRND.BMP/000.png", "REEF.ttm", "ACTIVITY.ads", "TOBELUND.SCR",
                           "TOBELUND.json", "sounds/1.wav"}) {
    EXPECT_TRUE(unpacked_files.contains(file)) << file;
  }
  run_ok({"pack", unpacked().string(), (dir / "packed").string()});
  // Packing reproduces the original TOBELUND.SCR byte for byte.
  EXPECT_EQ(test::read_file(dir / "packed/TOBELUND.SCR"),
            test::read_file(dir / "demo/TOBELUND.SCR"));

  const Render original = render(dir / "demo", dir / "frames-demo");
  const Render packed = render(dir / "packed", dir / "frames-packed");
  EXPECT_EQ(packed.summary, original.summary);
  EXPECT_EQ(packed.frames.size(), original.frames.size());
  // The frame maps are compared as one boolean so that no byte dumps are printed.
  EXPECT_TRUE(packed.frames == original.frames);

  // Unpacking the repacked data must give back the same set of files with the same bytes.
  run_ok({"unpack", (dir / "packed").string(), (dir / "again").string()});
  const auto again = files_in(dir / "again");
  ASSERT_EQ(again.size(), unpacked_files.size());
  for (const auto& [name, bytes] : unpacked_files) {
    EXPECT_TRUE(again.contains(name) && again.at(name) == bytes) << name;
  }
}

TEST_F(Modding, ARecolouredFrameAndAChangedDelayShowInTheRender) {
  // Recolour the island's pieces: every pixel of the most common colour takes another one.
  std::map<int, int> counts;
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(unpacked() / "BACKGRND.BMP"))
    frames.push_back(entry.path());
  for (const fs::path& frame : frames) {
    const auto picture = authoring::read_png(test::read_file(frame));
    ASSERT_TRUE(picture && picture->indexed);
    // Colour 0 is entered with a count of zero, so it cannot outnumber any colour that actually
    // occurs.
    for (const std::uint8_t p : picture->pixels) counts[p] += p != 0;
  }
  const int from = std::max_element(counts.begin(), counts.end(), [](auto a, auto b) {
                     return a.second < b.second;
                   })->first;
  // 15, or 14 when `from` is 15, so the two indices always differ.
  const int to = from == 15 ? 14 : 15;
  const auto palette_png = test::decode_png(test::read_file(unpacked() / "ZEBOHUES.PAL.png"));
  ASSERT_TRUE(palette_png);
  Palette palette;  // the swatches are 16 pixels a side
  for (std::size_t i = 0; i < 256; ++i) {
    // The palette picture is 16 swatches of 16 pixels per row, so 256 pixels wide; colour i sits
    // at the top-left pixel of row i/16, column i%16. For i = 17 that is pixel (16, 16), at byte
    // ((1·16·256)+(1·16))·4 = 16448.
    const std::size_t at = ((i / 16) * 16 * 256 + (i % 16) * 16) * 4;
    palette.colours[i] = {palette_png->rgba[at], palette_png->rgba[at + 1],
                          palette_png->rgba[at + 2]};
  }
  // If the two colours were equal the render would show no change and the pixel checks below would
  // prove nothing.
  ASSERT_NE(palette.colours[static_cast<std::size_t>(from)],
            palette.colours[static_cast<std::size_t>(to)]);
  for (const fs::path& frame : frames) {
    auto picture = *authoring::read_png(test::read_file(frame));
    for (std::uint8_t& p : picture.pixels) p = p == from ? static_cast<std::uint8_t>(to) : p;
    // Frames are re-encoded with only the first 16 palette colours.
    test::write_file(
        frame, encode_indexed_png(picture.width, picture.height,
                                  std::span(palette.colours).first(16), true, picture.pixels));
  }
  run_ok({"pack", unpacked().string(), (dir / "recoloured").string()});
  const Render original = render(dir / "demo", dir / "frames-demo");
  const Render recoloured = render(dir / "recoloured", dir / "frames-recoloured");
  // Recolouring must leave the render's summary, and so its timing, unchanged.
  EXPECT_EQ(recoloured.summary, original.summary);
  std::size_t changed = 0;
  for (const auto& [name, bytes] : original.frames) {
    const auto a = test::decode_png(bytes);
    const auto b = test::decode_png(recoloured.frames.at(name));
    ASSERT_TRUE(a && b);
    // Every differing pixel must have gone exactly from the `from` colour to the `to` colour; the
    // step is 4 bytes per RGBA pixel.
    for (std::size_t i = 0; i < a->rgba.size(); i += 4) {
      const Colour ca{a->rgba[i], a->rgba[i + 1], a->rgba[i + 2]};
      const Colour cb{b->rgba[i], b->rgba[i + 1], b->rgba[i + 2]};
      if (ca == cb) continue;
      ++changed;
      ASSERT_EQ(ca, palette.colours[static_cast<std::size_t>(from)]) << name << " pixel " << i / 4;
      ASSERT_EQ(cb, palette.colours[static_cast<std::size_t>(to)]) << name << " pixel " << i / 4;
    }
  }
  EXPECT_GT(changed, 1000u);

  // The first scene at 10:00 is the reef's, which lasts as long as its tag 2 plays: a longer
  // delay there makes it end later.
  std::string reef = text_of(unpacked() / "REEF.ttm");
  // Only the first delay after the line "tag 2" is changed, by adding 40 to its digits, so delay 5
  // becomes delay 45.
  const std::size_t tag2 = reef.find("\ntag 2\n");
  ASSERT_NE(tag2, std::string::npos);
  std::smatch delay;
  const std::string after = reef.substr(tag2);
  ASSERT_TRUE(std::regex_search(after, delay, std::regex("\ndelay ([0-9]+)\n")));
  // The match position is relative to `after`, which starts at `tag2`, hence the sum.
  reef.replace(tag2 + static_cast<std::size_t>(delay.position(1)),
               static_cast<std::size_t>(delay.length(1)), std::to_string(std::stoi(delay[1]) + 40));
  test::write_file(unpacked() / "REEF.ttm", reef);
  run_ok({"pack", unpacked().string(), (dir / "slower").string()});
  const auto finished = [&](const fs::path& data) {
    test::RunOptions traced;
    // With this variable set, the tool writes trace lines to standard error, among them the tick
    // at which plan entry 0 finished.
    traced.env["OPEN_TOBELUND_DEBUG"] = "1";
    const auto run =
        tool({"render", data.string(), "--at", "2026-06-15T10:00", "--seconds", "90"}, traced);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(run.err, m, std::regex("tick ([0-9]+): finished plan entry 0")))
        << run.err;
    return std::stoi(m[1]);
  };
  // The recoloured data keeps the original delays, so it serves as the baseline.
  EXPECT_GT(finished(dir / "slower"), finished(dir / "recoloured"));
}

TEST_F(Modding, BadInputIsOneErrorLineAndLeavesTheOutputAlone) {
  const fs::path out = dir / "out";
  // A good pack first fills `out`, and its files are the snapshot every failing pack must leave
  // alone.
  run_ok({"pack", unpacked().string(), out.string()});
  const auto before = files_in(out);

  const auto rgb_png = [](std::uint8_t r) {
    std::vector<std::uint8_t> rgb;
    // Every pixel is (r, 2, 3), so with r = 1 the first pixel is #010203.
    for (int i = 0; i < 640 * 480; ++i) rgb.insert(rgb.end(), {r, 2, 3});
    return encode_png(640, 480, PngColour::Rgb, rgb);
  };
  // Read before any case damages the unpacked folder, from the manifest-consistent frame.
  const std::string props_size = [&] {
    const auto picture = authoring::read_png(test::read_file(unpacked() / "PROPS.BMP/000.png"));
    return std::to_string(picture->width) + " x " + std::to_string(picture->height);
  }();
  const struct {
    const char* name;
    std::function<void()> damage;
    std::string error;
  } cases[] = {
      {"colour outside the palette",
       [&] { test::write_file(unpacked() / "INTRO.SCR.png", rgb_png(1)); },
       "error: INTRO.SCR.png: pixel (0, 0) has colour #010203, which is not in the palette\n"},
      {"unknown command",
       [&] { test::write_file(unpacked() / "SWIM.ttm", "pages 1\nfrobnicate 1 2\n"); },
       "error: SWIM.ttm:2: unknown command \"frobnicate\"\n"},
      {"frame of another size",
       [&] {
         // 7 × 3 gives the 21 pixels supplied.
         test::write_file(unpacked() / "PROPS.BMP/000.png",
                          encode_indexed_png(7, 3, std::vector<Colour>(16), true,
                                             std::vector<std::uint8_t>(21, 1)));
       },
       "error: PROPS.BMP/000.png: the picture is 7 x 3 but the manifest says " + props_size + "\n"},
      {"missing file", [&] { fs::remove(unpacked() / "NAP.ttm"); },
       "error: cannot read NAP.ttm: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case unpacks afresh so that damage from an earlier case does not carry over.
    fs::remove_all(unpacked());
    run_ok({"unpack", (dir / "demo").string(), unpacked().string()});
    c.damage();
    const auto run = tool({"pack", unpacked().string(), out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.error);
    // A failing pack writes nothing into `out`.
    EXPECT_TRUE(files_in(out) == before);
  }
  // Nor does unpack write over a folder that holds files.
  const auto run = tool({"unpack", (dir / "demo").string(), out.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: " + out.string() + " is not an empty folder; unpack into a new one\n");
  EXPECT_TRUE(files_in(out) == before);
}

TEST_F(Modding, AsmAssemblesWhatDisasmPrintsAndNamesTheBadLine) {
  const fs::path text = unpacked() / "REEF.ttm";
  run_ok({"asm", text.string(), (dir / "reef.bin").string()});
  // The chunk stream, as the one resource of an archive, disassembles to the same text.
  const auto files = authoring::write_archive(
      std::vector<authoring::ArchiveResource>{{"REEF.TTM", test::read_file(dir / "reef.bin")}});
  fs::create_directories(dir / "one");
  test::write_file(dir / "one/RESOURCE.MAP", files.map);
  test::write_file(dir / "one/RESOURCE.001", files.data);
  const auto disasm = tool({"disasm", (dir / "one").string(), "REEF.TTM"});
  // Disasm must print exactly the unpacked text, not just an equivalent one.
  EXPECT_EQ(disasm.out, text_of(text));

  test::write_file(dir / "bad.ads", "# a scene\nres 1 \"REEF.TTM\"\nno_such_command\n");
  const auto run = tool({"asm", (dir / "bad.ads").string(), (dir / "bad.bin").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "error: " + (dir / "bad.ads").string() + ":3: unknown command \"no_such_command\"\n");
  // A failed assembly leaves no output file.
  EXPECT_FALSE(fs::exists(dir / "bad.bin"));
}

}  // namespace
}  // namespace ot

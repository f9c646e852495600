// SPDX-License-Identifier: GPL-3.0-or-later
// Black-box runs of open-tobelund-tool disasm.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/archive.h"
#include "assets/decompress.h"
#include "authoring/archive_writer.h"
#include "authoring/script_assembler.h"
#include "support/bytes.h"
#include "support/data_set.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

using authoring::chunk;
using authoring::concat;
using test::bytes_of;

// Source of the fixture's WALK.TTM: two pages mixing named commands, a raw `op` line and a
// negative operand, all of which the disasm text must carry back for the equality check in
// OutputAssemblesToTheSameScripts.
constexpr std::string_view kTtm =
    "pages 2\n"
    "tag 1\n"
    "load_bitmap \"ZEBOWALK.BMP\"\n"
    "delay 5\n"
    "blit -10 20 0 3\n"
    "end_page\n"
    "op 0x0012 0x1234 7\n"
    "delay 3\n"
    "end_page\n";

// Source of SCENE.ADS: two resources and two sections, the second with `later_passes` and an
// `if_finished` block holding a negative operand, so nesting and signed values are both exercised.
constexpr std::string_view kAds =
    "res 1 \"WALK.TTM\"\n"
    "res 2 \"FISH.TTM\"\n"
    "section 1\n"
    "  play 1 1 0 1\n"
    "  end\n"
    "section 2\n"
    "  later_passes\n"
    "  if_finished 1 1\n"
    "    play 2 1 -30 1\n"
    "  end_if\n"
    "  end\n";

// Each test gets its own temporary folder holding an archive of four resources built from the
// sources above.
class Disasm : public ::testing::Test {
 protected:
  void SetUp() override {
    // `value()` throws if assembly fails, which ends the test before any archive is written.
    ttm_ = authoring::assemble_ttm(kTtm).value();
    ads_ = authoring::assemble_ads(kAds).value();
    // Two real scripts, a palette that is not a script, and BADPACK.TTM, whose TT3: payload begins
    // with the byte 7 that the Failures case expects to be reported as an unknown compression
    // method.
    const std::vector<authoring::ArchiveResource> resources{
        {"WALK.TTM", authoring::ttm_resource(ttm_)},
        {"SCENE.ADS", authoring::ads_resource(ads_)},
        {"ZEBOHUES.PAL", chunk("VGA:", bytes_of("\x01\x02\x03"))},
        {"BADPACK.TTM", concat({chunk("PAG:", bytes_of("\x01\x00")),
                                chunk("TT3:", bytes_of("\x07\x01\x00\x00\x00"))})},
    };
    // The map and data halves are written under the names RESOURCE.MAP and RESOURCE.001, the
    // layout the tool reads from the folder it is given.
    const auto files = authoring::write_archive(resources);
    test::write_file(dir / "RESOURCE.MAP", files.map);
    test::write_file(dir / "RESOURCE.001", files.data);
  }

  // Runs the built tool with `args` and returns its exit status, standard output and standard
  // error.
  test::ProgramRun tool(std::vector<std::string> args) {
    return test::run_program(OT_TOOL_PATH, args);
  }

  test::TempDir dir;
  // The assembled sources are kept so that reassembled disasm output can be compared with what
  // went into the archive.
  authoring::TtmSource ttm_;
  authoring::AdsSource ads_;
};

TEST_F(Disasm, OutputAssemblesToTheSameScripts) {
  // The names are given in other letter cases than stored ("walk.ttm", "Scene.Ads"), so lookup
  // must ignore case.
  auto run = tool({"disasm", dir.path().string(), "walk.ttm"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("load_bitmap \"ZEBOWALK.BMP\"\n"), std::string::npos) << run.out;
  // Reassembling and comparing sources checks a round trip rather than one exact text layout; only
  // a few key lines are matched as text.
  const auto ttm = authoring::assemble_ttm(run.out);
  ASSERT_TRUE(ttm.has_value()) << ttm.error().message << "\n" << run.out;
  EXPECT_EQ(*ttm, ttm_);

  run = tool({"disasm", dir.path().string(), "Scene.Ads"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("res 2 \"FISH.TTM\"\n"), std::string::npos) << run.out;
  const auto ads = authoring::assemble_ads(run.out);
  ASSERT_TRUE(ads.has_value()) << ads.error().message << "\n" << run.out;
  EXPECT_EQ(*ads, ads_);
}

TEST_F(Disasm, Failures) {
  const std::string d = dir.path().string();
  // Each failing case must exit with its status and print exactly one error line, with nothing on
  // standard output.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"disasm", d, "ZeboHues.Pal"}, 1, "error: ZeboHues.Pal is not a script\n"},
      {{"disasm", d, "nothere.ttm"}, 1, "error: missing screensaver file: nothere.ttm\n"},
      {{"disasm", d, "badpack.ttm"},
       1,
       "error: invalid screensaver data: unknown compression method 7\n"},
  };
  for (const auto& c : cases) {
    const auto run = tool(c.args);
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // Without a NAME the tool exits with status 2 and names the usage.
  const auto usage = tool({"disasm", d});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("disasm DIR NAME"), std::string::npos) << usage.err;
}

// Every script of the shared data set, as the tool lists it, comes back from disasm text to the
// payloads stored in the archive.
TEST_F(Disasm, EveryDataSetScriptReassemblesToItsStoredPayloads) {
  test::TempDir data;
  const test::DataSet set;
  test::write_data_set(data.path(), set);
  auto files = set.archive();
  auto archive = open_archive(files.map, std::move(files.data));
  ASSERT_TRUE(archive) << archive.error().display_text();

  // Each `list` line is taken as a name before the first tab and the chunk tags after the last
  // tab; a TTM has both PAG: and TT3:, an ADS both RES: and SCR:.
  const auto list = tool({"list", data.path().string()});
  ASSERT_EQ(list.status, 0) << list.err;
  std::set<std::string> ttms, adss;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find('\t'));
    const std::string tags = line.substr(line.rfind('\t') + 1);
    const auto has = [&](std::string_view tag) { return tags.find(tag) != std::string::npos; };
    if (has("PAG:") && has("TT3:")) ttms.insert(name);
    if (has("RES:") && has("SCR:")) adss.insert(name);
  }
  // These sets pin the data set's scripts, so the loops below cannot pass by finding none.
  EXPECT_EQ(ttms, (std::set<std::string>{"SPLASH.TTM", "STROLL.TTM"}));
  EXPECT_EQ(adss, std::set<std::string>{"COVE.ADS"});

  // The stored payload of `tag`, and the unpacked one of `packed`.
  const auto payloads = [&](const std::string& name, std::string_view tag,
                            std::string_view packed) {
    // On any failure the lambda records it and returns an empty pair, so the remaining scripts are
    // still checked.
    auto chunks = read_chunks(*archive, name);
    EXPECT_TRUE(chunks) << name;
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> out;
    if (!chunks) return out;
    const Chunk* stored = chunks->find(tag);
    const Chunk* code = chunks->find(packed);
    EXPECT_TRUE(stored && code) << name;
    if (!stored || !code) return out;
    out.first.assign(stored->payload.begin(), stored->payload.end());
    // The packed chunk is unpacked so that it can be compared with the bytecode the assembler
    // produces, which is raw.
    auto unpacked = decompress_chunk(code->payload);
    EXPECT_TRUE(unpacked) << name;
    if (unpacked) out.second = std::move(*unpacked);
    return out;
  };
  const auto disasm = [&](const std::string& name) {
    const auto run = tool({"disasm", data.path().string(), name});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    return run.out;
  };

  for (const std::string& name : ttms) {
    SCOPED_TRACE(name);
    const std::string text = disasm(name);
    const auto source = authoring::assemble_ttm(text);
    ASSERT_TRUE(source) << source.error().line << ": " << source.error().message << "\n" << text;
    const auto [pag, bytecode] = payloads(name, "PAG:", "TT3:");
    // The page chunk is rebuilt from the reassembled source and must match the stored payload byte
    // for byte.
    EXPECT_EQ(authoring::page_chunk_payload(*source), pag);
    EXPECT_EQ(source->bytecode, bytecode);
    // Guards against both sides being empty, which would make the equality above pass trivially.
    EXPECT_FALSE(bytecode.empty());
  }
  for (const std::string& name : adss) {
    SCOPED_TRACE(name);
    const std::string text = disasm(name);
    const auto source = authoring::assemble_ads(text);
    ASSERT_TRUE(source) << source.error().line << ": " << source.error().message << "\n" << text;
    const auto [res, program] = payloads(name, "RES:", "SCR:");
    EXPECT_EQ(authoring::res_chunk_payload(*source), res);
    EXPECT_EQ(source->program, program);
    EXPECT_FALSE(program.empty());
  }
}

}  // namespace
}  // namespace ot

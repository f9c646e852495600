// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/manifest.h"

#include <gtest/gtest.h>

namespace ot::authoring {
namespace {

// Checks that a manifest written by write_manifest reads back equal through read_manifest, and
// that read_manifest refuses bad values with messages naming the field. The round trip covers a
// bitmap with four chunk plans, among them a container of two, a run-length chunk and one with its
// own file, frames with and without a file, a screen with a quote in its name and a size, a raw
// resource, and an executable plan with one sound.
TEST(Manifest, WritesWhatItReadsBack) {
  const auto resource = [](std::string name, ResourceKind kind, std::string file) {
    ResourcePlan r;
    r.name = std::move(name);
    r.kind = kind;
    r.file = std::move(file);
    return r;
  };
  const auto chunk = [](std::string tag, std::uint32_t contains, std::optional<std::string> file,
                        Compression compression) {
    ChunkPlan c;
    c.tag = std::move(tag);
    // container follows contains, so a count of 0 makes a plain chunk.
    c.container = contains > 0;
    c.contains = contains;
    c.file = std::move(file);
    c.compression = compression;
    return c;
  };
  Manifest m;
  m.palette = "ZEBOHUES.PAL";
  ResourcePlan bitmap = resource("PROPS.BMP", ResourceKind::Bitmap, "PROPS.BMP");
  bitmap.chunks = {chunk("BMP:", 2, std::nullopt, Compression::None),
                   chunk("INF:", 0, std::nullopt, Compression::None),
                   chunk("BIN:", 0, std::nullopt, Compression::RunLength),
                   chunk("VER:", 0, "PROPS.BMP.VER.bin", Compression::None)};
  bitmap.frames = {{"PROPS.BMP/000.png", 3, 2}, {std::nullopt, 0, 5}};
  // The quote in the name makes the writer escape it and the reader undo that.
  ResourcePlan screen = resource("a\"b", ResourceKind::Screen, "x/a_b.png");
  screen.width = 640;
  screen.height = 480;
  m.resources = {bitmap, screen, resource("X", ResourceKind::Raw, "X.bin")};
  m.executable = ExecutablePlan{"TOBELUND.SCR", "TOBELUND.json", {{1, "sounds/1.wav"}}};
  const auto read = read_manifest(write_manifest(m));
  ASSERT_TRUE(read) << read.error();
  // The whole manifest is compared, so any field the writer drops or the reader misreads fails
  // here.
  EXPECT_EQ(*read, m);
}

TEST(Manifest, ErrorsNameTheValue) {
  // A valid start up to the resources array, which each case finishes with one bad value.
  const std::string head = "{\"format\": \"open-tobelund unpacked data 1\", \"resources\": [";
  // The cases cover an unknown kind, paths that leave the folder by .. or by being absolute, a
  // 17-byte name over the 13-byte limit, a ttm without chunks, a three-character tag, a width over
  // 65535, a sound key that is not a number, and a syntax error reported with its line.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"format\": \"other\", \"resources\": []}",
       "format must be \"open-tobelund unpacked data 1\""},
      {head + "{\"name\": \"A\", \"kind\": \"sprite\", \"file\": \"a\"}]}",
       "resources[0].kind must be one of palette, bitmap, screen, ttm, ads, raw"},
      {head + "{\"name\": \"A\", \"kind\": \"raw\", \"file\": \"../a\"}]}",
       "resources[0].file must name a file inside the folder: \"../a\""},
      {head + "{\"name\": \"A\", \"kind\": \"raw\", \"file\": \"/etc/passwd\"}]}",
       "resources[0].file must name a file inside the folder: \"/etc/passwd\""},
      {head + "{\"name\": \"AVERYLONGNAME.BMP\", \"kind\": \"raw\", \"file\": \"a\"}]}",
       "resources[0].name must have 1 to 13 bytes"},
      {head + "{\"name\": \"A\", \"kind\": \"ttm\", \"file\": \"a\"}]}",
       "resources[0].chunks is missing"},
      {head + "{\"name\": \"A\", \"kind\": \"ttm\", \"file\": \"a\", \"chunks\": [{\"tag\": "
              "\"TT3\"}]}]}",
       "resources[0].chunks[0].tag must be four characters"},
      {head + "{\"name\": \"A\", \"kind\": \"screen\", \"file\": \"a\", \"width\": 70000}]}",
       "resources[0].width must be a whole number from 0 to 65535"},
      {head + "], \"executable\": {\"file\": \"E\", \"tables\": \"T\", \"sounds\": {\"x\": "
              "\"s\"}}}",
       "executable.sounds key \"x\" must be a sound number"},
      {"{\"format\": \"open-tobelund unpacked data 1\"\n,\n\"resources\": [}",
       "line 3: expected a value"},
  };
  // Every text must be refused with exactly its message.
  for (const auto& c : cases) {
    const auto read = read_manifest(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace ot::authoring

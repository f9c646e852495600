// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpora of the fuzz targets into OUTDIR/<target>/: our demo data set cut the
// way each target reads its input, and a few small cases of each format.
//   fuzz-seeds OUTDIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "assets/archive.h"
#include "authoring/archive_writer.h"
#include "authoring/data_set_files.h"
#include "authoring/demo/demo.h"
#include "authoring/executable_json.h"
#include "authoring/executable_writer.h"
#include "fuzz/fuzz_input.h"
#include "present/png.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Copies only the characters, with no terminating zero, so zero bytes inside a string_view literal
// are kept and become argument separators in the command-line seeds.
Bytes text(std::string_view s) {
  return {s.begin(), s.end()};
}

// Writes each seed to OUTDIR/<target>/seed-N, where N counts up from 0 separately for each target.
struct Writer {
  fs::path root;
  void operator()(const std::string& target, const Bytes& bytes) {
    const fs::path dir = root / target;
    fs::create_directories(dir);
    // The map starts a new target's count at 0, so its first file is seed-0 and later names within
    // one run never repeat.
    const fs::path file = dir / ("seed-" + std::to_string(count[target]++));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::map<std::string, int> count;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: fuzz-seeds OUTDIR\n", stderr);
    return 2;
  }
  Writer put{argv[1], {}};
  const auto demo = ot::authoring::demo::demo_data();
  const auto files = ot::authoring::demo::make_demo();
  const Bytes settings = text(
      "[ScreenSaver.Driftrevel]\nBackground=1\nClouds=0\nWaves=1\nSounds=1\nDedither=0\n"
      "SoftAudio=1\nNumDays=3\nIntroduction=2\nCurrentYear=2026\nCurrentMonth=12\nCurrentDay=1\n"
      "StartTime=930\n");

  // The archive target splits its input into two parts, so join prefixes the map with its length:
  // a 100-byte map gets the prefix 64 00 00 00, followed by the data.
  put("archive", ot::fuzz::join({files.archive.map, files.archive.data}));
  // Four parts in the order executable, map, data, settings, each but the last prefixed with its
  // length.
  put("startup",
      ot::fuzz::join({files.executable, files.archive.map, files.archive.data, settings}));
  put("executable", files.executable);
  // A second executable built from the default spec, so the corpus starts with two different sets
  // of tables.
  put("executable",
      ot::authoring::write_executable(ot::authoring::default_executable_spec()).bytes);
  put("manifest",
      ot::authoring::unpack_data_set(
          ot::open_archive(files.archive.map, files.archive.data).value(), files.executable)
          .value()
          .files.front()
          .bytes);
  // The demo executable's tables written as JSON, in the same form the executable-json target
  // reads against those tables.
  put("executable-json",
      text(ot::authoring::executable_tables_json(ot::read_executable(files.executable).value())));

  // Each resource's chunk stream, and each compressed payload in it.
  const auto archive = ot::open_archive(files.archive.map, files.archive.data).value();
  for (const auto& resource : demo.resources) {
    // The images target takes a raw chunk stream, so each picture resource is stored whole.
    const bool picture = resource.name.ends_with(".PAL") || resource.name.ends_with(".BMP") ||
                         resource.name.ends_with(".SCR");
    if (picture) put("images", resource.data);
    const auto chunks = ot::read_chunks(archive, resource.name);
    if (!chunks) continue;
    for (const auto& chunk : chunks->chunks) {
      // Only the payloads under these three tags are used as seeds for the decompress target.
      if (chunk.tag == "BIN:" || chunk.tag == "TT3:" || chunk.tag == "SCR:") {
        put("decompress", Bytes(chunk.payload.begin(), chunk.payload.end()));
      }
    }
  }

  // Each scene with everything it may load, its ADS resource the only one.
  for (const auto& ads : demo.resources) {
    if (!ads.name.ends_with(".ADS")) continue;
    // Other ADS resources are left out, so the scene target, which loads the first ADS it finds,
    // gets this one.
    std::vector<ot::authoring::ArchiveResource> resources{ads};
    for (const auto& r : demo.resources) {
      if (!r.name.ends_with(".ADS")) resources.push_back(r);
    }
    const auto scene = ot::authoring::write_archive(resources);
    put("scene", ot::fuzz::join({scene.map, scene.data}));
  }

  // Pictures as the unpack command writes them, and in colour as a paint program may save them.
  {
    constexpr std::uint32_t kWidth = 24, kHeight = 10;
    const ot::Palette palette = ot::fuzz::png_palette();
    Bytes indices, rgb, rgba;
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
      // Neighbouring pixels differ and each row is offset by one: i=1 gives 7, and i=24 (row 1,
      // column 0) gives 169 % 16 = 9.
      const auto index = static_cast<std::uint8_t>((i * 7 + i / kWidth) % 16);
      const ot::Colour c = palette.colours[index];
      indices.push_back(index);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
      // Index 0 is fully transparent and every other index is opaque.
      rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<std::uint8_t>(index == 0 ? 0 : 255)});
    }
    // The first indexed seed carries only the first 16 palette entries, and the second carries the
    // whole palette.
    const auto entries = std::span(palette.colours).first(16);
    put("png-import", ot::encode_indexed_png(kWidth, kHeight, entries, true, indices));
    put("png-import", ot::encode_indexed_png(kWidth, kHeight, palette.colours, false, indices));
    put("png-import", ot::encode_png(kWidth, kHeight, ot::PngColour::Rgb, rgb));
    put("png-import", ot::encode_png(kWidth, kHeight, ot::PngColour::Rgba, rgba));
  }

  put("settings", settings);
  // The same format with a byte-order mark, a lower-case section, spaces around the key and value,
  // CRLF line ends and a plus sign.
  put("settings",
      text("\xEF\xBB\xBF[screensaver.driftrevel]\r\n sounds = 0 \r\nStartTime=+0930\r\n"));
  // A Sounds key under another section, followed by the right section that holds only a comment
  // line.
  put("settings", text("[Other]\nSounds=7\n[ScreenSaver.Driftrevel]\n; comment\n"));
  using namespace std::literals;
  // "/p\0" and "1234" are written as separate literals because "\01234" would be read as the octal
  // escape \012 followed by "34".
  for (const std::string_view args :
       {"--fullscreen\0--cover-others\0--sounds=0"sv, "--background=1\0--clouds=0\0--dedither"sv,
        "--soft-audio\0--waves="sv, "-h"sv, "--version"sv, "/s"sv,
        "/p\0"
        "1234"sv,
        "/c:-77"sv, "/P:+12"sv}) {
    put("command-line", text(args));
  }
  return 0;
}

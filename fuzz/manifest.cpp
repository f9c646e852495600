// SPDX-License-Identifier: GPL-3.0-or-later
// The manifest of an unpacked data set, as pack takes it: read, then packed against the files of
// the unpacked demo data set (any file it names that the demo lacks is missing).
#include <map>
#include <string>

#include "assets/archive.h"
#include "authoring/data_set_files.h"
#include "authoring/demo/demo.h"
#include "fuzz/fuzz_input.h"

namespace {

const std::map<std::string, std::vector<std::uint8_t>>& demo_files() {
  static const auto files = [] {
    const auto demo = ot::authoring::demo::make_demo();
    const auto archive = ot::open_archive(demo.archive.map, demo.archive.data).value();
    std::map<std::string, std::vector<std::uint8_t>> out;
    auto unpacked = ot::authoring::unpack_data_set(archive, demo.executable).value();
    for (auto& file : unpacked.files) out.emplace(file.path, std::move(file.bytes));
    return out;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ot::fuzz::kMaxInput) return -1;
  const std::vector<std::uint8_t> manifest(data, data + size);
  const ot::authoring::ReadUnpackedFile read =
      [&](const std::string& path) -> std::expected<std::vector<std::uint8_t>, std::string> {
    if (path == "manifest.json") return manifest;
    const auto it = demo_files().find(path);
    if (it == demo_files().end()) return std::unexpected("cannot read " + path);
    return it->second;
  };
  (void)ot::authoring::pack_data_set(read);
  return 0;
}

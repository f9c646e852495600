// SPDX-License-Identifier: GPL-3.0-or-later
// Edited tables of the screensaver executable, as pack takes them: JSON read against the demo
// executable's tables and written into it, with a sound replaced by the input's bytes.
#include <cstdlib>
#include <string_view>

#include "assets/exe.h"
#include "authoring/demo/demo.h"
#include "authoring/executable_json.h"
#include "authoring/executable_patch.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Demo {
  std::vector<std::uint8_t> file;
  ot::ExecutableTables tables;
};

const Demo& demo() {
  static const Demo d = [] {
    Demo out;
    out.file = ot::authoring::write_executable(ot::authoring::demo::demo_data().executable).bytes;
    out.tables = ot::read_executable(out.file).value();
    return out;
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ot::fuzz::kMaxInput) return -1;
  const auto doc = ot::authoring::parse_json({reinterpret_cast<const char*>(data), size});
  if (!doc) return 0;
  ot::authoring::ExecutablePatch patch;
  if (auto edits = ot::authoring::executable_edits_from_json(*doc, demo().tables)) {
    patch.tables = std::move(*edits);
  }
  // Sounds 1 to 8 exist, 0 and 9 do not.
  patch.sounds[static_cast<std::uint32_t>(size % 10)] = {data, data + size};
  const auto patched = ot::authoring::patch_executable(demo().file, patch);
  // A result that does not read back as intended is the writer's fault, never the input's.
  if (!patched && std::string_view(patched.error()).starts_with("the patched ")) std::abort();
  return 0;
}

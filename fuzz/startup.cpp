// SPDX-License-Identifier: GPL-3.0-or-later
// The console program's start-up on a fuzzed data directory, up to and with the first step of
// the engine: the three data files, the archive, the executable, the settings file, the
// start-up resources, the engine, one tick.
#include <fstream>

#include "app/startup.h"
#include "app/startup_resources.h"
#include "app/stepping.h"
#include "fuzz/fuzz_input.h"

namespace {

void write(const std::filesystem::path& path, ot::fuzz::Bytes bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ot::fuzz::kMaxInput) return -1;
  // TOBELUND.SCR, RESOURCE.MAP, RESOURCE.001, TOBELUND.INI
  const auto parts = ot::fuzz::split({data, size}, 4);
  const std::filesystem::path& dir = ot::fuzz::scratch_directory();
  write(dir / "TOBELUND.SCR", parts[0]);
  write(dir / "RESOURCE.MAP", parts[1]);
  write(dir / "RESOURCE.001", parts[2]);
  write(dir / "TOBELUND.INI", parts[3]);

  auto loaded = ot::try_load_data(std::span<const std::filesystem::path>(&dir, 1));
  if (!loaded) return 0;
  auto startup = ot::try_load_startup_resources(std::move(*loaded), dir / "TOBELUND.INI", {});
  if (!startup) return 0;
  startup->clock_reading = 116444736000000000ull + 1234567890ull * 10000000ull;
  ot::Engine engine = ot::build_engine(*startup, true, {});
  engine.tick({2026, 12, 24, 10, 30});
  return 0;
}

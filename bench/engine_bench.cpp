// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one engine step (its 16 ms clock steps and the tick) over a simulated hour of the show
// on the test data set: the figure that must stay well under the 55 ms a step may take.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/stepping.h"
#include "assets/exe.h"
#include "assets/images.h"
#include "authoring/executable_writer.h"
#include "engine/engine.h"
#include "support/data_set.h"

namespace {

constexpr std::uint64_t kTicksPerHour = 3'600'000 / 55;

std::shared_ptr<const ot::SpriteSheet> sheet(const ot::ResourceArchive& archive, const char* name) {
  return std::make_shared<const ot::SpriteSheet>(ot::load_sprite_sheet(archive, name).value());
}

ot::Engine show_engine() {
  const ot::test::DataSet set = ot::test::show_data_set();
  const auto files = set.archive();
  ot::EngineData data;
  data.archive = ot::open_archive(files.map, files.data).value();
  data.tables = ot::read_executable(ot::authoring::write_executable(set.executable).bytes).value();
  data.walk_sheet = sheet(data.archive, "ZEBOWALK.BMP");
  data.background_sheet = sheet(data.archive, "BACKGRND.BMP");
  data.raft_sheet = sheet(data.archive, "MRAFT.BMP");
  data.holiday_sheet = sheet(data.archive, "HOLIDAY.BMP");
  const ot::RandomGenerator rng = ot::warmed_generator(data.tables, 134'000'000'000'000'000ULL);
  return ot::Engine(std::move(data), ot::StoryProgress{}, ot::Scenery{}, rng, ot::Layer{}, false);
}

void BM_EngineStepOverAnHour(benchmark::State& state) {
  ot::Engine engine = show_engine();
  ot::EngineStepper stepper(engine,
                            [](std::uint64_t now_ms) {
                              const auto minutes = static_cast<int>(now_ms / 60000);
                              return ot::LocalTime{2026, 6, 1, 12 + minutes / 60, minutes % 60};
                            },
                            {});
  std::uint64_t tick = 0;
  for (auto _ : state) {
    ++tick;
    stepper.run_due(tick * ot::kStepMilliseconds);
    benchmark::DoNotOptimize(engine.shown().data());
  }
  state.counters["plans"] = static_cast<double>(engine.plans_built());
  state.counters["entries"] = static_cast<double>(engine.entries_finished());
}
BENCHMARK(BM_EngineStepOverAnHour)->Iterations(kTicksPerHour)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

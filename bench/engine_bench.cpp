// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one engine step (its 16 ms clock steps and the tick) over a simulated hour of the show
// on the test data set: the figure that must stay well under the 55 ms a step may take. Then a
// step end to end as the player takes it, the tick and the redraw of what it changed, into a
// full-screen window: the player's cost while the show runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/stepping.h"
#include "assets/exe.h"
#include "assets/images.h"
#include "authoring/executable_writer.h"
#include "engine/engine.h"
#include "present/present.h"
#include "support/data_set.h"

namespace {

constexpr std::uint64_t kTicksPerHour = 3'600'000 / 55;

std::shared_ptr<const ot::SpriteSheet> sheet(const ot::ResourceArchive& archive, const char* name) {
  return std::make_shared<const ot::SpriteSheet>(ot::load_sprite_sheet(archive, name).value());
}

ot::LocalTime noon_onwards(std::uint64_t now_ms) {
  const auto minutes = static_cast<int>(now_ms / 60000);
  return ot::LocalTime{2026, 6, 1, 12 + minutes / 60, minutes % 60};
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
  ot::EngineStepper stepper(engine, noon_onwards, {});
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

// Args: window width, height, and 1 to track what each tick drew (0: the whole background copied
// in and whole layers compared, as a yardstick).
void BM_StepAndPresent(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool track = state.range(2) != 0;
  ot::Engine engine = show_engine();
  engine.track_damage(track);
  ot::EngineStepper stepper(engine, noon_onwards, {});
  ot::Palette palette;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i * 16);
    palette.colours[i] = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i)};
  }
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  ot::Presenter presenter;
  std::vector<ot::PictureRect> rects;
  std::uint64_t tick = 0;
  double compared = 0;
  for (auto _ : state) {
    ++tick;
    stepper.run_due(tick * ot::kStepMilliseconds);
    rects.clear();
    for (const ot::ClipRect& r : engine.changes()) {
      rects.push_back({r.x0, r.y0, r.x1, r.y1});
      compared += (r.x1 - r.x0 + 1.0) * (r.y1 - r.y0 + 1.0);
    }
    benchmark::DoNotOptimize(presenter
                                 .present_changes(engine.shown().pixels(), palette, false, window,
                                                  width, height, false,
                                                  std::span<const ot::PictureRect>(rects))
                                 .size());
    engine.clear_changes();
    benchmark::ClobberMemory();
  }
  // The share of the picture compared per step (overlaps counted twice).
  state.counters["compared"] = compared / static_cast<double>(tick) / ot::kFramePixels;
}
BENCHMARK(BM_StepAndPresent)
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({1920, 1080, 0})
    ->Iterations(kTicksPerHour / 2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one redraw, room by room: the dedither (a whole dithered frame, and again where one
// step changed it), the scaler into common window sizes (with a plain fill and a ramp of the same
// window buffers as the memory-bandwidth yardsticks), and presenting one step by changes, found
// by comparing whole layers or only inside the rectangles the engine gives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "present/dedither.h"
#include "present/present.h"

namespace {

// Bands of flat colour, checkerboards, stripes and noise: what a dithered frame looks like.
std::vector<std::uint8_t> dithered_frame() {
  std::vector<std::uint8_t> out(ot::kFramePixels);
  std::uint32_t x = 0x1234;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t col = i % 640, row = i / 640;
    x = x * 1664525u + 1013904223u;
    const auto base = static_cast<std::uint8_t>(16 + (row / 24) % 8 * 2);
    std::uint8_t v = base;
    switch ((row / 24 + col / 80) % 4) {
      case 1:
        v = static_cast<std::uint8_t>(base + (row + col) % 2);
        break;
      case 2:
        v = static_cast<std::uint8_t>(base + col % 2);
        break;
      case 3:
        v = static_cast<std::uint8_t>(base + row % 2);
        break;
      default:
        break;
    }
    if ((x >> 26) == 0) v = static_cast<std::uint8_t>(x >> 16);
    out[i] = v;
  }
  return out;
}

// With --benchmark_repetitions, the fastest repetition as well: on a shared machine it is the
// best estimate of the cost itself.
double fastest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

ot::Palette palette() {
  ot::Palette p;
  for (std::size_t i = 0; i < 256; ++i) {
    p.colours[i] = ot::Colour{static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                              static_cast<std::uint8_t>(i * 53)};
  }
  return p;
}

// ---- The dedither ----------------------------------------------------------------------------

void colour(benchmark::State& state, bool dedither) {
  const auto layer = dithered_frame();
  const auto pal = palette();
  std::vector<std::uint32_t> image(ot::kFramePixels);
  ot::Presenter presenter;
  for (auto _ : state) {
    presenter.to_colour(layer, pal, dedither, image);
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
}

void BM_ToColourPlain(benchmark::State& state) {
  colour(state, false);
}
BENCHMARK(BM_ToColourPlain)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_ToColourDedither(benchmark::State& state) {
  colour(state, true);
}
BENCHMARK(BM_ToColourDedither)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The dedither by changes on its own: a figure of 40 x 70 and a glint of 8 x 4 drawn again.
void BM_DeditherChanges(benchmark::State& state) {
  auto layer = dithered_frame();
  const ot::ColourLookup lut = ot::make_lookup(palette());
  std::vector<std::uint32_t> image(ot::kFramePixels);
  ot::Dedither dedither;
  dedither.whole(layer.data(), lut, image.data());
  const std::array<ot::Area, 2> areas = {{{200, 239, 300, 369}, {60, 67, 380, 383}}};
  ot::RowSpans coloured;
  std::uint8_t v = 0;
  for (auto _ : state) {
    ++v;
    for (const ot::Area& a : areas) {
      for (std::size_t y = a.y0; y <= a.y1; ++y) {
        for (std::size_t x = a.x0; x <= a.x1; ++x)
          layer[y * 640 + x] = static_cast<std::uint8_t>(v + (x ^ y) % 3);
      }
    }
    dedither.changes(layer.data(), lut, areas, image.data(), coloured);
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DeditherChanges)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// ---- The scaler ------------------------------------------------------------------------------

void BM_ScaleInto(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const auto image = ot::to_colour(dithered_frame(), palette(), true);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  ot::Presenter presenter;
  for (auto _ : state) {
    presenter.scale_into(image, window, width, height);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(window.size() * sizeof(std::uint32_t)));
}
BENCHMARK(BM_ScaleInto)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

void BM_FillWindow(benchmark::State& state) {
  std::vector<std::uint32_t> window(static_cast<std::size_t>(state.range(0)) *
                                    static_cast<std::size_t>(state.range(1)));
  std::uint32_t v = 0;
  for (auto _ : state) {
    std::fill(window.begin(), window.end(), ++v);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(window.size() * sizeof(std::uint32_t)));
}
BENCHMARK(BM_FillWindow)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// Writing the same buffer with pixels that differ (a ramp computed in registers, nothing read):
// on some machines a fill with one value is much faster than any write of a real picture.
void BM_RampWindow(benchmark::State& state) {
  std::vector<std::uint32_t> window(static_cast<std::size_t>(state.range(0)) *
                                    static_cast<std::size_t>(state.range(1)));
  std::uint32_t v = 0;
  for (auto _ : state) {
    ++v;
    std::uint32_t* d = window.data();
    for (std::size_t i = 0; i < window.size(); ++i) d[i] = static_cast<std::uint32_t>(i) + v;
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(window.size() * sizeof(std::uint32_t)));
}
BENCHMARK(BM_RampWindow)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// ---- Presenting by changes ------------------------------------------------------------------

// One step of the show as the player presents it: the character (a 40 x 70 figure) moved two
// pixels and three small glints on the sea toggled, coloured, scaled and written by changes;
// with `by_damage` the presenter gets the rectangles the engine would give and compares only
// inside them.
void present_step(benchmark::State& state, bool by_damage) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool dedither = state.range(2) != 0;
  auto layer = dithered_frame();
  const auto background = layer;
  const auto pal = palette();
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  ot::Presenter presenter;
  presenter.present_changes(layer, pal, dedither, window, width, height, true);
  std::size_t step = 0;
  std::vector<ot::PictureRect> rects;
  const auto paint = [&](std::size_t x0, std::size_t y0, std::size_t w, std::size_t h, bool on,
                         std::uint8_t v) {
    for (std::size_t y = y0; y < y0 + h; ++y) {
      for (std::size_t x = x0; x < x0 + w; ++x) {
        layer[y * 640 + x] =
            on ? static_cast<std::uint8_t>(v + (x ^ y) % 3) : background[y * 640 + x];
      }
    }
    rects.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0 + w - 1),
                     static_cast<int>(y0 + h - 1)});
  };
  for (auto _ : state) {
    rects.clear();
    const std::size_t x = 200 + 2 * (step % 100);
    paint(x - 2, 300, 42, 70, false, 0);
    paint(x, 300, 40, 70, true, 40);
    for (std::size_t g = 0; g < 3; ++g)
      paint(60 + 170 * g, 380 + 20 * g, 8, 4, (step + g) % 2 == 0, 90);
    ++step;
    std::optional<std::span<const ot::PictureRect>> may_differ;
    if (by_damage) may_differ = rects;
    benchmark::DoNotOptimize(
        presenter.present_changes(layer, pal, dedither, window, width, height, false, may_differ)
            .size());
    benchmark::ClobberMemory();
  }
}

void BM_PresentStep(benchmark::State& state) {
  present_step(state, false);
}
BENCHMARK(BM_PresentStep)
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

void BM_PresentStepByDamage(benchmark::State& state) {
  present_step(state, true);
}
BENCHMARK(BM_PresentStepByDamage)
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();

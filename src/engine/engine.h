// SPDX-License-Identifier: GPL-3.0-or-later
// The engine: builds plans of scene entries from the catalog by time of day, story day, island
// layout and chance, and plays them entry by entry on the island, one tick every 55 ms.
//
// Time and chance come in only as arguments and through the generator: the same construction and
// the same calls give the same frames, always.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/archive.h"
#include "assets/exe.h"
#include "assets/images.h"
#include "engine/gfx.h"
#include "engine/island.h"
#include "engine/local_time.h"
#include "engine/rng.h"
#include "engine/scene.h"
#include "engine/story.h"
#include "engine/walk.h"

namespace ot {

inline constexpr std::int32_t kSpecialSound = 25;

// What a pick looks for: entries with that catalog flag (a special pick has rules of its own).
enum PickMode : std::uint32_t {
  kPickOpener = kFlagOpener,
  kPickFiller = kFlagFiller,
  kPickFinal = kFlagFinal,
  kPickSpecial = kFlagSpecial
};

// What the engine is built from; the sheets may be null (then they have no frames).
struct EngineData {
  ResourceArchive archive;
  ExecutableTables tables;
  std::shared_ptr<const SpriteSheet> walk_sheet;
  std::shared_ptr<const SpriteSheet> background_sheet;
  std::shared_ptr<const SpriteSheet> raft_sheet;
  std::shared_ptr<const SpriteSheet> holiday_sheet;
};

// Where the engine's lines go: `warn` takes the text of a "warning: {}" line, `trace` a whole
// trace line with its line feed. Either may be empty.
struct EngineOutput {
  std::function<void(std::string_view)> warn;
  std::function<void(std::string_view)> trace;
};

// Where the story stands in the current plan.
enum class StoryState : std::uint8_t {
  None,
  FinalToday,      // the plan holds today's story scene
  SpecialPlaying,  // the special entry has begun: the story day moves on when it ends
  SpecialDone,
};

// Half-hour index of a time, and of a start time stored as hhmm.
constexpr std::int32_t half_hour_index(std::int32_t hour, std::int32_t minute) {
  return 2 * hour + (minute >= 30 ? 1 : 0);
}
constexpr std::int32_t start_time_index(std::int32_t hhmm) {
  // 1992: hhmm / 50 is not quite twice the hour: 0959 counts as half hour 20, not 19.
  return hhmm / 50 + (hhmm % 100) / 30;
}

// 0 to 15: half hours since the start time, around the clock in eight hours.
constexpr std::int32_t session_phase(const LocalTime& now, std::int32_t start_time) {
  const std::int64_t d =
      std::int64_t{half_hour_index(now.hour, now.minute)} - start_time_index(start_time);
  return static_cast<std::int32_t>(((d % 16) + 16) % 16);
}

// Whether an entry with flags `flags` fits the island layout code (-1: anything fits).
bool layout_compatible(std::uint32_t flags, std::int32_t layout_code);

// The stored state and island state a plan's entry flags change.
void apply_entry_flags(IslandState& island, std::uint32_t flags);

class Engine {
 public:
  // `rng` already warmed up from the clock reading; the layers start as `initial_picture`.
  Engine(EngineData data, const StoryProgress& progress, const Scenery& scenery,
         RandomGenerator rng, const Layer& initial_picture, bool trace, EngineOutput output = {});

  // One 55 ms step: the plan, the backdrop, the scene or the walk, the shown picture.
  void tick(const LocalTime& now);
  // One 16 ms unit: the scene clock goes up, the countdowns down.
  void advance_clock();

  // The picture of the last tick.
  const Layer& shown() const { return layers_.shown; }
  const Layers& layers() const { return layers_; }

  // Where the shown picture of the last tick may differ from the one before it (all of it before
  // the first tick); a cover, perhaps larger than the change, never smaller.
  std::span<const ClipRect> changed_since_last() const { return changed_step_.rects(); }
  // The same over every tick since clear_changes (or since the start): what a window that last
  // showed the picture then must draw again.
  std::span<const ClipRect> changes() const { return changed_pending_.rects(); }
  void clear_changes() { changed_pending_.clear(); }
  // Off: every tick starts from the whole background and reports all of the picture as changed;
  // the same pictures, for tests and benchmarks to hold the tracking against.
  void track_damage(bool on) { track_damage_ = on; }

  // The sounds the last ticks asked for; the caller clears them once it has played them.
  std::span<const std::int32_t> sound_requests() const { return sound_requests_; }
  void clear_sound_requests() { sound_requests_.clear(); }

  // The progress to compare with the settings file: the story day is the story day mark when
  // that is set.
  StoryProgress stored_state() const;

  // From the next plan on, every plan is this catalog entry alone (with the island its flags ask
  // for, the walk to its start spot between two runs): a scene watched again and again.
  // `entry` must be below the catalog's size.
  void play_only(std::size_t entry) { only_entry_ = entry; }

  // A weighted pick from the catalog, or nothing.
  std::optional<std::size_t> pick(std::uint32_t mode, std::int32_t phase, std::int32_t limit);

  // Read access for tests, the tool and the trace.
  const std::vector<std::size_t>& plan() const { return plan_; }
  std::uint64_t plan_index() const { return plan_index_; }
  std::uint64_t plans_built() const { return plans_built_; }
  std::uint64_t entries_finished() const { return entries_finished_; }
  StoryState story_state() const { return story_state_; }
  std::int32_t phase() const { return phase_; }
  std::uint32_t scene_clock() const { return clock_; }
  std::int32_t idle_countdown() const { return idle_countdown_; }
  const IslandState& island() const { return island_; }
  const WalkerState& walker() const { return walker_; }
  const StoryProgress& progress() const { return progress_; }
  const std::optional<AdsScene>& scene() const { return scene_; }
  DrawOrigin origin() const { return origin_; }
  const RandomGenerator& rng() const { return rng_; }
  bool not_started(std::size_t entry) const {
    return entry < not_started_.size() && not_started_[entry];
  }

  // For tests that set up a moment of the story.
  RandomGenerator& rng_for_test() { return rng_; }
  IslandState& island_for_test() { return island_; }

 private:
  void build_plan(const LocalTime& now);
  void advance_calendar(const LocalTime& now);
  void draw_plan_backdrop();
  void take_background_changes();
  // One tick of the plan's current entry, by its kind.
  void tick_entry(std::size_t current);
  bool walk_to_start(const CatalogEntry& entry);  // false when he stands there already
  void tick_idle_entry(const CatalogEntry& entry, std::size_t current);
  void tick_scene_entry(const CatalogEntry& entry, std::size_t current);
  void walk_step();
  std::size_t choose_final(std::optional<std::size_t> special);
  void fill_plan(std::size_t final_entry, std::optional<std::size_t> special, std::int32_t budget);
  void apply_flags(std::size_t entry);
  void start_scene(const CatalogEntry& entry);
  bool scene_finished(const CatalogEntry& entry) const;
  void finish_scene_entry(const CatalogEntry& entry);
  void trace_plan();
  void warn(std::string_view text) const;
  IslandImages island_images() const;
  const SpriteSheet& sheet(const std::shared_ptr<const SpriteSheet>& s) const;
  std::string ads_name(std::uint8_t ads_number) const;

  EngineData data_;
  StoryProgress progress_;
  Scenery scenery_;
  RandomGenerator rng_;
  bool trace_;
  EngineOutput output_;
  SpriteSheet no_frames_;

  // Per catalog entry: 1 while a planned entry has yet to start (the walk to its start spot
  // first, then the scene from its beginning).
  std::vector<std::uint8_t> not_started_;
  std::vector<std::size_t> plan_;
  std::size_t plan_index_ = 0;
  std::optional<std::size_t> last_final_;
  std::optional<std::size_t> last_special_;
  std::optional<std::size_t> special_to_announce_;  // its sound plays when it first ticks
  std::optional<std::size_t> only_entry_;           // play_only
  std::int32_t phase_ = 0;
  StoryState story_state_ = StoryState::None;
  std::uint32_t clock_ = 0;
  std::int32_t idle_countdown_ = 0;

  IslandState island_;
  WalkerState walker_;
  std::optional<AdsScene> scene_;
  Layers layers_;
  DamageList changed_step_;
  DamageList changed_pending_;
  bool track_damage_ = true;
  DrawOrigin origin_;
  std::vector<std::int32_t> sound_requests_;

  std::uint64_t plans_built_ = 0;
  std::uint64_t entries_finished_ = 0;
};

// The generator of the executable's tables, warmed up from a wall-clock reading (a file time).
RandomGenerator warmed_generator(const ExecutableTables& tables, std::uint64_t clock_reading);

}  // namespace ot

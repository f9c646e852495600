// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "assets/text.h"
#include "engine/ads.h"
#include "engine/ttm.h"

namespace ot {

namespace {

// Cost a plan may spend. The final's cost, and a separate special's, come off it before the opener
// and fillers are picked against what is left.
constexpr std::int32_t kPlanBudget = 300;
// Cap on plan_ before the final is appended, so a built plan holds at most 299 entries.
constexpr std::size_t kMostFillers = 298;
// Final draws choose_final makes before it falls back to the first catalog entry flagged final.
constexpr int kFinalTries = 999;
// Limit passed to pick where cost should not matter: an entry is kept out only when half its cost
// reaches 999.
constexpr std::int32_t kNoLimit = 999;
// Extra x added to the island origin for scenes whose entry carries kFlagShifted.
constexpr std::int32_t kShiftedX = 272;

bool has(std::uint32_t flags, std::uint32_t bit) {
  return (flags & bit) != 0;
}

// Sign and magnitude are written separately. The magnitude is formed in unsigned arithmetic, so
// the most negative value does not overflow.
std::string hex(std::int64_t v) {
  const std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return (v < 0 ? "-0x" : "0x") + hex_digits(u, 1);
}

// 1 to 6 from one draw; a larger draw is drawn again; a count the budget cannot pay is drawn
// again too, except 1.
std::int32_t repeat_count(RandomGenerator& rng, std::int32_t cost, std::int32_t budget) {
  // Each count takes the draws between two successive chance_limit values, and draws past
  // chance_limit(100) are redrawn. Example: with cost 40 and budget 100, a draw giving 3 (120 >
  // 100) is redrawn, while one giving 2 (80) is kept.
  for (;;) {
    const std::uint16_t r = rng.next16();
    std::int32_t count = 0;
    if (r < chance_limit(10)) {
      count = 1;
    } else if (r < chance_limit(30)) {
      count = 2;
    } else if (r < chance_limit(60)) {
      count = 3;
    } else if (r < chance_limit(80)) {
      count = 4;
    } else if (r < chance_limit(90)) {
      count = 5;
    } else if (r < chance_limit(100)) {
      count = 6;
    } else {
      continue;
    }
    // The product is formed in 64 bits, so a large cost cannot overflow. Count 1 is kept even when
    // one copy costs more than the budget; the fill loop then drives the budget to zero or below.
    if (count == 1 || std::int64_t{count} * cost <= budget) return count;
  }
}

}  // namespace

// The entry's layout flags are checked against the bits already in the code, and any listed clash
// rejects it. For instance, an entry flagged kFlagLayoutLeft never fits a code holding
// kLayoutFixedRight, kLayout8 or kLayout32.
bool layout_compatible(std::uint32_t f, std::int32_t a) {
  // -1 is the unset code. apply_entry_flags turns it into 0 before OR-ing in the first layout
  // bits.
  if (a == -1) return true;
  const auto any = [a](std::int32_t bits) { return (a & bits) != 0; };
  const auto on = [f](std::uint32_t bit) { return has(f, bit); };
  constexpr std::int32_t kRightish = kLayoutFixedRight | kLayout8 | kLayout32;
  constexpr std::int32_t kLeftish = kLayoutFixedLeft | kLayout4 | kLayout16;
  constexpr std::int32_t kLow = kLayout16 | kLayout32;
  const bool incompatible =
      (on(kFlagLayoutLeft) && any(kRightish)) || (on(kFlagLayoutFixedRight) && any(kLeftish)) ||
      (any(kRightish) && on(kFlagLayout4) && !on(kFlagLayout8)) ||
      (any(kLow) && on(kFlagLayout4) && !on(kFlagLayout16)) ||
      (on(kFlagLayout8) && !on(kFlagLayout4) && any(kLeftish)) ||
      (any(kLow) && on(kFlagLayout8) && !on(kFlagLayout32)) ||
      (any(kRightish) && on(kFlagLayout16) && !on(kFlagLayout32)) ||
      (any(kLayout4 | kLayout8) &&
       ((on(kFlagLayout16) && !on(kFlagLayout4)) || (on(kFlagLayout32) && !on(kFlagLayout8)))) ||
      (any(kLeftish) && on(kFlagLayout32) && !on(kFlagLayout16));
  return !incompatible;
}

// Flags are applied in plan order and accumulate. Most only switch something off, but a left or
// fixed-right flag assigns the whole layout code, dropping any size bits set before it.
void apply_entry_flags(IslandState& island, std::uint32_t f) {
  if (has(f, kFlagLowTide)) island.tide = 0;
  if (has(f, kFlagNoRaft)) island.raft_hidden = true;
  if (has(f, kFlagNoHoliday)) island.holiday_shown = false;
  if (has(f, kFlagNoSeaLife)) island.sea_life_off = true;
  // No island wins over night when an entry carries both flags.
  if (has(f, kFlagNoIsland)) {
    island.island_mode = kNoIsland;
  } else if (has(f, kFlagNight)) {
    island.island_mode = kIslandNight;
  }
  // The unset code -1 would already have every bit set, so it is turned into 0 first. The bits
  // below can then be OR-ed into a clean value.
  if (island.layout_code == -1 && has(f, kFlagsAnyLayout)) island.layout_code = 0;
  if (has(f, kFlagLayoutLeft)) {
    island.layout_code = kLayoutFixedLeft;
  } else if (has(f, kFlagLayoutFixedRight)) {
    island.layout_code = kLayoutFixedRight;
  }
  if (has(f, kFlagLayout4)) island.layout_code |= kLayout4;
  if (has(f, kFlagLayout8)) island.layout_code |= kLayout8;
  if (has(f, kFlagLayout16)) island.layout_code |= kLayout16;
  if (has(f, kFlagLayout32)) island.layout_code |= kLayout32;
}

// Seeded from the executable's word table and its two start positions, then warmed from the clock
// reading. This is the warmed generator the engine constructor expects.
RandomGenerator warmed_generator(const ExecutableTables& tables, std::uint64_t clock_reading) {
  RandomGenerator rng(tables.generator_words, tables.generator_positions[0],
                      tables.generator_positions[1]);
  rng.warm_up(clock_reading);
  return rng;
}

// not_started_ holds one byte per catalog entry, all 0 until a plan marks its entries.
Engine::Engine(EngineData data, const StoryProgress& progress, const Scenery& scenery,
               RandomGenerator rng, const Layer& initial_picture, bool trace, EngineOutput output)
    : data_(std::move(data)),
      progress_(progress),
      scenery_(scenery),
      rng_(rng),
      trace_(trace),
      output_(std::move(output)),
      not_started_(data_.tables.catalog.size(), 0) {
  // A mark of 0 means the story day has not moved on today, so stored_state reports the story day
  // unchanged.
  progress_.story_day_mark = 0;
  layers_.frame.copy_from(initial_picture);
  layers_.background.copy_from(initial_picture);
  layers_.shown.copy_from(initial_picture);
  // Everything counts as changed before the first tick, so the first redraw covers the whole
  // window.
  changed_step_.add_all();
  changed_pending_.add_all();
}

// A null sheet reads as the empty no_frames_ sheet, so the drawing code never meets a null sheet.
const SpriteSheet& Engine::sheet(const std::shared_ptr<const SpriteSheet>& s) const {
  return s ? *s : no_frames_;
}

IslandImages Engine::island_images() const {
  return {data_.archive, sheet(data_.background_sheet), sheet(data_.raft_sheet),
          sheet(data_.holiday_sheet), data_.tables.sea_sprites};
}

// Scene numbers missing from the name table read as "idle", which is what the trace prints for
// them.
std::string Engine::ads_name(std::uint8_t ads_number) const {
  const auto it = data_.tables.ads_names.find(ads_number);
  return it == data_.tables.ads_names.end() ? std::string("idle") : it->second;
}

void Engine::warn(std::string_view text) const {
  if (output_.warn) output_.warn(text);
}

StoryProgress Engine::stored_state() const {
  StoryProgress record = progress_;
  // 1992: once the story day has moved on today, the file gets that value, not what a later
  // special pick set the story day to.
  if (progress_.story_day_mark != 0) record.story_day = progress_.story_day_mark;
  return record;
}

// Weighted roulette over the eligible entries. It totals their weights, draws g from 1 up to that
// total, then walks the catalog subtracting weights until one covers g. Example: weights 3, 5 and
// 2 give a total of 10. With g = 7 the first entry leaves 4, and the second is returned since 5 >=
// 4.
std::optional<std::size_t> Engine::pick(std::uint32_t mode, std::int32_t phase,
                                        std::int32_t limit) {
  if (mode == kPickSpecial) {
    // Nine draws in ten end a special pick with nothing, before the story day is touched.
    if (rng_.next16() % 10 != 0) return std::nullopt;
    // 1992: a special pick that gets past this draw moves the story day to the calendar-day count.
    progress_.story_day = progress_.calendar_day_count;
    limit = kNoLimit;
  }
  if (mode == kPickFinal) limit = kNoLimit;

  const std::vector<CatalogEntry>& catalog = data_.tables.catalog;
  const auto in_window = [phase](const CatalogEntry& e) {
    return e.window_start <= phase && phase < e.window_end;
  };
  const auto eligible = [&](const CatalogEntry& e) {
    if (mode == kPickSpecial) {
      // On a special pick, the entry whose story day is the current one is eligible whatever its
      // flags, window, section or layout.
      if (e.story_day == progress_.story_day) return true;
      return has(e.flags, kFlagSpecial) && e.section != 0 && in_window(e) && e.story_day == 0 &&
             layout_compatible(e.flags, island_.layout_code);
    }
    // 1992: half the cost is held against the limit, though the whole cost is paid.
    return has(e.flags, mode) && e.section != 0 && in_window(e) && e.story_day == 0 &&
           (e.cost >> 1) < limit && layout_compatible(e.flags, island_.layout_code);
  };

  std::uint64_t total = 0;
  for (const CatalogEntry& e : catalog) {
    if (eligible(e)) total += e.weight;
  }
  if (total == 0) return std::nullopt;
  // 1992: the total is cut to 16 bits; a multiple of 65536 draws nothing and takes the first.
  std::int64_t g = 1;
  // g is at least 1, so an entry of weight 0 never covers it and is never returned.
  if (total % 65536 != 0) g = rng_.next16() % static_cast<std::uint16_t>(total) + 1;
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    if (!eligible(catalog[i])) continue;
    if (catalog[i].weight >= g) return i;
    g -= catalog[i].weight;
  }
  return std::nullopt;
}

void Engine::apply_flags(std::size_t entry) {
  apply_entry_flags(island_, data_.tables.catalog[entry].flags);
}

// Final picks repeat until one differs from the last plan's final and, when a special is to be
// placed, is not also an opener. An empty pick or 999 rejected tries falls back to the first
// final-flagged entry, then to entry 0.
std::size_t Engine::choose_final(std::optional<std::size_t> special) {
  const std::vector<CatalogEntry>& catalog = data_.tables.catalog;
  const bool avoid_openers = special.has_value();
  for (int tries = 0; tries < kFinalTries; ++tries) {
    const std::optional<std::size_t> f = pick(kPickFinal, phase_, kNoLimit);
    if (!f) break;
    if (last_final_ && *f == *last_final_) continue;
    if (avoid_openers && has(catalog[*f].flags, kFlagOpener)) continue;
    return *f;
  }
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    if (has(catalog[i].flags, kFlagFinal)) return i;
  }
  return 0;
}

// A final that is itself an opener makes a plan of that final alone. Otherwise the plan opens with
// the special (half the time, when it is an opener) or with a picked opener. Fillers then follow
// until the budget is spent, the cap is hit or no filler fits, and the final comes last.
void Engine::fill_plan(std::size_t final_entry, std::optional<std::size_t> special,
                       std::int32_t budget) {
  const std::vector<CatalogEntry>& catalog = data_.tables.catalog;
  plan_.clear();
  if (!has(catalog[final_entry].flags, kFlagOpener)) {
    bool special_to_place = special.has_value();
    const auto open_with_pick = [&] {
      if (const std::optional<std::size_t> o = pick(kPickOpener, phase_, budget)) {
        plan_.push_back(*o);
        apply_flags(*o);
        budget -= catalog[*o].cost;
      }
    };
    if (special && has(catalog[*special].flags, kFlagOpener)) {
      if (rng_.next16() < chance_limit(50)) {
        // The special's cost and flags were already taken in build_plan, so it is pushed here
        // without paying again.
        plan_.push_back(*special);
        special_to_place = false;
      } else {
        open_with_pick();
      }
    } else {
      open_with_pick();
    }

    // A special not yet placed gets a 5 percent chance before each filler pick. That includes a
    // special opener that lost the draw above.
    while (budget > 0 && plan_.size() < kMostFillers) {
      if (special_to_place && rng_.next16() < chance_limit(5)) {
        plan_.push_back(*special);
        special_to_place = false;
        continue;
      }
      const std::optional<std::size_t> e = pick(kPickFiller, phase_, budget);
      if (!e) break;
      const CatalogEntry& filler = catalog[*e];
      const std::int32_t count =
          has(filler.flags, kFlagRepeat) ? repeat_count(rng_, filler.cost, budget) : 1;
      for (std::int32_t k = 0; k < count && plan_.size() < kMostFillers; ++k) {
        plan_.push_back(*e);
        apply_flags(*e);
        budget -= filler.cost;
        // The run of copies stops as soon as the budget is spent, so a repeat count is not always
        // reached.
        if (budget <= 0) break;
      }
    }
  }
  plan_.push_back(final_entry);
}

// The scene is reset, the phase and holiday recomputed, the island reset and the calendar moved on
// before any pick. The picks therefore see today's story day and a fresh layout code.
void Engine::build_plan(const LocalTime& now) {
  const std::vector<CatalogEntry>& catalog = data_.tables.catalog;
  scene_.reset();
  phase_ = session_phase(now, progress_.start_time);
  island_.holiday_index = holiday_index(now.month, now.day);
  island_.reset_for_plan();
  advance_calendar(now);
  ++plans_built_;

  plan_.clear();
  if (catalog.empty()) {
    plan_index_ = 0;
    draw_plan_backdrop();
    return;
  }

  if (only_entry_ && *only_entry_ < catalog.size()) {
    plan_.push_back(*only_entry_);
    apply_flags(*only_entry_);
    not_started_[*only_entry_] = 1;
    plan_index_ = 0;
    // Only the first run starts where the entry does; later ones walk there.
    if (plans_built_ == 1) {
      walker_.spot = catalog[*only_entry_].start_spot;
      walker_.heading = catalog[*only_entry_].start_heading;
    }
    draw_plan_backdrop();
    if (trace_) trace_plan();
    return;
  }

  // The special is picked first because it shapes the choice of final. A special equal to the last
  // final or the last special is dropped, though the story day its pick may have moved stays
  // moved.
  std::optional<std::size_t> special = pick(kPickSpecial, phase_, 0);
  if (special &&
      ((last_final_ && *special == *last_final_) || (last_special_ && *special == *last_special_)))
    special.reset();

  std::size_t final_entry = 0;
  std::optional<std::size_t> separate;  // a special that is not the final itself
  // A special flagged final becomes the final itself and is not held as separate, so its cost
  // comes off the budget once.
  if (special && has(catalog[*special].flags, kFlagFinal)) {
    final_entry = *special;
  } else {
    final_entry = choose_final(special);
    separate = special;
  }
  if (special) special_to_announce_ = special;

  // Example: a final costing 60 and a separate special costing 40 leave 200 for the opener and
  // fillers.
  std::int32_t budget = kPlanBudget - catalog[final_entry].cost;
  apply_flags(final_entry);
  last_final_ = final_entry;
  if (separate) {
    budget -= catalog[*separate].cost;
    apply_flags(*separate);
    last_special_ = separate;
  }
  if (progress_.story_day == catalog[final_entry].story_day ||
      (special && progress_.story_day == catalog[*special].story_day))
    story_state_ = StoryState::FinalToday;

  fill_plan(final_entry, separate, budget);

  // Marked only once the plan is complete, so each entry walks to its start and begins its scene
  // from the start when reached.
  for (std::size_t entry : plan_) not_started_[entry] = 1;
  plan_index_ = 0;
  // plan_ is never empty here, because fill_plan always ends by pushing the final.
  const CatalogEntry& first = catalog[plan_.front()];
  walker_.spot = first.start_spot;
  walker_.heading = first.start_heading;
  draw_plan_backdrop();
  if (trace_) trace_plan();
}

// A new date moves the calendar-day count on (a story more than a day behind starts again); a
// story scene played in the last plan moves the story day on.
void Engine::advance_calendar(const LocalTime& now) {
  StoryProgress& s = progress_;
  if (now.year != s.stored_year || now.month != s.stored_month || now.day != s.stored_day) {
    if (s.calendar_day_count < s.story_day) ++s.calendar_day_count;
    // 1992: a count outside 2 to 11 starts the story again: both become 1, so 12 wraps to 1.
    if (s.calendar_day_count < 2 || s.calendar_day_count > 11) {
      s.calendar_day_count = 1;
      s.story_day = 1;
    }
    s.stored_year = now.year;
    s.stored_month = now.month;
    s.stored_day = now.day;
    s.story_day_mark = 0;
  }
  // Only a plan that held or played a story scene (any state but None) moves the story day on, and
  // only once the calendar count has caught up with it.
  if (story_state_ != StoryState::None && s.calendar_day_count >= s.story_day) {
    ++s.story_day;
    s.story_day_mark = s.story_day;
  }
  // Cleared so the state describes only the plan now being built; build_plan may set FinalToday
  // right after.
  story_state_ = StoryState::None;
}

void Engine::draw_plan_backdrop() {
  build_backdrop(island_, layers_.background, island_images(), rng_, progress_.calendar_day_count,
                 phase_, scenery_, [this](std::string_view t) { warn(t); });
  origin_ = island_origin(island_);
}

void Engine::trace_plan() {
  if (!output_.trace) return;
  std::string line = "session: phase " + std::to_string(phase_) + ", day " +
                     std::to_string(progress_.story_day) + "/" +
                     std::to_string(progress_.calendar_day_count) + ", island cfg " +
                     hex(island_.layout_code) + " tide " + std::to_string(island_.tide) + " ->";
  for (std::size_t entry : plan_) {
    const CatalogEntry& e = data_.tables.catalog[entry];
    line += ' ';
    line += ads_name(e.ads_number);
    line += ':';
    line += std::to_string(e.section);
  }
  line += '\n';
  output_.trace(line);
}

// The loaded scene is kept while entries share its scene number, so the sections of one script
// reuse it. A missing name or a failed load leaves no scene, and scene_finished then ends the
// entry at once.
void Engine::start_scene(const CatalogEntry& entry) {
  if (!scene_ || scene_->ads_number != entry.ads_number) {
    scene_.reset();
    const auto name = data_.tables.ads_names.find(entry.ads_number);
    if (name != data_.tables.ads_names.end()) {
      if (auto loaded = load_scene(data_.archive, entry.ads_number, name->second)) {
        scene_ = std::move(*loaded);
      } else {
        warn(loaded.error().display_text());
      }
    }
  }
  if (scene_) start_section(*scene_, entry.section);
  if (island_.island_mode == kNoIsland) {
    origin_ = {};
  } else {
    const DrawOrigin island = island_origin(island_);
    const std::int64_t shift = has(entry.flags, kFlagShifted) ? kShiftedX : 0;
    // The sum is formed in 64 bits and saturated, so island dx plus the shift cannot wrap.
    origin_ = {saturate(std::int64_t{island.dx} + shift), island.dy};
  }
}

// A section number absent from the loaded scene counts as finished. So does a thread index past
// the thread list.
bool Engine::scene_finished(const CatalogEntry& entry) const {
  if (!scene_) return true;
  const auto section = std::find_if(scene_->sections.begin(), scene_->sections.end(),
                                    [&](const AdsSection& s) { return s.number == entry.section; });
  if (section == scene_->sections.end()) return true;
  // 1992: a thread that ever jumped to its own page counts as done until it is reset.
  return std::all_of(section->threads.begin(), section->threads.end(), [&](std::size_t t) {
    if (t >= scene_->threads.size()) return true;
    const TtmThread& thread = scene_->threads[t];
    return thread.state == TtmThreadState::Idle || thread.state == TtmThreadState::Finished ||
           thread.self_jump;
  });
}

void Engine::finish_scene_entry(const CatalogEntry& entry) {
  if (trace_ && output_.trace) {
    output_.trace("tick " + std::to_string(clock_) + ": finished plan entry " +
                  std::to_string(plan_index_) + " (" + std::to_string(entry.ads_number) + ":" +
                  std::to_string(entry.section) + ")\n");
  }
  // The end spot and heading say where the character stands for the next entry. Spot 0 is replaced
  // by a random spot from 1 to 6.
  walker_.spot = entry.end_spot;
  walker_.heading = entry.end_heading;
  if (walker_.spot == 0) walker_.spot = rng_.next16() % 6 + 1;
  // 1992: heading 0 is a real heading yet is taken as "any" here, and the draw may give 0 again.
  if (walker_.heading == 0) walker_.heading = rng_.next16() & 7;
  // Re-marked so the same entry, if it comes again later in the plan, walks and starts afresh.
  not_started_[plan_[plan_index_]] = 1;
  ++plan_index_;
  ++entries_finished_;
  if (story_state_ == StoryState::SpecialPlaying) {
    ++progress_.story_day;
    progress_.story_day_mark = progress_.story_day;
    story_state_ = StoryState::SpecialDone;
  }
}

// A plan is built whenever the last one has run out. That includes the first tick, since plan_
// starts empty.
void Engine::tick(const LocalTime& now) {
  if (plan_index_ >= plan_.size()) build_plan(now);

  // The frame last held the drawing of two steps ago: only what differs from the background is
  // mended.
  take_background_changes();
  if (track_damage_) {
    // Only the rectangles written into the frame, where it can differ from the background, are
    // copied back.
    layers_.frame.restore_from(layers_.background, layers_.frame.written().rects());
  } else {
    layers_.frame.copy_from(layers_.background);
  }
  // Cleared after the restore, so written() then holds only what this tick draws.
  layers_.frame.clear_written();
  tick_backdrop(island_, layers_.frame, island_images(), rng_);
  if (plan_index_ < plan_.size()) tick_entry(plan_[plan_index_]);
  draw_holiday(island_, layers_.frame, sheet(data_.holiday_sheet));
  // Taken again after drawing, because a scene's TTM pass can draw into the background during the
  // tick.
  take_background_changes();
  // Outside what either differs from the background by, the old and the new picture are the
  // background.
  changed_step_.clear();
  changed_step_.add(layers_.frame.written());
  changed_step_.add(layers_.shown.written());
  if (!track_damage_) changed_step_.add_all();
  changed_pending_.add(changed_step_);
  // The swap makes this tick's frame the shown picture. The old shown picture becomes next tick's
  // frame, which is why it is mended from the background first.
  layers_.frame.swap(layers_.shown);
}

void Engine::take_background_changes() {
  // Each layer's marks say where it may differ from the background; a change of the background
  // makes both others differ there.
  Layer& background = layers_.background;
  layers_.frame.mark(background.written());
  layers_.shown.mark(background.written());
  background.clear_written();
}

// A not-started entry first walks the character to its start spot and heading, one step per tick.
// Only when he stands there does its idle or scene begin, on that same tick.
void Engine::tick_entry(std::size_t current) {
  const CatalogEntry& entry = data_.tables.catalog[current];
  if (!(not_started_[current] && walk_to_start(entry))) {
    if (entry.ads_number == kIdleEntry) {
      tick_idle_entry(entry, current);
    } else {
      tick_scene_entry(entry, current);
    }
  }
  // The special's sound and SpecialPlaying come on the first tick its entry is current, even while
  // the character is still walking to its start.
  if (special_to_announce_ && *special_to_announce_ == current) {
    sound_requests_.push_back(kSpecialSound);
    special_to_announce_.reset();
    story_state_ = StoryState::SpecialPlaying;
  }
}

void Engine::walk_step() {
  // Without an island there is no piece to pass behind.
  const SpriteSheet& pieces =
      island_.island_mode == kNoIsland ? no_frames_ : sheet(data_.background_sheet);
  walk_tick(walker_, data_.tables, rng_, layers_.frame, sheet(data_.walk_sheet), pieces,
            DrawOrigin{island_.dx, island_.dy});
}

bool Engine::walk_to_start(const CatalogEntry& entry) {
  // A start spot of 0 asks only for the heading: the character turns where he stands. (A target
  // left over from an earlier entry would send him off on a walk that the scene does not wait
  // for, and a walk broken off by the scene's end can leave him stuck.)
  walker_.target_spot = entry.start_spot != 0 ? entry.start_spot : walker_.spot;
  walker_.target_heading = entry.start_heading;
  if ((entry.start_spot == 0 || walker_.spot == entry.start_spot) &&
      walker_.heading == entry.start_heading) {
    return false;
  }
  walk_step();
  return true;
}

// The countdown gives 180 to 419 clock units. advance_clock lowers it while each tick walks the
// character about, and the entry ends once it reaches 0.
void Engine::tick_idle_entry(const CatalogEntry& entry, std::size_t current) {
  if (not_started_[current]) {
    not_started_[current] = 0;
    idle_countdown_ = rng_.next16() % 240 + 180;
    walker_.on_path = false;
    walker_.pose_mode = kPoseNormal;
    walker_.turn_heading = walker_.heading;
  }
  walk_step();
  // An idle entry ends with its end spot exactly as given. It gets no random replacement of 0 and
  // leaves the story state alone.
  if (idle_countdown_ == 0) {
    walker_.spot = entry.end_spot;
    walker_.heading = entry.end_heading;
    not_started_[current] = 1;
    ++plan_index_;
    ++entries_finished_;
  }
}

void Engine::tick_scene_entry(const CatalogEntry& entry, std::size_t current) {
  if (not_started_[current]) {
    start_scene(entry);
    not_started_[current] = 0;
  }
  if (scene_) {
    // The ADS pass runs first, so sections started or stopped this tick are seen by the TTM pass.
    run_ads_pass(*scene_, clock_, rng_);
    TtmContext context{*scene_,
                       layers_.frame,
                       layers_.background,
                       layers_.shown,
                       origin_,
                       rng_,
                       data_.archive,
                       data_.walk_sheet,
                       sound_requests_,
                       [this](std::string_view t) { warn(t); }};
    run_ttm_pass(context);
  }
  if (scene_finished(entry)) finish_scene_entry(entry);
}

// Called once per 16 ms unit, apart from tick. The idle countdown stops at 0 rather than going
// negative.
void Engine::advance_clock() {
  ++clock_;
  idle_countdown_ = std::max(idle_countdown_ - 1, 0);
  lower_step_countdown(walker_);
  lower_island_countdowns(island_);
}

}  // namespace ot

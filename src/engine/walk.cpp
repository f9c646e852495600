// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/walk.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "engine/island.h"

namespace ot {

namespace {

using i64 = std::int64_t;

// A word at which the search for the current spot's group marker stops, so markers after it are
// never reached.
constexpr std::int16_t kRouteEnd = -7;  // 0xFFF9
constexpr std::int32_t kLastSpot = 6;

// The island piece the character passes behind, and the last column and row of its box.
constexpr IslandPiece kFrontPiece = kPiece13;
constexpr auto kFrontPieceFrame = static_cast<std::size_t>(kFrontPiece.frame);
constexpr std::int32_t kFrontPieceX = kFrontPiece.x;
constexpr std::int32_t kFrontPieceY = kFrontPiece.y;
constexpr std::int32_t kFrontPieceLastX = kFrontPiece.box_end_x - 1;
constexpr std::int32_t kFrontPieceLastY = kFrontPiece.box_end_y - 1;

const WalkPath* walk_path(const ExecutableTables& data, std::uint64_t index) {
  return index < data.walk_paths.size() ? &data.walk_paths[static_cast<std::size_t>(index)]
                                        : nullptr;
}

const WalkStep* step_of(const ExecutableTables& data, std::uint64_t path, std::uint64_t step) {
  const WalkPath* p = walk_path(data, path);
  if (p == nullptr || step >= p->size()) return nullptr;
  return &(*p)[static_cast<std::size_t>(step)];
}

// A null step only sets the hidden mode; the last position and frame stay in the state.
void take_pose(WalkerState& s, const WalkStep* step) {
  if (step == nullptr) {
    s.pose_mode = kPoseHidden;
    return;
  }
  s.pose_x = step->x;
  s.pose_y = step->y;
  s.pose_frame = step->frame;
  s.pose_mode = step->mirrored ? kPoseMirrored : kPoseNormal;
}

// The standing pose at the current spot for the current heading, from the arrival table when the
// spot is the target, else from the transit table.
void take_standing_pose(WalkerState& s, const ExecutableTables& data, bool arrival) {
  const auto& table = arrival ? data.arrival_pose_paths : data.transit_pose_paths;
  // Any spot outside 0..6 or past the table, or a negative heading, hides him. The heading indexes
  // the spot's pose path, so a heading past that path's end also hides him through step_of.
  if (s.spot < 0 || s.spot > kLastSpot || static_cast<std::size_t>(s.spot) >= table.size() ||
      s.heading < 0) {
    take_pose(s, nullptr);
    return;
  }
  take_pose(s, step_of(data, table[static_cast<std::size_t>(s.spot)],
                       static_cast<std::uint64_t>(s.heading)));
}

// Clearing walking ends the walk, so step starts no new one until he is away from his target spot
// again.
void arrive_if_at_target(WalkerState& s) {
  if (s.spot == s.target_spot) s.walking = false;
}

// The path of a route group: h is spent on the weights in order; when the pairs run out the last
// path visited wins.
// 1992: a group without pairs gives path 0, the empty one: a jump to its end spot.
i64 pick_route_path(std::span<const std::uint16_t> words, std::size_t first, i64 h) {
  // Stays -1 when the group has no pairs, and the final clamp turns that into path 0. Example with
  // words 3, 40, 5, 60 and h = 55: path 3 leaves h = 15, then path 5 leaves h = -45 and wins. With
  // h = 30, path 3 wins at once.
  i64 path = -1;
  for (std::size_t i = first; i < words.size(); i += 2) {
    const auto word = static_cast<std::int16_t>(words[i]);
    if (word < 0) break;
    path = word;
    // A path with no weight after it ends the list and wins.
    if (i + 1 >= words.size()) break;
    h -= static_cast<std::int16_t>(words[i + 1]);
    if (h <= 0) break;
  }
  return std::max<i64>(path, 0);
}

// NoRoute means there is no entry for the walk's start and target spots. NoGroup means the entry
// has no group for the current spot. Chosen means a path or a jump was taken.
enum class RouteChoice { NoRoute, NoGroup, Chosen };

RouteChoice choose_route(WalkerState& s, const ExecutableTables& data, RandomGenerator& rng) {
  // Routes are keyed by where the walk began and where it ends, not by the current spot; the
  // current spot only selects a group inside the entry.
  const auto route = data.walk_routes.find({s.walk_start_spot, s.walk_target_spot});
  if (route == data.walk_routes.end()) return RouteChoice::NoRoute;
  const std::vector<std::uint16_t>& words = route->second;

  std::optional<std::size_t> marker;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto word = static_cast<std::int16_t>(words[i]);
    if (word == kRouteEnd) break;
    // A group marker is the current spot negated, such as -3 for spot 3. Spot 0 gives 0, which is
    // not negative, so spot 0 never has a group.
    if (word < 0 && word == -i64{s.spot}) {
      marker = i;
      break;
    }
  }
  if (!marker) return RouteChoice::NoGroup;

  const i64 h = rng.next16() % 100;
  const i64 p = pick_route_path(words, *marker + 1, h);
  const auto index = static_cast<std::uint64_t>(p);
  const WalkPathInfo info = index < data.walk_path_info.size()
                                ? data.walk_path_info[static_cast<std::size_t>(index)]
                                : WalkPathInfo{};
  s.path_index = index;
  s.turn_heading = info.start_heading;
  s.path_end_heading = info.end_heading;
  s.path_end_spot = info.end_spot;
  s.step_index = 0;
  const WalkPath* path = walk_path(data, index);
  // Only a positive index with a non-empty stored path is walked; path 0, or a missing or empty
  // path, is a jump.
  s.on_path = p > 0 && path != nullptr && !path->empty();
  if (!s.on_path) {
    // An empty path is a jump: no animation.
    s.heading = info.end_heading;
    s.spot = info.end_spot;
    arrive_if_at_target(s);
  }
  return RouteChoice::Chosen;
}

// Takes the current step's pose, then moves to the next step. On the last step, or a missing one,
// it applies the path's end spot and heading instead. For a three-step path, steps 0 and 1 advance
// and step 2 ends the path.
void path_step(WalkerState& s, const ExecutableTables& data) {
  const WalkStep* current = step_of(data, s.path_index, s.step_index);
  take_pose(s, current);
  const WalkPath* path = walk_path(data, s.path_index);
  // A non-null current step implies the path exists, so path is never null when dereferenced here.
  if (current != nullptr && s.step_index + 1 < path->size()) {
    ++s.step_index;
    return;
  }
  s.heading = s.path_end_heading;
  s.spot = s.path_end_spot;
  s.on_path = false;
  arrive_if_at_target(s);
}

void turn(WalkerState& s, const ExecutableTables& data, RandomGenerator& rng) {
  // The sign and size of the difference pick the shorter way round the eight headings, and a half
  // turn picks a side at random. Example: heading 1 toward 7 gives d = -6, so direction -1 turns
  // 1, 0, 7 in two steps.
  const i64 d = i64{s.heading} - s.turn_heading;
  i64 direction = 1;
  if (d == 4 || d == -4) {
    direction = (rng.next16() & 1) != 0 ? -1 : 1;
  } else if ((d >= 1 && d <= 3) || d < -4) {
    direction = -1;
  }
  // Adding 8 before the second modulo keeps a negative sum in 0..7: 0 - 1 gives 7.
  s.heading = static_cast<std::int32_t>((((i64{s.heading} + direction) % 8) + 8) % 8);
  take_standing_pose(s, data, s.spot == s.target_spot);
}

void step(WalkerState& s, const ExecutableTables& data, RandomGenerator& rng) {
  // Off a path, a route is chosen every step while a walk is under way. A new walk starts when he
  // is away from his target, and it records both spots as the route key.
  if (!s.on_path) {
    bool choose = s.walking;
    if (!s.walking && s.spot != s.target_spot) {
      s.walking = true;
      s.walk_start_spot = static_cast<std::uint8_t>(s.spot);
      s.walk_target_spot = static_cast<std::uint8_t>(s.target_spot);
      choose = true;
    }
    // With no group for the current spot he neither turns nor moves this step; NoRoute falls
    // through.
    if (choose && choose_route(s, data, rng) == RouteChoice::NoGroup) return;
  }

  // A facing request is handled only at the target and once any pending turn is done. Either he
  // already faces it and takes the arrival pose, or it becomes the heading to turn to.
  if (s.target_heading != kNoTargetHeading && s.spot == s.target_spot &&
      s.heading == s.turn_heading) {
    if (s.heading == s.target_heading) {
      take_standing_pose(s, data, true);
      s.target_heading = kNoTargetHeading;
    } else {
      s.turn_heading = s.target_heading;
    }
  }

  // Turning comes first; when the turn that completes alignment happens on a path, the path step
  // follows in the same step.
  if (s.heading != s.turn_heading) {
    turn(s, data, rng);
    if (s.on_path && s.heading == s.turn_heading) path_step(s, data);
  } else if (s.on_path) {
    path_step(s, data);
  }
}

// Repaints the front island piece inside the character's rectangle when he stands behind it.
void overdraw_front_piece(Layer& frame, const SpriteSheet& backdrop_sheet, DrawOrigin island, i64 x,
                          i64 y, i64 w, i64 h) {
  if (backdrop_sheet.frames.size() <= kFrontPieceFrame) return;
  const i64 box_x = i64{island.dx} + kFrontPieceX, box_y = i64{island.dy} + kFrontPieceY;
  // 1992: a rectangle that only touches the box's left or top edge counts as overlapping it.
  const bool overlaps = x <= i64{island.dx} + kFrontPieceLastX && x + w >= box_x &&
                        y <= i64{island.dy} + kFrontPieceLastY && y + h >= box_y;
  // No repaint happens without overlap, or when his last row is at or below the box's last row,
  // where he stands in front of the piece.
  if (!overlaps || y + h >= i64{island.dy} + kFrontPieceLastY + 1) return;
  const ClipRect inside{saturate(x), saturate(y), saturate(x + w - 1), saturate(y + h - 1)};
  blit(frame, backdrop_sheet.frames[kFrontPieceFrame], saturate(box_x), saturate(box_y), 0, inside);
}

}  // namespace

void walk_tick(WalkerState& state, const ExecutableTables& walk_data, RandomGenerator& rng,
               Layer& frame, const SpriteSheet& walk_sheet, const SpriteSheet& backdrop_sheet,
               DrawOrigin island) {
  // Only lower_step_countdown lowers the countdown, so after each draw the next step waits
  // kWalkStepInterval units.
  if (state.step_countdown == 0) step(state, walk_data, rng);

  // 1992: an undrawn pose leaves the countdown where it is, so the next tick steps again at once.
  if (state.pose_mode == kPoseHidden || state.pose_frame >= walk_sheet.frames.size()) return;
  const Sprite& sprite = walk_sheet.frames[state.pose_frame];
  const i64 x = i64{island.dx} + state.pose_x, y = i64{island.dy} + state.pose_y;
  blit(frame, sprite, saturate(x), saturate(y),
       state.pose_mode == kPoseMirrored ? kBlitMirrored : 0, ClipRect{});
  overdraw_front_piece(frame, backdrop_sheet, island, x, y, sprite.width, sprite.height);
  state.step_countdown = kWalkStepInterval;
}

void lower_step_countdown(WalkerState& state) {
  // Stops at zero, so a countdown that has run out stays due.
  state.step_countdown = state.step_countdown > 0 ? state.step_countdown - 1 : 0;
}

}  // namespace ot

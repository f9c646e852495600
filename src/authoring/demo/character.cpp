// SPDX-License-Identifier: GPL-3.0-or-later
// The character: his frames in ZEBOWALK.BMP, and the walk data that moves him between the six
// spots of the island.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>

#include "authoring/demo/canvas.h"
#include "authoring/demo/demo.h"

namespace ot::authoring::demo {

namespace {

// ---- Drawing him. A body is a few joints; limbs are two pixels thick.

enum Facing { kAway = 0, kAwayRight = 1, kRight = 2, kTowardsRight = 3, kTowards = 4 };

// Joint positions in the coordinates of a kFigureWidth x kFigureHeight frame; the defaults are the
// plain pose facing us, with feet at row 30 so the darker foot pixel drawn below them lands on row
// 31, the frame's bottom row.
struct Body {
  Facing facing = kTowards;
  Point head{8, 5};
  int torso_top = 10;
  int torso_bottom = 18;
  int torso_left = 5;
  int torso_right = 10;
  // Far limbs are drawn behind the body, near ones in front of it.
  Point far_shoulder{5, 11}, far_hand{4, 18};
  Point near_shoulder{10, 11}, near_hand{11, 18};
  Point far_hip{6, 22}, far_foot{6, 30};
  Point near_hip{9, 22}, near_foot{9, 30};
  int shorts = 4;  // rows of shorts under the shirt
};

// Every arm and leg is a two-pixel skin-coloured line between two joints.
void limb(Canvas& c, Point a, Point b) {
  c.line(a.x, a.y, b.x, b.y, kSkin, 2);
}

// Paints back to front so that overlaps come out right: far arm and leg, torso with stripe and
// shorts, near leg, feet, head and its face or hair, and the near arm last so it crosses the
// torso. Every point is shifted by (ox, oy).
void draw(Canvas& c, const Body& b, int ox = 0, int oy = 0) {
  auto at = [&](Point p) { return Point{p.x + ox, p.y + oy}; };
  limb(c, at(b.far_shoulder), at(b.far_hand));
  limb(c, at(b.far_hip), at(b.far_foot));
  // Torso bounds are inclusive: the default 5..10 gives a torso 6 pixels wide.
  const int w = b.torso_right - b.torso_left + 1;
  c.fill_rect(b.torso_left + ox, b.torso_top + oy, w, b.torso_bottom - b.torso_top + 1, kRed);
  c.fill_rect(b.torso_left + ox, b.torso_top + oy + 3, w, 1, kWhite);  // a stripe
  // Shorts start on the row after torso_bottom; by default rows 19..22, just above the hips at 22.
  c.fill_rect(b.torso_left + ox, b.torso_bottom + 1 + oy, w, b.shorts, kDeepSea);
  limb(c, at(b.near_hip), at(b.near_foot));
  // Feet a shade darker than the legs.
  c.put(b.far_foot.x + ox, b.far_foot.y + oy + 1, kWetSand);
  c.put(b.near_foot.x + ox, b.near_foot.y + oy + 1, kWetSand);
  const Point h = at(b.head);
  c.ellipse(h.x, h.y, 3, 4, kSkin);
  // The head is a skin ellipse 7 x 9 wide; each facing paints hair, eyes or nose over it, and from
  // the back the hair covers nearly all of it.
  switch (b.facing) {
    case kAway:
      c.ellipse(h.x, h.y - 1, 3, 3, kWood);
      break;
    case kAwayRight:
      c.ellipse(h.x - 1, h.y - 1, 3, 3, kWood);
      break;
    case kRight:
      c.fill_rect(h.x - 3, h.y - 4, 5, 2, kWood);
      c.fill_rect(h.x - 3, h.y - 2, 2, 3, kWood);
      c.put(h.x + 2, h.y - 1, kNight);
      // The nose pixel sits at h.x + 4, one past the head's radius of 3, so it sticks out of the
      // profile.
      c.put(h.x + 4, h.y, kSkin);  // the nose
      break;
    case kTowardsRight:
      c.fill_rect(h.x - 3, h.y - 4, 6, 2, kWood);
      c.put(h.x - 3, h.y - 2, kWood);
      c.put(h.x, h.y - 1, kNight);
      c.put(h.x + 2, h.y - 1, kNight);
      break;
    case kTowards:
      c.fill_rect(h.x - 3, h.y - 4, 7, 2, kWood);
      c.put(h.x - 1, h.y - 1, kNight);
      c.put(h.x + 1, h.y - 1, kNight);
      c.put(h.x, h.y + 2, kRed);  // a smile
      break;
  }
  limb(c, at(b.near_shoulder), at(b.near_hand));
}

// The canvas starts filled with 0, so everything around the body stays transparent when the frame
// is stamped.
Frame figure(const Body& b, int w = kFigureWidth, int h = kFigureHeight) {
  Canvas c(w, h);
  draw(c, b);
  return c.take();
}

// kAway and kTowards keep the defaults; the side view narrows the torso and brings both hips to
// one point (8, 22), and the three-quarter views spread the feet to x = 7 and 10.
Body standing(Facing f) {
  Body b;
  b.facing = f;
  if (f == kRight) {
    b.torso_left = 6;
    b.torso_right = 10;
    b.far_shoulder = {7, 11};
    b.far_hand = {6, 18};
    b.near_shoulder = {9, 11};
    b.near_hand = {10, 18};
    b.far_hip = b.near_hip = {8, 22};
    b.far_foot = {7, 30};
    b.near_foot = {9, 30};
  } else if (f == kAwayRight || f == kTowardsRight) {
    b.head.x = f == kTowardsRight ? 9 : 8;
    b.torso_left = 5;
    b.torso_right = 10;
    b.far_foot = {7, 30};
    b.near_foot = {10, 30};
  }
  return b;
}

// Four frames of a step cycle in each of five directions.
Body walking(Facing f, int k) {
  // k must be 0..3, since it indexes kSwing.
  Body b = standing(f);
  static constexpr int kSwing[4] = {3, 0, -3, 0};
  // s swings the legs 3, 0, -3, 0 pixels; on odd k the head drops by one row, which gives a bob.
  const int s = kSwing[k];
  const int lift = k % 2 == 1 ? 1 : 0;
  if (f == kRight || f == kAwayRight || f == kTowardsRight) {
    // Side views: near and far feet move opposite ways from the hips, and hands swing against them
    // at half the amount. For kRight at k = 0, the near foot goes to x = 11 and the far foot to x
    // = 5, the near hand to 9 and the far hand to 7; at k = 2 these reverse (5, 11, 11, 5).
    b.near_foot = {b.near_hip.x + s, 30 - lift};
    b.far_foot = {b.far_hip.x - s, 30};
    b.near_hand = {b.near_shoulder.x - s / 2 + 1, 18};
    b.far_hand = {b.far_shoulder.x + s / 2 - 1, 18};
    b.head.y += lift;
  } else {
    // Towards or away from us: the feet take turns to lift, the arms swing.
    b.far_foot.y = 30 - (k == 0 ? 2 : 0);
    b.near_foot.y = 30 - (k == 2 ? 2 : 0);
    b.far_hand.y = 18 - (k == 2 ? 2 : 0);
    b.near_hand.y = 18 - (k == 0 ? 2 : 0);
    b.head.y += lift;
  }
  return b;
}

Body sitting() {
  Body b = standing(kRight);
  b.head = {7, 14};
  b.torso_top = 19;
  b.torso_bottom = 25;
  b.shorts = 3;
  b.far_shoulder = {7, 20};
  b.far_hand = {12, 25};
  b.near_shoulder = {9, 20};
  b.near_hand = {13, 26};
  b.far_hip = {9, 28};
  b.far_foot = {14, 29};
  b.near_hip = {9, 29};
  b.near_foot = {15, 30};
  return b;
}

Body kneeling() {
  Body b = standing(kRight);
  b.head = {7, 12};
  b.torso_top = 17;
  b.torso_bottom = 23;
  b.shorts = 3;
  b.far_shoulder = {7, 18};
  b.far_hand = {6, 24};
  b.near_shoulder = {9, 18};
  b.near_hand = {13, 22};
  b.far_hip = {7, 27};
  b.far_foot = {4, 30};
  b.near_hip = {9, 27};
  b.near_foot = {12, 30};
  return b;
}

// Raised: the hand is at (11, 11), the handle runs up to (13, 6) and the head is a 4 x 3 block
// above it. Lowered: the hammer lies by the feet.
Frame hammer(bool raised) {
  Body b = kneeling();
  Canvas c(kFigureWidth, kFigureHeight);
  if (raised) {
    b.near_hand = {11, 11};
    draw(c, b);
    c.line(11, 11, 13, 6, kWood);
    c.fill_rect(12, 3, 4, 3, kNight);
  } else {
    b.near_hand = {13, 25};
    draw(c, b);
    c.line(13, 25, 15, 28, kWood);
    c.fill_rect(13, 28, 3, 3, kNight);
  }
  return c.take();
}

// The only lying frame: its own 32 x 12 canvas, head on the left, the foot pixel at (31, 7).
Frame asleep() {
  Canvas c(32, 12);
  c.ellipse(4, 7, 3, 3, kSkin);
  c.fill_rect(1, 3, 4, 2, kWood);
  c.fill_rect(8, 5, 11, 5, kRed);
  c.fill_rect(11, 5, 1, 5, kWhite);
  c.fill_rect(19, 5, 4, 5, kDeepSea);
  c.line(23, 7, 30, 8, kSkin, 2);
  c.line(9, 9, 16, 10, kSkin, 2);  // an arm along his side
  c.put(31, 7, kWetSand);
  return c.take();
}

Frame swimming() {
  Canvas c(16, 10);
  c.line(1, 8, 5, 6, kSkin, 2);
  c.line(14, 8, 10, 6, kSkin, 2);
  c.ellipse(8, 4, 3, 3, kSkin);
  c.fill_rect(5, 0, 7, 2, kWood);
  c.put(7, 4, kNight);
  c.put(9, 4, kNight);
  // The white bottom row is the water's surface he swims in.
  c.line(0, 9, 15, 9, kWhite);
  return c.take();
}

Frame leaping() {
  Body b = standing(kRight);
  b.head = {11, 8};
  b.torso_left = 6;
  b.torso_right = 10;
  b.torso_top = 12;
  b.torso_bottom = 19;
  b.far_shoulder = {9, 13};
  b.far_hand = {14, 7};
  b.near_shoulder = {10, 13};
  b.near_hand = {15, 9};
  b.far_hip = {7, 23};
  b.far_foot = {2, 28};
  b.near_hip = {8, 23};
  b.near_foot = {4, 30};
  return figure(b);
}

Frame reading() {
  Body b = standing(kTowards);
  b.far_hand = {5, 15};
  b.near_hand = {10, 15};
  Canvas c(kFigureWidth, kFigureHeight);
  draw(c, b);
  // The sheet is painted after the body, so it hides the hands and upper torso; its three text
  // lines fall on rows 14, 16 and 18.
  c.fill_rect(3, 12, 10, 8, kWhite);
  for (int y = 14; y < 19; y += 2) c.line(5, y, 10, y, kNight);
  return c.take();
}

// A 32 x 32 canvas, so the rod can reach past the figure; the rod tips (31, 6) and (28, 2) are the
// line ends named in the header for kFish and kFishPull.
Frame fishing(bool pulling) {
  Canvas c(32, 32);
  Body b = sitting();
  if (pulling) {
    b.near_hand = {11, 20};
    draw(c, b);
    c.line(11, 20, 18, 8, kWood);
    c.line(18, 8, 28, 2, kWood);
  } else {
    b.near_hand = {12, 22};
    draw(c, b);
    c.line(12, 22, 31, 6, kWood);
  }
  return c.take();
}

// both_up overrides the wave hand, so arms(true, true) and arms(true, false) draw the same frame.
Frame arms(bool both_up, bool wave_up) {
  Body b = standing(kTowards);
  b.near_hand = wave_up ? Point{13, 2} : Point{15, 10};
  if (both_up) {
    b.near_hand = {13, 2};
    b.far_hand = {2, 2};
  }
  return figure(b);
}

Frame looking_out() {
  Body b = standing(kRight);
  b.near_hand = {12, 4};
  Canvas c(kFigureWidth, kFigureHeight);
  draw(c, b);
  return c.take();
}

Frame eating() {
  Body b = standing(kTowards);
  b.far_hand = {6, 9};
  b.near_hand = {10, 9};
  Canvas c(kFigureWidth, kFigureHeight);
  draw(c, b);
  c.ellipse(8, 9, 3, 2, kWood);
  return c.take();
}

// ---- The walk data.

// Moves between spots, each a walk path (13 on, in this order). Some pairs have a second way
// round, picked by weight.
struct Move {
  // Spot numbers 1..6, indices into kSpotFeet.
  int from;
  int to;
  int bend;  // pixels the path bows out by; 0 is straight
};
// Move k becomes walk path kFirstMovePath + k, so the 20 moves are paths 13..32. The normal used
// for the bow flips with the direction of travel, so in a pair with equal bend the two ways bow to
// opposite sides of the straight line.
constexpr Move kMoves[] = {{1, 2, 0}, {2, 1, 0}, {2, 3, 0}, {3, 2, 0},  {2, 4, 0},
                           {4, 2, 0}, {3, 5, 0}, {5, 3, 0}, {4, 5, 0},  {5, 4, 0},
                           {5, 6, 0}, {6, 5, 0}, {3, 4, 0}, {4, 3, 0},  {1, 3, 6},
                           {3, 1, 6}, {2, 3, 8}, {3, 2, 8}, {5, 6, -7}, {6, 5, -7}};
constexpr std::size_t kFirstMovePath = 13;
// Pixels of straight-line distance per walking step.
constexpr int kStepLength = 3;

// The heading of a direction on screen: 0 up (away), 2 right, 4 down (towards us), 6 left.
int heading_of(int dx, int dy) {
  // atan2(dx, -dy) is 0 for straight up on screen and grows clockwise; dividing by 45 degrees and
  // rounding gives the heading. For spot 3 to 4, (54, -28) gives about 62.6 degrees, 1.39, and so
  // heading 1; negative results such as -1 wrap to 7.
  const double a = std::atan2(static_cast<double>(dx), static_cast<double>(-dy));  // 0 = up
  int h = static_cast<int>(std::lround(a / (3.14159265358979 / 4)));
  return (h % 8 + 8) % 8;
}

// The walking frame of a heading and a cycle position, with the mirror bit for 5..7.
std::uint16_t walk_word(int heading, int k) {
  static constexpr std::uint16_t kFirst[5] = {kWalkUp, kWalkUpRight, kWalkRight, kWalkDownRight,
                                              kWalkDown};
  // Headings 5..7 reuse the frames of 3..1 and set bit 15 to mirror them: heading 6 at k = 2 gives
  // kWalkRight + 2 = 7, so the word is 0x8007.
  const int side = heading <= 4 ? heading : 8 - heading;
  const auto frame = static_cast<std::uint16_t>(kFirst[side] + k);
  return heading <= 4 ? frame : static_cast<std::uint16_t>(0x8000u | frame);
}

std::int16_t i16(int v) {
  return static_cast<std::int16_t>(v);
}

// One pose per heading 0..7, with the same mirroring as walk_word. The offset puts the frame's
// feet pixel (8, 31) on the spot.
std::vector<RawWalkStep> standing_poses(int spot) {
  const Point feet = kSpotFeet[static_cast<std::size_t>(spot)];
  std::vector<RawWalkStep> steps;
  for (int h = 0; h < 8; ++h) {
    const auto frame = static_cast<std::uint16_t>(kStand + (h <= 4 ? h : 8 - h));
    steps.push_back({static_cast<std::uint16_t>(h <= 4 ? frame : 0x8000u | frame), i16(feet.x - 8),
                     i16(feet.y - 31)});
  }
  return steps;
}

std::vector<RawWalkStep> walk_steps(const Move& m, int heading) {
  const Point a = kSpotFeet[static_cast<std::size_t>(m.from)];
  const Point b = kSpotFeet[static_cast<std::size_t>(m.to)];
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  // The step count is the rounded length over kStepLength, plus half the bend, and never less than
  // 2. For 2 to 3 the length is hypot(64, 17) = 66.2, which gives 22 steps straight and 26 for the
  // bend-8 way.
  const int n =
      std::max(2, static_cast<int>(std::lround(length / kStepLength)) + std::abs(m.bend) / 2);
  std::vector<RawWalkStep> steps;
  // Steps run from t = 1/n to t = 1, so the starting spot is left out and the last step stands
  // exactly on the target, where the bow is 0.
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    // The bow runs at right angles to the line, largest half way.
    const double bow = m.bend * 4 * t * (1 - t);
    const double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;
    const int x = static_cast<int>(std::lround(a.x + (b.x - a.x) * t + nx * bow));
    const int y = static_cast<int>(std::lround(a.y + (b.y - a.y) * t + ny * bow));
    // The whole path keeps the one heading passed in, even where the bow turns it aside; the four
    // cycle frames repeat in order.
    steps.push_back({walk_word(heading, (i - 1) % 4), i16(x - 8), i16(y - 31)});
  }
  return steps;
}

// For every (from, to): a group for each spot on a shortest way to `to` (in moves), offering
// every move that stays on a shortest way; straight moves weigh more than bowed ones.
std::map<std::pair<int, int>, std::vector<std::uint16_t>> routes() {
  std::map<std::pair<int, int>, std::vector<std::uint16_t>> out;
  for (int to = 1; to <= 6; ++to) {
    // Distances in moves towards `to`, found breadth first along moves taken backwards; index 0
    // stays unused.
    std::array<int, 7> distance;
    distance.fill(-1);
    distance[static_cast<std::size_t>(to)] = 0;
    std::deque<int> queue{to};
    while (!queue.empty()) {
      const int s = queue.front();
      queue.pop_front();
      for (const Move& m : kMoves) {
        if (m.to == s && distance[static_cast<std::size_t>(m.from)] < 0) {
          distance[static_cast<std::size_t>(m.from)] = distance[static_cast<std::size_t>(s)] + 1;
          queue.push_back(m.from);
        }
      }
    }
    for (int from = 1; from <= 6; ++from) {
      if (from == to) continue;
      std::vector<std::uint16_t> words;
      // Spots on the way, nearest to `from` first.
      std::set<int> on_way{from};
      std::vector<int> order{from};
      for (std::size_t i = 0; i < order.size(); ++i) {
        const int s = order[i];
        std::vector<std::pair<std::uint16_t, int>> options;
        for (std::size_t k = 0; k < std::size(kMoves); ++k) {
          const Move& m = kMoves[k];
          // Only moves that bring him exactly one move nearer to `to` count as options.
          if (m.from != s || distance[static_cast<std::size_t>(m.to)] !=
                                 distance[static_cast<std::size_t>(s)] - 1) {
            continue;
          }
          options.emplace_back(static_cast<std::uint16_t>(kFirstMovePath + k), m.bend == 0 ? 3 : 2);
          // The set keeps a spot from getting a second group when two ways lead to it; `to` itself
          // never gets a group.
          if (m.to != to && on_way.insert(m.to).second) order.push_back(m.to);
        }
        int total = 0;
        for (const auto& o : options) total += o.second;
        // Each group opens with the spot number negated in 16 bits (spot 2 gives 0xFFFE), followed
        // by (path, percent) pairs.
        words.push_back(static_cast<std::uint16_t>(-s));
        int left = 100;
        for (std::size_t k = 0; k < options.size(); ++k) {
          // Percentages round down, and the last option takes what is left so they add up to 100.
          // From 2 to 3, the straight path 15 (weight 3) and the bowed path 29 (weight 2) give 60
          // and 40.
          const int w = k + 1 == options.size() ? left : 100 * options[k].second / total;
          words.push_back(options[k].first);
          words.push_back(static_cast<std::uint16_t>(w));
          left -= w;
        }
      }
      words.push_back(0xFFF9);
      out[{from, to}] = words;
    }
  }
  return out;
}

}  // namespace

// The order here fixes the frame numbers in demo.h: 0..4 standing, where Facing equals the
// heading, then the walk cycles at 5, 9, 13, 17 and 21, then the actions 25..39, for
// kWalkFrameCount frames in all.
std::vector<Frame> walk_frames() {
  std::vector<Frame> f;
  for (int h = 0; h <= 4; ++h) f.push_back(figure(standing(static_cast<Facing>(h))));
  for (const Facing d : {kRight, kTowardsRight, kAwayRight, kTowards, kAway}) {
    for (int k = 0; k < 4; ++k) f.push_back(figure(walking(d, k)));
  }
  f.push_back(figure(sitting()));
  f.push_back(arms(false, true));
  f.push_back(arms(false, false));
  f.push_back(hammer(true));
  f.push_back(hammer(false));
  f.push_back(asleep());
  f.push_back(swimming());
  f.push_back(leaping());
  f.push_back(reading());
  f.push_back(fishing(false));
  f.push_back(fishing(true));
  f.push_back(arms(true, true));
  f.push_back(looking_out());
  f.push_back(eating());
  {
    Body b = kneeling();
    b.near_hand = {15, 20};
    f.push_back(figure(b));
  }
  return f;
}

// walk_paths is indexed by path number minus one, while walk_path_info and the two pose tables use
// the path or spot number itself. Spot s gets the same eight standing poses as both path s and
// path s + 6.
void add_walk_data(ExecutableSpec& e) {
  for (std::size_t spot = 1; spot <= 6; ++spot) {
    // Paths 1..6 are the poses where he arrives, 7..12 those where he passes by.
    e.walk_paths[spot - 1] = standing_poses(static_cast<int>(spot));
    e.walk_paths[spot + 5] = standing_poses(static_cast<int>(spot));
    e.walk_path_info[spot] = {0, 0, static_cast<std::uint8_t>(spot)};
    e.walk_path_info[spot + 6] = {0, 0, static_cast<std::uint8_t>(spot)};
    e.arrival_pose_paths[spot] = static_cast<std::uint8_t>(spot);
    e.transit_pose_paths[spot] = static_cast<std::uint8_t>(spot + 6);
  }
  for (std::size_t k = 0; k < std::size(kMoves); ++k) {
    const Move& m = kMoves[k];
    const Point a = kSpotFeet[static_cast<std::size_t>(m.from)];
    const Point b = kSpotFeet[static_cast<std::size_t>(m.to)];
    // The heading comes from the straight line between the two spots and is stored twice in the
    // path info, followed by the destination spot.
    const int h = heading_of(b.x - a.x, b.y - a.y);
    e.walk_paths[kFirstMovePath + k - 1] = walk_steps(m, h);
    e.walk_path_info[kFirstMovePath + k] = {static_cast<std::uint8_t>(h),
                                            static_cast<std::uint8_t>(h),
                                            static_cast<std::uint8_t>(m.to)};
  }
  e.routes = routes();
}

}  // namespace ot::authoring::demo

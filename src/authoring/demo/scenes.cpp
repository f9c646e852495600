// SPDX-License-Identifier: GPL-3.0-or-later
// The demo's scenes: the scene scripts and animations, the props they draw and the catalog
// that tells the scheduler when each one may play.
//
// Every animation draws the character itself (the walker is not drawn while a scene plays) and
// ends where its catalog entry says he ends. The scheduler counts an entry as done as soon as
// every thread its section starts is idle, so scenes that hand over from one thread to the next
// start a blank "bridge" thread (tag 9) that lives until the last thread is under way.
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/exe.h"
#include "authoring/demo/canvas.h"
#include "authoring/demo/demo.h"
#include "authoring/image_writer.h"
#include "authoring/script_assembler.h"

namespace ot::authoring::demo {

namespace {

// ---- Props (PROPS.BMP)

constexpr int kPropFish = 0;     // 14 x 7, facing right
constexpr int kPropBoot = 1;     // 10 x 10
constexpr int kPropBottle = 2;   // 14 x 6, neck to the right
constexpr int kPropLetter = 3;   // 120 x 56
constexpr int kPropShip = 4;     // 56 x 30, bow to the left, waterline at row 28
constexpr int kPropRock = 5;     // 32 x 16
constexpr int kPropPlank = 6;    // 30 x 5
constexpr int kPropBigFish = 7;  // 28 x 14, facing right
constexpr int kPropWeedA = 8;    // 10 x 40
constexpr int kPropWeedB = 9;    // 10 x 40, the same swayed
// Frame 10, the starfish (11 x 11), is stamped into the sea-floor backdrop only.

Frame fish_prop() {
  Canvas c(14, 7);
  c.dither_ellipse(8, 3, 5, 3, kWhite, kSky);
  c.line(0, 0, 3, 3, kRed);
  c.line(0, 6, 3, 3, kRed);
  c.line(0, 1, 0, 5, kRed);
  c.put(11, 2, kNight);
  return c.take();
}

Frame boot_prop() {
  Canvas c(10, 10);
  c.fill_rect(1, 0, 5, 7, kWood);
  c.fill_rect(1, 6, 9, 3, kWood);
  c.fill_rect(1, 9, 9, 1, kNight);
  c.put(4, 2, kSand);
  c.put(4, 4, kSand);
  c.fill_rect(1, 0, 5, 1, kWetSand);
  return c.take();
}

Frame bottle_prop() {
  Canvas c(14, 6);
  c.dither_rect(0, 0, 10, 6, kLeaf, kDarkLeaf);
  c.fill_rect(10, 2, 3, 2, kDarkLeaf);
  c.fill_rect(13, 2, 1, 2, kWood);
  c.fill_rect(3, 2, 5, 2, kWhite);
  c.put(0, 0, kClear);
  c.put(0, 5, kClear);
  return c.take();
}

Frame letter_prop() {
  Canvas c(120, 56, kWhite);
  c.fill_rect(0, 0, 120, 1, kSand);
  c.fill_rect(0, 55, 120, 1, kSand);
  c.fill_rect(0, 0, 1, 56, kSand);
  c.fill_rect(119, 0, 1, 56, kSand);
  c.text(6, 5, "DEAR FINDER,", kNight);
  c.text(6, 16, "I AM STUCK ON", kNight);
  c.text(6, 27, "AN ISLAND TOO.", kNight);
  c.text(40, 42, "- A FRIEND", kDeepSea);
  return c.take();
}

Frame ship_prop() {
  Canvas c(56, 30);
  for (int row = 22; row <= 28; ++row) {
    const int left = 2 + (row - 22);
    const int right = 55 - (row - 22) / 2;
    c.fill_rect(left, row, right - left + 1, 1, row == 22 ? kWood : kNight);
  }
  c.fill_rect(30, 2, 1, 20, kWood);
  for (int row = 5; row <= 19; ++row) c.fill_rect(31, row, 1 + (row - 5) * 3 / 2, 1, kWhite);
  for (int row = 7; row <= 19; ++row) c.fill_rect(29 - (row - 7), row, row - 7 + 1, 1, kWhite);
  c.fill_rect(31, 1, 5, 3, kRed);
  c.put(12, 25, kGlint);
  c.put(20, 25, kGlint);
  return c.take();
}

Frame rock_prop() {
  Canvas c(32, 16);
  c.dither_ellipse(16, 9, 15, 6, kNight, kWetSand);
  c.ellipse(16, 12, 14, 3, kNight);
  c.put(9, 5, kSand);
  c.put(22, 4, kSand);
  return c.take();
}

Frame plank_prop() {
  Canvas c(30, 5, kWood);
  c.line(1, 2, 28, 2, kWetSand);
  c.put(2, 1, kNight);
  c.put(27, 1, kNight);
  return c.take();
}

Frame big_fish_prop() {
  Canvas c(28, 14);
  c.dither_ellipse(16, 7, 10, 6, kRed, kGlint);
  for (int i = 0; i <= 6; ++i) c.fill_rect(0, 7 - i, 6 - i, 1 + 2 * i > 13 ? 13 : 1, kRed);
  c.line(0, 1, 6, 7, kRed, 2);
  c.line(0, 12, 6, 7, kRed, 2);
  c.line(12, 1, 18, 0, kRed);
  c.put(22, 5, kNight);
  c.line(20, 10, 25, 9, kNight);
  return c.take();
}

Frame weed_prop(double phase) {
  Canvas c(10, 40);
  for (int y = 0; y < 40; ++y) {
    const int x =
        4 + static_cast<int>(std::lround(2.0 * std::sin(y / 6.0 + phase) * (40 - y) / 40));
    c.fill_rect(x, y, 2, 1, kLeaf);
    if (y % 7 == 3) c.fill_rect(x + 2, y, 2, 1, kDarkLeaf);
    if (y % 7 == 6) c.fill_rect(x - 2, y, 2, 1, kDarkLeaf);
  }
  return c.take();
}

Frame starfish_prop() {
  Canvas c(11, 11);
  c.line(5, 0, 5, 10, kRed);
  c.line(0, 4, 10, 4, kRed);
  c.line(1, 10, 5, 5, kRed);
  c.line(9, 10, 5, 5, kRed);
  c.ellipse(5, 5, 2, 2, kRed);
  c.put(5, 5, kGlint);
  return c.take();
}

std::vector<Frame> props() {
  std::vector<Frame> frames;
  frames.push_back(fish_prop());
  frames.push_back(boot_prop());
  frames.push_back(bottle_prop());
  frames.push_back(letter_prop());
  frames.push_back(ship_prop());
  frames.push_back(rock_prop());
  frames.push_back(plank_prop());
  frames.push_back(big_fish_prop());
  frames.push_back(weed_prop(0.0));
  frames.push_back(weed_prop(2.0));
  frames.push_back(starfish_prop());
  return frames;
}

// ---- The reef (REEF.SCR): the sea floor seen from under water.

Frame reef_screen() {
  Canvas c(640, 480, kSea);
  c.dither_rect(0, 0, 640, 12, kWhite, kShallows);
  c.fill_rect(0, 12, 640, 70, kShallows);
  c.dither_rect(0, 82, 640, 70, kShallows, kSea);
  c.dither_rect(0, 300, 640, 130, kSea, kDeepSea);
  for (int k = 0; k < 5; ++k) c.line(90 + k * 130, 12, 30 + k * 130, 290, kShallows, 2);
  c.dither_rect(0, 420, 640, 60, kSand, kWetSand);
  for (int x = 0; x < 640; ++x) {
    const int top = 420 + static_cast<int>(std::lround(4.0 * std::sin(x / 23.0)));
    c.dither_rect(x, top, 1, 424 - top + 2, kSand, kWetSand);
  }
  c.dither_ellipse(140, 432, 55, 26, kNight, kDeepSea);
  c.dither_ellipse(545, 440, 70, 22, kNight, kDeepSea);
  c.ellipse(120, 404, 6, 12, kRed);
  c.ellipse(136, 398, 5, 16, kRed);
  c.ellipse(560, 414, 9, 8, kRed);
  c.dither_ellipse(478, 446, 10, 4, kWetSand, kWhite);  // the clam the bubbles rise from
  c.stamp(starfish_prop(), 300, 448);
  c.stamp(starfish_prop(), 40, 458);
  return c.take();
}

// ---- Animation text, built a line at a time

constexpr int kWalkSlot = 0;
constexpr int kPropSlot = 1;

class Ttm {
 public:
  Ttm& op(std::string_view name, std::initializer_list<int> args = {}) {
    text_ += name;
    for (const int a : args) {
      text_ += ' ';
      text_ += std::to_string(a);
    }
    text_ += '\n';
    return *this;
  }
  Ttm& named(std::string_view name, std::string_view resource) {
    text_ += name;
    text_ += " \"";
    text_ += resource;
    text_ += "\"\n";
    return *this;
  }
  // The first page of a thread: its tag and both sheets, so any thread may start first.
  Ttm& begin(int tag) {
    op("tag", {tag});
    op("select_slot", {kPropSlot});
    named("load_bitmap", "PROPS.BMP");
    op("select_slot", {kWalkSlot});
    return named("load_bitmap", "ZEBOWALK.BMP");
  }
  // A thread that draws nothing and only keeps its entry running until it is stopped.
  Ttm& bridge() { return op("tag", {9}).op("delay", {4000}).page(); }
  Ttm& page() { return op("end_page"); }
  Ttm& delay(int d) { return op("delay", {d}); }
  Ttm& colours(int fg, int bg) { return op("colours", {fg, bg}); }
  Ttm& figure(int frame, Point at, bool mirrored = false) {
    return op(mirrored ? "blit_mirrored" : "blit", {at.x, at.y, frame, kWalkSlot});
  }
  Ttm& stand(int heading, Point at) {
    return heading <= 4 ? figure(kStand + heading, at) : figure(kStand + 8 - heading, at, true);
  }
  Ttm& prop(int frame, int x, int y, std::string_view how = "blit") {
    return op(how, {x, y, frame, kPropSlot});
  }
  Ttm& line(int x1, int y1, int x2, int y2) { return op("line", {x1, y1, x2, y2}); }
  // A letter Z of size s in the foreground colour.
  Ttm& zed(int x, int y, int s) {
    line(x, y, x + s + 1, y);
    line(x + s, y, x, y + s);
    return line(x, y + s, x + s + 1, y + s);
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

Point moved(Point p, int dx, int dy) {
  return {p.x + dx, p.y + dy};
}

ArchiveResource ttm(std::string name, const Ttm& script) {
  auto source = assemble_ttm(script.text());
  if (!source) {
    throw std::logic_error(name + " line " + std::to_string(source.error().line) + ": " +
                           source.error().message);
  }
  return {std::move(name), ttm_resource(*source)};
}

ArchiveResource ads(std::string name, std::string_view text) {
  auto source = assemble_ads(text);
  if (!source) {
    throw std::logic_error(name + " line " + std::to_string(source.error().line) + ": " +
                           source.error().message);
  }
  return {std::move(name), ads_resource(*source)};
}

// The text with a copy of its last section under another number: a second catalog entry that
// plays the same scene (at night, say, or as a final) starts that number, so that the two are
// told apart in the trace.
std::string with_copy(std::string_view text, int number) {
  const std::size_t last = text.rfind("\nsection ");
  const std::size_t body = text.find('\n', last + 1);
  return std::string(text) + "\nsection " + std::to_string(number) + std::string(text.substr(body));
}

// ---- Fishing at the right-hand shore (spot 6): a fish, an old boot, or nothing at all.

Ttm rod_ttm() {
  const Point p = scene_figure_at(6);
  const Point line_end{p.x + 31, p.y + 6};
  const Point pull_end{p.x + 28, p.y + 2};
  Ttm t;
  // 1: he sits down, casts and waits for a bite.
  t.begin(1).delay(15).stand(2, p).page();
  t.figure(kSit, p).page();
  const auto waiting = [&](int bob) {
    t.figure(kFish, p).colours(kWhite, kWhite).line(line_end.x, line_end.y, 588, 330 + bob);
    t.colours(kWhite, kRed).op("disc", {585, 327 + bob, 0, 6});
  };
  t.delay(25);
  waiting(0);
  t.page();
  waiting(1);
  t.op("random_delay", {60, 200}).page();
  t.delay(12);
  waiting(0);
  t.page();
  t.figure(kFish, p).colours(kWhite, kWhite).line(line_end.x, line_end.y, 588, 336);
  t.op("end_animation").page();

  const auto pulling = [&](int to_x, int to_y) {
    t.figure(kFishPull, p).colours(kWhite, kWhite).line(pull_end.x, pull_end.y, to_x, to_y);
  };
  const auto splash = [&] {
    t.colours(kWhite, kWhite).op("sound", {kSoundSplash});
    t.op("plot", {581, 331}).op("plot", {590, 329}).op("plot", {595, 332});
  };
  // 2: a fish!
  t.begin(2).delay(10);
  pulling(584, 318);
  t.prop(kPropFish, 578, 316);
  splash();
  t.page();
  t.delay(12);
  pulling(572, 300);
  t.prop(kPropFish, 566, 298, "blit_flipped").page();
  t.delay(40).figure(kCheer, p).prop(kPropFish, p.x + 1, p.y - 6).op("sound", {kSoundChime});
  t.page();
  t.delay(30).stand(4, p).prop(kPropFish, p.x + 9, p.y + 16, "blit_flipped").page();
  t.delay(15).stand(2, p).op("end_animation").page();

  // 3: an old boot, thrown back.
  t.begin(3).delay(10);
  pulling(584, 318);
  t.prop(kPropBoot, 579, 312);
  splash();
  t.page();
  t.delay(12);
  pulling(572, 300);
  t.prop(kPropBoot, 567, 298).page();
  t.delay(45).stand(4, p).prop(kPropBoot, p.x + 10, p.y + 15).page();
  t.delay(8).stand(2, p).prop(kPropBoot, 575, 276, "blit_flipped_mirrored").page();
  t.stand(2, p).prop(kPropBoot, 600, 300, "blit_flipped").page();
  t.delay(15).stand(2, p).colours(kWhite, kShallows).op("disc_alt", {598, 324, 0, 10});
  t.op("sound", {kSoundSplash}).page();
  t.delay(20).stand(2, p).op("end_animation").page();

  // 4: nothing bites; he reels in an empty hook and shrugs at us.
  t.begin(4).delay(15);
  pulling(578, 322);
  t.page();
  t.delay(25).figure(kFish, p).page();
  t.delay(40).stand(4, p).page();
  t.delay(10).stand(2, p).op("end_animation").page();
  t.bridge();
  return t;
}

constexpr std::string_view kFishingAds = R"(
res 1 "ROD.TTM"

section 1
  if_never_started 1 1
    play 1 1 0 1            # he casts and waits
    start 1 9 -3600 1       # bridge to the catch
  end_if
  if_finished 1 1
    random
      play 1 2 0 3          # a fish
      play 1 3 0 2          # an old boot
      nothing 2
    end_random
    if_never_started 1 2
    and
    if_never_started 1 3
      play 1 4 0 1          # nothing at all
    end_if
    stop_thread 1 9 0
  end_if
  end
)";

// ---- Building the raft (spot 5): a plank laid on and nailed fast, five knocks.

Ttm hammer_ttm() {
  const Point p = scene_figure_at(5);
  const Point kneel{p.x - 15, p.y};
  const int plank_x = kneel.x + 16;
  const int plank_y = p.y + 25;
  Ttm t;
  // 1: he lays the plank and kneels with the hammer.
  t.begin(1).delay(20).stand(2, p).prop(kPropPlank, p.x - 4, p.y + 27).page();
  t.figure(kKneel, kneel).prop(kPropPlank, plank_x, plank_y).page();
  t.delay(10).figure(kHammerUp, kneel).prop(kPropPlank, plank_x, plank_y);
  t.op("end_animation").page();
  // 2: one knock.
  t.begin(2).delay(8).figure(kHammerUp, kneel).prop(kPropPlank, plank_x, plank_y).page();
  t.delay(6).prop(kPropPlank, plank_x, plank_y).figure(kHammerDown, kneel);
  t.op("sound", {kSoundKnock}).colours(kSand, kSand);
  t.op("plot", {plank_x + 2, plank_y - 3}).op("plot", {plank_x - 1, plank_y - 5}).page();
  t.delay(4).figure(kHammerUp, kneel).prop(kPropPlank, plank_x, plank_y);
  t.op("end_animation").page();
  // 3: the plank is fast; it stays on the raft for the rest of the day.
  t.begin(3).delay(12).prop(kPropPlank, plank_x, plank_y);
  t.op("copy_to_background", {plank_x, plank_y, 30, 5}).figure(kHammerDown, kneel).page();
  t.delay(30).stand(4, p).page();
  t.delay(30).figure(kCheer, p).op("sound", {kSoundChime}).page();
  t.delay(10).stand(4, p).op("end_animation").page();
  t.bridge();
  return t;
}

constexpr std::string_view kActivityAds = R"(
res 1 "HAMMER.TTM"

section 2                   # he nails a plank to the raft
  if_never_started 1 1
    play 1 1 0 1
    start 1 9 -3600 1
    draw_first 1 9 0
  end_if
  if_finished 1 1
  or
  if_finished 1 2
  and
  if_not_held 1 3
    continue_section 4      # the next knock, unless the plank is fast
  end_if
  if_held 1 3
    play 1 3 0 1            # done: he looks at his work
    stop_thread 1 9 0
  end_if
  end

section 4                   # one knock a visit, five in all
  while_counter 4
    start 1 2 0 1
    stop
  end_loop
  hold 1 3 0                # the last knock: the plank is fast
  stop
  end
)";

// ---- A nap under the palm (spot 3): snores, then a coconut.

Ttm nap_ttm() {
  const Point p = scene_figure_at(3);
  const Point lying{p.x - 7, p.y + 19};  // 32 x 12, bottom on his feet's row
  Ttm t;
  // 1: he lies down in the shade and sleeps until stopped.
  t.begin(1).delay(20).stand(4, p).page();
  t.delay(25).figure(kSit, p).page();
  t.op("mark", {5}).figure(kSleep, lying).op("jump", {5}).page();
  // 2: one snore: a pause, then Z letters rising from his head.
  t.op("tag", {2}).delay(40).page();
  t.delay(15).colours(kWhite, kWhite).zed(lying.x + 2, lying.y - 8, 3).op("sound", {kSoundSnore});
  t.page();
  t.colours(kWhite, kWhite).zed(lying.x - 2, lying.y - 18, 5).page();
  t.colours(kWhite, kWhite).zed(lying.x - 6, lying.y - 30, 7).op("end_animation").page();
  // 3: a coconut drops on his head; he sits up dazed and eats it.
  t.begin(3).delay(4).colours(kNight, kWood);
  for (int y : {180, 205, 232, 262, 290}) {
    t.figure(kSleep, lying).op("disc", {lying.x + 1, y, 0, 7}).page();
  }
  const auto dazed = [&] {
    t.colours(kGlint, kGlint).op("plot", {p.x + 2, p.y + 14}).op("plot", {p.x + 12, p.y + 12});
    t.op("plot", {p.x + 7, p.y + 10});
  };
  t.delay(20).figure(kSleep, lying).colours(kNight, kWood).op("disc", {lying.x + 10, 296, 0, 7});
  t.op("sound", {kSoundBonk}).page();
  t.delay(35).figure(kSit, p).colours(kNight, kWood).op("disc", {p.x + 20, p.y + 24, 0, 7});
  dazed();
  t.page();
  t.delay(40).figure(kEat, p).page();
  t.figure(kEat, p).page();
  t.delay(20).stand(4, p).op("end_animation").page();
  t.bridge();
  return t;
}

constexpr std::string_view kNapAds = R"(
res 1 "NAP.TTM"

section 1
  if_never_started 1 1
    play 1 1 0 1            # he lies down in the shade of the palm
    play 1 2 5 1            # and snores, five times over
    start 1 9 -3600 1
  end_if
  if_finished 1 2
    stop_thread 1 1 0
    play 1 3 0 1            # a coconut wakes him
    stop_thread 1 9 0
  end_if
  end
)";

// ---- A swim off the left-hand shore (spot 1).

Ttm swim_ttm() {
  const Point p = scene_figure_at(1);
  Ttm t;
  // 1: he dives in, swims out, turns and climbs back out.
  t.begin(1).delay(20).stand(6, p).page();
  t.delay(6);
  t.figure(kJump, moved(p, -13, -2), true).page();
  t.figure(kJump, moved(p, -27, 5), true).page();
  t.figure(kJump, moved(p, -39, 18), true).page();
  t.delay(8);
  for (int i = 0; i < 16; ++i) t.figure(kSwim, {262 - 4 * i, 322 + i % 2}, true).page();
  for (int i = 0; i < 17; ++i) t.figure(kSwim, {200 + 4 * i, 322 + i % 2}).page();
  t.delay(15).stand(2, {282, 292}).page();
  t.delay(12);
  for (int i = 0; i < 3; ++i) {
    t.stand(4, p).colours(kShallows, kShallows);
    t.op("plot", {p.x - 2, p.y + 8 + 4 * i}).op("plot", {p.x + 17, p.y + 12 + 4 * i});
    t.op("plot", {p.x + 6, p.y - 3 + 5 * i}).page();
  }
  t.delay(15).stand(4, p).op("end_animation").page();
  // 2: the splash where he went in.
  t.op("tag", {2}).delay(38).page();
  t.delay(5)
      .colours(kWhite, kShallows)
      .op("disc_alt", {256, 316, 0, 12})
      .op("sound", {kSoundSplash});
  t.page();
  t.op("disc", {252, 314, 0, 18}).page();
  t.delay(6).colours(kWhite, kWhite).op("outline", {248, 326, 28, 4}).page();
  t.op("outline", {242, 327, 40, 5}).op("end_animation").page();
  // 3: a fish jumps near him.
  t.begin(3).delay(6);
  for (const Point at : {Point{228, 326}, Point{232, 316}, Point{238, 312}, Point{244, 318}}) {
    t.prop(kPropFish, at.x, at.y).page();
  }
  t.colours(kWhite, kWhite).op("plot", {250, 328}).op("plot", {254, 327}).op("end_animation");
  t.page();
  return t;
}

constexpr std::string_view kSwimAds = R"(
res 1 "SWIM.TTM"

section 1
  if_never_started 1 1
    play 1 1 0 1            # he dives in and swims a round
    play 1 2 0 1            # splash
    draw_last 1 2 0
  end_if
  if_playing 1 1
  and
  if_idle 1 3
    random
      play 1 3 0 1          # a fish jumps
      nothing 120
    end_random
  end_if
  end
)";

// ---- A message in a bottle drifts ashore at spot 6; a gull may fly over.

Ttm bottle_ttm() {
  const Point p = scene_figure_at(6);
  Ttm t;
  // 1: the bottle drifts in from the open sea.
  t.begin(1).delay(12);
  for (int i = 0; i < 12; ++i) {
    t.stand(2, p).prop(kPropBottle, 640 - 6 * i, 331 + i % 2, i % 3 == 2 ? "blit_flipped" : "blit");
    t.page();
  }
  t.delay(20).stand(2, p).prop(kPropBottle, 568, 327).op("end_animation").page();
  // 2: he picks it up and reads the letter.
  t.begin(2).delay(25).figure(kKneel, p).prop(kPropBottle, 568, 327).page();
  t.delay(20).stand(4, p).prop(kPropBottle, p.x + 8, p.y + 16).page();
  t.delay(30).figure(kRead, p).page();
  t.delay(150).figure(kRead, p).prop(kPropLetter, 420, 140).colours(kWood, kWood);
  t.op("outline", {419, 139, 122, 58}).op("sound", {kSoundChime}).page();
  t.delay(20).figure(kRead, p).page();
  t.stand(4, p).page();
  t.delay(10).stand(2, p).op("end_animation").page();
  // 3: a gull flies over, flapping.
  t.op("tag", {3}).delay(6).colours(kWhite, kWhite);
  for (int i = 0; i < 20; ++i) {
    const int x = 620 - 24 * i;
    const int y = 120 + (i * 3) % 7;
    const int wing = i % 2 == 0 ? -4 : 2;
    t.line(x - 6, y + wing, x, y).line(x, y, x + 7, y + wing);
    if (i == 2) t.op("sound", {kSoundTweet});
    t.page();
  }
  t.op("end_animation").page();
  t.bridge();
  return t;
}

constexpr std::string_view kBottleAds = R"(
res 1 "BOTTLE.TTM"

section 1
  if_never_started 1 1
    play 1 1 0 1            # a bottle drifts ashore
    start 1 9 -3600 1
  end_if
  if_never_started 1 3
  and
  if_playing 1 1
    random
      play 1 3 0 1          # a gull flies over
      nothing 60
    end_random
  end_if
  if_finished 1 3
  and
  if_playing 1 1
    reset 1 3 0             # it may come again
  end_if
  if_finished 1 1
    play 1 2 0 1            # he reads the letter
    stop_thread 1 9 0
  end_if
  end
)";

// ---- Night: stargazing at spot 2 and a shooting star. The island sits at the fixed place of
// layout code 2, so screen positions are known: script + (1, 20).

constexpr Point kStars[] = {{40, 20},   {95, 60},   {150, 15},  {210, 45}, {260, 90},
                            {330, 30},  {390, 70},  {450, 20},  {520, 55}, {585, 35},
                            {610, 100}, {120, 120}, {480, 115}, {20, 140}};

Ttm stars_ttm() {
  const Point p = scene_figure_at(2);
  const Point origin{1, 20};
  Ttm t;
  const auto stars = [&](int skip, int colour) {
    t.colours(colour, colour);
    for (std::size_t i = 0; i < std::size(kStars); ++i) {
      if (skip != 0 && i % 3 == static_cast<std::size_t>(skip)) continue;
      t.op("plot", {kStars[i].x, kStars[i].y});
    }
  };
  // 1: he sits down and looks up, for as long as it takes.
  t.begin(1).delay(20).stand(2, p).page();
  t.delay(30).figure(kSit, p).page();
  t.op("mark", {4}).figure(kSit, p).op("jump", {4}).page();
  // 2: the stars twinkle.
  t.op("tag", {2}).delay(20);
  stars(0, kGlint);
  t.page();
  stars(1, kWhite);
  t.page();
  stars(2, kGlint);
  t.op("end_animation").page();
  // 3: a shooting star; each page brings back the last picture's streak as its trail.
  t.op("tag", {3}).delay(4).op("save_zone", {430, 10, 200, 110}).op("sound", {kSoundChime});
  Point previous{0, 0};
  for (int i = 0; i < 6; ++i) {
    const Point head{600 - 32 * i, 20 + 16 * i};
    if (i > 0) {
      t.op("copy_zone", {previous.x + origin.x - 2, previous.y + origin.y - 14, 30, 18, 0, 1});
    }
    t.colours(kWhite, kWhite).line(head.x + 24, head.y - 12, head.x, head.y);
    t.colours(kGlint, kGlint).op("plot", {head.x, head.y}).page();
    previous = head;
  }
  t.op("restore_zone", {430, 10, 200, 110}).op("end_animation").page();
  // 4: he jumps up and makes a wish.
  t.begin(4).delay(40).figure(kCheer, p);
  stars(0, kGlint);
  t.page();
  t.delay(30).stand(4, p);
  stars(0, kGlint);
  t.page();
  t.delay(25).figure(kWaveUp, p);
  stars(1, kGlint);
  t.page();
  t.figure(kWaveDown, p);
  stars(2, kGlint);
  t.page();
  t.delay(20).stand(4, p);
  stars(0, kGlint);
  t.op("end_animation").page();
  return t;
}

constexpr std::string_view kStarsAds = R"(
res 1 "STARS.TTM"

section 1
  play 1 1 0 1              # he sits down under the stars
  play 1 2 -1800 1          # they twinkle a while
  restart_section 2         # the watch for a falling star
  later_passes
  if_finished 1 3
    stop_section 2
    stop_thread 1 1 0
    stop_thread 1 2 0
    play 1 4 0 1            # he makes a wish
  end_if
  end

section 2                   # now and then a star falls
  if_idle 1 3
    random
      play 1 3 0 1
      nothing 40
    end_random
  else
    nop                     # one is falling already
  end_if
  end
)";

// ---- The sunset, watched from spot 2 (layout code 2: the horizon at script y 180).

Ttm sunset_ttm() {
  const Point p = scene_figure_at(2);
  constexpr int kHorizonY = 180;
  Ttm t;
  // 1: he sits and watches, for as long as it takes.
  t.begin(1).delay(20).stand(2, p).page();
  t.delay(40).figure(kSit, p).page();
  t.op("mark", {4}).figure(kSit, p).op("jump", {4}).page();
  // 2: the sun sinks into the sea.
  t.op("tag", {2}).delay(14);
  for (int i = 0; i < 26; ++i) {
    const int y = 60 + 5 * i;
    t.op("clip", {0, 0, 639, kHorizonY - 1}).colours(kRed, kGlint);
    t.op("disc", {470, y, 0, 26});
    t.op("clip", {0, 0, 639, 479});
    if (i > 8) {
      t.colours(kRed, kRed).op("box", {440 - i, 150, 60 + 2 * i, 1});
      const int width = 6 + i;
      t.colours(kGlint, kGlint).line(483 - width, kHorizonY + 4, 483 + width, kHorizonY + 4);
      t.colours(kRed, kRed).line(486 - width / 2, kHorizonY + 9, 480 + width / 2, kHorizonY + 9);
    }
    if (i == 20) t.op("sound", {kSoundChime});
    t.page();
  }
  t.op("end_animation").page();
  // 3: good night: he stands, waves to us and the sheets go.
  t.begin(3).delay(30).stand(4, p).page();
  t.figure(kWaveUp, p).page();
  t.figure(kWaveDown, p).page();
  t.delay(20).stand(4, p).op("select_slot", {kPropSlot}).op("free_bitmap");
  t.op("end_animation").page();
  // 4: glints on the evening sea.
  t.op("tag", {4}).delay(18).colours(kGlint, kGlint);
  t.op("plot", {400, 200}).op("plot", {530, 214}).op("plot", {455, 232}).page();
  t.op("plot", {420, 210}).op("plot", {505, 203}).op("plot", {560, 226}).page();
  t.op("end_animation").page();
  return t;
}

constexpr std::string_view kSunsetAds = R"(
res 1 "SUNSET.TTM"

section 1
  play 1 1 0 1              # he sits down to watch
  play 1 2 0 1              # the sun goes down
  play 1 4 -3000 1          # the sea glitters
  draw_first 1 4 0
  later_passes
  if_finished 1 2
    stop_thread 1 1 0
    reset 1 4 0
    play 1 3 0 1            # good night
  end_if
  end
)";

// ---- Under water: the reef on its own screen (no island, origin at the screen's corner).

Ttm reef_ttm() {
  Ttm t;
  // 1: the reef itself, its weed swaying until the scene ends.
  t.op("tag", {1}).named("load_screen", "REEF.SCR");
  t.op("select_slot", {kPropSlot}).named("load_bitmap", "PROPS.BMP").delay(1).page();
  const auto weeds = [&](int frame) {
    for (const Point at : {Point{60, 384}, Point{205, 392}, Point{380, 396}, Point{590, 386}}) {
      t.prop(frame, at.x, at.y);
    }
  };
  t.op("mark", {7}).delay(40);
  weeds(kPropWeedA);
  t.page();
  weeds(kPropWeedB);
  t.op("jump", {7}).page();
  // 2: he dives down, looks at the starfish and swims back up.
  t.begin(2).delay(6).op("sound", {kSoundSplash});
  for (int i = 0; i < 7; ++i) t.op("blit_flipped", {90, -30 + 25 * i, kJump, kWalkSlot}).page();
  for (int i = 0; i < 32; ++i) {
    const int x = 90 + 10 * i;
    const int y = 140 + (i / 2) % 2;
    t.figure(kJump, {x, y});
    if (i % 8 == 4) {
      t.colours(kWhite, kShallows).op("disc", {x + 14, y - 8, 0, 5}).op("sound", {kSoundBubble});
    }
    t.page();
  }
  for (int i = 0; i < 21; ++i) {
    t.op("blit_flipped_mirrored", {400 - 5 * i, 140 + 10 * i, kJump, kWalkSlot}).page();
  }
  t.delay(30).figure(kJump, {296, 352}, true).page();
  t.colours(kWhite, kShallows).figure(kJump, {296, 352}, true).op("disc", {292, 344, 0, 6}).page();
  t.delay(6);
  for (int i = 0; i < 34; ++i) t.figure(kJump, {300 + 10 * i, 350 - 23 * i / 2}).page();
  t.op("end_animation").page();
  // 3: bubbles rising from the clam, each leaving the last picture's bubble as a trail.
  t.begin(3).delay(5).op("sound", {kSoundBubble});
  for (int i = 0; i < 8; ++i) {
    const int y = 432 - 16 * i;
    if (i > 0) t.op("copy_zone", {470, y + 10, 20, 12, 0, 1});
    t.colours(kWhite, kShallows).op("disc", {476 + i % 2 * 2, y, 0, 5});
    t.op("disc_alt", {482 - i % 2 * 2, y + 8, 0, 4}).page();
  }
  t.op("end_animation").page();
  // 4: a shoal crosses to the right.
  t.begin(4).delay(5);
  for (int x = -40; x <= 680; x += 8) {
    t.prop(kPropFish, x, 250).prop(kPropFish, x - 16, 259).prop(kPropFish, x - 5, 268).page();
  }
  t.op("end_animation").page();
  // 5: a big fish patrols to the left.
  t.begin(5).delay(6);
  for (int x = 680; x >= -40; x -= 6)
    t.prop(kPropBigFish, x, 330 + (x / 30) % 2, "blit_mirrored").page();
  t.op("end_animation").page();
  return t;
}

constexpr std::string_view kReefAds = R"(
res 1 "REEF.TTM"

section 1
  if_never_started 1 2
    play 1 1 0 1            # the reef
    play 1 2 0 1            # he dives down to it
    play 1 4 -6000 1        # a shoal passes
    play 1 5 -6000 1        # and a big fish
    draw_last 1 2 0
  end_if
  while_playing 1 2
    if_idle 1 3
      random
        play 1 3 0 1        # bubbles from the clam
        nothing 25
      end_random
    end_if
  end_loop
  stop_thread 1 1 0         # he is gone: so is the view
  stop_thread 1 3 0
  stop_thread 1 4 0
  stop_thread 1 5 0
  end
)";

// ---- The ship. The island sits at the left (layout code 1) and the scene is drawn 272 pixels
// further right, out in the open sea; he stands at spot 6, 272 pixels left in these terms.

Ttm ship_ttm() {
  const Point p = moved(scene_figure_at(6), -272, 0);
  constexpr int kHorizonY = 170;
  constexpr int kShipTop = kHorizonY - 27;
  Ttm t;
  // 1: he shades his eyes: a sail!
  t.begin(1).delay(30).stand(2, p).page();
  t.delay(40).figure(kLookOut, p).page();
  t.figure(kLookOut, p).op("end_animation").page();
  // 2: the ship comes along the horizon, sounds its horn for nobody, and goes away over it.
  t.begin(2).delay(10);
  for (int i = 0; i < 40; ++i) t.prop(kPropShip, 640 - 7 * i, kShipTop).page();
  t.prop(kPropShip, 360, kShipTop).op("sound", {kSoundWhistle}).page();
  t.delay(12).op("clip", {0, 0, 639, kHorizonY});
  for (int i = 0; i < 30; ++i) t.prop(kPropShip, 360 + 4 * i, kShipTop + i, "blit_mirrored").page();
  t.op("end_animation").page();
  // 3: one wave of the arm.
  t.begin(3).delay(10).figure(kWaveUp, p).page();
  t.figure(kWaveDown, p).op("end_animation").page();
  // 4: he gives up and sits down.
  t.begin(4).delay(30).stand(4, p).page();
  t.delay(80).figure(kSit, p).page();
  t.delay(20).stand(4, p).op("end_animation").page();
  t.bridge();
  return t;
}

constexpr std::string_view kShipAds = R"(
res 1 "SHIP.TTM"

section 1
  play 1 1 0 1              # he shades his eyes
  play 1 2 0 1              # a ship on the horizon
  start 1 9 -3600 1
  later_passes
  if_finished 1 1
    play 1 3 10 1           # he waves and waves
  end_if
  if_finished 1 3
    if_playing 1 2
      play 1 3 4 1          # still there: he waves on
    else
      play 1 4 0 1          # gone
      stop_thread 1 9 0
    end_if
  end_if
  if_finished 1 2
  and
  if_playing 1 3
    stop_thread 1 3 0
    play 1 4 0 1
    stop_thread 1 9 0
  end_if
  end
)";

// ---- The tally of days on a rock by spot 2: one thread and one section for each story day.

// The story runs eleven days: after day 11 the day count starts again at 1, so a scene for a
// twelfth day could never be picked.
constexpr int kTallyDays = 11;

Ttm tally_ttm() {
  const Point p = scene_figure_at(2);
  const Point kneel{p.x - 3, p.y};
  const int rock_x = p.x - 33;
  const int rock_y = p.y + 16;
  const int mark_top = rock_y + 4;
  Ttm t;
  // Marks in groups of five, the fifth struck across the other four.
  const auto marks = [&](int count, bool half_last) {
    t.prop(kPropRock, rock_x, rock_y).colours(kWhite, kWhite);
    for (int k = 0; k < count; ++k) {
      const int base = rock_x + 4 + (k / 5) * 11;
      const int bottom = half_last && k == count - 1 ? mark_top + 4 : mark_top + 7;
      if (k % 5 == 4) {
        t.line(base - 1, mark_top + 7, base + 8, mark_top - 1);
      } else {
        t.line(base + 2 * (k % 5), mark_top, base + 2 * (k % 5), bottom);
      }
    }
  };
  for (int day = 1; day <= kTallyDays; ++day) {
    t.begin(day).delay(25).stand(6, p);
    marks(day - 1, false);
    t.page();
    t.delay(15).figure(kKneel, kneel, true);
    marks(day - 1, false);
    t.page();
    t.figure(kKneel, kneel, true);
    marks(day, true);
    t.op("sound", {kSoundKnock}).page();
    t.figure(kKneel, kneel, true);
    marks(day, false);
    t.op("sound", {kSoundKnock}).page();
    t.delay(60).stand(4, p);
    marks(day, false);
    t.page();
    t.delay(25);
    if (day == kTallyDays) {
      t.figure(kCheer, p).op("sound", {kSoundChime});
    } else {
      t.stand(4, p);
    }
    marks(day, false);
    t.op("end_animation").page();
  }
  return t;
}

// Each day's section goes to the rock in its own way, so that between them the story days run
// every kind of loop and test the scene scripts know: a worked example for script writers.
std::string tally_ads() {
  std::string text = "res 1 \"TALLY.TTM\"\n";
  for (int day = 1; day <= kTallyDays; ++day) {
    const std::string n = "1 " + std::to_string(day);
    text += "\nsection " + std::to_string(day) + "\n";
    switch (day % 4) {
      case 1:  // a loop that runs once
        text += "  while_never_started " + n + "\n    play " + n + " 0 1\n  end_loop\n";
        text += "  while_finished " + n + "     # a finished tally ends the scene first\n";
        text += "    nop\n  end_loop\n";
        break;
      case 2:  // later visits come straight back to the loop, counting
        // (a condition straight after another joins its chain: the nop keeps them apart)
        text += "  if_counter 0\n    nop\n    if_never_started " + n + "\n      play " + n;
        text += " 0 1\n";
        text += "    end_if\n  end_if\n";
        text += "  while_started " + n + "\n    nop\n  end_loop\n";
        break;
      case 3:  // one loop hands over to the next
        text += "  while_idle " + n + "\n    play " + n + " 0 1\n  end_loop\n";
        text += "  while_not_held " + n + "\n    nop\n    if_started " + n + "\n      nop\n";
        text += "    end_if\n  end_loop\n";
        break;
      default:  // a loop that never runs: he is never held here
        text += "  if_never_started " + n + "\n    play " + n + " 0 1\n  end_if\n";
        text += "  while_held " + n + "\n    nop\n  end_loop\n";
        break;
    }
    text += "  end\n";
  }
  return text;
}

// ---- The catalog

constexpr std::uint8_t kFishing = 1;
constexpr std::uint8_t kActivity = 2;
constexpr std::uint8_t kNap = 3;
constexpr std::uint8_t kSwim = 4;
constexpr std::uint8_t kBottle = 5;
constexpr std::uint8_t kStarsScene = 6;
constexpr std::uint8_t kSunset = 7;
constexpr std::uint8_t kReef = 8;
constexpr std::uint8_t kShip = 9;
constexpr std::uint8_t kTally = 10;

struct Entry {
  std::uint8_t ads;
  std::uint8_t section;
  std::uint32_t flags;
  std::uint8_t weight;
  std::uint8_t spot;
  std::uint8_t heading;
  std::uint8_t end_heading;
  std::uint8_t cost;
  std::uint8_t from;
  std::uint8_t to;
};

CatalogRecord record(const Entry& e, std::uint8_t story_day = 0) {
  CatalogRecord r;
  r.weight = e.weight;
  r.start_spot = e.spot;
  r.start_heading = e.heading;
  r.end_spot = e.spot;
  r.end_heading = e.end_heading;
  r.cost = e.cost;
  r.window_start = e.from;
  r.window_end = e.to;
  r.story_day = story_day;
  r.flags = e.flags;
  r.ads_number = e.ads;
  r.section = e.section;
  return r;
}

// Phases are half hours since the session's start; 12 to 15 show the night screen anyway.
// Scenes that reach into the water at the island's edge ask for low tide, where the sand ends
// where they draw; scenes that draw on the horizon ask for a fixed island place.
std::vector<CatalogRecord> catalog() {
  const Entry everyday[] = {
      {kFishing, 1, kFlagOpener | kFlagFiller | kFlagLowTide, 12, 6, 2, 2, 40, 0, 12},
      {kActivity, 2, kFlagFiller | kFlagRepeat | kFlagLowTide, 10, 5, 2, 4, 30, 0, 12},
      {kNap, 1, kFlagOpener | kFlagFiller | kFlagNoHoliday, 10, 3, 4, 4, 45, 0, 10},
      {kSwim, 1, kFlagFiller | kFlagLowTide | kFlagNoRaft | kFlagLayout8, 8, 1, 6, 4, 40, 0, 11},
      {kBottle, 1, kFlagFiller | kFlagLowTide | kFlagLayout4, 8, 6, 2, 2, 45, 0, 12},
      {kBottle, 2, kFlagFinal | kFlagLowTide, 10, 6, 2, 2, 45, 0, 16},
      {kNap, 2, kFlagOpener | kFlagFiller | kFlagNoHoliday | kFlagNight, 10, 3, 4, 4, 45, 10, 16},
      {kFishing, 2, kFlagFiller | kFlagLowTide | kFlagNight, 8, 6, 2, 2, 40, 12, 16},
      {kStarsScene, 1, kFlagFinal | kFlagNight | kFlagNoSeaLife | kFlagLayoutFixedRight, 12, 2, 2,
       4, 50, 10, 16},
      {kSunset, 1, kFlagFinal | kFlagLayoutFixedRight, 12, 2, 2, 4, 50, 6, 12},
      {kReef, 1, kFlagOpener | kFlagFinal | kFlagNoIsland, 3, 3, 4, 4, 60, 0, 16},
      {kShip, 1, kFlagSpecial | kFlagOpener | kFlagLayoutLeft | kFlagShifted, 30, 6, 2, 4, 50, 0,
       10},
      {kIdleEntry, 1, kFlagFiller | kFlagLayout16, 5, 4, 3, 3, 15, 0, 16},
      {kIdleEntry, 2, kFlagOpener | kFlagFiller | kFlagLayout32, 6, 2, 4, 4, 15, 0, 16},
      {kIdleEntry, 3, kFlagFiller | kFlagRepeat, 5, 5, 5, 5, 12, 0, 16},
  };
  std::vector<CatalogRecord> records;
  for (const Entry& e : everyday) records.push_back(record(e));
  for (int day = 1; day <= kTallyDays; ++day) {
    // There is no raft yet on the first day.
    const std::uint32_t flags = kFlagFinal | (day == 1 ? kFlagNoRaft : 0);
    const Entry e{kTally, static_cast<std::uint8_t>(day), flags, 10, 2, 6, 4, 40, 0, 16};
    records.push_back(record(e, static_cast<std::uint8_t>(day)));
  }
  return records;
}

std::vector<AdsNameRecord> ads_names() {
  return {{kFishing, "FISHING.ADS"}, {kActivity, "ACTIVITY.ADS"}, {kNap, "NAP.ADS"},
          {kSwim, "SWIM.ADS"},       {kBottle, "BOTTLE.ADS"},     {kStarsScene, "STARS.ADS"},
          {kSunset, "SUNSET.ADS"},   {kReef, "REEF.ADS"},         {kShip, "SHIP.ADS"},
          {kTally, "TALLY.ADS"}};
}

}  // namespace

Scenes scenes() {
  Scenes s;
  const std::vector<Frame> sheet = props();
  s.resources.push_back({"PROPS.BMP", bitmap_resource(sheet)});
  s.resources.push_back({"REEF.SCR", screen_resource(reef_screen())});

  s.resources.push_back(ads("FISHING.ADS", with_copy(kFishingAds, 2)));
  s.resources.push_back(ttm("ROD.TTM", rod_ttm()));
  s.resources.push_back(ads("ACTIVITY.ADS", kActivityAds));
  s.resources.push_back(ttm("HAMMER.TTM", hammer_ttm()));
  s.resources.push_back(ads("NAP.ADS", with_copy(kNapAds, 2)));
  s.resources.push_back(ttm("NAP.TTM", nap_ttm()));
  s.resources.push_back(ads("SWIM.ADS", kSwimAds));
  s.resources.push_back(ttm("SWIM.TTM", swim_ttm()));
  s.resources.push_back(ads("BOTTLE.ADS", with_copy(kBottleAds, 2)));
  s.resources.push_back(ttm("BOTTLE.TTM", bottle_ttm()));
  s.resources.push_back(ads("STARS.ADS", kStarsAds));
  s.resources.push_back(ttm("STARS.TTM", stars_ttm()));
  s.resources.push_back(ads("SUNSET.ADS", kSunsetAds));
  s.resources.push_back(ttm("SUNSET.TTM", sunset_ttm()));
  s.resources.push_back(ads("REEF.ADS", kReefAds));
  s.resources.push_back(ttm("REEF.TTM", reef_ttm()));
  s.resources.push_back(ads("SHIP.ADS", kShipAds));
  s.resources.push_back(ttm("SHIP.TTM", ship_ttm()));
  s.resources.push_back(ads("TALLY.ADS", tally_ads()));
  s.resources.push_back(ttm("TALLY.TTM", tally_ttm()));

  s.catalog = catalog();
  s.ads_names = ads_names();
  return s;
}

}  // namespace ot::authoring::demo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ads.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ot {
namespace {

using Words = std::vector<std::uint16_t>;

// Writes each word low byte first, the layout of an ADS program.
std::vector<std::uint8_t> bytes_of(const Words& words) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Words repeat(const Words& part, int times) {
  Words all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Gives a negative int its 16-bit two's complement, so w(-1) is 0xFFFF and w(-5) is 0xFFFB.
constexpr std::uint16_t w(int value) {
  return static_cast<std::uint16_t>(value);
}

// Commands.
Words play(std::uint16_t tag, int a2 = 0, int weight = 0) {
  // Opcode 0x2005 with slot 1, then the tag, a2 and the weight that a random block uses for this
  // command.
  return {0x2005, 1, tag, w(a2), w(weight)};
}
const Words kTrue = {0x1380, 5};  // 5 >= the section counter (0)
// Holds -1 as 0xFFFF; with the section counter at 0 this condition fails where kTrue's 5 holds.
const Words kFalse = {0x1380, w(-1)};
const Words kAnd = {0x1420};
const Words kOr = {0x1430};
const Words kElse = {0x1500};
const Words kEndIf = {0x1510};
const Words kEndLoop = {0x1520};
// 0xFFFF ends a section, and cut_sections splits the program at it.
const Words kEnd = {0xFFFF};
const Words kNop = {0x0001};  // keeps a following condition out of the chain before it

// A scene whose threads are (1, 1), (1, 2), (1, 3), (1, 4) unless given, start pages 10, 11, ...
AdsScene make_scene(const Words& program,
                    std::vector<std::pair<std::uint16_t, std::uint16_t>> names = {
                        {1, 1}, {1, 2}, {1, 3}, {1, 4}}) {
  AdsScene scene;
  scene.program = bytes_of(program);
  for (const auto& [slot, tag] : names) {
    TtmThread thread;
    thread.slot = slot;
    thread.tag = tag;
    // Start pages are 10 plus the thread's index, so a reset page is told apart from any page a
    // test sets by hand.
    thread.start_page = static_cast<std::int32_t>(10 + scene.threads.size());
    thread.current_page = thread.start_page;
    // The order list starts as the identity, one entry per thread.
    scene.order.push_back(scene.threads.size());
    scene.threads.push_back(thread);
  }
  // Must run after the threads are added, since each section lists the threads its commands name.
  scene.sections = cut_sections(scene.program, scene.threads, scene.order);
  return scene;
}

// A generator whose next draw gives `value`.
RandomGenerator rng_giving(std::uint16_t value) {
  std::array<std::uint16_t, 56> words{};
  words[1] = value;
  return RandomGenerator(words, 1, 0);
}

// A section's state and whether its first pass is still to come.
using SectionState = std::pair<AdsSectionState, bool>;
SectionState state_of(const AdsSection& section) {
  return {section.state, section.first_pass};
}
constexpr bool kFirstPass = true;

// Returns the start counts of the first four threads; missing threads read 0.
std::array<std::uint16_t, 4> start_counts(const AdsScene& scene) {
  std::array<std::uint16_t, 4> counts{};
  for (std::size_t i = 0; i < counts.size() && i < scene.threads.size(); ++i)
    counts[i] = scene.threads[i].start_count;
  return counts;
}

// One pass over section 1 made of `body`, started by the scheduler; the start count of each thread.
std::array<std::uint16_t, 4> run_once(const Words& body, std::uint16_t next16 = 0) {
  // The program is the number word 1, the body and FFFF. The scene is new, so the pass at clock
  // 100 is the section's first pass and runs from its start.
  AdsScene scene = make_scene(cat({{1}, body, kEnd}));
  start_section(scene, 1);
  RandomGenerator rng = rng_giving(next16);
  run_ads_pass(scene, 100, rng);
  return start_counts(scene);
}

struct BodyCase {
  std::string name;
  Words body;
  std::array<std::uint16_t, 4> started;
};

void expect_cases(const std::vector<BodyCase>& cases) {
  for (const BodyCase& c : cases) EXPECT_EQ(run_once(c.body), c.started) << c.name;
}

TEST(AdsSections, CutsAtEndWordsAndListsNamedThreadsOnce) {
  // Section 1 holds two plays of (1,3), one 0x2000 of (1,4) and a 0x2005 naming (9,9), 20 words in
  // all.
  const Words program = cat({{1},
                             play(3),
                             play(3),
                             {0x2000, 1, 4, 0, 0},
                             {0x2005, 9, 9, 0, 0},
                             kEnd,
                             {0x1234},
                             {0x2000, 1, 3, 0, 0},
                             kEnd});
  const AdsScene scene = make_scene(program, {{1, 4}, {1, 3}});
  ASSERT_EQ(scene.sections.size(), 2u);
  EXPECT_EQ(scene.sections[0].number, 1);
  // Byte 2 is the first byte after the section's number word.
  EXPECT_EQ(scene.sections[0].start, 2u);
  // Threads are listed in the order first named: (1,3) is index 1, then (1,4) is index 0. The
  // repeat is left out, and so is (9,9), which names no thread.
  EXPECT_EQ(scene.sections[0].threads, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(state_of(scene.sections[0]), SectionState(AdsSectionState::Idle, kFirstPass));
  EXPECT_EQ(scene.sections[1].number, 0x1234);
  // The number word, 20 command words and the end word make 22 words, or 44 bytes, so 0x1234 sits
  // at byte 44 and its commands start at 46.
  EXPECT_EQ(scene.sections[1].start, 46u);
  EXPECT_EQ(scene.sections[1].threads, (std::vector<std::size_t>{1}));
}

TEST(AdsPass, LaterPassesBeginAfterTheMarker) {
  // Start (1,3) once; later passes start (1,4) when they find (1,3) finished.
  AdsScene scene = make_scene(cat({{1}, play(3), {0x0005}, {0x1350, 1, 3}, play(4), kEndIf, kEnd}));
  RandomGenerator rng = rng_giving(0);
  start_section(scene, 1);
  // The first pass runs from the section start, so (1,3) is started once before the 0x0005 marker.
  run_ads_pass(scene, 0, rng);
  EXPECT_EQ(start_counts(scene), (std::array<std::uint16_t, 4>{0, 0, 1, 0}));
  EXPECT_EQ(scene.threads[2].state, TtmThreadState::PlayOnce);
  // From now on passes begin after the marker; (1,3) is still PlayOnce, so 0x1350 fails.
  run_ads_pass(scene, 1, rng);
  EXPECT_EQ(start_counts(scene), (std::array<std::uint16_t, 4>{0, 0, 1, 0}));

  scene.threads[2].state = TtmThreadState::Finished;
  run_ads_pass(scene, 2, rng);
  // Finished makes 0x1350 hold, so (1,4) is started.
  EXPECT_EQ(start_counts(scene), (std::array<std::uint16_t, 4>{0, 0, 1, 1}));
  scene.threads[2].state = TtmThreadState::Idle;  // what the TTM pass of that tick does
  // With (1,3) Idle the condition fails again, so (1,4) is not started a second time.
  run_ads_pass(scene, 3, rng);
  EXPECT_EQ(start_counts(scene), (std::array<std::uint16_t, 4>{0, 0, 1, 1}));
  EXPECT_EQ(state_of(scene.sections[0]), SectionState(AdsSectionState::Running, false));
}

TEST(AdsPass, EntryPointOverThreePasses) {
  const struct {
    std::string name;
    Words body;
    // With the marker between the plays, play(3) runs only on the first pass and play(4) on all
    // three. In the last case later passes begin after the first 0x0005, the one right behind
    // 0x0001. So (1,3) starts once, while (1,4) and (1,2) start three times.
    std::array<std::uint16_t, 4> started;
  } cases[] = {
      {"no marker", cat({play(3), play(4)}), {0, 0, 3, 3}},
      {"marker first", cat({{0x0005}, play(3), play(4)}), {0, 0, 3, 3}},
      {"marker between", cat({play(3), {0x0005}, play(4)}), {0, 0, 1, 3}},
      {"marker behind an argument-carrying command",
       cat({play(3), {0x0001}, {0x0005}, play(4), {0x0005}, play(2)}),
       {0, 3, 1, 3}},
  };
  for (const auto& c : cases) {
    AdsScene scene = make_scene(cat({{1}, c.body, kEnd}));
    RandomGenerator rng = rng_giving(0);
    start_section(scene, 1);
    for (std::uint32_t clock = 0; clock < 3; ++clock) run_ads_pass(scene, clock, rng);
    EXPECT_EQ(start_counts(scene), c.started) << c.name;
  }
}

TEST(AdsPass, FirstPassFlagIsClearedEvenForIdleSections) {
  // A section not yet started when the first pass comes later begins after its marker.
  AdsScene scene = make_scene(cat({{1}, play(3), {0x0005}, play(4), kEnd}));
  RandomGenerator rng = rng_giving(0);
  // The pass finds the section Idle, runs nothing, and still clears its first-pass flag.
  run_ads_pass(scene, 0, rng);
  EXPECT_EQ(state_of(scene.sections[0]), SectionState(AdsSectionState::Idle, false));
  start_section(scene, 1);
  run_ads_pass(scene, 1, rng);
  // The later start begins after the marker, so only (1,4) is started.
  EXPECT_EQ(start_counts(scene), (std::array<std::uint16_t, 4>{0, 0, 0, 1}));
}

TEST(AdsStartSection, RequestsARestartAndResetsThreadsAtTheNextPass) {
  // The sections are 1 (play(3), the marker, 0x0001), a second 1 (play(4)), and 2, which is empty.
  AdsScene scene =
      make_scene(cat({{1}, play(3), {0x0005}, {0x0001}, kEnd, {1}, play(4), kEnd, {2}, kEnd}));
  RandomGenerator rng = rng_giving(0);
  // A resume position that start_section must clear.
  scene.sections[0].resume = 4;
  start_section(scene, 1);
  start_section(scene, 7);  // no such section
  EXPECT_EQ(state_of(scene.sections[0]), SectionState(AdsSectionState::Restart, kFirstPass));
  EXPECT_FALSE(scene.sections[0].resume);
  // Only the first section numbered 1.
  EXPECT_EQ(state_of(scene.sections[1]), SectionState(AdsSectionState::Idle, kFirstPass));
  EXPECT_EQ(state_of(scene.sections[2]), SectionState(AdsSectionState::Idle, kFirstPass));

  // The restart on the first pass runs section 1 from its start. The second section numbered 1
  // never runs, so (1,4) is not started.
  run_ads_pass(scene, 0, rng);
  EXPECT_EQ(scene.threads[2].state, TtmThreadState::PlayOnce);
  EXPECT_EQ(scene.threads[3].start_count, 0);

  TtmThread& thread = scene.threads[2];
  thread.state = TtmThreadState::Held;
  thread.current_page = 99;
  thread.end_time = 1234;
  run_ads_pass(scene, 1, rng);  // no restart requested: nothing is reset
  EXPECT_EQ(thread.state, TtmThreadState::Held);

  start_section(scene, 1);
  EXPECT_EQ(state_of(scene.sections[0]), SectionState(AdsSectionState::Restart, false));
  // The reset sets the thread Idle, moves it back to its start page and zeroes its start count,
  // but keeps end_time. The pass then resumes after the marker and runs only 0x0001, so (1,3) is
  // not started again.
  run_ads_pass(scene, 2, rng);  // reset, then resumed after the marker
  EXPECT_EQ(thread.state, TtmThreadState::Idle);
  EXPECT_EQ(thread.current_page, thread.start_page);
  EXPECT_EQ(thread.start_count, 0);
  EXPECT_EQ(thread.end_time, 1234);
  EXPECT_EQ(state_of(scene.sections[0]), SectionState(AdsSectionState::Running, false));
}

TEST(AdsThreads, StartStopHoldAndReset) {
  AdsScene scene = make_scene(cat({{1},
                                   {0x2005, 1, 1, 3, 0},
                                   {0x2000, 1, 2, w(-5), 0},
                                   {0x2005, 1, 3, 0, 0},
                                   {0x2015, 1, 3, 0},
                                   {0x2010, 1, 4, 0},
                                   {0x2020, 1, 5, 0},
                                   kEnd}),
                              {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}});
  // Page 42 shows which commands keep the current page and which reset it.
  for (TtmThread& thread : scene.threads) thread.current_page = 42;
  scene.threads[3].state = TtmThreadState::Repeat;
  scene.threads[4].state = TtmThreadState::Repeat;
  scene.threads[4].start_count = 9;
  RandomGenerator rng = rng_giving(0);
  scene.sections[0].state = AdsSectionState::Start;  // started with its threads as they are
  // A clock above 16 bits shows that end_time is computed at full width.
  run_ads_pass(scene, 0x10000, rng);

  const TtmThread& repeat = scene.threads[0];
  EXPECT_EQ(repeat.state, TtmThreadState::Repeat);
  // An a2 of 3 on 0x2005 gives a repeat count of 2.
  EXPECT_EQ(repeat.repeat_count, 2);
  EXPECT_EQ(repeat.current_page, 42);  // 0x2005 plays on from where it stands
  EXPECT_EQ(repeat.start_count, 1);
  const TtmThread& timed = scene.threads[1];
  EXPECT_EQ(timed.state, TtmThreadState::UntilTime);
  // A negative a2 of -5 sets an end time of clock + 5: 0x10000 + 5 = 0x10005. 0x2000 also moves
  // the thread back to its start page.
  EXPECT_EQ(timed.end_time, 0x10005);
  EXPECT_EQ(timed.current_page, timed.start_page);
  // 0x2015 after 0x2005 leaves the thread Held; only the 0x2005 counts as a start.
  EXPECT_EQ(scene.threads[2].state, TtmThreadState::Held);
  EXPECT_EQ(scene.threads[2].start_count, 1);
  // 0x2010 sets a Repeat thread Idle and keeps its page.
  EXPECT_EQ(scene.threads[3].state, TtmThreadState::Idle);
  EXPECT_EQ(scene.threads[3].current_page, 42);
  // 0x2020 sets the thread Idle, clears its start count of 9 and moves it back to its start page.
  EXPECT_EQ(scene.threads[4].state, TtmThreadState::Idle);
  EXPECT_EQ(scene.threads[4].start_count, 0);
  EXPECT_EQ(scene.threads[4].current_page, scene.threads[4].start_page);
}

TEST(AdsThreads, NamedThroughTheOrderListAsSignedWords) {
  // Two threads named (1, 3): the one drawn first is meant.
  AdsScene twins = make_scene(cat({{1}, play(3), kEnd}), {{1, 3}, {1, 3}});
  // Index 1 is listed first, so it is the thread named.
  twins.order = {1, 0};
  RandomGenerator rng = rng_giving(0);
  start_section(twins, 1);
  run_ads_pass(twins, 0, rng);
  EXPECT_EQ(twins.threads[0].start_count, 0);
  EXPECT_EQ(twins.threads[1].start_count, 1);

  // A word of 0x8000 or more names no thread, even one with those fields.
  AdsScene high = make_scene(cat({{1}, {0x2005, 0xFFFF, 0x8000, 0, 0}, kEnd}), {{0xFFFF, 0x8000}});
  // Both words have the top bit set and so read as negative.
  start_section(high, 1);
  run_ads_pass(high, 0, rng);
  EXPECT_EQ(high.threads[0].start_count, 0);
}

TEST(AdsThreads, UnreadableArgumentsReadAsMinusOne) {
  // Cut after a1; then a2 lies half beyond the end.
  for (const bool half_word : {false, true}) {
    // The program ends right after the slot and tag words of 0x2005.
    AdsScene scene = make_scene({1, 0x2005, 1, 3});
    if (half_word) scene.program.push_back(0);
    // The program changed, so its sections must be cut again.
    scene.sections = cut_sections(scene.program, scene.threads, scene.order);
    RandomGenerator rng = rng_giving(0);
    start_section(scene, 1);
    run_ads_pass(scene, 50, rng);
    // The missing a2 reads -1, which makes the thread UntilTime with end time 50 + 1 = 51, with or
    // without the lone extra byte.
    EXPECT_EQ(scene.threads[2].state, TtmThreadState::UntilTime) << half_word;
    EXPECT_EQ(scene.threads[2].end_time, 51) << half_word;
  }
  // With the name itself cut off nothing is named.
  AdsScene cut = make_scene({1, 0x2005, 1});
  RandomGenerator rng = rng_giving(0);
  start_section(cut, 1);
  run_ads_pass(cut, 0, rng);
  EXPECT_EQ(start_counts(cut), (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
}

TEST(AdsThreads, OrderListMoves) {
  const struct {
    Words command;
    std::vector<std::size_t> before;
    // 0x4000 moves the named thread to the end of the order list, and 0x4010 moves it to the
    // front. Either way, every earlier occurrence of that thread is removed.
    std::vector<std::size_t> after;
  } cases[] = {
      {{0x4000, 1, 1, 0}, {0, 1, 2}, {1, 2, 0}},
      {{0x4010, 1, 3, 0}, {0, 1, 2}, {2, 0, 1}},
      {{0x4000, 1, 1, 0}, {0, 1, 0, 2}, {1, 2, 0}},  // every occurrence goes
      {{0x4010, 1, 1, 0}, {1, 0, 2, 0}, {0, 1, 2}},
      {{0x4000, 1, 9, 0}, {0, 1, 2}, {0, 1, 2}},  // names no thread
  };
  for (const auto& c : cases) {
    AdsScene scene = make_scene(cat({{1}, c.command, play(2), kEnd}), {{1, 1}, {1, 2}, {1, 3}});
    scene.order = c.before;
    RandomGenerator rng = rng_giving(0);
    start_section(scene, 1);
    run_ads_pass(scene, 0, rng);
    EXPECT_EQ(scene.order, c.after) << c.command[0] << " " << c.command[2];
    // play(2), after the move, still names thread index 1 through the reordered list.
    EXPECT_EQ(scene.threads[1].start_count, 1);  // goes on after the move
  }
}

TEST(AdsConditions, KindsAgainstThreadStates) {
  const struct {
    std::uint16_t opcode;
    std::uint16_t tag;  // 9: names no thread
    TtmThreadState state;
    std::uint16_t start_count;
    // Tag 3 names thread index 2. 0x1310 holds when that thread is Held and 0x1320 when it is not;
    // 0x1330 holds when its start count is 0 and 0x1340 when it is not; 0x1350 and 0x1050 hold
    // when it is Finished; 0x1370 when it is PlayOnce, Repeat or UntilTime; 0x1360 when it is Idle
    // or Finished. Of these, only 0x1320, 0x1330 and 0x1360 hold for tag 9.
    bool holds;
  } cases[] = {
      {0x1310, 3, TtmThreadState::Held, 0, true},
      {0x1310, 3, TtmThreadState::PlayOnce, 0, false},
      {0x1310, 9, TtmThreadState::Held, 0, false},
      {0x1320, 3, TtmThreadState::Held, 0, false},
      {0x1320, 3, TtmThreadState::Idle, 0, true},
      {0x1320, 9, TtmThreadState::Held, 0, true},
      {0x1330, 3, TtmThreadState::Idle, 0, true},
      {0x1330, 3, TtmThreadState::Idle, 2, false},
      {0x1330, 9, TtmThreadState::Idle, 2, true},
      {0x1340, 3, TtmThreadState::Idle, 2, true},
      {0x1340, 3, TtmThreadState::Idle, 0, false},
      {0x1340, 9, TtmThreadState::Idle, 2, false},
      {0x1350, 3, TtmThreadState::Finished, 0, true},
      {0x1350, 3, TtmThreadState::Idle, 0, false},
      {0x1350, 9, TtmThreadState::Finished, 0, false},
      {0x1360, 3, TtmThreadState::Idle, 0, true},
      {0x1360, 3, TtmThreadState::Finished, 0, true},
      {0x1360, 3, TtmThreadState::UntilTime, 0, false},
      {0x1360, 9, TtmThreadState::UntilTime, 0, true},
      {0x1370, 3, TtmThreadState::PlayOnce, 0, true},
      {0x1370, 3, TtmThreadState::Repeat, 0, true},
      {0x1370, 3, TtmThreadState::UntilTime, 0, true},
      {0x1370, 3, TtmThreadState::Finished, 0, false},
      {0x1370, 9, TtmThreadState::PlayOnce, 0, false},
      {0x1390, 3, TtmThreadState::PlayOnce, 0, false},
      {0x1355, 3, TtmThreadState::Finished, 0, false},
      {0x1050, 3, TtmThreadState::Finished, 0, true},
      {0x1050, 3, TtmThreadState::Idle, 0, false},
  };
  for (const auto& c : cases) {
    Words condition = {c.opcode, 1};
    // 0x1390 is given only the slot word.
    if (c.opcode != 0x1390) condition.push_back(c.tag);
    // Both end-if and end of loop follow, so an if-kind or a loop-kind condition can close.
    // Whether (1,4) starts shows whether the condition held.
    AdsScene scene = make_scene(cat({{1}, condition, play(4), kEndIf, kEndLoop, kEnd}));
    scene.threads[2].state = c.state;
    scene.threads[2].start_count = c.start_count;
    RandomGenerator rng = rng_giving(0);
    start_section(scene, 1);
    run_ads_pass(scene, 0, rng);
    EXPECT_EQ(scene.threads[3].start_count, c.holds ? 1 : 0)
        << std::hex << c.opcode << " tag " << c.tag;
  }
}

TEST(AdsConditions, AndBindsTighterThanOr) {
  const Words& T = kTrue;
  const Words& F = kFalse;
  const struct {
    Words chain;
    bool holds;
  } cases[] = {
      {T, true},
      {F, false},
      {cat({T, kAnd, F}), false},
      {cat({F, kOr, T}), true},
      {cat({T, kOr, F, kAnd, F}), true},
      {cat({F, kAnd, T, kOr, T}), true},
      {cat({T, kOr, T, kAnd, F}), true},
      {cat({F, kOr, T, kAnd, F}), false},
      {cat({T, kAnd, F, kOr, F, kAnd, T}), false},
      {cat({F, kAnd, F, kOr, T, kAnd, T}), true},
      {cat({T, kAnd, T, kAnd, F, kOr, F}), false},
      {cat({T, F}), false},                    // side by side: joined as by "and"
      {cat({F, kOr, {0x1050, 9, 9}}), false},  // a loop condition in an if's chain
  };
  for (const auto& c : cases) {
    // play(4), after the end-if, must start whatever the chain gives.
    EXPECT_EQ(run_once(cat({c.chain, play(3), kEndIf, play(4)})),
              (std::array<std::uint16_t, 4>{0, 0, w(c.holds), 1}))
        << ::testing::PrintToString(c.chain);
  }
}

// kNop between two conditions keeps them apart; without it they would join as one chain.
TEST(AdsIf, BranchesAndInnerBlocks) {
  expect_cases({
      {"true skips the else body",
       cat({kTrue, play(1), kElse, play(2), kEndIf, play(4)}),
       {1, 0, 0, 1}},
      {"false runs the else body",
       cat({kFalse, play(1), kElse, play(2), kEndIf, play(4)}),
       {0, 1, 0, 1}},
      {"false without else goes on after the end-if",
       cat({kFalse, play(1), kEndIf, play(4)}),
       {0, 0, 0, 1}},
      {"nested if skipped whole",
       cat({kFalse, kNop, kTrue, play(1), kElse, play(2), kEndIf, kElse, play(3), kEndIf, play(4)}),
       {0, 0, 1, 1}},
      {"nested if run",
       cat({kTrue, kNop, kFalse, play(1), kElse, play(2), kEndIf, play(3), kEndIf, play(4)}),
       {0, 1, 1, 1}},
      {"end of loop inside an if body ends the pass",
       cat({kTrue, play(1), kEndLoop, play(2), kEndIf, play(4)}),
       {1, 0, 0, 0}},
      {"no matching end-if stops", cat({kFalse, play(1), {0x0000}, kEndIf, play(4)}), {0, 0, 0, 0}},
      {"else without end-if stops", cat({kTrue, play(1), kElse, play(2)}), {1, 0, 0, 0}},
      {"joiner run directly stops", cat({kAnd, play(1)}), {0, 0, 0, 0}},
      {"unknown opcode stops", cat({{0x7777}, play(1)}), {0, 0, 0, 0}},
  });
}

TEST(AdsIf, NestingStopsAtTheDepthLimit) {
  // Executed ifs: the 32nd level cannot run its body.
  for (const int levels : {31, 32}) {
    const bool fits = levels < 32;
    const auto started = run_once(
        cat({repeat(cat({kTrue, kNop}), levels), play(3), repeat(kEndIf, levels), play(4)}));
    EXPECT_EQ(started, (std::array<std::uint16_t, 4>{0, 0, w(fits), w(fits)})) << levels;
  }
  // Skipped ifs: each level of the search for the else counts.
  for (const int levels : {30, 31}) {
    const bool fits = levels < 31;
    const auto started = run_once(cat({kFalse, repeat(cat({kNop, kTrue}), levels), play(1),
                                       repeat(kEndIf, levels), kElse, play(3), kEndIf, play(4)}));
    EXPECT_EQ(started, (std::array<std::uint16_t, 4>{0, 0, w(fits), w(fits)})) << levels;
  }
}

TEST(AdsLoop, CounterLoopRunsThreePassesThenSkipsItsBody) {
  // The program is the number word (2 bytes), play(1) (10 bytes), then 0x1080 2 at byte 12, which
  // becomes the resume position.
  AdsScene scene = make_scene(cat({{1}, play(1), {0x1080, 2}, play(3), kEndLoop, play(4), kEnd}));
  RandomGenerator rng = rng_giving(0);
  start_section(scene, 1);
  for (std::uint16_t pass = 1; pass <= 3; ++pass) {
    // The condition holds while 2 >= the counter, and each pass then raises the counter. Passes
    // 1–3 see 0, 1 and 2 and run the body; each resumes at byte 12, so play(1) runs only once.
    run_ads_pass(scene, pass, rng);
    EXPECT_EQ(scene.sections[0].counter, pass);
    EXPECT_EQ(scene.sections[0].resume, std::optional<std::size_t>{12});
    EXPECT_EQ(start_counts(scene), (std::array<std::uint16_t, 4>{1, 0, pass, 0}));
  }
  // On pass 4 the counter is 3 and fails the test. The pass skips past the end of the loop, starts
  // (1,4), and clears both the counter and the resume position.
  run_ads_pass(scene, 4, rng);
  EXPECT_EQ(scene.sections[0].counter, 0);
  EXPECT_FALSE(scene.sections[0].resume);
  EXPECT_EQ(start_counts(scene), (std::array<std::uint16_t, 4>{1, 0, 3, 1}));
  // play(1) reaches 2 and the loop body's (1,3) reaches 4.
  run_ads_pass(scene, 5, rng);  // from the section start again
  EXPECT_EQ(start_counts(scene), (std::array<std::uint16_t, 4>{2, 0, 4, 1}));
}

TEST(AdsLoop, FalseConditionSkipsToTheEndOfTheLoop) {
  expect_cases({
      {"skips past the end of the loop",
       cat({{0x1080, w(-1)}, play(1), kEndLoop, play(4)}),
       {0, 0, 0, 1}},
      {"a zero word first stops",
       cat({{0x1080, w(-1)}, play(1), {0x0000}, kEndLoop, play(4)}),
       {0, 0, 0, 0}},
      {"no end of loop stops", cat({{0x1080, w(-1)}, play(1)}), {0, 0, 0, 0}},
      {"true body ends the pass",
       cat({{0x1050, 9, 9}, kOr, {0x1080, 0}, play(1), kEndLoop, play(4)}),
       {1, 0, 0, 0}},
  });
}

TEST(AdsRandom, PicksByWeight) {
  const Words one_vs_three = cat({play(1, 0, 1), {0x3020, 3}});
  // In one_vs_three the total weight is 4, and the draw is taken modulo 4: 0 picks play(1), while
  // 1–3 fall in the share of 0x3020's 3, which starts nothing. Read as signed, 39000 is -26536,
  // which is below the first weight of 30000, so play(1) is picked.
  const struct {
    std::string name;
    Words block;
    std::uint16_t next16;
    bool draws;
    std::array<std::uint16_t, 4> started;
  } cases[] = {
      {"draw 0 picks weight 1", one_vs_three, 0, true, {1, 0, 0, 1}},
      {"draw 1 picks nothing", one_vs_three, 1, true, {0, 0, 0, 1}},
      {"draw 3 picks nothing", one_vs_three, 3, true, {0, 0, 0, 1}},
      {"draw 4 is 0 modulo 4", one_vs_three, 4, true, {1, 0, 0, 1}},
      {"a pick above 32767 counts as signed",
       cat({play(1, 0, 30000), {0x3020, 10000}}),
       39000,
       true,
       {1, 0, 0, 1}},
      {"other commands weigh their third argument",
       cat({{0x2010, 1, 3, 2}, play(2, 0, 2)}),
       2,
       true,
       {0, 1, 0, 1}},
      {"zero total draws nothing", cat({{0x3020, 0}, play(1, 0, 0)}), 0, false, {0, 0, 0, 1}},
      {"a total of 65536 draws nothing",
       cat({play(1, 0, 32767), {0x3020, 32767}, {0x3020, 2}}),
       5,
       false,
       {1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    // 0x3010 opens the block and 0x30FF closes it; play(4) after it must always start.
    AdsScene scene = make_scene(cat({{1}, {0x3010}, c.block, {0x30FF}, play(4), kEnd}));
    RandomGenerator rng = rng_giving(c.next16);
    start_section(scene, 1);
    run_ads_pass(scene, 0, rng);
    EXPECT_EQ(start_counts(scene), c.started) << c.name;
    // The generator's index starts at 1 and moves by one per draw, so 2 means exactly one draw.
    EXPECT_EQ(rng.a(), c.draws ? 2 : 1) << c.name;
  }
}

TEST(AdsRandom, BlockRunningOffTheProgramStops) {
  // The walk does not stop at the section's end word: it reaches the program's end.
  EXPECT_EQ(run_once(cat({{0x3010}, play(1, 0, 1)})), (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
}

TEST(AdsSectionControl, StopAndRequestOtherSections) {
  // Sections 1..5; section 1 runs `body`, the others each start thread (1, number - 1).
  const auto run = [](const Words& body, SectionState first_state_of_others) {
    Words program = cat({{1}, body, kEnd});
    for (std::uint16_t n = 2; n <= 5; ++n)
      program = cat({program, {n}, play(static_cast<std::uint16_t>(n - 1)), kEnd});
    AdsScene scene = make_scene(program);
    for (std::size_t i = 1; i < scene.sections.size(); ++i)
      std::tie(scene.sections[i].state, scene.sections[i].first_pass) = first_state_of_others;
    scene.sections[3].resume = 0;  // a stale resume position
    start_section(scene, 1);
    RandomGenerator rng = rng_giving(0);
    run_ads_pass(scene, 0, rng);
    return scene;
  };

  const SectionState idle{AdsSectionState::Idle, false};
  const SectionState running{AdsSectionState::Running, false};
  const SectionState stopped{AdsSectionState::Stopped, false};
  // -1 names the section's own number: it becomes Stopped and play(2) is skipped.
  AdsScene own = run(cat({play(1), {0xF010, w(-1)}, play(2)}), idle);
  EXPECT_EQ(start_counts(own), (std::array<std::uint16_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(state_of(own.sections[0]), stopped);

  // Naming its own number 1 also stops the section before play(2).
  AdsScene named_own = run(cat({{0xF010, 1}, play(2)}), idle);
  EXPECT_EQ(start_counts(named_own), (std::array<std::uint16_t, 4>{0, 0, 0, 0}));

  // 0xF000 stops the section before anything is started.
  AdsScene halt = run(cat({{0xF000}, play(2)}), idle);
  EXPECT_EQ(start_counts(halt), (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(state_of(halt.sections[0]), stopped);

  // Stopping another section goes on; requested sections run in the same pass.
  AdsScene others =
      run(cat({{0xF010, 2}, {0xF200, 3}, {0xF210, 4}, {0xF200, 9}, play(4)}), running);
  // Section 2 is stopped before it runs, so (1,1) stays at 0. Sections 3 and 4 start (1,2) and
  // (1,3). (1,4) reaches 2: once from section 1's play(4) and once from section 5, which was
  // already running.
  EXPECT_EQ(start_counts(others), (std::array<std::uint16_t, 4>{0, 1, 1, 2}));
  EXPECT_EQ(state_of(others.sections[1]), stopped);
  EXPECT_EQ(state_of(others.sections[2]), running);
  EXPECT_EQ(state_of(others.sections[3]), running);
  // The 0xF210 request cleared section 4's stale resume position.
  EXPECT_FALSE(others.sections[3].resume);

  // A restart request keeps a section's first-pass flag and resets its threads at the next pass.
  AdsScene early = run(cat({{0xF210, 5}}), {AdsSectionState::Idle, kFirstPass});
  EXPECT_EQ(state_of(early.sections[4]), running);
  // Section 1 then stops itself after requesting section 5, which started (1,4) in this pass.
  AdsScene scene = run(cat({{0xF210, 5}, {0xF010, w(-1)}}), idle);
  EXPECT_EQ(state_of(scene.sections[4]), running);
  scene.threads[3].state = TtmThreadState::Held;
  scene.sections[4].state = AdsSectionState::Restart;
  scene.sections[4].resume = 0x7FFF;  // resumes past the end: runs nothing
  RandomGenerator rng = rng_giving(0);
  // The Restart resets (1,4) to Idle with a start count of 0, and the out-of-range resume runs
  // nothing to start it again.
  run_ads_pass(scene, 1, rng);
  EXPECT_EQ(scene.threads[3].state, TtmThreadState::Idle);
  EXPECT_EQ(scene.threads[3].start_count, 0);
}

TEST(AdsPass, MalformedProgramsStop) {
  // Odd lengths, truncated commands and runaway structures end the pass without reading outside.
  const Words bodies[] = {
      {0x1310}, {0x1510}, {0x1500}, {0x1520}, {0x3010},    {0x3010, 0x3020}, {0x1080},
      {0x1420}, {0x0005}, {0x0000}, {0xF010}, {0x4000, 1}, {0x2000, 1, 1},   {0x1310, 1, 1, 0x1420},
  };
  for (const Words& body : bodies) {
    for (const bool odd : {false, true}) {
      AdsScene scene = make_scene(cat({{1}, body}));
      // Appending 0x13 leaves a half word at the end of the program.
      if (odd) scene.program.push_back(0x13);
      // The program changed, so its sections are cut again.
      scene.sections = cut_sections(scene.program, scene.threads, scene.order);
      RandomGenerator rng = rng_giving(7);
      start_section(scene, 1);
      // Each pass asserts that its nesting unwound and no pass-end flag was left raised.
      for (std::uint32_t clock = 0; clock < 3; ++clock) run_ads_pass(scene, clock, rng);
    }
  }
}

}  // namespace
}  // namespace ot

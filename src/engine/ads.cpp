// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ads.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>

#include "assets/ads_language.h"
#include "assets/bytes.h"

namespace ot {

std::vector<AdsSection> cut_sections(std::span<const std::uint8_t> program,
                                     const std::vector<TtmThread>& threads,
                                     const std::vector<std::size_t>& order) {
  std::vector<AdsSection> sections;
  for (const AdsSectionSpan& span : cut_ads_sections(program)) {
    AdsSection section;
    section.number = span.number;
    section.start = span.start;
    for (const std::size_t p : span.commands) {
      const std::uint16_t op = ads_word(program, p);
      if (op != kAdsStart && op != kAdsPlay) continue;
      const std::uint16_t slot = ads_word(program, p + 2);
      const std::uint16_t tag = ads_word(program, p + 4);
      for (const std::size_t index : order) {
        if (threads[index].slot == slot && threads[index].tag == tag) {
          if (std::find(section.threads.begin(), section.threads.end(), index) ==
              section.threads.end()) {
            section.threads.push_back(index);
          }
          break;
        }
      }
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

namespace {

// Nesting of commands (and of else/end-if searches) stops here.
constexpr unsigned kDepthLimit = 32;

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// What a command hands back: whether the run goes on, and where.
struct Step {
  bool go_on = false;
  std::size_t next = 0;
};

// One pass's view of the scene. Every offset may lie anywhere, also past the program's end:
// reads there give end words and -1 arguments, and every walk advances by at least 2 bytes.
class AdsRun {
 public:
  AdsRun(AdsScene& scene, RandomGenerator& rng) : scene_(scene), rng_(rng) {}

  // Runs section `index` from `entry`.
  void run_section(std::size_t index, std::size_t entry) {
    current_section_ = index;
    run_block(entry);
  }

  // Nesting unwound and no pass-end flag left for a block that is gone.
  bool settled() const { return depth_ == 0 && !pass_end_; }

  // Where a section's later passes begin: just after its first later_passes, else its start.
  std::size_t later_entry(std::size_t start) const {
    for (std::size_t p = start; !at_end(p);) {
      const std::uint16_t op = word(p);
      if (op == kAdsEnd) break;
      if (op == kAdsLaterPasses) return p + 2;
      p = next(p);
    }
    return start;
  }

 private:
  // The commands from `p` until one stops or raises the pass-end flag.
  Step run_block(std::size_t p) {
    for (;;) {
      if (at_end(p) || word(p) == kAdsEnd) return {false, p};
      if (depth_ >= kDepthLimit) return {false, p};
      const Step step = execute_nested(p);
      if (pass_end_) {
        pass_end_ = false;
        return step;
      }
      if (!step.go_on) return step;
      p = step.next;
    }
  }

  std::span<const std::uint8_t> program() const { return scene_.program; }
  bool at_end(std::size_t p) const { return p >= program().size() || program().size() - p < 2; }
  std::uint16_t word(std::size_t p) const { return ads_word(program(), p); }
  std::size_t next(std::size_t p) const { return p + ads_command_length(word(p)); }
  std::int16_t signed_word(std::size_t p) const {
    return peek_le<std::int16_t>(program(), p).value_or(-1);
  }
  std::int16_t arg(std::size_t p, std::size_t i) const { return signed_word(p + 2 + 2 * i); }

  AdsSection* current_section() {
    return current_section_ < scene_.sections.size() ? &scene_.sections[current_section_] : nullptr;
  }

  // The first section with this number, as an index.
  std::optional<std::size_t> find_section(std::int16_t number) const {
    const auto wanted = static_cast<std::uint16_t>(number);
    for (std::size_t i = 0; i < scene_.sections.size(); ++i) {
      if (scene_.sections[i].number == wanted) return i;
    }
    return std::nullopt;
  }

  // The thread that a command's (a0, a1) names: first match in drawing order.
  // 1992: signed words against unsigned fields, so a word of 0x8000 or more names no thread.
  TtmThread* find_thread(std::size_t p) {
    const std::int32_t slot = arg(p, 0);
    const std::int32_t tag = arg(p, 1);
    for (const std::size_t index : scene_.order) {
      if (index >= scene_.threads.size()) continue;
      TtmThread& thread = scene_.threads[index];
      if (std::int32_t{thread.slot} == slot && std::int32_t{thread.tag} == tag) return &thread;
    }
    return nullptr;
  }

  std::optional<std::size_t> find_thread_index(std::size_t p) {
    const TtmThread* thread = find_thread(p);
    if (thread == nullptr) return std::nullopt;
    return static_cast<std::size_t>(thread - scene_.threads.data());
  }

  Step execute_nested(std::size_t p) {
    ++depth_;
    const Step step = execute(p);
    --depth_;
    return step;
  }

  Step execute(std::size_t p) {
    const std::uint16_t op = word(p);
    if (is_ads_loop(op)) return loop(p);
    if (is_ads_if(op)) return if_block(p);
    switch (op) {
      case kAdsNop:
      case kAdsLaterPasses:
        return {true, next(p)};
      case kAdsElse:
        return else_reached(p);
      case kAdsEndIf:
        pass_end_ = true;
        return {true, p};
      case kAdsEndLoop:
        pass_end_ = true;
        return {false, next(p)};
      case kAdsStart:
      case kAdsPlay:
        return start_thread(p);
      case kAdsStopThread:
      case kAdsHold:
      case kAdsReset:
        return change_thread(p);
      case kAdsRandom:
        return random_block(p);
      case kAdsDrawLast:
      case kAdsDrawFirst:
        return move_in_order(p);
      case kAdsStop:
        if (AdsSection* section = current_section()) section->state = AdsSectionState::Stopped;
        return {false, next(p)};
      case kAdsStopSection:
        return stop_section(p);
      case kAdsContinueSection:
      case kAdsRestartSection:
        return request_section(p);
      default:  // joiners outside a chain, the end word and every opcode without a meaning
        return {false, next(p)};
    }
  }

  bool condition_holds(std::size_t p) {
    const AdsCondition condition = ads_shape(word(p)).condition;
    if (condition == AdsCondition::Counter) {
      const AdsSection* section = current_section();
      // 1992: "a0 not less than the counter", so a loop of a0 runs a0 + 1 times.
      return section != nullptr && std::int32_t{arg(p, 0)} >= std::int32_t{section->counter};
    }
    const TtmThread* thread = find_thread(p);
    using enum TtmThreadState;
    switch (condition) {
      case AdsCondition::Held:
        return thread != nullptr && thread->state == Held;
      case AdsCondition::NotHeld:
        return thread == nullptr || thread->state != Held;
      case AdsCondition::NeverStarted:
        return thread == nullptr || thread->start_count == 0;
      case AdsCondition::Started:
        return thread != nullptr && thread->start_count != 0;
      case AdsCondition::Finished:
        return thread != nullptr && thread->state == Finished;
      case AdsCondition::Idle:
        return thread == nullptr || thread->state == Idle || thread->state == Finished;
      case AdsCondition::Playing:
        return thread != nullptr &&
               (thread->state == PlayOnce || thread->state == Repeat || thread->state == UntilTime);
      case AdsCondition::None:
      case AdsCondition::Counter:
        break;
    }
    return false;
  }

  struct Chain {
    bool value = false;
    std::size_t end = 0;  // the first command that is neither a condition nor a joiner
  };

  // Conditions joined by "and" and "or", "and" binding tighter. Conditions side by side count as
  // joined by "and"; a joiner with nothing on one side is ignored.
  Chain evaluate_chain(std::size_t p) {
    bool any_term_true = false;
    bool term = true;
    bool term_has_operand = false;
    for (; !at_end(p) && (is_ads_condition(word(p)) || is_ads_joiner(word(p))); p = next(p)) {
      const AdsRole role = ads_role(word(p));
      if (role == AdsRole::And) continue;
      if (role == AdsRole::Or) {
        any_term_true = any_term_true || (term_has_operand && term);
        term = true;
        term_has_operand = false;
        continue;
      }
      if (!any_term_true && term) term = condition_holds(p);
      term_has_operand = true;
    }
    return {any_term_true || (term_has_operand && term), p};
  }

  std::size_t chain_end(std::size_t p) const {
    while (!at_end(p) && (is_ads_condition(word(p)) || is_ads_joiner(word(p)))) p = next(p);
    return p;
  }

  // The first else (when wanted) or end-if at this level from `p`, nested ifs skipped whole.
  // Every level counts against the depth limit.
  std::optional<std::size_t> find_match(std::size_t p, bool want_else) {
    if (depth_ >= kDepthLimit) return std::nullopt;
    ++depth_;
    std::optional<std::size_t> found;
    for (;;) {
      const std::uint16_t op = word(p);
      if (op == 0x0000 || op == kAdsEnd) break;
      if (is_ads_if(op)) {
        const std::optional<std::size_t> after = skip_if(p);
        if (!after) break;
        p = *after;
        continue;
      }
      if (op == kAdsEndIf || (want_else && op == kAdsElse)) {
        found = p;
        break;
      }
      p = next(p);
    }
    --depth_;
    return found;
  }

  // Just after the end-if of the if at `p`.
  std::optional<std::size_t> skip_if(std::size_t p) {
    std::optional<std::size_t> match = find_match(chain_end(p), true);
    if (match && word(*match) == kAdsElse) match = find_match(*match + 2, false);
    if (!match) return std::nullopt;
    return *match + 2;
  }

  Step loop(std::size_t p) {
    AdsSection* section = current_section();
    const Chain chain = evaluate_chain(p);
    if (chain.value) {
      if (section != nullptr) {
        ++section->counter;
        section->resume = p;
      }
      run_block(chain.end);
      return {false, chain.end};
    }
    if (section != nullptr) {
      section->counter = 0;
      section->resume.reset();
    }
    for (std::size_t q = chain.end;; q = next(q)) {
      const std::uint16_t op = word(q);
      if (op == 0x0000 || op == kAdsEnd) return {false, q};
      if (op == kAdsEndLoop) return {true, q + 2};
    }
  }

  Step if_block(std::size_t p) {
    const Chain chain = evaluate_chain(p);
    Step body;
    if (chain.value) {
      body = run_block(chain.end);
    } else {
      const std::optional<std::size_t> match = find_match(chain.end, true);
      if (!match) return {false, chain.end};
      if (word(*match) == kAdsEndIf) return {true, *match + 2};
      body = run_block(*match + 2);
    }
    if (body.go_on && word(body.next) == kAdsEndIf) return {true, body.next + 2};
    return {false, body.next};
  }

  Step else_reached(std::size_t p) {
    const std::optional<std::size_t> end_if = find_match(p + 2, false);
    pass_end_ = true;
    if (!end_if) return {false, p + 2};
    return {true, *end_if};
  }

  Step start_thread(std::size_t p) {
    if (TtmThread* thread = find_thread(p)) {
      if (word(p) == kAdsStart) thread->current_page = thread->start_page;
      const std::int16_t repeats = arg(p, 2);
      if (repeats == 0) {
        thread->state = TtmThreadState::PlayOnce;
      } else if (repeats > 0) {
        thread->state = TtmThreadState::Repeat;
        thread->repeat_count = repeats - 1;
      } else {
        thread->state = TtmThreadState::UntilTime;
        thread->end_time = static_cast<std::int32_t>(
            scene_.clock + static_cast<std::uint32_t>(-std::int32_t{repeats}));
      }
      ++thread->start_count;
    }
    return {true, next(p)};
  }

  Step change_thread(std::size_t p) {
    if (TtmThread* thread = find_thread(p)) {
      switch (word(p)) {
        case kAdsStopThread:
          thread->state = TtmThreadState::Idle;
          break;
        case kAdsHold:
          thread->state = TtmThreadState::Held;
          break;
        default:
          thread->reset();
          break;
      }
    }
    return {true, next(p)};
  }

  Step move_in_order(std::size_t p) {
    if (const std::optional<std::size_t> index = find_thread_index(p)) {
      std::vector<std::size_t>& order = scene_.order;
      order.erase(std::remove(order.begin(), order.end(), *index), order.end());
      if (word(p) == kAdsDrawLast) {
        order.push_back(*index);
      } else {
        order.insert(order.begin(), *index);
      }
    }
    return {true, next(p)};
  }

  Step stop_section(std::size_t p) {
    const std::int16_t number = arg(p, 0);
    const std::optional<std::size_t> target =
        number == -1 ? std::optional{current_section_} : find_section(number);
    if (!target || *target >= scene_.sections.size()) return {true, next(p)};
    scene_.sections[*target].state = AdsSectionState::Stopped;
    return {*target != current_section_, next(p)};
  }

  Step request_section(std::size_t p) {
    if (const std::optional<std::size_t> target = find_section(arg(p, 0))) {
      AdsSection& section = scene_.sections[*target];
      section.resume.reset();
      section.state =
          word(p) == kAdsContinueSection ? AdsSectionState::Start : AdsSectionState::Restart;
    }
    return {true, next(p)};
  }

  // A command's share in a random block.
  // 1992: commands other than start, play and nothing weigh the word at offset 6, whatever their
  // length.
  std::int32_t weight(std::size_t p) const {
    const std::uint16_t op = word(p);
    if (op == kAdsStart || op == kAdsPlay) return signed_word(p + 8);
    if (op == kAdsNothing) return arg(p, 0);
    return signed_word(p + 6);
  }

  Step random_block(std::size_t p) {
    std::int64_t total = 0;
    std::size_t q = p + 2;
    for (;; q = next(q)) {
      if (at_end(q)) return {false, q};
      if (word(q) == kAdsEndRandom) break;
      total = std::clamp<std::int64_t>(total + weight(q), kInt32Min, kInt32Max);
    }
    const std::size_t after = q + 2;
    if (total <= 0) return {true, after};

    // 1992: the total is cut to 16 bits and the draw read as signed, then made positive.
    const auto h = static_cast<std::int16_t>(rng_.below(static_cast<std::uint32_t>(total)));
    std::int64_t n = std::int64_t{h < 0 ? -std::int32_t{h} : std::int32_t{h}} + 1;
    for (q = p + 2;; q = next(q)) {
      if (at_end(q)) return {false, q};
      n -= weight(q);
      if (n <= 0) break;
    }
    if (word(q) != kAdsNothing && depth_ < kDepthLimit) execute_nested(q);
    return {true, after};
  }

  AdsScene& scene_;
  RandomGenerator& rng_;
  // Scratch of the pass: the section being run, the nesting depth and the pass-end flag that an
  // else, end_if or end_loop raises for the block around it.
  std::size_t current_section_ = 0;
  unsigned depth_ = 0;
  bool pass_end_ = false;
};

}  // namespace

void run_ads_pass(AdsScene& scene, std::uint32_t clock, RandomGenerator& rng) {
  scene.clock = clock;
  for (const AdsSection& section : scene.sections) {
    if (section.threads.empty() || section.state != AdsSectionState::Restart) continue;
    for (const std::size_t index : section.threads) {
      if (index < scene.threads.size()) scene.threads[index].reset();
    }
  }

  AdsRun run(scene, rng);
  for (std::size_t i = 0; i < scene.sections.size(); ++i) {
    AdsSection& section = scene.sections[i];
    std::size_t entry = section.start;
    if (section.first_pass) {
      section.first_pass = false;
    } else {
      entry = run.later_entry(section.start);
    }
    if (section.resume) entry = *section.resume;

    // 1992: a later section restarted earlier in this pass runs in it, so its threads never get
    // their reset.
    if (section.state == AdsSectionState::Restart || section.state == AdsSectionState::Start)
      section.state = AdsSectionState::Running;
    if (section.state != AdsSectionState::Running) continue;
    run.run_section(i, entry);
  }
  assert(run.settled());
}

void start_section(AdsScene& scene, std::uint16_t number) {
  for (AdsSection& section : scene.sections) {
    if (section.number != number) continue;
    section.resume.reset();
    section.state = AdsSectionState::Restart;
    return;
  }
}

}  // namespace ot

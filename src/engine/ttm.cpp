// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ttm.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "assets/images.h"
#include "assets/text.h"
#include "assets/ttm_language.h"

namespace ot {

namespace {

// 1992: from the 33rd screen or bitmap load of one pass on, loads do nothing.
constexpr unsigned kMaxLoadsPerPass = 32;

// What one thread's run through its current page leaves for the end of the page.
struct PassFlags {
  // Separates a delay command with value 0 from no delay command at all; only finish_page applies
  // new_delay.
  bool delay_set = false;
  std::int32_t new_delay = 0;
  bool end_of_animation = false;
  bool jump = false;
  // Empty when the jump's tag matched no page; finish_page then ignores the jump.
  std::optional<std::int32_t> jump_target;
  // Shared by screen and bitmap loads; each load handler counts its own command before comparing
  // with kMaxLoadsPerPass.
  unsigned loads = 0;
};

// The first non-empty page that opens with a mark or tag command carrying `tag`.
std::optional<std::int32_t> find_marked_page(const TtmScript& script, std::uint16_t tag) {
  // Linear scan, so the lowest index wins: with the tag opening pages 2 and 7 the result is 2.
  for (std::size_t i = 0; i < script.pages.size(); ++i) {
    const TtmPage& page = script.pages[i];
    if (page.empty()) continue;
    const TtmInstruction& first = page.front();
    if ((first.opcode == kTtmMark || first.opcode == kTtmTag) && first.args[0] == tag) {
      return static_cast<std::int32_t>(i);
    }
  }
  return std::nullopt;
}

Layer& layer_by_id(TtmContext& context, std::int32_t id) {
  switch (layer_role(id)) {
    case LayerRole::Shown:
      return context.shown;
    case LayerRole::Background:
      return context.background;
    case LayerRole::Frame:
      break;
  }
  // Ids whose role is Frame, and any role outside the listed cases, land on the frame layer.
  return context.frame;
}

std::uint8_t low_byte(std::int32_t v) {
  // Keeps the low eight bits: 0x1234 gives 0x34 and -1 gives 255.
  return static_cast<std::uint8_t>(v & 0xFF);
}

// Sheets are loaded into the selected slot; the previous sheet goes in every case.
void load_bitmap(TtmContext& context, TtmScript& script, std::uint16_t slot,
                 const std::string& name) {
  std::shared_ptr<const SpriteSheet>& target = script.slots[slot];
  // The slot is emptied before loading, so a failed load leaves it empty instead of keeping the
  // earlier sheet.
  target.reset();
  if (name.size() == 12 && ascii_iequal(name, "zebowalk.bmp")) {
    // This name shares the context's walk sheet instead of reading the archive.
    target = context.walk_sheet;
    return;
  }
  auto sheet = load_sprite_sheet(context.archive, name);
  if (!sheet) {
    if (context.warn) context.warn(sheet.error().display_text());
    return;
  }
  target = std::make_shared<const SpriteSheet>(std::move(*sheet));
}

void load_screen(TtmContext& context, const std::string& name) {
  auto image = load_screen_image(context.archive, name);
  if (!image) {
    if (context.warn) context.warn(image.error().display_text());
    return;
  }
  paste_screen(context.frame, *image);
  // The pasted screen becomes the new background too, so later resets from the background keep it.
  context.background.copy_from(context.frame);
}

// One command being run: what its handler may read and change.
struct Command {
  TtmContext& context;
  TtmScript& script;
  TtmThread& thread;
  PassFlags& pass;
  const TtmInstruction& instruction;
  std::array<std::int32_t, 6> a;  // the arguments, signed as the language says, origin added

  DrawState& draw() const { return thread.draw; }
  ClipRect clip() const { return effective_clip(thread.draw); }
  Layer& frame() const { return context.frame; }
};

// A handler runs one command; false when it ends the page's run.
using Handler = bool (*)(Command&);

bool free_bitmap(Command& c) {
  // Drops this script's reference only; others holding the same shared sheet keep it.
  if (c.thread.selected_slot < kBitmapSlots) c.script.slots[c.thread.selected_slot].reset();
  return true;
}

bool end_animation(Command& c) {
  c.pass.end_of_animation = true;
  return true;
}

// Returning false stops run_thread's loop, so the page's later commands do not run this pass.
bool end_page(Command&) {
  return false;
}

bool delay(Command& c) {
  c.pass.delay_set = true;
  c.pass.new_delay = c.a[0];
  return true;
}

bool select_slot(Command& c) {
  // Out-of-range slots are pinned to the ends: -3 selects 0 and 9 selects 5.
  c.thread.selected_slot = static_cast<std::uint16_t>(std::clamp(c.a[0], 0, 5));
  return true;
}

bool nothing(Command&) {
  return true;
}

bool jump(Command& c) {
  c.pass.jump = true;
  // The tag is taken from the raw argument, and the search covers the whole script, so the target
  // may be the current page.
  c.pass.jump_target = find_marked_page(c.script, c.instruction.args[0]);
  return true;
}

bool colours(Command& c) {
  c.draw().foreground = low_byte(c.a[0]);
  c.draw().background = low_byte(c.a[1]);
  return true;
}

bool random_delay(Command& c) {
  const auto width = static_cast<std::uint16_t>(c.a[1] - c.a[0]);
  // Equal bounds give the low bound with no draw. Reversed bounds wrap the width: a0 = 30, a1 = 10
  // gives 65516, so a draw of 40000 folds to 25536.
  std::int32_t r = width == 0 ? 0 : c.context.rng.next16() % width;
  // 1992: a draw of 32768 or more folds back to 65536 - r.
  if (r >= 32768) r = 65536 - r;
  c.pass.delay_set = true;
  c.pass.new_delay = c.a[0] + r;
  return true;
}

bool clip(Command& c) {
  // Stored per thread; the drawing handlers read it back through effective_clip.
  c.draw().clip = {c.a[0], c.a[1], c.a[2], c.a[3]};
  c.draw().clip_set = true;
  return true;
}

bool copy_to_background(Command& c) {
  copy_zone(c.frame(), c.context.background, c.a[0], c.a[1], c.a[2], c.a[3]);
  return true;
}

bool plot(Command& c) {
  plot(c.frame(), c.a[0], c.a[1], c.draw().foreground, c.clip());
  return true;
}

bool save_zone(Command& c) {
  // The saved zone belongs to the script, so every thread of one script shares it.
  save_zone(c.frame(), c.a[0], c.a[1], c.a[2], c.a[3], c.script.saved_zone);
  return true;
}

bool restore_zone(Command& c) {
  restore_zone(c.frame(), c.a[0], c.a[1], c.a[2], c.a[3], c.script.saved_zone);
  return true;
}

bool line(Command& c) {
  draw_line(c.frame(), c.a[0], c.a[1], c.a[2], c.a[3], c.draw().foreground, c.clip());
  return true;
}

bool box(Command& c) {
  draw_box(c.frame(), c.a[0], c.a[1], c.a[2], c.a[3], c.draw().foreground, c.draw().background,
           c.clip());
  return true;
}

bool outline(Command& c) {
  draw_outline(c.frame(), c.a[0], c.a[1], c.a[2], c.a[3], c.draw().foreground, c.clip());
  return true;
}

bool disc(Command& c) {
  // 1992: the diameter is a3; a2 is carried but never used.
  draw_disc(c.frame(), c.a[0], c.a[1], c.a[3], c.draw().foreground, c.draw().background, c.clip());
  return true;
}

// The four blits differ in two opcode bits: flipped and mirrored.
bool blit(Command& c) {
  const auto& a = c.a;
  // A bad slot, an empty slot or a frame index outside the sheet draws nothing and lets the page
  // go on.
  if (a[3] < 0 || static_cast<std::size_t>(a[3]) >= kBitmapSlots) return true;
  const auto& sheet = c.script.slots[static_cast<std::size_t>(a[3])];
  if (!sheet || a[2] < 0 || static_cast<std::size_t>(a[2]) >= sheet->frames.size()) return true;
  // Bits 4 and 5 of the opcode become blit flags 0 to 3.
  const std::uint32_t flags = static_cast<std::uint32_t>(c.instruction.opcode >> 4) & 3u;
  blit(c.frame(), sheet->frames[static_cast<std::size_t>(a[2])], a[0], a[1], flags, c.clip());
  return true;
}

bool copy_zone(Command& c) {
  // Argument 4 names the source layer and argument 5 the destination; the first four give the
  // zone.
  copy_zone(layer_by_id(c.context, c.a[4]), layer_by_id(c.context, c.a[5]), c.a[0], c.a[1], c.a[2],
            c.a[3]);
  return true;
}

bool sound(Command& c) {
  // Queued for the caller; nothing is played here.
  c.context.sound_requests.push_back(c.a[0]);
  return true;
}

// Loads share one budget per pass.
bool load_screen(Command& c) {
  // The count rises before the test, so 32 loads run and the 33rd on are skipped. A failed load
  // still uses up its place.
  if (++c.pass.loads > kMaxLoadsPerPass) return true;
  load_screen(c.context, c.instruction.text.value_or(std::string()));
  return true;
}

bool load_bitmap(Command& c) {
  // Counted before the slot check, so a load with a bad slot also uses up its place.
  if (++c.pass.loads > kMaxLoadsPerPass) return true;
  if (c.thread.selected_slot < kBitmapSlots) {
    load_bitmap(c.context, c.script, c.thread.selected_slot,
                c.instruction.text.value_or(std::string()));
  }
  return true;
}

struct HandlerRow {
  std::uint16_t opcode;
  Handler handler;
};

// One handler per row of kTtmOpcodes, in the same order.
constexpr HandlerRow kHandlers[] = {
    {kTtmFreeBitmap, free_bitmap},
    {kTtmEndAnimation, end_animation},
    {kTtmEndPage, end_page},
    {kTtmDelay, delay},
    {kTtmSelectSlot, select_slot},
    {kTtmMark, nothing},
    {kTtmTag, nothing},
    {kTtmJump, jump},
    {kTtmColours, colours},
    {kTtmRandomDelay, random_delay},
    {kTtmClip, clip},
    {kTtmCopyToBackground, copy_to_background},
    {kTtmPlot, plot},
    {kTtmSaveZone, save_zone},
    {kTtmRestoreZone, restore_zone},
    {kTtmLine, line},
    {kTtmBox, box},
    {kTtmOutline, outline},
    {kTtmDisc, disc},
    {kTtmDiscAlt, disc},
    {kTtmBlit, blit},
    {kTtmBlitFlipped, blit},
    {kTtmBlitMirrored, blit},
    {kTtmBlitFlippedMirrored, blit},
    {kTtmCopyZone, copy_zone},
    {kTtmSound, sound},
    {kTtmLoadScreen, load_screen},
    {kTtmLoadBitmap, load_bitmap},
};

constexpr bool handlers_follow_the_table() {
  if (std::size(kHandlers) != std::size(kTtmOpcodes)) return false;
  for (std::size_t i = 0; i < std::size(kHandlers); ++i) {
    if (kHandlers[i].opcode != kTtmOpcodes[i].opcode) return false;
  }
  return true;
}
// kHandlers[*row] in run_command relies on this, since the row comes from kTtmOpcodes.
static_assert(handlers_follow_the_table(), "every TTM opcode row needs its handler, in order");

// Runs one command; false when it ends the page's run. Opcodes without a row do nothing.
bool run_command(TtmContext& context, TtmScript& script, TtmThread& thread, PassFlags& pass,
                 const TtmInstruction& instruction) {
  const std::optional<std::size_t> row = ttm_opcode_index(instruction.opcode);
  if (!row) return true;
  // finish_page sets once_only after each run of a page and clears it only when the page changes,
  // so a page waiting on its delay reruns without its once-only commands.
  if (thread.draw.once_only && kTtmOpcodes[*row].once_only) return true;

  Command command{context, script, thread, pass, instruction, {}};
  for (std::size_t i = 0; i < command.a.size(); ++i) {
    // A raw 0xFFFF becomes -1 for a signed argument and stays 65535 for an unsigned one.
    command.a[i] = ttm_argument_signed(i)
                       ? std::int32_t{static_cast<std::int16_t>(instruction.args[i])}
                       : std::int32_t{instruction.args[i]};
  }
  // The origin is added after the sign conversion, so it offsets the final signed values.
  apply_origin(instruction.opcode, command.a, context.origin);
  return kHandlers[*row].handler(command);
}

// While the page's delay runs the gate stays shut; once it opens the next wait is armed.
bool delay_gate_open(TtmThread& thread, std::uint32_t clock) {
  // With delay 5 and wake_time 100, clock 99 keeps the gate shut; clock 100 opens it and sets
  // wake_time to 105.
  if (thread.delay == 0) return true;
  if (thread.wake_time > clock) return false;
  thread.wake_time = static_cast<std::uint32_t>(thread.delay) + clock;
  return true;
}

void finish_page(TtmThread& thread, const PassFlags& pass, std::uint32_t clock) {
  thread.draw.once_only = true;
  // 1992: a delay equal to the one in force does not arm the wait again.
  if (pass.delay_set && pass.new_delay != thread.delay) {
    thread.wake_time = static_cast<std::uint32_t>(pass.new_delay) + clock;
    thread.delay = pass.new_delay;
  }

  const auto back_to_start = [&] {
    thread.draw.once_only = false;
    thread.current_page = thread.start_page;
    thread.next_page = -1;
  };

  // When the gate is shut the thread stays on this page, which runs again next pass.
  if (pass.end_of_animation) {
    thread.next_page = thread.start_page;
    // Repeat with repeat_count 2 restarts twice (count 1, then 0); the third end falls to the last
    // branch and finishes.
    if (thread.state == TtmThreadState::Repeat && thread.repeat_count != 0) {
      if (!delay_gate_open(thread, clock)) return;
      back_to_start();
      --thread.repeat_count;
    } else if (thread.state == TtmThreadState::UntilTime && thread.end_time != 0) {
      if (!delay_gate_open(thread, clock)) return;
      back_to_start();
    } else {
      if (!delay_gate_open(thread, clock)) return;
      back_to_start();
      thread.state = TtmThreadState::Finished;
      thread.delay = 0;
    }
    return;
  }

  if (pass.jump && pass.jump_target) {
    thread.next_page = *pass.jump_target;
    // A jump whose tag matched no page leaves next_page unchanged.
    if (*pass.jump_target == thread.current_page) thread.self_jump = true;
  }
  // A held thread reruns its page every pass and never advances; a jump target is still stored in
  // next_page.
  if (thread.state == TtmThreadState::Held) return;
  if (!delay_gate_open(thread, clock)) return;
  thread.draw.once_only = false;
  if (thread.next_page != -1) {
    thread.current_page = thread.next_page;
    thread.next_page = -1;
  } else {
    // Past the last page, the next pass finds current_page out of range and finishes the thread.
    ++thread.current_page;
  }
}

void run_thread(TtmContext& context, TtmThread& thread, std::uint32_t clock) {
  // Kept because finish_page may change the state; the end-time test below uses the state from
  // before the pass.
  const TtmThreadState state_at_start = thread.state;
  if (state_at_start != TtmThreadState::PlayOnce && state_at_start != TtmThreadState::Repeat &&
      state_at_start != TtmThreadState::UntilTime && state_at_start != TtmThreadState::Held) {
    // Finished lasts one pass: the thread turns idle here without running.
    if (state_at_start == TtmThreadState::Finished) thread.state = TtmThreadState::Idle;
    return;
  }

  // A script index outside the scene counts as zero pages, so the thread finishes at once.
  TtmScript* script = thread.script < context.scene.scripts.size()
                          ? &context.scene.scripts[thread.script]
                          : nullptr;
  const std::size_t page_count = script != nullptr ? script->pages.size() : 0;
  if (thread.current_page < 0 || static_cast<std::size_t>(thread.current_page) >= page_count) {
    thread.next_page = thread.start_page;
    thread.state = TtmThreadState::Finished;
  } else {
    PassFlags pass;
    const TtmPage& page = script->pages[static_cast<std::size_t>(thread.current_page)];
    for (const TtmInstruction& instruction : page) {
      if (!run_command(context, *script, thread, pass, instruction)) break;
    }
    finish_page(thread, pass, clock);
  }

  // The end time is tested after every pass, also when the page stayed for its delay.
  if (state_at_start == TtmThreadState::UntilTime &&
      static_cast<std::uint32_t>(thread.end_time) <= clock) {
    thread.state = TtmThreadState::Finished;
  }
}

}  // namespace

void run_ttm_pass(TtmContext& context) {
  AdsScene& scene = context.scene;
  // All threads of one pass see the same clock, which this function does not advance; indices
  // outside the thread list are skipped.
  for (std::size_t i = 0; i < scene.order.size(); ++i) {
    const std::size_t index = scene.order[i];
    if (index < scene.threads.size()) run_thread(context, scene.threads[index], scene.clock);
  }
}

}  // namespace ot

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/scene.h"

#include <string>
#include <utility>

#include "assets/ads_language.h"
#include "assets/bytes.h"
#include "assets/decompress.h"
#include "assets/text.h"
#include "engine/ads.h"

namespace ot {

namespace {

// Caps the summed size of every page of every TTM the scene lists; the running total is checked
// after each script is decoded, so loading stops at the first script that pushes it past the cap.
constexpr std::size_t kMaxSceneInstructions = 250000;
// The most RES entries one scene may list; a longer list is rejected before any TTM is decoded.
constexpr std::size_t kMaxSceneScripts = 16;

}  // namespace

void TtmThread::reset() {
  draw.reset();
  selected_slot = 0;
  // Reset always sends the thread back to its tag's page, and next_page -1 drops any pending jump.
  current_page = start_page;
  next_page = -1;
  delay = 0;
  wake_time = 0;
  repeat_count = 0;
  start_count = 0;
  self_jump = false;
  state = TtmThreadState::Idle;
}

Result<TtmScript> decode_ttm(const ResourceArchive& archive, std::string_view name) {
  OT_TRY(const ChunkMap chunks, read_chunks(archive, name));
  OT_TRY(const Bytes pag, get_chunk(chunks, name, "PAG:"));
  // The first 16-bit word of the PAG chunk is the page count handed to decode_ttm_code with the
  // unpacked TT3 bytes; any failing step returns its error through OT_TRY.
  OT_TRY(const std::uint16_t page_limit, ByteReader(pag).read<std::uint16_t>());
  OT_TRY(const Bytes tt3, get_chunk(chunks, name, "TT3:"));
  OT_TRY(const std::vector<std::uint8_t> unpacked, decompress_chunk(tt3));
  // 1992: tags keep pointing at dropped pages; a thread started there finishes at once.
  OT_TRY(TtmCode code, decode_ttm_code(unpacked, page_limit));

  TtmScript script;
  script.name = std::string(name);
  script.pages = std::move(code.pages);
  script.tags = std::move(code.tags);
  return script;
}

Result<AdsScene> load_scene(const ResourceArchive& archive, std::uint8_t ads_number,
                            std::string_view name) {
  OT_TRY(const ChunkMap chunks, read_chunks(archive, name));
  OT_TRY(const Bytes res, get_chunk(chunks, name, "RES:"));
  OT_TRY(const AdsResList entries, read_ads_res(res));
  OT_TRY(const Bytes scr, get_chunk(chunks, name, "SCR:"));
  OT_TRY(std::vector<std::uint8_t> program, decompress_chunk(scr));

  if (entries.entries.size() > kMaxSceneScripts) {
    return invalid(std::string(name) + ": too many TTMs");
  }

  AdsScene scene;
  scene.ads_number = ads_number;
  scene.name = std::string(name);
  std::size_t total = 0;
  for (const AdsResEntry& entry : entries.entries) {
    OT_TRY(TtmScript script, decode_ttm(archive, to_text(entry.name)));
    for (const TtmPage& page : script.pages) total += page.size();
    if (total > kMaxSceneInstructions) return invalid(std::string(name) + ": TTMs too large");
    for (const TtmTag& tag : script.tags) {
      TtmThread thread;
      // Read before this script is pushed below, so it equals the index the script is about to
      // take: a first entry with three tags gives threads 0, 1 and 2, all pointing at script 0.
      thread.script = scene.scripts.size();
      thread.slot = entry.slot;
      thread.tag = tag.tag;
      thread.start_page = tag.page;
      // Must follow the start_page assignment, since reset copies start_page into current_page.
      thread.reset();
      scene.threads.push_back(thread);
    }
    scene.scripts.push_back(std::move(script));
  }

  // Checked only after every TTM has been decoded; a program under two bytes rejects the whole
  // scene.
  if (program.size() < 2) return invalid(std::string(name) + ": empty script");
  scene.program = std::move(program);
  scene.order.resize(scene.threads.size());
  // Order starts as the identity 0 to n - 1, so threads run and draw in load order until it is
  // changed.
  for (std::size_t i = 0; i < scene.order.size(); ++i) scene.order[i] = i;
  scene.sections = cut_sections(scene.program, scene.threads, scene.order);
  return scene;
}

}  // namespace ot

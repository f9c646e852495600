// SPDX-License-Identifier: GPL-3.0-or-later
// The resource archive: opening, and the chunks of every resource.
#include "assets/archive.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Returning -1 keeps oversized inputs out of libFuzzer's corpus, which bounds memory use.
  if (size > ot::fuzz::kMaxInput) return -1;
  const auto parts = ot::fuzz::split({data, size}, 2);  // RESOURCE.MAP, RESOURCE.001
  auto archive = ot::open_archive(parts[0], ot::fuzz::copy(parts[1]));
  if (!archive) return 0;
  // A resource whose chunks fail to read is skipped, so the remaining resources are still
  // exercised.
  for (const auto& [name, entry] : archive->index) {
    const auto chunks = ot::read_chunks(*archive, name);
    if (!chunks) continue;
    for (const ot::Chunk& chunk : chunks->chunks) {
      static_cast<void>(ot::get_chunk(*chunks, name, chunk.tag));
    }
    // This lookup runs on every resource, including those without this tag, so the not-found path
    // is exercised as well.
    static_cast<void>(ot::get_chunk(*chunks, name, "BIN:"));
  }
  return 0;
}

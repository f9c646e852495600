// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/archive.h"

#include "assets/text.h"

namespace ot {

namespace {

constexpr std::size_t kNameField = 13;

}  // namespace

// Reads the map's 16-bit entry count at offset 19, then for each entry skips 4 bytes and reads a
// 32-bit offset into the data. The record there holds a 13-byte name field, a 32-bit size and the
// data, whose start and size go into the index.
Result<ResourceArchive> open_archive(Bytes map, std::vector<std::uint8_t> data) {
  // A map of 20 bytes or fewer cannot hold even the count word at offset 19.
  if (map.size() <= 20) return invalid("RESOURCE.MAP too small");
  ResourceArchive archive;
  archive.bytes = std::move(data);
  ByteReader entries(map, 19);
  OT_TRY(const std::uint16_t count, entries.read<std::uint16_t>());
  for (std::size_t i = 0; i < count; ++i) {
    OT_CHECK(entries.skip(4));
    OT_TRY(const std::uint32_t offset, entries.read<std::uint32_t>());
    // The record: a name field, the data size, the data.
    ByteReader record(archive.bytes, offset);
    const auto name_field = record.try_read_bytes(kNameField);
    const auto size = record.try_read<std::uint32_t>();
    if (!name_field || !size) return invalid("RESOURCE.MAP entry out of range");
    // The name stops at its zero byte or fills all 13 bytes; it is upper-cased to match the
    // lookups in walk_chunks.
    std::string name = ascii_upper(to_text(ByteReader(*name_field).read_until_zero_or_end()));
    if (record.remaining() < *size) return invalid(name + ": data out of range");
    // A repeated name replaces the earlier entry.
    archive.index.insert_or_assign(std::move(name), ResourceEntry{record.position(), *size});
  }
  return archive;
}

namespace {

// Walks the chunk stream of resource `name`, calling `visit` for each ordinary chunk.
template <class Visit>
Result<void> walk_chunks(const ResourceArchive& archive, std::string_view name, Visit visit) {
  const auto it = archive.index.find(ascii_upper(name));
  const auto data =
      it == archive.index.end()
          ? std::nullopt
          : ByteReader(archive.bytes, it->second.offset).try_read_bytes(it->second.size);
  if (!data) return missing(std::string(name));
  ByteReader stream(*data);
  // Each chunk header is a 4-byte tag and a signed 32-bit size; fewer than 8 bytes left end the
  // walk without an error.
  while (stream.remaining() >= 8) {
    OT_TRY(const Bytes tag_bytes, stream.read_bytes(4));
    OT_TRY(const std::int32_t w, stream.read<std::int32_t>());
    std::string tag = to_text(tag_bytes);
    if (w < 0) continue;  // container chunk: its contents follow as chunks of this resource
    const auto payload = stream.try_read_bytes(static_cast<std::size_t>(w));
    if (!payload) return invalid(std::string(name) + ": bad chunk " + tag);
    visit(Chunk{std::move(tag), *payload});
  }
  return {};
}

}  // namespace

// Returns the first chunk with the tag, by linear scan; read_chunks keeps tags unique.
const Chunk* ChunkMap::find(std::string_view tag) const {
  for (const Chunk& chunk : chunks) {
    if (chunk.tag == tag) return &chunk;
  }
  return nullptr;
}

Result<std::vector<Chunk>> list_chunks(const ResourceArchive& archive, std::string_view name) {
  std::vector<Chunk> chunks;
  OT_CHECK(walk_chunks(archive, name, [&](Chunk chunk) { chunks.push_back(std::move(chunk)); }));
  return chunks;
}

Result<ChunkMap> read_chunks(const ResourceArchive& archive, std::string_view name) {
  ChunkMap map;
  OT_CHECK(walk_chunks(archive, name, [&](Chunk chunk) {
    // A repeated tag takes the new payload but keeps the position of its first appearance.
    for (Chunk& existing : map.chunks) {
      if (existing.tag == chunk.tag) {
        existing.payload = chunk.payload;
        return;
      }
    }
    map.chunks.push_back(std::move(chunk));
  }));
  return map;
}

Result<Bytes> get_chunk(const ChunkMap& chunks, std::string_view name, std::string_view tag) {
  // A tag that is not 4 characters long is reported missing even when a chunk with it is found.
  if (const Chunk* chunk = chunks.find(tag); chunk != nullptr && tag.size() == 4) {
    return chunk->payload;
  }
  return invalid(std::string(name) + ": missing " + std::string(tag) + " chunk");
}

}  // namespace ot

// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/manifest.h"

#include <algorithm>
#include <array>
#include <utility>

#include "assets/data_error.h"
#include "authoring/json.h"

namespace ot::authoring {

namespace {

// Pairs each kind with its manifest name; this order is the order in which one_of lists the
// choices in its error.
constexpr std::array<std::pair<ResourceKind, std::string_view>, 6> kKinds{{
    {ResourceKind::Palette, "palette"},
    {ResourceKind::Bitmap, "bitmap"},
    {ResourceKind::Screen, "screen"},
    {ResourceKind::Ttm, "ttm"},
    {ResourceKind::Ads, "ads"},
    {ResourceKind::Raw, "raw"},
}};

// Pairs each compression with its name. chunk_json leaves None out, so "none" appears only in
// manifests that are read.
constexpr std::array<std::pair<Compression, std::string_view>, 3> kCompressions{{
    {Compression::None, "none"},
    {Compression::RunLength, "rle"},
    {Compression::Lzw, "lzw"},
}};

// A value absent from the table falls back to "none".
std::string_view compression_name(Compression c) {
  for (const auto& [value, name] : kCompressions) {
    if (value == c) return name;
  }
  return "none";
}

// value_json must already be JSON text; only the key is quoted here.
std::string member(std::string_view key, const std::string& value_json) {
  return json_quote(key) + ": " + value_json;
}

std::string chunk_json(const ChunkPlan& c) {
  std::string out = "{" + member("tag", json_quote(c.tag));
  // The container member is the marker: read_chunk sets container whenever the member is present,
  // and its value holds contains.
  if (c.container) out += ", " + member("container", std::to_string(c.contains));
  if (c.file) out += ", " + member("file", json_quote(*c.file));
  // None is written by leaving the member out.
  if (c.compression != Compression::None) {
    out += ", " + member("compression", json_quote(compression_name(c.compression)));
  }
  return out + "}";
}

std::string resource_json(const ResourcePlan& r) {
  std::string out = "    {" + member("name", json_quote(r.name)) + ", " +
                    member("kind", json_quote(kind_name(r.kind))) + ", " +
                    member("file", json_quote(r.file));
  if (r.picture) out += ", " + member("picture", json_quote(*r.picture));
  // The members follow what read_resource requires for each kind: width and height for Screen
  // only, chunks for every kind but Raw, and frames for Bitmap only, so a written manifest reads
  // back.
  if (r.kind == ResourceKind::Screen) {
    out += ", " + member("width", std::to_string(r.width)) + ", " +
           member("height", std::to_string(r.height));
  }
  if (r.kind != ResourceKind::Raw) {
    out += ",\n     \"chunks\": [";
    for (std::size_t i = 0; i < r.chunks.size(); ++i) {
      out += (i == 0 ? "" : ", ") + chunk_json(r.chunks[i]);
    }
    out += "]";
  }
  if (r.kind == ResourceKind::Bitmap) {
    out += ",\n     \"frames\": [";
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
      const FramePlan& f = r.frames[i];
      // A frame without a file is written as null, which read_resource treats as absent.
      out += std::string(i == 0 ? "\n" : ",\n") + "       {" +
             member("file", f.file ? json_quote(*f.file) : "null") + ", " +
             member("width", std::to_string(f.width)) + ", " +
             member("height", std::to_string(f.height)) + "}";
    }
    // An empty list closes on the same line, as "[]".
    out += r.frames.empty() ? "]" : "\n     ]";
  }
  return out + "}";
}

// A file named in the manifest stays inside the unpacked folder.
std::expected<std::string, std::string> file_name(const Json& value, const std::string& path) {
  auto text = json_text(value, path);
  if (!text) return text;
  const std::string& s = *text;
  bool bad = s.empty() || s.front() == '/' || s.front() == '\\' || s.find(':') != s.npos;
  std::size_t start = 0;
  // start may equal the size, so the part after a final separator is checked too; for "dir/" that
  // part is empty and refused.
  while (!bad && start <= s.size()) {
    std::size_t end = s.find_first_of("/\\", start);
    if (end == s.npos) end = s.size();
    const std::string_view part = std::string_view(s).substr(start, end - start);
    bad = part.empty() || part == "." || part == "..";
    start = end + 1;
  }
  if (bad) return std::unexpected(path + " must name a file inside the folder: " + json_quote(s));
  return text;
}

std::expected<std::uint16_t, std::string> word(const Json& value, const std::string& path) {
  OT_TRY(const std::uint32_t v, json_uint(value, path, 0xFFFF));
  // The range check above makes this narrowing exact.
  return static_cast<std::uint16_t>(v);
}

template <class Enum, std::size_t N>
std::expected<Enum, std::string> one_of(
    const Json& value, const std::string& path,
    const std::array<std::pair<Enum, std::string_view>, N>& names) {
  const std::string* s = value.string();
  std::string list;
  // The list of names is built while scanning, so a non-string or unknown value gets every choice
  // in table order, as in "resources[0].kind must be one of palette, bitmap, screen, ttm, ads,
  // raw".
  for (const auto& [e, name] : names) {
    if (s != nullptr && *s == name) return e;
    list += (list.empty() ? "" : ", ") + std::string(name);
  }
  return std::unexpected(path + " must be one of " + list);
}

std::expected<ChunkPlan, std::string> read_chunk(const Json& value, const std::string& path) {
  ChunkPlan c;
  OT_TRY(const Json* tag, json_member(value, path, "tag"));
  OT_TRY(c.tag, json_text(*tag, path + ".tag"));
  // The length is counted in bytes.
  if (c.tag.size() != 4) return std::unexpected(path + ".tag must be four characters");
  // The mere presence of "container" makes the chunk a container; its number, up to 0xFFFF, goes
  // into contains.
  if (const Json* contains = value.find("container")) {
    c.container = true;
    OT_TRY(c.contains, json_uint(*contains, path + ".container", 0xFFFFu));
  }
  if (const Json* file = value.find("file")) {
    OT_TRY(c.file, file_name(*file, path + ".file"));
  }
  if (const Json* compression = value.find("compression")) {
    OT_TRY(c.compression, one_of(*compression, path + ".compression", kCompressions));
  }
  return c;
}

std::expected<ResourcePlan, std::string> read_resource(const Json& value, const std::string& path) {
  ResourcePlan r;
  OT_TRY(const Json* name, json_member(value, path, "name"));
  OT_TRY(r.name, json_text(*name, path + ".name"));
  // The limits are in bytes, so "TITLE.SCR" has 9; an embedded NUL is refused too.
  if (r.name.empty() || r.name.size() > 13 || r.name.find('\0') != r.name.npos) {
    return std::unexpected(path + ".name must have 1 to 13 bytes");
  }
  // A plain file name of the archive: the tools write files named after it.
  const bool control = std::any_of(r.name.begin(), r.name.end(), [](char c) {
    // Bytes below 0x20 and DEL count as control characters.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  // With separators, colons, "." and ".." refused, a name stays a single path part.
  if (control || r.name == "." || r.name == ".." ||
      r.name.find_first_of("/\\:") != std::string::npos) {
    return std::unexpected(path + ".name must be a plain file name: " + json_quote(r.name));
  }
  OT_TRY(const Json* kind, json_member(value, path, "kind"));
  OT_TRY(r.kind, one_of(*kind, path + ".kind", kKinds));
  OT_TRY(const Json* file, json_member(value, path, "file"));
  OT_TRY(r.file, file_name(*file, path + ".file"));
  if (const Json* picture = value.find("picture")) {
    OT_TRY(r.picture, file_name(*picture, path + ".picture"));
  }
  // Only a screen needs its size in the manifest.
  if (r.kind == ResourceKind::Screen) {
    OT_TRY(const Json* width, json_member(value, path, "width"));
    OT_TRY(r.width, word(*width, path + ".width"));
    OT_TRY(const Json* height, json_member(value, path, "height"));
    OT_TRY(r.height, word(*height, path + ".height"));
  }
  // Raw resources need no chunks; a chunks member on one is not read.
  if (r.kind != ResourceKind::Raw) {
    OT_TRY(const Json* chunks, json_member(value, path, "chunks"));
    OT_TRY(const Json::Array* list, json_array(*chunks, path + ".chunks"));
    for (std::size_t i = 0; i < list->size(); ++i) {
      OT_TRY(ChunkPlan c, read_chunk((*list)[i], path + ".chunks[" + std::to_string(i) + "]"));
      r.chunks.push_back(std::move(c));
    }
  }
  if (r.kind == ResourceKind::Bitmap) {
    OT_TRY(const Json* frames, json_member(value, path, "frames"));
    OT_TRY(const Json::Array* list, json_array(*frames, path + ".frames"));
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string at = path + ".frames[" + std::to_string(i) + "]";
      const Json& f = (*list)[i];
      FramePlan frame;
      OT_TRY(const Json* width, json_member(f, at, "width"));
      OT_TRY(frame.width, word(*width, at + ".width"));
      OT_TRY(const Json* height, json_member(f, at, "height"));
      OT_TRY(frame.height, word(*height, at + ".height"));
      // An explicit null file is treated like a missing one, which matches what resource_json
      // writes.
      if (const Json* frame_file = f.find("file");
          frame_file != nullptr && !std::holds_alternative<std::nullptr_t>(frame_file->value)) {
        OT_TRY(frame.file, file_name(*frame_file, at + ".file"));
      }
      r.frames.push_back(std::move(frame));
    }
  }
  return r;
}

std::expected<ExecutablePlan, std::string> read_executable_plan(const Json& value) {
  const std::string path = "executable";
  ExecutablePlan e;
  OT_TRY(const Json* file, json_member(value, path, "file"));
  OT_TRY(e.file, file_name(*file, path + ".file"));
  OT_TRY(const Json* tables, json_member(value, path, "tables"));
  OT_TRY(e.tables, file_name(*tables, path + ".tables"));
  OT_TRY(const Json* sounds, json_member(value, path, "sounds"));
  OT_TRY(const Json::Object* list, json_object(*sounds, path + ".sounds"));
  for (const auto& [key, name] : *list) {
    const std::string at = path + ".sounds." + key;
    std::uint64_t number = 0;
    // Keys must be 1 to 10 decimal digits, so the sum cannot overflow 64 bits; it is then held to
    // 32 bits. "12" and "012" both give 12, and "4294967296" is refused. Non-digits still feed the
    // sum, but by then digits is already false.
    bool digits = !key.empty() && key.size() <= 10;
    for (const char c : key) {
      digits = digits && c >= '0' && c <= '9';
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!digits || number > 0xFFFFFFFFu) {
      return std::unexpected(path + ".sounds key " + json_quote(key) + " must be a sound number");
    }
    OT_TRY(e.sounds[static_cast<std::uint32_t>(number)], file_name(name, at));
  }
  return e;
}

}  // namespace

// Unknown values fall back to "raw".
std::string_view kind_name(ResourceKind kind) {
  for (const auto& [value, name] : kKinds) {
    if (value == kind) return name;
  }
  return "raw";
}

// Writes fixed indentation and member order. format comes first, a missing palette is written as
// null, and the executable member appears only when set, with its sounds in the iteration order of
// e.sounds.
std::string write_manifest(const Manifest& m) {
  std::string out = "{\n  " + member("format", json_quote(kManifestFormat)) + ",\n  " +
                    member("palette", m.palette ? json_quote(*m.palette) : "null") + ",\n";
  out += "  \"resources\": [";
  for (std::size_t i = 0; i < m.resources.size(); ++i) {
    out += (i == 0 ? "\n" : ",\n") + resource_json(m.resources[i]);
  }
  out += m.resources.empty() ? "]" : "\n  ]";
  if (m.executable) {
    const ExecutablePlan& e = *m.executable;
    out += ",\n  \"executable\": {" + member("file", json_quote(e.file)) + ", " +
           member("tables", json_quote(e.tables)) + ",\n    \"sounds\": {";
    bool first = true;
    for (const auto& [number, file] : e.sounds) {
      out += (first ? "" : ", ") + member(std::to_string(number), json_quote(file));
      first = false;
    }
    out += "}}";
  }
  return out + "\n}\n";
}

std::expected<Manifest, std::string> read_manifest(std::string_view text) {
  OT_TRY(const Json doc, parse_json(text));
  OT_TRY(const Json* format, json_member(doc, "", "format"));
  // A non-string format fails with the same message as a wrong one, before any other member is
  // read.
  if (const std::string* f = format->string(); f == nullptr || *f != kManifestFormat) {
    return std::unexpected("format must be " + json_quote(kManifestFormat));
  }
  Manifest m;
  // A missing palette and a null one both leave m.palette at its default.
  if (const Json* palette = doc.find("palette");
      palette != nullptr && !std::holds_alternative<std::nullptr_t>(palette->value)) {
    OT_TRY(m.palette, json_text(*palette, "palette"));
  }
  OT_TRY(const Json* resources, json_member(doc, "", "resources"));
  OT_TRY(const Json::Array* list, json_array(*resources, "resources"));
  for (std::size_t i = 0; i < list->size(); ++i) {
    // Each resource is read with its index in the path, so errors read like
    // "resources[2].chunks[0].tag must be four characters".
    OT_TRY(ResourcePlan r, read_resource((*list)[i], "resources[" + std::to_string(i) + "]"));
    m.resources.push_back(std::move(r));
  }
  // The executable section is optional, but a present one must have its file, tables and sounds.
  if (const Json* executable = doc.find("executable")) {
    OT_TRY(m.executable, read_executable_plan(*executable));
  }
  return m;
}

}  // namespace ot::authoring

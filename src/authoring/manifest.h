// SPDX-License-Identifier: GPL-3.0-or-later
// The manifest of an unpacked data set (manifest.json): every resource of the archive in order,
// with its kind, its files and its chunks, so that packing rebuilds the same structure; and the
// executable's files.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "std_expected.h"

namespace ot::authoring {

inline constexpr std::string_view kManifestFile = "manifest.json";
inline constexpr std::string_view kManifestFormat = "open-tobelund unpacked data 1";

enum class ResourceKind { Palette, Bitmap, Screen, Ttm, Ads, Raw };

// Compression of a chunk payload: the method byte in front of the packed data.
enum class Compression : std::uint8_t { None = 0, RunLength = 1, Lzw = 2 };

struct ChunkPlan {
  std::string tag;  // four characters, such as "BIN:"
  // A container chunk: its size word covers the `contains` chunks after it.
  bool container = false;
  std::uint32_t contains = 0;
  // A chunk stored as the bytes of this file; without one, the resource's editable files make
  // the payload (such as the frames for "BIN:").
  std::optional<std::string> file;
  Compression compression = Compression::None;

  bool operator==(const ChunkPlan&) const = default;
};

struct FramePlan {
  std::optional<std::string> file;  // none for a frame without pixels
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  bool operator==(const FramePlan&) const = default;
};

struct ResourcePlan {
  std::string name;
  ResourceKind kind = ResourceKind::Raw;
  // Palette: the text of its entries; screen: its picture; scripts: their text; raw: the
  // resource's whole chunk stream.
  std::string file;
  std::optional<std::string> picture;  // palette: the swatches, for looking only
  std::vector<ChunkPlan> chunks;       // not for raw resources
  std::vector<FramePlan> frames;       // bitmaps: the frame list
  std::uint16_t width = 0;             // screens
  std::uint16_t height = 0;

  bool operator==(const ResourcePlan&) const = default;
};

struct ExecutablePlan {
  std::string file;                             // the executable to rewrite, as unpacked
  std::string tables;                           // its tables as JSON
  std::map<std::uint32_t, std::string> sounds;  // sound number -> WAVE file

  bool operator==(const ExecutablePlan&) const = default;
};

struct Manifest {
  // The palette resource whose colours the pictures' PNG files use.
  std::optional<std::string> palette;
  std::vector<ResourcePlan> resources;
  std::optional<ExecutablePlan> executable;

  bool operator==(const Manifest&) const = default;
};

std::string write_manifest(const Manifest& manifest);

// Errors name the value: "line 3: ...", "resources[2].kind must be one of ...".
// Every file name must be a relative path inside the folder.
[[nodiscard]] std::expected<Manifest, std::string> read_manifest(std::string_view text);

std::string_view kind_name(ResourceKind kind);

}  // namespace ot::authoring

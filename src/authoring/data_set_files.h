// SPDX-License-Identifier: GPL-3.0-or-later
// A data set as files people can edit, and back: `unpack_data_set` turns the archive (and the
// executable) into PNG pictures, palette text, script text, JSON tables, WAVE sounds and a
// manifest; `pack_data_set` builds RESOURCE.MAP, RESOURCE.001 (and TOBELUND.SCR) from them.
// Both work on bytes in memory; the tool reads and writes the folders.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/archive.h"
#include "std_expected.h"

namespace ot::authoring {

struct NamedFile {
  std::string path;  // relative, '/' between folders
  std::vector<std::uint8_t> bytes;
};

struct UnpackedDataSet {
  std::vector<NamedFile> files;       // manifest.json first
  std::vector<std::string> warnings;  // resources kept as raw bytes, and why
};

// `executable`: the bytes of TOBELUND.SCR, or empty when there is none to unpack.
[[nodiscard]] std::expected<UnpackedDataSet, std::string> unpack_data_set(
    const ResourceArchive& archive, std::span<const std::uint8_t> executable);

// The bytes of a file of the unpacked folder, or an error text that names it.
using ReadUnpackedFile =
    std::function<std::expected<std::vector<std::uint8_t>, std::string>(const std::string& path)>;

// RESOURCE.MAP, RESOURCE.001 and, when the manifest names an executable, TOBELUND.SCR. Errors
// name the file and the line or pixel: "BOTTLE.ttm:12: unknown command FOO".
[[nodiscard]] std::expected<std::vector<NamedFile>, std::string> pack_data_set(
    const ReadUnpackedFile& read);

// Unsigned 8-bit samples as stored, from the reader's floats ((byte - 128) / 128).
std::vector<std::uint8_t> stored_samples(std::span<const float> samples);

// A name from a data file as a file name that stays inside the folder it is written to: every
// byte but letters, digits, '.', '-' and '_' becomes '_', and a leading '.' gets a '_' before it
// (so no "..", no hidden file, no separator, no drive).
std::string safe_file_name(std::string_view name);

}  // namespace ot::authoring

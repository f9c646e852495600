// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the tool's subcommands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/archive.h"
#include "assets/data_error.h"

namespace ot::tool {

inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;  // the dispatcher prints the usage text

// Prints "error: {}" with the error's display text; returns kFailed.
int fail(const DataError& error);
int fail(std::string_view text);

// DIR's RESOURCE.MAP and RESOURCE.001, found in any letter case.
[[nodiscard]] Result<ResourceArchive> open_directory(std::string_view dir);

// Writes a whole file; on failure prints "error: cannot write {}: {}" and returns false.
bool write_output(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Prints "ok" when DIR holds data files the programs play, else the error line they print.
int check(std::string_view dir);
int list(std::string_view dir);
// The scene catalog as a table, or as JSON.
int scenes(std::string_view dir, bool json);
int chunk(std::string_view dir, std::string_view name, std::string_view tag, bool decompress);
int extract(std::string_view dir, std::string_view name, std::string_view out_dir);
int exe(std::string_view dir);
int sound(std::string_view dir, std::string_view number, std::string_view out_path);
int present(std::span<const std::string_view> args);  // DIR LAYER W H OUT.png [--dedither]
// DIR --at YYYY-MM-DDTHH:MM (--ticks N | --seconds S) [--clock UNIXSECONDS] [--every K]
// [--out OUTDIR] [--ini FILE] [--dedither]
int render(std::span<const std::string_view> args);
// DIR OUT --at YYYY-MM-DDTHH:MM (--seconds S | --ticks N) [--scene N] [--size WxH] [--dedither]
// [--soft-audio] [--ini FILE]
int record(std::span<const std::string_view> args);
int disasm(std::string_view dir, std::string_view name);
int make_demo(std::string_view out_dir);
int unpack(std::string_view dir, std::string_view out_dir);
int pack(std::string_view src_dir, std::string_view out_dir);
int assemble(std::string_view file, std::string_view out_path);

}  // namespace ot::tool

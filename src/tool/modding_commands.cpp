// SPDX-License-Identifier: GPL-3.0-or-later
// Subcommands that let people change the show: unpack, pack, asm.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/messages.h"
#include "assets/data_files.h"
#include "assets/text.h"
#include "assets/whole_file.h"
#include "authoring/data_set_files.h"
#include "authoring/script_assembler.h"
#include "platform/platform.h"
#include "tool/common.h"

namespace ot::tool {

namespace fs = std::filesystem;

namespace {

// Far above any data file; a bound for what is read into memory.
constexpr std::size_t kMaxInputFile = 256 * 1024 * 1024;

// Reads a whole file of at most kMaxInputFile bytes. Errors name the file by `shown`, not by its
// full path: "not a file, or too large" when read_whole_file marks the failure implausible, else
// the system error's message.
std::expected<std::vector<std::uint8_t>, std::string> read_input(const fs::path& path,
                                                                 const std::string& shown) {
  auto bytes = read_whole_file(path, kMaxInputFile);
  if (bytes) return std::move(*bytes);
  if (bytes.error().implausible) {
    return std::unexpected("cannot read " + shown + ": not a file, or too large");
  }
  return std::unexpected("cannot read " + shown + ": " + bytes.error().code.message());
}

// Writes every file under `folder`, making subfolders; on failure prints the error.
bool write_files(const fs::path& folder, const std::vector<authoring::NamedFile>& files) {
  // Files are written in list order and the first failure stops the loop. Earlier files stay in
  // place for the caller to remove with the folder.
  for (const authoring::NamedFile& file : files) {
    const fs::path path = folder / fs::path(file.path);
    std::error_code ec;
    // The parent of each file is created, so a name that holds subfolders lands inside them.
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
      fail("cannot create " + display_path(path.parent_path()) + ": " + ec.message());
      return false;
    }
    // A non-zero error code from the write counts as failure.
    if (const std::error_code written = platform::write_file(path, file.bytes, false)) {
      fail("cannot write " + display_path(path) + ": " + written.message());
      return false;
    }
  }
  return true;
}

// A fresh, hidden folder `name` in `parent` for output before it is moved into place.
std::expected<fs::path, std::string> fresh_folder(const fs::path& parent, const std::string& name) {
  // An empty parent, as when the output is given as a bare name, means the current folder. For
  // example, name "mod.unpacking" gives "./.mod.unpacking".
  fs::path temp = (parent.empty() ? fs::path(".") : parent) / ("." + name);
  std::error_code ec;
  // Leftovers of an earlier run are removed first. That error is not checked, because
  // create_directories resets ec and only its failure is reported.
  fs::remove_all(temp, ec);
  fs::create_directories(temp, ec);
  if (ec) return std::unexpected("cannot create " + display_path(temp) + ": " + ec.message());
  return temp;
}

bool has_extension(std::string_view file, std::string_view extension) {
  // extension() keeps the leading dot and both sides are upper-cased, so "intro.TTM" matches
  // ".ttm".
  return ascii_upper(fs::path(std::string(file)).extension().string()) == ascii_upper(extension);
}

}  // namespace

int unpack(std::string_view dir, std::string_view out_dir) {
  // The archive is required, but the executable is optional. Only a Missing error lets unpacking
  // go on, with an empty executable; any other read error fails.
  auto archive = open_directory(dir);
  if (!archive) return fail(archive.error());
  std::vector<std::uint8_t> executable;
  if (auto bytes = read_data_file(fs::path(std::string(dir)), kExecutableFile)) {
    executable = std::move(*bytes);
  } else if (bytes.error().kind != DataErrorKind::Missing) {
    return fail(bytes.error());
  }

  const fs::path out{std::string(out_dir)};
  std::error_code ec;
  // The output must be absent or an empty folder. A file or a folder with contents is refused, so
  // nothing existing is overwritten.
  if (fs::exists(out, ec) && !(fs::is_directory(out, ec) && fs::is_empty(out, ec))) {
    return fail(display_path(out) + " is not an empty folder; unpack into a new one");
  }
  auto unpacked = authoring::unpack_data_set(*archive, executable);
  if (!unpacked) return fail(unpacked.error());
  // Warnings are printed but do not stop the unpack.
  for (const std::string& warning : unpacked->warnings) print_warning(warning);

  // All files go first into a hidden sibling folder, e.g. ".mod.unpacking" for "mod". This way the
  // output appears under its name whole or not at all.
  auto temp = fresh_folder(out.parent_path(), out.filename().string() + ".unpacking");
  if (!temp) return fail(temp.error());
  if (!write_files(*temp, unpacked->files)) {
    fs::remove_all(*temp, ec);
    return kFailed;
  }
  // The empty folder accepted above is removed, so that the rename can move the hidden folder to
  // that name.
  fs::remove(out, ec);  // an empty folder, if any
  fs::rename(*temp, out, ec);
  // On failure the hidden folder is removed, so no partial output stays behind.
  if (ec) {
    fs::remove_all(*temp, ec);
    return fail("cannot create " + display_path(out) + ": " + ec.message());
  }
  return 0;
}

int pack(std::string_view src_dir, std::string_view out_dir) {
  const fs::path src{std::string(src_dir)};
  // Each name pack_data_set asks for is read relative to src, and read errors show only that name.
  const authoring::ReadUnpackedFile read = [&](const std::string& name) {
    return read_input(src / fs::path(name), name);
  };
  auto files = authoring::pack_data_set(read);
  if (!files) return fail(files.error());

  // Everything is written first; only then do the files replace those in the output folder.
  const fs::path out{std::string(out_dir)};
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return fail("cannot create " + display_path(out) + ": " + ec.message());
  // The hidden ".packing" folder is made inside the output folder, next to the files it will
  // replace.
  auto temp = fresh_folder(out, "packing");
  if (!temp) return fail(temp.error());
  bool ok = write_files(*temp, *files);
  // Files replace their counterparts one at a time, in list order. A failure stops the loop, and
  // files already moved stay replaced.
  for (std::size_t i = 0; ok && i < files->size(); ++i) {
    const std::string& name = (*files)[i].path;
    if (const std::error_code moved = platform::replace_file(*temp / name, out / name)) {
      fail("cannot write " + display_path(out / name) + ": " + moved.message());
      ok = false;
    }
  }
  // The hidden folder is removed after both success and failure; an error from that removal is
  // ignored.
  fs::remove_all(*temp, ec);
  return ok ? 0 : kFailed;
}

int assemble(std::string_view file, std::string_view out_path) {
  // The extension, compared in any letter case, chooses the assembler. Anything else is refused
  // before the file is read.
  const bool ttm = has_extension(file, ".ttm");
  if (!ttm && !has_extension(file, ".ads")) {
    return fail(std::string(file) + ": asm reads .ttm and .ads files");
  }
  auto text = read_input(fs::path(std::string(file)), std::string(file));
  if (!text) return fail(text.error());
  const std::string source(text->begin(), text->end());
  // Assembly errors are printed with the file's name through error_in_file.
  const auto failed = [&](const authoring::AssemblyError& e) {
    return fail(authoring::error_in_file(file, e));
  };
  std::vector<std::uint8_t> resource;
  if (ttm) {
    auto script = authoring::assemble_ttm(source);
    if (!script) return failed(script.error());
    resource = authoring::ttm_resource(*script);
  } else {
    auto script = authoring::assemble_ads(source);
    if (!script) return failed(script.error());
    resource = authoring::ads_resource(*script);
  }
  return write_output(fs::path(std::string(out_path)), resource) ? 0 : kFailed;
}

}  // namespace ot::tool

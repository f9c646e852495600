// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/data_files.h"

#include <optional>
#include <system_error>
#include <type_traits>

#include "assets/text.h"
#include "assets/whole_file.h"

namespace fs = std::filesystem;

namespace ot {

namespace {

// Paths are UTF-16 units on some systems and bytes on others.
template <class Native>
std::string native_text(const Native& native) {
  // On wchar_t platforms the native units are reinterpreted as UTF-16, and the static_assert
  // requires wchar_t to be two bytes. Elsewhere the bytes go through to_text.
  if constexpr (std::is_same_v<typename Native::value_type, wchar_t>) {
    static_assert(sizeof(typename Native::value_type) == sizeof(char16_t));
    return utf16_to_text(
        std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
  } else {
    return to_text(std::string_view(native));
  }
}

std::string entry_name_text(const fs::path& name) {
  return native_text(name.native());
}

// The first entry of `directory` whose name equals `name` without regard to ASCII case. An
// error part-way through the listing ends the scan. nullopt: the directory cannot be listed.
std::optional<std::optional<fs::path>> find_entry(const fs::path& directory, std::string_view name,
                                                  std::error_code& ec) {
  // The error_code overloads report failures through ec instead of throwing. A directory that
  // cannot be opened yields nullopt, which read_data_file reports with the system's message.
  fs::directory_iterator it(directory, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path filename = it->path().filename();
    const std::string text = entry_name_text(filename);
    // The dot entries are skipped if the platform lists them, so a name never matches them.
    if (text == "." || text == "..") continue;
    // The first match in listing order wins. When several entries differ only in case, which one
    // is returned depends on the order the iterator yields them.
    if (ascii_iequal(text, name)) return std::optional<fs::path>(it->path());
    // An error set by the previous increment is noticed here. It ends the scan with "not found"
    // rather than an error.
    if (ec) break;
  }
  return std::optional<fs::path>();
}

std::string error_text(const std::error_code& ec) {
  return ec.message();
}

}  // namespace

std::string display_path(const fs::path& path) {
  return entry_name_text(path);
}

// A candidate counts only if TOBELUND.SCR is listed in it under some ASCII casing. Listing errors
// just move on to the next candidate. With no candidates the message ends in " in " with nothing
// after it.
Result<fs::path> find_data_directory(std::span<const fs::path> candidates) {
  for (const fs::path& dir : candidates) {
    std::error_code ec;
    auto found = find_entry(dir, kExecutableFile, ec);
    if (found && *found) return dir;
  }
  std::string joined;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) joined += " or ";
    joined += display_path(candidates[i]);
  }
  return missing(std::string(kExecutableFile) + " in " + joined);
}

Result<std::vector<std::uint8_t>> read_data_file(const fs::path& directory, std::string_view name) {
  std::error_code ec;
  auto found = find_entry(directory, name, ec);
  if (!found) {
    return missing("screensaver directory " + display_path(directory) + " (" + error_text(ec) +
                   ")");
  }
  if (!*found) return missing(std::string(name) + " in " + display_path(directory));
  const fs::path& path = **found;

  auto bytes = read_whole_file(path, kMaxDataFileSize);
  if (!bytes) {
    // The implausible flag becomes an Invalid error naming only the file. Other failures become Io
    // errors with the sanitized path and the system's message.
    if (bytes.error().implausible) {
      return invalid(std::string(name) + " is not a regular file of a plausible size");
    }
    // The file is named: an error of the system alone does not say which of the three it was.
    return std::unexpected(
        DataError::io(sanitize_detail(display_path(path)) + ": " + error_text(bytes.error().code)));
  }
  return std::move(*bytes);
}

Result<LoadedFiles> load_data_files(std::span<const fs::path> candidates) {
  auto dir = find_data_directory(candidates);
  if (!dir) return std::unexpected(std::move(dir.error()));
  LoadedFiles loaded{*dir, {}};
  // The three files are read in this order and the first failure is returned. A later file's error
  // is therefore seen only once the earlier files load.
  for (auto [name, target] :
       {std::pair{kExecutableFile, &loaded.files.executable},
        std::pair{kMapFile, &loaded.files.map}, std::pair{kArchiveFile, &loaded.files.archive}}) {
    auto bytes = read_data_file(loaded.data_directory, name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    *target = std::move(*bytes);
  }
  // The size check runs after all three reads, so an unreadable executable or map is reported
  // ahead of a placeholder archive. An archive of 1,023 bytes fails and one of 1,024 passes.
  if (loaded.files.archive.size() < kMinArchiveSize) {
    return invalid("RESOURCE.001 is the installer placeholder; install the screensaver first");
  }
  return loaded;
}

}  // namespace ot

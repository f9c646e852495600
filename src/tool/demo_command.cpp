// SPDX-License-Identifier: GPL-3.0-or-later
// make-demo: our own data set, written as the three data files.
#include <filesystem>
#include <string>

#include "app/messages.h"
#include "assets/data_files.h"
#include "authoring/demo/demo.h"
#include "tool/common.h"

namespace ot::tool {

namespace fs = std::filesystem;

// Creates the output folder first. An existing folder is accepted, so running this again into the
// same folder overwrites the three files.
int make_demo(std::string_view out_dir) {
  const fs::path out{std::string(out_dir)};
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return fail("cannot create " + display_path(out) + ": " + ec.message());
  const authoring::demo::DemoFiles files = authoring::demo::make_demo();
  // The && chain stops at the first failed write, leaving later files unwritten. write_output has
  // already printed that error line, so only kFailed is returned.
  const bool written = write_output(out / kExecutableFile, files.executable) &&
                       write_output(out / kMapFile, files.archive.map) &&
                       write_output(out / kArchiveFile, files.archive.data);
  if (!written) return kFailed;
  // Names each of the three files with its size in bytes, taken from the built data set rather
  // than read back from disk.
  write_stdout("wrote our own demo data set into " + display_path(out) + ": " +
               std::string(kExecutableFile) + " (" + std::to_string(files.executable.size()) +
               " bytes), " + std::string(kMapFile) + " (" +
               std::to_string(files.archive.map.size()) + " bytes), " + std::string(kArchiveFile) +
               " (" + std::to_string(files.archive.data.size()) + " bytes)\n");
  return 0;
}

}  // namespace ot::tool

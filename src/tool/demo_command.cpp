// make-demo: our own data set, written as the three data files.
#include <filesystem>

#include "assets/data_files.h"
#include "authoring/demo/demo.h"
#include "tool/common.h"

namespace ot::tool {

namespace fs = std::filesystem;

int make_demo(std::string_view out_dir) {
  const fs::path out{std::string(out_dir)};
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return fail("cannot create " + display_path(out) + ": " + ec.message());
  const authoring::demo::DemoFiles files = authoring::demo::make_demo();
  const bool written = write_output(out / kExecutableFile, files.executable) &&
                       write_output(out / kMapFile, files.archive.map) &&
                       write_output(out / kArchiveFile, files.archive.data);
  return written ? 0 : kFailed;
}

}  // namespace ot::tool

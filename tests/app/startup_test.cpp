// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"
#include "app/startup_resources.h"

#include <gtest/gtest.h>

#include "support/printers.h"

#include <cstdlib>

#include "authoring/archive_writer.h"
#include "platform/platform.h"
#include "support/data_set.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// candidate_directories lists the program's directory first, then the per-user data folder when
// one exists. Both results are taken inside the scopes because each UserDataBase restores the
// environment when it ends.
TEST(DataDirectories, CandidatesWithAndWithoutAUserFolder) {
  std::vector<fs::path> with_user, without;
  std::optional<fs::path> user;
  {
    test::UserDataBase base(std::string("/somewhere/data"));
    user = platform::user_data_directory();
    with_user = candidate_directories();
  }
  {
    test::UserDataBase none(std::nullopt);
    without = candidate_directories();
  }

  const fs::path exe_dir = platform::executable_directory();
  // This checks that executable_directory is the directory holding this test binary.
  EXPECT_TRUE(fs::exists(exe_dir / "app_tests") || fs::exists(exe_dir / "app_tests.exe"))
      << exe_dir;
#ifdef _WIN32
  EXPECT_EQ(user, fs::path("/somewhere/data/OpenTobelund"));
#else
  EXPECT_EQ(user, fs::path("/somewhere/data/open-tobelund"));
#endif
  EXPECT_EQ(with_user, (std::vector<fs::path>{exe_dir, *user}));
  EXPECT_EQ(without, std::vector<fs::path>{exe_dir});
}

#ifndef _WIN32
// XDG_DATA_HOME is used only when absolute, and a trailing slash is dropped. Otherwise
// HOME/.local/share is used, provided HOME is set and absolute; with neither usable there is no
// folder.
TEST(DataDirectories, UserFolderFollowsXdgDataHome) {
  const struct {
    std::optional<std::string> data_home, home;
    std::optional<fs::path> folder;
  } cases[] = {
      {"/x/data", "/home/u", fs::path("/x/data/open-tobelund")},
      {"/x/data/", "/home/u", fs::path("/x/data/open-tobelund")},
      {"", "/home/u", fs::path("/home/u/.local/share/open-tobelund")},          // empty: unset
      {"rel/data", "/home/u", fs::path("/home/u/.local/share/open-tobelund")},  // relative: unset
      {std::nullopt, "/home/u", fs::path("/home/u/.local/share/open-tobelund")},
      {"/x/data", std::nullopt, fs::path("/x/data/open-tobelund")},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "relative-home", std::nullopt},
  };
  // Created first so its destructor restores both variables after the loop has changed them.
  test::UserDataBase restore(std::nullopt);  // puts the variables back afterwards
  for (const auto& c : cases) {
    test::set_env("XDG_DATA_HOME", c.data_home);
    test::set_env("HOME", c.home);
    EXPECT_EQ(platform::user_data_directory(), c.folder)
        << c.data_home.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}
#endif

// The setup hint is added only for a Missing error with the flag true and a known per-user folder,
// and making it creates that folder. With the flag false, another error kind, or no folder, the
// text is just display_text().
TEST(ErrorBoxText, SetupHintOnlyForMissingDataFilesWithAUserFolder) {
  TempDir dir;
  const fs::path base = dir / "Roaming" / "deep";
  const DataError missing = DataError::missing("TOBELUND.SCR in /a or /b");
  {
    test::UserDataBase env(base.string());
    const fs::path folder = platform::user_data_directory().value();
    EXPECT_EQ(folder.parent_path(), base);
    EXPECT_EQ(
        error_box_text(missing, true),
        "missing screensaver file: TOBELUND.SCR in /a or /b\n\nCopy TOBELUND.SCR, RESOURCE.MAP and "
        "RESOURCE.001 of the original screensaver to:\n" +
            folder.string());
    EXPECT_TRUE(fs::is_directory(folder));  // missing parents too

    EXPECT_EQ(error_box_text(missing, false), missing.display_text());
    const DataError placeholder = DataError::invalid(
        "RESOURCE.001 is the installer placeholder; install the screensaver first");
    EXPECT_EQ(error_box_text(placeholder, true),
              "invalid screensaver data: RESOURCE.001 is the installer placeholder; install the "
              "screensaver first");
  }
  {
    test::UserDataBase env(std::nullopt);
    EXPECT_EQ(error_box_text(missing, true), missing.display_text());
  }
  {
    // A folder that cannot be created still gives the advice.
    test::write_file(dir / "file", "x");
    // The base is a regular file, so the folder cannot be created beneath it, yet the hint still
    // names it.
    test::UserDataBase env((dir / "file").string());
    EXPECT_TRUE(error_box_text(missing, true)
                    .ends_with("\n" + platform::user_data_directory().value().string()));
  }
}

// With no files present, the error is Missing and from_data_files is true. With all three files
// present but a 20-byte map, the error is "RESOURCE.MAP too small" and from_data_files is false.
TEST(LoadData, FailuresAreMarkedByTheirStep) {
  TempDir dir;
  const std::vector<fs::path> candidates{dir.path()};
  auto none = try_load_data(candidates);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().from_data_files);
  EXPECT_EQ(none.error().error.kind, DataErrorKind::Missing);

  test::write_file(dir / "TOBELUND.SCR", "MZ");
  test::write_file(dir / "RESOURCE.MAP", std::string(20, '\0'));
  test::write_file(dir / "RESOURCE.001", std::string(1024, '\0'));
  auto small_map = try_load_data(candidates);
  ASSERT_FALSE(small_map);
  EXPECT_FALSE(small_map.error().from_data_files);
  EXPECT_EQ(small_map.error().error, DataError::invalid("RESOURCE.MAP too small"));

  // A one-resource archive from the authoring writer is enough for loading to succeed. The result
  // carries the directory, the executable's bytes and the archive index.
  const ot::authoring::ArchiveResource res{"A.PAL", {}};
  const auto files = authoring::write_archive(std::span(&res, 1));
  test::write_file(dir / "RESOURCE.MAP", files.map);
  test::write_file(dir / "RESOURCE.001", files.data);
  auto loaded = try_load_data(candidates);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->data_directory, dir.path());
  EXPECT_EQ(loaded->executable, (std::vector<std::uint8_t>{'M', 'Z'}));
  EXPECT_TRUE(loaded->archive.index.contains("A.PAL"));
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

// Every style exits with status 1. Console and, off Windows, MessageBox print "error: " and the
// display text as the only output, while Silent prints nothing. The anchored patterns reject any
// extra output.
TEST(FailStartupDeathTest, EachStyleEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DataError error = DataError::invalid("RESOURCE.MAP too small");
  EXPECT_EXIT(fail_startup(FatalStyle::Console, error, false), testing::ExitedWithCode(1),
              "^error: invalid screensaver data: RESOURCE\\.MAP too small\n$");
  EXPECT_EXIT(fail_startup(FatalStyle::Silent, error, false), testing::ExitedWithCode(1), "^$");
#ifndef _WIN32
  // Without a box of the system's own, the box's text is an error line on standard error. (On
  // Windows it is a real box, which the tests of the saver program look at.)
  EXPECT_EXIT(fail_startup(FatalStyle::MessageBox, error, false), testing::ExitedWithCode(1),
              "^error: invalid screensaver data: RESOURCE\\.MAP too small\n$");
#endif
  // The overload taking a plain message prints it after "error: " in the same way.
  EXPECT_EXIT(fail_startup(FatalStyle::Console, "cannot create the event loop"),
              testing::ExitedWithCode(1), "^error: cannot create the event loop\n$");
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

TEST(StartupResources, MergeOverrides) {
  Switches file;
  file.background = false;
  file.sounds = true;
  file.dedither = true;
  SettingsOverrides none;
  // With no override set, the file's switches come back unchanged; each set override replaces just
  // its own switch.
  EXPECT_EQ(merge_overrides(file, none), file);

  SettingsOverrides some;
  some[&Switches::background] = true;
  some[&Switches::sounds] = false;
  some[&Switches::soft_audio] = true;
  Switches expected = file;
  expected.background = true;
  expected.sounds = false;
  expected.soft_audio = true;
  EXPECT_EQ(merge_overrides(file, some), expected);  // Dedither stays on: it cannot be forced off
}

TEST(StartupResources, LoadsTheFixedSetAndTheInitialPicture) {
  TempDir dir;
  test::write_data_set(dir.path());
  const std::vector<fs::path> candidates{dir.path()};
  auto loaded = try_load_data(candidates);
  ASSERT_TRUE(loaded);
  SettingsOverrides overrides;
  overrides[&Switches::clouds] = false;
  // Overrides change settings but not file_settings, which keeps clouds on as read from the file.
  auto startup = try_load_startup_resources(std::move(*loaded), dir / "TOBELUND.INI", overrides);
  ASSERT_TRUE(startup) << startup.error().display_text();
  EXPECT_EQ(startup->walk_sheet->frames.size(), 3u);
  EXPECT_EQ(startup->background_sheet->frames.size(), 3u);
  EXPECT_EQ(startup->raft_sheet->frames.size(), 2u);
  EXPECT_EQ(startup->holiday_sheet->frames.size(), 1u);
  EXPECT_FALSE(startup->tables.catalog.empty());
  EXPECT_TRUE(startup->file_settings.switches.clouds);
  EXPECT_FALSE(startup->settings.switches.clouds);
  // The clock reading must exceed a fixed lower bound, which an unset zero reading would not.
  EXPECT_GT(startup->clock_reading, 116444736000000000ull);

  // INTRO.SCR of the set is 320 x 200: its pixels at the top left, zeros elsewhere.
  auto intro = load_screen_image(startup->archive, "INTRO.SCR");
  ASSERT_TRUE(intro);
  ASSERT_EQ(intro->width, 320);
  const auto picture = startup->initial_picture.pixels();
  // The initial picture is 640 x 480 in row-major order, with INTRO.SCR copied to the top left at
  // its own width. For example, pixel (10, 5) must equal intro->pixels[5 * 320 + 10]. ASSERT stops
  // at the first mismatch instead of reporting thousands.
  for (std::size_t y = 0; y < 480; ++y) {
    for (std::size_t x = 0; x < 640; ++x) {
      const std::uint8_t expected = (x < 320 && y < 200) ? intro->pixels[y * 320 + x] : 0;
      ASSERT_EQ(picture[y * 640 + x], expected) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace ot

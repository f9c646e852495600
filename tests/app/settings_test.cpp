// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "app/stepping.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace ot {

// PrintTo makes gtest show a Settings readably in failure messages. The six switches stream as a
// run of 1/0 digits with no separators, so the defaults print as "switches 111100" in the order
// background, clouds, waves, sounds, dedither, soft_audio.
void PrintTo(const Settings& settings, std::ostream* os) {
  const StoryProgress& p = settings.progress;
  const Switches& s = settings.switches;
  *os << "{days " << p.calendar_day_count << ", story " << p.story_day << ", mark "
      << p.story_day_mark << ", date " << p.stored_year << '-' << p.stored_month << '-'
      << p.stored_day << ", start " << p.start_time << ", switches " << s.background << s.clouds
      << s.waves << s.sounds << s.dedither << s.soft_audio << '}';
}

namespace {

namespace fs = std::filesystem;
using test::TempDir;

// This is the exact byte text expected for Settings{}. Every key of the section appears in a fixed
// order with LF line ends and StartTime=900, and the whole file is compared against it, so any
// change in key order or number formatting by the writer fails here.
constexpr std::string_view kDefaultText =
    "[ScreenSaver.Driftrevel]\nBackground=1\nClouds=1\nWaves=1\nSounds=1\nDedither=0\n"
    "SoftAudio=0\nNumDays=0\nIntroduction=0\nCurrentYear=0\nCurrentMonth=0\nCurrentDay=0\n"
    "StartTime=900\n";

// The bytes are copied into the string unchanged, so comparisons see byte-order marks, CR bytes
// and invalid UTF-8 exactly as stored on disk.
std::string read_text(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each test gets a fresh TempDir. path() is the settings file and temp() is the sibling name of
// the writer's temporary copy; tests check that it is gone after each call.
class SettingsFile : public testing::Test {
 protected:
  fs::path path() const { return dir_ / "TOBELUND.INI"; }
  fs::path temp() const { return dir_ / "TOBELUND.INI.tmp"; }

  TempDir dir_;
};

// Reading a missing file returns the defaults and also writes them out, leaving no temporary file
// behind.
TEST_F(SettingsFile, MissingFileIsCreatedWithTheDefaults) {
  EXPECT_EQ(read_settings(path()), Settings{});
  EXPECT_EQ(read_text(path()), kDefaultText);
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(SettingsFile, UsableFilesAreReadAndLeftAlone) {
  std::string full_size = "[ScreenSaver.Driftrevel]\nSounds=0\n";
  // Padding with line feeds makes this file exactly 4096 bytes, the largest size still read as
  // usable; the 4097-byte file in OversizedOrNonUtf8FileIsReplaced is replaced.
  full_size.resize(4096, '\n');
  // The reader matches headers and key names without regard to case and trims white space around
  // keys and values. It accepts a leading '+', leading zeros and "-0", skips a byte-order mark and
  // CR bytes, and takes the last value of a repeated key. In the header case, lines before
  // "[ScreenSaver.Driftrevel]" or after another header are ignored, so NumDays=99 under the header
  // with trailing text never counts. Unknown keys in the section, even Limit=99999999999, are
  // ignored too.
  const struct {
    const char* name;
    std::string text;
    Settings expected;
  } cases[] = {
      {"only other sections", "[Other]\nSounds=0\n[Options]\nNumDays=3\n", {}},
      {"header and key case, spaces, signs",
       "[screensaver.DRIFTREVEL]\n  sOuNdS = 0 \nnumdays\t=\t3\n\n   \nStartTime=+930\n"
       "CurrentDay=-0\nCurrentMonth=007\n",
       {.progress = {.calendar_day_count = 3, .stored_month = 7, .start_time = 930},
        .switches = {.sounds = false}}},
      {"byte-order mark, CRLF, no final line feed",
       "\xEF\xBB\xBF[ScreenSaver.Driftrevel]\r\nClouds=0\r\nWaves=0",
       {.progress = {}, .switches = {.clouds = false, .waves = false}}},
      {"Unicode white space",
       "\xE3\x80\x80[ScreenSaver.Driftrevel]\xC2\x85\n\xE1\x9A\x80"
       "Dedither\xC2\xA0=\xE2\x80\x82"
       "1\xE2\x80\xA9\xE2\x80\xAF\n",
       {.progress = {}, .switches = {.dedither = true}}},
      {"last occurrence wins, other keys ignored",
       "[ScreenSaver.Driftrevel]\nWaves=0\nWaves=1\nNumDays=2\nNUMDAYS=5\nColour=red\n"
       "Limit=99999999999\n=7\n = x\nName=\xEF\xBF\xBD\nNum Days=1\n",
       {.progress = {.calendar_day_count = 5}, .switches = {}}},
      {"only the exact header opens the section",
       "Sounds=2\n[Other]\nx\n[ScreenSaver.Driftrevel] extra\nNumDays=99\n"
       "[ScreenSaver.Driftrevel]\nSoftAudio=1\n[Other]\nSoftAudio=7\n",
       {.progress = {}, .switches = {.soft_audio = true}}},
      {"upper bounds",
       "[ScreenSaver.Driftrevel]\nBackground=0\nClouds=0\nWaves=0\nSounds=0\nDedither=1\n"
       "SoftAudio=1\nNumDays=11\nIntroduction=12\nCurrentYear=9999\nCurrentMonth=12\n"
       "CurrentDay=31\nStartTime=2359\n",
       {.progress = {.calendar_day_count = 11,
                     .story_day = 12,
                     .stored_year = 9999,
                     .stored_month = 12,
                     .stored_day = 31,
                     .start_time = 2359},
        .switches = {.background = false,
                     .clouds = false,
                     .waves = false,
                     .sounds = false,
                     .dedither = true,
                     .soft_audio = true}}},
      {"4096 bytes", full_size, {.progress = {}, .switches = {.sounds = false}}},
  };
  // A usable file must both parse as expected and stay byte for byte as written: read_settings
  // never rewrites it, even when keys are missing or unknown ones are present.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(path(), c.text);
    EXPECT_EQ(read_settings(path()), c.expected);
    EXPECT_EQ(read_text(path()), c.text);
    EXPECT_FALSE(fs::exists(temp()));
  }
}

// One bad line inside the section throws away the whole section, including the valid Clouds=0
// before it and Waves=0 after it, and the file is rewritten with the defaults. The same line
// outside the section is ignored and the file is kept.
TEST_F(SettingsFile, BadLineRevertsTheSectionButNotOtherSections) {
  // Besides values just past each upper bound, the list has lines without '=', comment lines,
  // non-integer or non-ASCII-digit values, and numbers that overflow 32 or 64 bits but would wrap
  // to a valid value. The reader must reject the overflow rather than keep the wrapped result.
  const char* const bad_lines[] = {
      "Sounds=2",
      "Background=-1",
      "NumDays=12",
      "Introduction=13",
      "CurrentYear=10000",
      "CurrentMonth=13",
      "CurrentDay=32",
      "StartTime=960",   // 60 minutes
      "StartTime=2400",  // minutes fine, hours not
      "StartTime=-1",
      "x",
      "; a comment",
      "Sounds=1.0",
      "Sounds=+",
      "Sounds=-",
      "Sounds=",
      "Sounds=1 1",
      "Sounds=0x1",
      "Sounds=\xE2\x80\x8B"
      "1",                // zero-width space is not white space
      "Sounds=\xD9\xA1",  // a digit, but not an ASCII one
      "CurrentYear=2147483648",
      "CurrentYear=-2147483649",
      "StartTime=4294968226",            // 930 modulo 2^32
      "StartTime=18446744073709552546",  // 930 modulo 2^64
  };
  // Each bad line is tried twice: first between two valid lines inside the section, then outside
  // it.
  for (const char* line : bad_lines) {
    SCOPED_TRACE(line);
    test::write_file(path(),
                     std::string("[ScreenSaver.Driftrevel]\nClouds=0\n") + line + "\nWaves=0\n");
    EXPECT_EQ(read_settings(path()), Settings{});
    EXPECT_EQ(read_text(path()), kDefaultText);

    // The line appears before any header and again under [Other], so only Clouds=0 in the section
    // counts, giving defaults with clouds off.
    const std::string outside =
        std::string(line) + "\n[ScreenSaver.Driftrevel]\nClouds=0\n[Other]\n" + line + "\n";
    test::write_file(path(), outside);
    EXPECT_EQ(read_settings(path()), (Settings{.progress = {}, .switches = {.clouds = false}}));
    EXPECT_EQ(read_text(path()), outside);
    EXPECT_FALSE(fs::exists(temp()));
  }
}

// A file over 4096 bytes, or one that is not valid UTF-8 anywhere, is replaced with the defaults.
// This holds even when no Driftrevel section exists, as with "[Other]\nName=\xFF".
TEST_F(SettingsFile, OversizedOrNonUtf8FileIsReplaced) {
  std::string oversized = "[ScreenSaver.Driftrevel]\nSounds=0\n";
  oversized.resize(4097, '\n');
  const std::string cases[] = {
      oversized,
      "[Other]\nName=\xFF\n",
      "[Other]\nName=\xC0\xAF\n",      // overlong '/'
      "[Other]\nName=\xED\xA0\x80\n",  // surrogate
      "[Other]\nName=\xE2\x82",        // cut short at the end
      "\xEF\xBB[Other]\n",             // half a byte-order mark
  };
  for (const std::string& text : cases) {
    // PrintToString escapes the invalid bytes, so the trace names the case readably.
    SCOPED_TRACE(testing::PrintToString(text));
    test::write_file(path(), text);
    EXPECT_EQ(read_settings(path()), Settings{});
    EXPECT_EQ(read_text(path()), kDefaultText);
  }
}

// What the defaults replace because of its contents is kept whole as TOBELUND.INI.bak, and one
// warning says what was wrong and where the old file is; a missing file says nothing.
TEST_F(SettingsFile, AnUnusableFileIsKeptBesideTheDefaults) {
  // Padded to 5000 bytes, past the 4096-byte limit, so the problem reported is "too long" even
  // though its section is valid.
  std::string oversized = "[ScreenSaver.Driftrevel]\nNumDays=5\n";
  oversized.resize(5000, '\n');
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"[ScreenSaver.Driftrevel]\nNumDays=7\nIntroduction=3\n\n  Waves=yes \n",
       "line 5 \"Waves=yes\""},
      {"[ScreenSaver.Driftrevel]\nSounds\t1\n", "line 2 \"Sounds\\t1\""},
      {"[ScreenSaver.Driftrevel]\nNumDays=7\n; caf\xE9\n", "not UTF-8"},
      {oversized, "too long"},
  };
  const fs::path backup = dir_ / "TOBELUND.INI.bak";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    // An existing backup is filled first, so the check on its contents shows that a new backup
    // overwrites an old one.
    test::write_file(backup, "an older copy");
    test::write_file(path(), c.text);
    // Capture has to start before read_settings so the warning lands in the buffer;
    // GetCapturedStderr ends the capture.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_settings(path()), Settings{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: " + display_path(path()) + ": " + c.problem +
                  "; the defaults are in use, the old file is kept as " + display_path(backup) +
                  "\n");
    EXPECT_EQ(read_text(path()), kDefaultText);
    EXPECT_EQ(read_text(backup), c.text);
    // The backup is also written through a temporary name, which must not be left behind.
    EXPECT_FALSE(fs::exists(dir_ / "TOBELUND.INI.bak.tmp"));
  }

  // No copy, no replacement: the file stays as it is and the defaults serve this run.
  fs::remove(backup);
  fs::create_directory(backup);
  fs::create_directory(dir_ / "TOBELUND.INI.bak.tmp");  // a directory where the copy must go
  const std::string bad = "[ScreenSaver.Driftrevel]\nWaves=yes\n";
  test::write_file(path(), bad);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_settings(path()), Settings{});
  const std::string err = testing::internal::GetCapturedStderr();
  // Only the start is compared, because the message ends with the system's error text, which
  // differs between platforms.
  EXPECT_TRUE(err.starts_with("warning: " + display_path(path()) +
                              ": line 2 \"Waves=yes\"; the defaults are in use for this run and "
                              "the file is left as it is (cannot write " +
                              display_path(backup) + ": "))
      << err;
  // The warning, error text included, is a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(read_text(path()), bad);

  // A missing file: the defaults, written, without a word.
  fs::remove(path());
  // Unlike the unusable files above, a missing file produces no warning.
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_settings(path()), Settings{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_text(path()), kDefaultText);
}

TEST_F(SettingsFile, FailedRewriteIsReportedAndTouchesNothing) {
  // A directory where the file belongs: not readable, and the rename cannot replace it.
  fs::create_directory(path());
  // The file inside the directory shows that the failed rewrite does not remove or empty the
  // directory.
  test::write_file(path() / "keep", "mine");
  testing::internal::CaptureStderr();
  const Settings settings = read_settings(path());
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(settings, Settings{});
#ifdef _WIN32
  // Windows refuses to replace a directory as access denied.
  EXPECT_TRUE(stderr_text.starts_with("warning: cannot write " + display_path(path()) + ": "))
      << stderr_text;
#else
  // On POSIX the message ends exactly with the is_a_directory error text and one line feed.
  EXPECT_EQ(stderr_text, "warning: cannot write " + display_path(path()) + ": " +
                             std::make_error_code(std::errc::is_a_directory).message() + "\n");
#endif
  // The temporary copy is removed even when the rename fails.
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_EQ(read_text(path() / "keep"), "mine");
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
  const std::string old = "[ScreenSaver.Driftrevel]\nNumDays=4\n";
  test::write_file(path(), old);

  // The temporary name is taken by a directory that is not ours to remove.
  fs::create_directory(temp());
  // write_settings returns a value that tests false on failure and carries an error code. The
  // directory at the temporary name makes the write fail, and the directory is left in place.
  EXPECT_FALSE(write_settings(Settings{}, path()));
  EXPECT_EQ(read_text(path()), old);
  EXPECT_TRUE(fs::is_directory(temp()));

  // The directory cannot be created: a file is in the way.
  const auto not_a_directory = write_settings(Settings{}, dir_ / "TOBELUND.INI" / "sub" / "X.INI");
  ASSERT_FALSE(not_a_directory);
  // An error_code tests true only when it is nonzero, so a real error must be reported.
  EXPECT_TRUE(not_a_directory.error());
  EXPECT_EQ(read_text(path()), old);
}

#ifdef _WIN32
// A read-only TOBELUND.INI refuses the replacement for good: the write fails (at once, not after
// the wait that a file held by a scanner gets) and the file stays as it is.
TEST_F(SettingsFile, AReadOnlyFileIsNotReplaced) {
  const std::string old = "[ScreenSaver.Driftrevel]\nNumDays=4\n";
  test::write_file(path(), old);
  // Removing all write bits marks the file read-only on Windows, so the replacing rename is
  // refused.
  fs::permissions(path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const auto written = write_settings(Settings{}, path());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().value(), 5);  // ERROR_ACCESS_DENIED
  EXPECT_EQ(read_text(path()), old);
  EXPECT_FALSE(fs::exists(temp()));
  // Write permission is restored so that TempDir can delete the file afterwards.
  fs::permissions(path(), fs::perms::owner_write, fs::perm_options::add);
}
#endif

// A write creates the missing parent directories a and b. The file holds exactly
// settings_text(settings), and reading it back gives an equal Settings.
TEST_F(SettingsFile, WriteCreatesTheDirectoryAndReadsBack) {
  const Settings settings{.progress = {.calendar_day_count = 10,
                                       .story_day = 7,
                                       .stored_year = 1992,
                                       .stored_month = 7,
                                       .stored_day = 4,
                                       .start_time = 1234},
                          .switches = {.clouds = false, .dedither = true}};
  const fs::path nested = dir_ / "a" / "b" / "TOBELUND.INI";
  ASSERT_TRUE(write_settings(settings, nested));
  EXPECT_EQ(read_text(nested), settings_text(settings));
  EXPECT_EQ(read_settings(nested), settings);
  EXPECT_FALSE(fs::exists(dir_ / "a" / "b" / "TOBELUND.INI.tmp"));
}

#ifndef _WIN32
TEST_F(SettingsFile, AWriterKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  // A writer that rewrites the file without end, killed at random moments: the file is always
  // one of the two records whole, never a part, and a leftover temporary file is never read.
  Settings a;
  a.progress.calendar_day_count = 3;
  a.progress.story_day = 2;
  a.progress.stored_year = 2026;
  a.switches.clouds = false;
  Settings b = a;
  b.progress.calendar_day_count = 7;
  b.progress.story_day = 6;
  b.progress.start_time = 1045;
  b.switches.sounds = false;
  ASSERT_TRUE(write_settings(a, path()));
  const std::string text_a = settings_text(a), text_b = settings_text(b);
  // The seed and the linear congruential step at each round make the kill times the same on every
  // run. (state >> 8) % 4000 gives waits of 200 to 4199 microseconds.
  std::uint32_t state = 20261212;
  int leftovers = 0;
  for (int round = 0; round < 200; ++round) {
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // The child loops forever, writing b on even counts and a on odd ones, and never returns
      // from the if; only SIGKILL ends it.
      for (std::uint64_t i = 0;; ++i) static_cast<void>(write_settings(i % 2 ? a : b, path()));
    }
    state = state * 1664525u + 1013904223u;
    std::this_thread::sleep_for(std::chrono::microseconds(200 + (state >> 8) % 4000));
    kill(writer, SIGKILL);
    int status = 0;
    // Reaping the child ensures it has stopped and nothing changes the file while it is read.
    waitpid(writer, &status, 0);
    const std::string text = read_text(path());
    ASSERT_TRUE(text == text_a || text == text_b) << "round " << round << ":\n" << text;
    // Besides the text matching, the file must also parse as a record equal to a or b.
    const auto record = read_settings_file(path());
    ASSERT_TRUE(record && (*record == a || *record == b)) << "round " << round;
    // A temporary file still present means the kill came between creating it and the rename.
    leftovers += fs::exists(temp()) ? 1 : 0;
  }
  // Some kills came in the middle of a write (else this would prove little), and the next
  // write cleans up after them.
  EXPECT_GT(leftovers, 0);
  ASSERT_TRUE(write_settings(a, path()));
  EXPECT_FALSE(fs::exists(temp()));
}
#endif

TEST_F(SettingsFile, LeftoverTemporaryLinkIsReplacedNotFollowed) {
  // Writing through a leftover link would change the file it points at before the rename.
#ifdef _WIN32
  GTEST_SKIP() << "links need privileges here";
#endif
  test::write_file(path(), "[Other]\nmine\n");
  // The temporary name starts as a link to the real file, so writing through it would change the
  // real file before the rename.
  fs::create_symlink(path(), temp());
  ASSERT_TRUE(write_settings(Settings{}, path()));
  // symlink_status does not follow links, so this checks that path() is now a regular file and not
  // a link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path())));
  EXPECT_EQ(read_text(path()), kDefaultText);
  // symlink_status is used so that even a dangling link at the temporary name counts as still
  // present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp())));
}

// Introduction is written from story_day_mark when it is nonzero and from story_day otherwise:
// mark 5 gives "5", and mark 0 gives story_day 7. Numbers carry no padding, as CurrentMonth=8
// shows.
TEST(SettingsText, IntroductionIsTheMarkWhenThereIsOne) {
  const struct {
    std::int32_t mark;
    const char* introduction;
  } cases[] = {{5, "5"}, {0, "7"}};
  for (const auto& c : cases) {
    const Settings settings{.progress = {.calendar_day_count = 10,
                                         .story_day = 7,
                                         .story_day_mark = c.mark,
                                         .stored_year = 1992,
                                         .stored_month = 8,
                                         .stored_day = 31,
                                         .start_time = 2359},
                            .switches = {.clouds = false, .sounds = false, .dedither = true}};
    EXPECT_EQ(settings_text(settings),
              std::string("[ScreenSaver.Driftrevel]\nBackground=1\nClouds=0\nWaves=1\nSounds=0\n"
                          "Dedither=1\nSoftAudio=0\nNumDays=10\nIntroduction=") +
                  c.introduction +
                  "\nCurrentYear=1992\nCurrentMonth=8\nCurrentDay=31\nStartTime=2359\n");
  }
}

// settings_to_write gives nullopt when progress matches the last written record. Raising any one
// of the seven fields by one gives a record with the new progress and the last record's switches.
TEST(SettingsStoredState, EachOfTheSevenStoredValuesIsAChangeToWrite) {
  const Settings last{.progress = {.calendar_day_count = 1,
                                   .story_day = 2,
                                   .story_day_mark = 3,
                                   .stored_year = 4,
                                   .stored_month = 5,
                                   .stored_day = 6,
                                   .start_time = 7},
                      .switches = {.clouds = false, .dedither = true}};
  EXPECT_EQ(settings_to_write(last.progress, last), std::nullopt);
  // Pointers to members let one loop change each field in turn.
  for (std::int32_t StoryProgress::*value :
       {&StoryProgress::calendar_day_count, &StoryProgress::story_day,
        &StoryProgress::story_day_mark, &StoryProgress::stored_year, &StoryProgress::stored_month,
        &StoryProgress::stored_day, &StoryProgress::start_time}) {
    StoryProgress changed = last.progress;
    ++(changed.*value);
    const std::optional<Settings> record = settings_to_write(changed, last);
    ASSERT_TRUE(record) << changed.*value;
    EXPECT_EQ(record->progress, changed);
    EXPECT_EQ(record->switches, last.switches);  // the file's switches stay as they were
  }
}

// The path is kept for the whole process, so each case runs in a fresh child process.
TEST(SettingsPathDeathTest, FirstAnswerIsKept) {
  // The threadsafe style starts the test binary afresh for each death test, so each child begins
  // with no kept path.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty matcher of EXPECT_EXIT accepts any standard error, so only the exit code decides.
  // The printed line explains a failure.
  const auto check = [](const fs::path& got, const fs::path& want) {
    if (got == want) return true;
    std::fprintf(stderr, "got %s, want %s\n", got.string().c_str(), want.string().c_str());
    return false;
  };
  // Found in the per-user data folder first; later searches would find nothing, but none runs.
  EXPECT_EXIT(
      {
        const bool ok = [&] {
          TempDir base;
          // UserDataBase points the per-user data folder at base and is held in an optional so it
          // can be replaced later in the child.
          std::optional<test::UserDataBase> env(std::in_place, base.path().string());
          const fs::path folder = platform::user_data_directory().value();
          fs::create_directory(folder);
          test::write_file(folder / "TOBELUND.SCR", "MZ");
          const fs::path& first = settings_path();
          // Replacing env leaves no per-user folder, so a new search would not find the earlier
          // one. Equal addresses show that settings_path returns the same kept object.
          env.emplace(std::nullopt);
          const fs::path& again = settings_path();
          return check(first, folder / "TOBELUND.INI") && &again == &first;
        }();
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Found nowhere: the program's directory, kept even once the data turns up.
  EXPECT_EXIT(
      {
        const bool ok = [&] {
          // With no per-user folder, the first answer falls back to the program's directory.
          std::optional<test::UserDataBase> env(std::in_place, std::nullopt);
          const fs::path& first = settings_path();
          TempDir base;
          env.emplace(base.path().string());
          const fs::path folder = platform::user_data_directory().value();
          fs::create_directory(folder);
          test::write_file(folder / "TOBELUND.SCR", "MZ");
          // Even after a per-user folder with TOBELUND.SCR appears, settings_path still returns
          // the first answer.
          return check(first, platform::executable_directory() / "TOBELUND.INI") &&
                 check(settings_path(), first);
        }();
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ot

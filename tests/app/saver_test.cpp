// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver's arguments, its input watch and the settings dialog's geometry.
#include "app/saver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog_layout.h"

namespace ot {
namespace {

using Kind = platform::WindowEvent::Kind;

// Uses the one-argument form, which the last check of the X11 test shows keeps to the Windows
// switches only.
SaverArguments parse(std::vector<std::string_view> args) {
  return parse_saver_arguments(args);
}

// The switch letter is matched in either case after a slash, and its value comes after a colon or
// as the next argument. A bad value makes /p ignored but leaves /c as Configure without a handle.
// For example, "/p:9223372036854775808" is one past INT64_MAX and gives Ignore.
TEST(SaverArguments, SwitchesAndHandles) {
  const struct {
    std::vector<std::string_view> args;
    SaverCommand command;
    // An empty optional means the parse must report no handle at all, not a zero handle.
    std::optional<std::int64_t> handle;
  } cases[] = {
      {{}, SaverCommand::Configure, {}},
      {{"/s"}, SaverCommand::Run, {}},
      {{"/S"}, SaverCommand::Run, {}},
      {{"/s:anything", "more"}, SaverCommand::Run, {}},
      {{"/p", "1234"}, SaverCommand::Preview, 1234},
      {{"/p:1234"}, SaverCommand::Preview, 1234},
      {{"/P:+1234"}, SaverCommand::Preview, 1234},
      {{"/p:-77"}, SaverCommand::Preview, -77},
      {{"/p:9223372036854775807"}, SaverCommand::Preview, INT64_MAX},
      {{"/p:-9223372036854775808"}, SaverCommand::Preview, INT64_MIN},
      {{"/p:9223372036854775808"}, SaverCommand::Ignore, {}},
      {{"/p", "abc"}, SaverCommand::Ignore, {}},
      {{"/p", "+12"}, SaverCommand::Ignore, {}},  // a sign only after a colon
      {{"/p"}, SaverCommand::Ignore, {}},
      {{"/p:"}, SaverCommand::Ignore, {}},
      {{"/p:+"}, SaverCommand::Ignore, {}},
      {{"/p:12x"}, SaverCommand::Ignore, {}},
      {{"/p:", "12"}, SaverCommand::Ignore, {}},  // with a colon the next argument is not read
      {{"/p", ""}, SaverCommand::Ignore, {}},
      {{"/c:0"}, SaverCommand::Configure, 0},
      {{"/C", "42"}, SaverCommand::Configure, 42},
      {{"/c"}, SaverCommand::Configure, {}},
      {{"/c", "x1"}, SaverCommand::Configure, {}},
      {{"/scr"}, SaverCommand::Ignore, {}},
      {{"/"}, SaverCommand::Ignore, {}},
      {{"/:5"}, SaverCommand::Ignore, {}},
      {{"-s"}, SaverCommand::Ignore, {}},
      {{""}, SaverCommand::Ignore, {}},
      {{"/a"}, SaverCommand::Ignore, {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Joins the arguments into one string so that a failing case names its input.
    for (const auto a : c.args) shown += std::string(a) + " ";
    const SaverArguments got = parse(c.args);
    EXPECT_EQ(got.command, c.command) << shown;
    EXPECT_EQ(got.handle, c.handle) << shown;
  }
}

// The arguments are read left to right, and for the X11 forms either a single or a double dash is
// taken. XSCREENSAVER_WINDOW and --window-id accept decimal or 0x/0X hex up to 0xFFFFFFFF. Help
// and version stop the reading where they stand: "-V --bogus" gives Version, but "--bogus -V"
// fails on the unknown argument first.
TEST(SaverArguments, X11Forms) {
  using C = SaverCommand;
  const struct {
    std::vector<std::string_view> args;
    std::optional<std::string_view> host_window;  // XSCREENSAVER_WINDOW
    SaverCommand command;
    std::optional<std::int64_t> handle;
    // Set only by --root. Every Usage case expects false, even one that --root started.
    bool root;
    // Empty on success. On failure the whole message is compared, so a change of wording fails
    // these cases.
    std::string error;
  } cases[] = {
      {{}, {}, C::Window, {}, false, ""},
      {{"--window"}, {}, C::Window, {}, false, ""},
      {{"-window"}, {}, C::Window, {}, false, ""},
      {{"--root"}, {}, C::Run, {}, true, ""},  // the root window itself
      {{"-root"}, "0x1234", C::Run, 0x1234, true, ""},
      {{"--root"}, "4660", C::Run, 4660, true, ""},
      {{"--root"}, "0XaBcD", C::Run, 0xABCD, true, ""},
      {{"--root"}, "0xFFFFFFFF", C::Run, 0xFFFFFFFF, true, ""},
      {{"--root"}, "", C::Usage, {}, false, "XSCREENSAVER_WINDOW is not a window id: "},
      {{"--root"},
       "0x100000000",
       C::Usage,
       {},
       false,
       "XSCREENSAVER_WINDOW is not a window id: 0x100000000"},
      {{"--window-id", "0x2a00007"}, "0x99", C::Preview, 0x2a00007, false, ""},
      {{"-window-id", "12345"}, {}, C::Preview, 12345, false, ""},
      {{"--window-id", "0"}, {}, C::Usage, {}, false, "not a window id: 0"},
      {{"--window-id", "-5"}, {}, C::Usage, {}, false, "not a window id: -5"},
      {{"--window-id", "0x"}, {}, C::Usage, {}, false, "not a window id: 0x"},
      {{"--window-id", "12ab"}, {}, C::Usage, {}, false, "not a window id: 12ab"},
      {{"--window-id", "4294967296"}, {}, C::Usage, {}, false, "not a window id: 4294967296"},
      {{"--window-id"}, {}, C::Usage, {}, false, "--window-id needs a window id"},
      {{"--root", "--window-id", "77"}, {}, C::Preview, 77, false, ""},  // the last one wins
      {{"--window-id", "77", "--root"}, {}, C::Run, {}, true, ""},
      {{"--sounds=2"}, {}, C::Usage, {}, false, "--sounds takes 0 or 1, not 2"},
      {{"-waves=x", "--root"}, {}, C::Usage, {}, false, "--waves takes 0 or 1, not x"},
      {{"--fullscreen"}, {}, C::Usage, {}, false, "unknown argument --fullscreen"},
      {{"--help"}, {}, C::Help, {}, false, ""},
      {{"--root", "-h"}, {}, C::Help, {}, false, ""},
      {{"--version"}, {}, C::Version, {}, false, ""},
      {{"-V", "--bogus"}, {}, C::Version, {}, false, ""},
      {{"--bogus", "-V"}, {}, C::Usage, {}, false, "unknown argument --bogus"},
      {{"-s"}, {}, C::Ignore, {}, false, ""},  // as on Windows
      {{"--window", "-s"}, {}, C::Usage, {}, false, "unknown argument -s"},
      {{"--root", "/s"}, {}, C::Usage, {}, false, "unknown argument /s"},
      // The show that --idle starts: /s with the options it passes on.
      {{"/s", "--demo", "--clouds=0", "--dedither"}, {}, C::Run, {}, false, ""},
      {{"/s", "--root"}, {}, C::Usage, {}, false, "after /s only --demo and the switches"},
      {{"/s", "--clouds=2"}, {}, C::Usage, {}, false, "--clouds takes 0 or 1, not 2"},
      {{"--idle", "10"}, {}, C::Idle, {}, false, ""},
      {{"-idle", "0.05", "--demo"}, {}, C::Idle, {}, false, ""},
      {{"--idle"}, {}, C::Usage, {}, false, "--idle needs the minutes without input"},
      {{"--idle", "0"},
       {},
       C::Usage,
       {},
       false,
       "--idle takes minutes above 0 and at most a week (such as 10 or 0.5), not 0"},
      {{"--autostart", "on"}, {}, C::Autostart, {}, false, ""},
      {{"--autostart", "off"}, {}, C::Autostart, {}, false, ""},
      {{"--autostart", "yes"}, {}, C::Usage, {}, false, "--autostart takes on or off"},
      // The Windows switches keep their meaning.
      {{"/s"}, "0x1234", C::Run, {}, false, ""},
      {{"/p", "1234"}, {}, C::Preview, 1234, false, ""},
      {{"/c"}, {}, C::Configure, {}, false, ""},
      {{"/x"}, {}, C::Ignore, {}, false, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto a : c.args) shown += std::string(a) + " ";
    const SaverArguments got = parse_saver_arguments(c.args, SaverConventions::X11, c.host_window);
    EXPECT_EQ(got.command, c.command) << shown;
    EXPECT_EQ(got.handle, c.handle) << shown;
    EXPECT_EQ(got.root, c.root) << shown;
    EXPECT_EQ(got.error, c.error) << shown;
  }

  // The setting overrides, taken as the console program takes them.
  const std::vector<std::string_view> settings{"--root",     "--background=0", "-clouds=1",
                                               "--waves=0",  "--sounds=1",     "--dedither",
                                               "-soft-audio"};
  // Each switch accepts either dash, and a bare switch such as --dedither means true.
  const SaverArguments got = parse_saver_arguments(settings, SaverConventions::X11, {});
  EXPECT_EQ(got.command, C::Run);
  // The overrides are looked up by the Switches member, which keeps each parsed value tied to its
  // field.
  EXPECT_EQ(got.overrides[&Switches::background], false);
  EXPECT_EQ(got.overrides[&Switches::clouds], true);
  EXPECT_EQ(got.overrides[&Switches::waves], false);
  EXPECT_EQ(got.overrides[&Switches::sounds], true);
  EXPECT_EQ(got.overrides[&Switches::dedither], true);
  EXPECT_EQ(got.overrides[&Switches::soft_audio], true);
  EXPECT_FALSE(got.demo);
  // Without arguments the overrides stay unset rather than false, so the settings file's values
  // can still apply.
  const SaverArguments none = parse_saver_arguments({}, SaverConventions::X11, {});
  EXPECT_FALSE(none.overrides[&Switches::sounds].has_value());
  EXPECT_FALSE(none.overrides[&Switches::dedither].has_value());
  // --demo is taken with either dash, alone or next to --root or --window.
  for (const std::vector<std::string_view>& demo :
       {std::vector<std::string_view>{"--demo"}, {"-demo", "--root"}, {"--window", "--demo"}}) {
    EXPECT_TRUE(parse_saver_arguments(demo, SaverConventions::X11, {}).demo) << demo[0];
  }

  // What --idle hands on to its show comes back as it was given.
  const std::vector<std::string_view> idle{"--idle", "2", "--demo", "--clouds=0", "--soft-audio"};
  const SaverArguments daemon = parse_saver_arguments(idle, SaverConventions::X11, {});
  // The idle value is read as minutes, so "2" becomes two minutes.
  EXPECT_EQ(daemon.idle_time, std::chrono::minutes(2));
  // Rebuilds the show's command line as /s followed by the options passed on, in the order they
  // were given.
  const std::vector<std::string> handed = full_screen_arguments(daemon);
  EXPECT_EQ(handed, (std::vector<std::string>{"/s", "--demo", "--clouds=0", "--soft-audio"}));
  const std::vector<std::string_view> handed_views(handed.begin(), handed.end());
  // Parsing the handed-on arguments again must give back the daemon's demo flag and overrides
  // unchanged, and a plain Run without root.
  const SaverArguments show = parse_saver_arguments(handed_views, SaverConventions::X11, {});
  EXPECT_EQ(show.command, C::Run);
  EXPECT_FALSE(show.root);
  EXPECT_TRUE(show.demo);
  EXPECT_EQ(show.overrides, daemon.overrides);
  EXPECT_EQ(parse_saver_arguments(std::vector<std::string_view>{"--autostart", "on"},
                                  SaverConventions::X11, {})
                .autostart,
            true);

  // Windows keeps its own forms only.
  const std::vector<std::string_view> root{"--root"};
  // Under the Windows conventions an X11 form is ignored rather than reported as a usage error.
  EXPECT_EQ(parse_saver_arguments(root).command, C::Ignore);
}

// A default InputWatch is not armed, and then no event ever ends the run.
InputWatch armed() {
  InputWatch w;
  w.armed = true;
  return w;
}

TEST(InputWatch, GracePeriodAnchorThresholdAndFocus) {
  const platform::MonotonicTime t0{};
  // Times are offsets in milliseconds from an arbitrary zero, which is enough because only the
  // differences between them count.
  const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  const auto moved = [](double x, double y) {
    platform::WindowEvent e{Kind::CursorMoved};
    e.x = x;
    e.y = y;
    return e;
  };

  InputWatch off;
  EXPECT_FALSE(watch_event(off, {Kind::KeyPressed}, at(5000)));

  InputWatch w = armed();
  // The first event seen starts the one-second grace period, whatever its kind.
  EXPECT_FALSE(watch_event(w, {Kind::Other}, at(0)));      // starts the watch
  // The first cursor position becomes the anchor that later moves are measured from.
  EXPECT_FALSE(watch_event(w, moved(100, 100), at(10)));   // the anchor
  EXPECT_FALSE(watch_event(w, moved(300, 300), at(500)));  // grace: moves, clicks, keys
  EXPECT_FALSE(watch_event(w, {Kind::ButtonPressed}, at(600)));
  EXPECT_FALSE(watch_event(w, {Kind::KeyPressed}, at(999)));
  EXPECT_FALSE(watch_event(w, moved(100, 100), at(1000)));  // the anchor itself never ends it
  // Each axis is compared on its own: (104, 96) is 4 off on both axes and does not end the run,
  // although its straight-line distance is about 5.7.
  EXPECT_FALSE(watch_event(w, moved(104, 96), at(1100)));   // 4 pixels: not more than 4
  EXPECT_TRUE(watch_event(w, moved(104.5, 100), at(1200)));
  // Here the anchor move itself starts the watch at time zero.
  InputWatch drift = armed();
  watch_event(drift, moved(10, 10), at(0));
  EXPECT_FALSE(watch_event(drift, moved(13, 10), at(1500)));
  // 15 is 5 from the anchor at 10, though only 2 from the previous move at 13, so the anchor never
  // follows the cursor.
  EXPECT_TRUE(watch_event(drift, moved(15, 10), at(1600)));  // from the first position

  for (const Kind k : {Kind::KeyPressed, Kind::MouseWheel, Kind::ButtonPressed}) {
    InputWatch i = armed();
    watch_event(i, {Kind::Other}, at(0));
    // At exactly 1000 ms the grace period is over, so a key, a wheel turn or a press ends the run
    // there.
    EXPECT_TRUE(watch_event(i, {k}, at(1000)));
  }
  for (const Kind k : {Kind::KeyReleased, Kind::ButtonReleased, Kind::RedrawRequested}) {
    InputWatch i = armed();
    watch_event(i, {Kind::Other}, at(0));
    // Releases and redraws never end the run, even well after the grace period.
    EXPECT_FALSE(watch_event(i, {k}, at(2000)));
  }

  // Losing the focus ends it only after the grace period and only when it had the focus.
  InputWatch f = armed();
  watch_event(f, {Kind::Other}, at(0));
  EXPECT_FALSE(watch_event(f, {Kind::FocusLost}, at(2000)));  // never had it
  EXPECT_FALSE(watch_event(f, {Kind::FocusGained}, at(2100)));
  EXPECT_TRUE(watch_event(f, {Kind::FocusLost}, at(2200)));
  InputWatch g = armed();
  watch_event(g, {Kind::FocusGained}, at(0));
  // This loss falls inside the grace period and is ignored, yet the watch still counts the focus
  // as held, so the later loss ends the run.
  EXPECT_FALSE(watch_event(g, {Kind::FocusLost}, at(500)));  // grace: nothing changes
  EXPECT_TRUE(watch_event(g, {Kind::FocusLost}, at(1500)));
}

// Every size scales by dpi/96, so at 144 dpi each 96-dpi figure is multiplied by 1.5: 280 x 236
// becomes 420 x 354, and the title row 16, 14, 248, 18 becomes 24, 21, 372, 27.
TEST(SettingsDialog, LayoutAt96And144Dpi) {
  std::array<std::string_view, kSwitchCount> labels{};
  // The labels come from the switch table in its own order, so control k is the switch row k-1.
  for (std::size_t i = 0; i < kSwitchCount; ++i) labels[i] = kSwitchRows[i].label;
  const platform::DialogLayout l = platform::dialog_layout(96, labels);
  EXPECT_EQ(l.client_width, 280);
  EXPECT_EQ(l.client_height, 236);
  const auto rect = [](const platform::DialogControl& c) {
    return std::array{c.x, c.y, c.width, c.height};
  };
  EXPECT_EQ(rect(l.controls[0]), (std::array{16, 14, 248, 18}));
  // The six switch rows are 24 pixels apart from y = 40, and their ids run 101 to 106.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(rect(l.controls[static_cast<std::size_t>(1 + k)]),
              (std::array{85, 40 + 24 * k, 110, 20}));
    EXPECT_EQ(l.controls[static_cast<std::size_t>(1 + k)].id, 101 + k);
  }
  // The two buttons are 76 wide with a 12-pixel gap between them: 58 + 76 + 12 + 76 + 58 = 280, so
  // together they are centred.
  EXPECT_EQ(rect(l.controls[7]), (std::array{58, 194, 76, 26}));
  EXPECT_EQ(rect(l.controls[8]), (std::array{146, 194, 76, 26}));
  EXPECT_EQ(l.controls[6].text, "Soft audio");
  EXPECT_EQ(l.controls[7].style, 0x10001u);

  const platform::DialogLayout h = platform::dialog_layout(144, labels);
  EXPECT_EQ(h.client_width, 420);
  EXPECT_EQ(h.client_height, 354);
  EXPECT_EQ(rect(h.controls[0]), (std::array{24, 21, 372, 27}));
  // The switch rows keep their 110 * 1.5 = 165 width and are centred at x = 127.
  EXPECT_EQ(rect(h.controls[1]), (std::array{(420 - 165) / 2, 60, 165, 30}));
  EXPECT_EQ(rect(h.controls[2]).at(1), 60 + 36);
  EXPECT_EQ(rect(h.controls[7]), (std::array{87, 291, 114, 39}));
  // The gap scales to 18, so 87 + 114 + 18 + 114 + 87 = 420 keeps the buttons centred.
  EXPECT_EQ(rect(h.controls[8]), (std::array{87 + 114 + 18, 291, 114, 39}));
  // Scaling rounds to the nearest whole pixel: 120/96 * 5 = 6.25 gives 6, and 120/96 * 6 = 7.5
  // gives 8.
  EXPECT_EQ(platform::dialog_scale(120, 5), 6);  // 6.25 -> 6
  EXPECT_EQ(platform::dialog_scale(120, 6), 8);  // 7.5 -> 8
}

}  // namespace
}  // namespace ot

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool/tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "app/messages.h"
#include "assets/data_files.h"
#include "tool/common.h"

namespace ot::tool {

namespace {

// One row per command: its name, its usage lines (as the help shows them, after the name) and
// how it runs; the handler returns kBadUsage for arguments it does not take.
struct Command {
  // Matched exactly against the first argument in run.
  std::string_view name;
  // The arguments after the name, each line ending in a newline; text from kDescriptionColumn on
  // is the description, which command_usage splits from the synopsis by a double space.
  std::string_view usage;
  // Returning kBadUsage makes run print the whole usage list to standard error.
  int (*run)(std::span<const std::string_view> args);  // the arguments after the name
  // Only run's dash check reads these; render and record leave them empty and check their own
  // options.
  std::span<const std::string_view> flags = {};        // options it takes besides paths
};

constexpr std::string_view kChunkFlags[] = {"--decompress"};
constexpr std::string_view kPresentFlags[] = {"--dedither"};
constexpr std::string_view kScenesFlags[] = {"--json"};

// Rows appear in the help list in this order, and run takes the first row whose name matches.
constexpr Command kCommands[] = {
    {"check",
     " DIR                          whether DIR holds data files the programs can play:\n"
     "                                     \"ok\", or the error line the player would print\n",
     [](auto a) { return a.size() == 1 ? check(a[0]) : kBadUsage; }},
    {"list", " DIR                           list the archive's resources with their chunks\n",
     [](auto a) { return a.size() == 1 ? list(a[0]) : kBadUsage; }},
    {"chunk",
     " DIR NAME TAG [--decompress]  write a chunk's payload (or its unpacked bytes) to\n"
     "                                     standard output\n",
     [](auto a) {
       // The --decompress switch is only taken as the fourth argument.
       if (a.size() == 3) return chunk(a[0], a[1], a[2], false);
       if (a.size() == 4 && a[3] == "--decompress") return chunk(a[0], a[1], a[2], true);
       return kBadUsage;
     },
     kChunkFlags},
    {"extract", " DIR NAME OUTDIR            write a palette, bitmap or screen as PNG files\n",
     [](auto a) { return a.size() == 3 ? extract(a[0], a[1], a[2]) : kBadUsage; }},
    {"exe", " DIR                            print the tables of TOBELUND.SCR as JSON\n",
     [](auto a) { return a.size() == 1 ? exe(a[0]) : kBadUsage; }},
    {"scenes",
     " DIR [--json]                  the scene catalog as a table (or JSON), numbered as\n"
     "                                     --scene takes them: ADS and tag, hours, story day,\n"
     "                                     weight, flags\n",
     [](auto a) {
       if (a.size() == 1) return scenes(a[0], false);
       if (a.size() == 2 && a[1] == "--json") return scenes(a[0], true);
       return kBadUsage;
     },
     kScenesFlags},
    {"sound", " DIR NUMBER OUT.wav           write a sound of TOBELUND.SCR as a WAVE file\n",
     [](auto a) { return a.size() == 3 ? sound(a[0], a[1], a[2]) : kBadUsage; }},
    {"present",
     " DIR LAYER W H OUT.png [--dedither]\n"
     "                                     show a 640 x 480 layer file (palette indices) as a\n"
     "                                     W x H window would, as a PNG\n",
     [](auto a) {
       // present gets the whole span and reads the switch from position 5 itself.
       if (a.size() == 5 || (a.size() == 6 && a[5] == "--dedither")) return present(a);
       return kBadUsage;
     },
     kPresentFlags},
    {"disasm", " DIR NAME                    print a TTM or ADS script in the assembler's syntax\n",
     [](auto a) { return a.size() == 2 ? disasm(a[0], a[1]) : kBadUsage; }},
    {"asm", " FILE.ttm|FILE.ads OUT          assemble a script into a resource's chunk stream\n",
     [](auto a) { return a.size() == 2 ? assemble(a[0], a[1]) : kBadUsage; }},
    {"unpack",
     " DIR OUTDIR                  write the data set as files to edit (pictures as\n"
     "                                     PNG, scripts as text, tables as JSON, sounds as\n"
     "                                     WAVE) with a manifest; OUTDIR must be new or empty\n",
     [](auto a) { return a.size() == 2 ? unpack(a[0], a[1]) : kBadUsage; }},
    {"pack",
     " SRCDIR OUTDIR                 build RESOURCE.MAP, RESOURCE.001 (and TOBELUND.SCR)\n"
     "                                     from an unpacked folder into OUTDIR\n",
     [](auto a) { return a.size() == 2 ? pack(a[0], a[1]) : kBadUsage; }},
    {"render",
     " DIR|--demo|--demo-fallback --at YYYY-MM-DDTHH:MM (--ticks N | --seconds S)\n"
     "         [--clock UNIXSECONDS] [--every K] [--out OUTDIR] [--ini FILE] [--scene N]\n"
     "         [--dedither]\n"
     "                                     run the show headless from that local time; write\n"
     "                                     the shown frames as OUTDIR/frame-NNNNNN.png every K\n"
     "                                     ticks (else after the last; with --ticks 0 the\n"
     "                                     introduction) and print a summary; --demo plays our\n"
     "                                     demo, --demo-fallback the demo as the screensaver\n"
     "                                     shows it when the data files are missing;\n"
     "                                     --scene plays catalog entry N again and again\n",
     render},
    {"record",
     " DIR|--demo|--demo-fallback OUT --at YYYY-MM-DDTHH:MM (--seconds S | --ticks N)\n"
     "         [--scene N] [--size WxH] [--dedither] [--soft-audio] [--ini FILE]\n"
     "                                     run the show as render does and write its pictures\n"
     "                                     and sounds as one video: OUT.mp4 (H.264, AAC),\n"
     "                                     OUT.webm (VP9, Opus) or OUT.mkv (lossless: FFV1,\n"
     "                                     FLAC), WxH 1280x960 unless given\n",
     record},
    {"make-demo",
     " OUTDIR                   write our own demo data set (TOBELUND.SCR,\n"
     "                                     RESOURCE.MAP, RESOURCE.001) into OUTDIR\n",
     [](auto a) { return a.size() == 1 ? make_demo(a[0]) : kBadUsage; }},
};

// Printed before the rows in usage_text; kUsageTail follows them.
constexpr std::string_view kUsageHead =
    "Usage: open-tobelund-tool COMMAND ...\n"
    "       open-tobelund-tool COMMAND --help\n"
    "       open-tobelund-tool --version\n"
    "\n"
    "Commands:\n";
constexpr std::string_view kUsageTail =
    "\n"
    "DIR holds the data files (names in any letter case).\n";
// OT_VERSION is pasted in by the preprocessor, so this stays a compile-time constant.
constexpr std::string_view kVersionLine = "open-tobelund-tool " OT_VERSION "\n";

// Each row is "  " plus its name plus its usage, which already ends in a newline, so the rows need
// no joining.
std::string usage_text() {
  std::string text(kUsageHead);
  for (const Command& c : kCommands) text.append("  ").append(c.name).append(c.usage);
  return text.append(kUsageTail);
}

// In a row's usage, lines indented this far or more go on with the description; a synopsis goes
// on less indented.
constexpr std::size_t kDescriptionColumn = 35;

// Words filled into lines of at most 78 characters.
std::string filled(std::string_view words) {
  std::string text, line;
  while (!words.empty()) {
    const std::size_t end = words.find(' ');
    const std::string_view word = words.substr(0, end);
    words = end == std::string_view::npos ? std::string_view{} : words.substr(end + 1);
    // An empty line never breaks, so the first word of each line is placed whatever its length.
    if (!line.empty() && line.size() + 1 + word.size() > 78) {
      text.append(line).push_back('\n');
      line.clear();
    }
    line.append(line.empty() ? "" : " ").append(word);
  }
  // The result always ends in a newline, even when words is empty.
  return text + line + "\n";
}

// One command's help: its synopsis, then what it does, from the same row as the list.
std::string command_usage(const Command& c) {
  // For "chunk", the first line yields the synopsis "DIR NAME TAG [--decompress]" and the
  // description from the double space on; the next line, indented 37, adds only to the
  // description.
  std::string text = "Usage: open-tobelund-tool " + std::string(c.name);
  std::string what;
  std::size_t at = 0;
  while (at < c.usage.size()) {
    // Every usage row ends in a newline, so each line's end is found and at moves past it.
    const std::size_t end = c.usage.find('\n', at);
    const std::string_view line = c.usage.substr(at, end - at);
    at = end + 1;
    // The synopsis stands left of the description's column (after "  NAME" in the list),
    // what the command does from that column on.
    const std::size_t lead = line.find_first_not_of(' ');
    // A line indented to the column gets gap 0: all description. A synopsis line without a double
    // space (render's continuation lines) gets npos: all synopsis, no description.
    const std::size_t gap = lead >= kDescriptionColumn ? 0 : line.find("  ", lead);
    if (gap != 0) text.append(" ").append(line.substr(lead, gap - lead));
    if (gap != std::string_view::npos) {
      // Description lines are joined with single spaces, their indents dropped, for filled to
      // rewrap.
      what.append(what.empty() ? "" : " ").append(line.substr(line.find_first_not_of(' ', gap)));
    }
  }
  // The first letter is upper-cased in ASCII and a period added: "write a chunk's payload..."
  // becomes "Write a chunk's payload... output."
  if (!what.empty() && what[0] >= 'a' && what[0] <= 'z') what[0] = static_cast<char>(what[0] - 32);
  return text + "\n\n" + filled(what + ".") + std::string(kUsageTail);
}

// The full command list goes to standard error; kBadUsage is the exit status 2 that tool.h names.
int usage_error() {
  const std::string usage = usage_text();
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return kBadUsage;
}

bool is_help(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

}  // namespace

// Both overloads print through print_error and return kFailed, so handlers can write "return
// fail(...)".
int fail(const DataError& error) {
  return fail(error.display_text());
}

int fail(std::string_view text) {
  print_error(text);
  return kFailed;
}

// Both the map and the archive file must read; the first failure is returned with its own error.
Result<ResourceArchive> open_directory(std::string_view dir) {
  const std::filesystem::path path{std::string(dir)};
  auto map = read_data_file(path, kMapFile);
  if (!map) return std::unexpected(std::move(map.error()));
  auto data = read_data_file(path, kArchiveFile);
  if (!data) return std::unexpected(std::move(data.error()));
  return open_archive(*map, std::move(*data));
}

bool write_output(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Truncating an existing file, so a shorter output leaves none of the old bytes behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  // close is checked too, since buffered bytes are written there and can fail.
  if (out) out.close();
  if (!out) {
    // errno is read as the failed stream left it; when it is 0, EIO is reported instead so the
    // message still names a reason.
    const int code = errno != 0 ? errno : EIO;
    fail("cannot write " + display_path(path) + ": " + std::generic_category().message(code));
    // The error is already printed here; callers only need to stop.
    return false;
  }
  return true;
}

int run(std::span<const std::string_view> args) {
  // Global help and version are recognised only as the first argument.
  if (!args.empty() && is_help(args[0])) {
    write_stdout(usage_text());
    return 0;
  }
  if (!args.empty() && (args[0] == "--version" || args[0] == "-V")) {
    write_stdout(kVersionLine);
    return 0;
  }
  if (args.empty()) return usage_error();
  for (const Command& c : kCommands) {
    if (c.name != args[0]) continue;
    const auto rest = args.subspan(1);
    for (const std::string_view arg : rest) {
      // A --help or -h anywhere after the name prints that command's help, even among arguments it
      // would refuse.
      if (is_help(arg)) {
        write_stdout(command_usage(c));
        return 0;
      }
    }
    // A word with a dash where a path belongs is a mistyped option, never a file name. The
    // commands with valued options check their own.
    if (c.run != render && c.run != record) {
      for (const std::string_view arg : rest) {
        if (arg.starts_with("-") &&
            std::find(c.flags.begin(), c.flags.end(), arg) == c.flags.end()) {
          print_error(std::string(c.name) + " takes no option " + std::string(arg));
          return usage_error();
        }
      }
    }
    const int status = c.run(rest);
    // A handler's kBadUsage turns into the full usage list; any other status passes through.
    return status == kBadUsage ? usage_error() : status;
  }
  // An unknown command name, like no arguments, prints the usage list.
  return usage_error();
}

}  // namespace ot::tool

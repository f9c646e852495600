// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pulse_server.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace ot::test {

namespace {

constexpr const char* kPulseAudio = "/usr/bin/pulseaudio";
constexpr const char* kParec = "/usr/bin/parec";
// The sink's name; its monitor source, "ot.monitor", is what a Recording reads.
constexpr const char* kSink = "ot";

// Everything the daemon and its clients read or write lives under `home`.
RunOptions private_to(const TempDir& home) {
  // Each variable points the daemon and its clients into `home`, so none of them uses the user's
  // daemon, bus or configuration. DISPLAY is removed, not set.
  RunOptions o;
  const std::string h = home.path().string();
  o.env = {{"HOME", h},
           {"XDG_RUNTIME_DIR", h},
           {"XDG_CONFIG_HOME", h + "/config"},
           {"PULSE_RUNTIME_PATH", h + "/pulse"},
           {"PULSE_SERVER", "unix:" + h + "/native"},
           {"PULSE_CLIENTCONFIG", h + "/client.conf"},
           {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
           {"DISPLAY", std::nullopt}};
  return o;
}

}  // namespace

bool PulseServer::installed() {
  std::error_code ec;
  // Both are needed: the daemon to play into, and parec for a Recording.
  return std::filesystem::exists(kPulseAudio, ec) && std::filesystem::exists(kParec, ec);
}

PulseServer::PulseServer() {
  using namespace std::chrono_literals;
  std::error_code ec;
  // The home directory is limited to its owner before the daemon starts in it.
  std::filesystem::permissions(home_.path(), std::filesystem::perms::owner_all, ec);
  // Clients read this file through PULSE_CLIENTCONFIG, so none of them starts a daemon of its own.
  write_file(home_ / "client.conf", "autospawn = no\n");
  const std::string socket = (home_ / "native").string();
  // -n: no system or user configuration, only the modules named here. Run as root it warns and
  // goes on; it must never end by itself while the test runs.
  daemon_ = std::make_unique<RunningProgram>(
      kPulseAudio,
      std::vector<std::string>{
          "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
          "--log-target=stderr", "-L",
          "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "-L",
          std::string("module-null-sink sink_name=") + kSink + " rate=44100 channels=2"},
      private_to(home_));
  const auto deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
  // The socket file appears once module-native-protocol-unix is loaded, which is when clients can
  // connect. It is checked every 20 ms.
  while (!std::filesystem::exists(socket, ec)) {
    if (!daemon_->running() || std::chrono::steady_clock::now() > deadline) {
      // finish(5s) collects what the daemon wrote to stderr for the message; ok_ stays false.
      failure_ = "pulseaudio did not start: " + daemon_->finish(5s).err;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  ok_ = true;
}

PulseServer::~PulseServer() {
  if (daemon_ == nullptr) return;
  // SIGTERM first, and finish gives the daemon 20 s to exit before it kills it.
  daemon_->signal(SIGTERM);
  daemon_->finish(std::chrono::seconds(20));
}

void PulseServer::reach(RunOptions& options) const {
  for (const auto& [name, value] : private_to(home_).env) {
    // DISPLAY is left out, so whatever DISPLAY setting the caller has already made, such as a
    // WaylandServer's, is kept.
    if (name != "DISPLAY") options.env[name] = value;
  }
  options.env["SDL_AUDIODRIVER"] = "pulseaudio";
}

// parec writes the raw samples to the file given as its last argument, inside this Recording's own
// directory.
PulseServer::Recording::Recording(const PulseServer& server) {
  // Into a file of ours (its standard output is only read at its end).
  parec_ = std::make_unique<RunningProgram>(
      kParec,
      std::vector<std::string>{"--raw", "--format=s16le", "--channels=2", "--rate=44100",
                               "--latency-msec=50", "-d", std::string(kSink) + ".monitor",
                               (dir_ / "monitor.raw").string()},
      private_to(server.home_));
}

PulseServer::Recording::~Recording() {
  // Ends parec with SIGTERM so that it stops writing before dir_ is removed.
  parec_->signal(SIGTERM);
  parec_->finish(std::chrono::seconds(20));
}

std::vector<std::int16_t> PulseServer::Recording::samples() const {
  std::error_code ec;
  // Before parec has created the file, there are no samples.
  if (!std::filesystem::exists(dir_ / "monitor.raw", ec)) return {};
  const std::vector<std::uint8_t> bytes = read_file(dir_ / "monitor.raw");
  // A trailing odd byte from a write still in progress is dropped by the division.
  std::vector<std::int16_t> out(bytes.size() / 2);
  for (std::size_t k = 0; k < out.size(); ++k) {
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    out[k] = static_cast<std::int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
  }
  return out;
}

}  // namespace ot::test

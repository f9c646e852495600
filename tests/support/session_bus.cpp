// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/temp_dir.h"

namespace ot::test {

SessionBus::SessionBus() {
  // --session uses the system's own session configuration.
  start({"--session"});
}

SessionBus::SessionBus(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path config = dir / (name + ".conf");
  // The bus listens on the socket dir/name and authenticates by EXTERNAL. Its default policy
  // allows sending to any destination, eavesdropping and owning any name, and it names no service
  // directories.
  write_file(config,
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>session</type><listen>unix:path=" +
                 (dir / name).string() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
  start({"--config-file=" + config.string()});
}

void SessionBus::start(const std::vector<std::string>& args) {
  int fds[2];
  // When the pipe cannot be made, address_ stays empty, so ok() is false.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // dbus-daemon prints its address to this descriptor, the pipe's write end.
  const std::string print = "--print-address=" + std::to_string(fds[1]);
  std::vector<const char*> argv = {"dbus-daemon"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.insert(argv.end(), {"--nofork", "--nopidfile", print.c_str(), nullptr});
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Its complaints (resource limits it may not raise) are not the test's business.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Only the address's pipe stays open across exec: other children must not hold it.
    fcntl(fds[1], F_SETFD, 0);
    execv(OT_DBUS_DAEMON, const_cast<char**>(argv.data()));
    _exit(127);
  }
  // The parent's write end is closed, so that the read below sees end of file if the daemon exits
  // without writing. A failed fork also leaves address_ empty.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // The daemon writes its address, one line, once it accepts clients.
  std::string line;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  address_ = line;
}

SessionBus::~SessionBus() {
  end();
}

void SessionBus::end() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waits for the daemon to exit, retrying after EINTR.
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Reset so that the destructor does nothing after an earlier end().
  pid_ = -1;
}

}  // namespace ot::test

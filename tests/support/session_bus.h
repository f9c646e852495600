// SPDX-License-Identifier: GPL-3.0-or-later
// A private D-Bus session bus for one test: its own dbus-daemon, ended with the object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ot::test {

class SessionBus {
 public:
  // With the system's session configuration.
  SessionBus();
  // One that starts no services, so that only the test's own stand-ins answer: its socket and
  // configuration file are `name` and `name`.conf in `dir`.
  SessionBus(const std::filesystem::path& dir, const std::string& name);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool ok() const { return !address_.empty(); }
  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // Ends the daemon now, as the end of a session would: its clients lose the bus.
  void end();

 private:
  void start(const std::vector<std::string>& args);

  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace ot::test

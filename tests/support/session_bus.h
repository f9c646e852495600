// SPDX-License-Identifier: GPL-3.0-or-later
// A private D-Bus session bus for one test: its own dbus-daemon, ended with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace ot::test {

class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool ok() const { return !address_.empty(); }
  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace ot::test

// SPDX-License-Identifier: GPL-3.0-or-later
// A small Wayland compositor (libwayland-server in a thread of the test) with a seat and, when
// asked, ext_idle_notifier_v1; the test drives the notifications' events and reads what the
// clients asked for. It listens on a socket in this process's XDG_RUNTIME_DIR.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/service_thread.h"

struct wl_client;
struct wl_display;
struct wl_resource;
struct ext_idle_notifier_v1_interface;
struct ext_idle_notification_v1_interface;

namespace ot::test {

inline constexpr const char* kCompositorSocket = "ot-idle-test";

class Compositor final : public ServiceThread::Loop {
 public:
  struct Seen {
    std::vector<std::uint32_t> timeouts;  // of every get_idle_notification
    bool on_our_seat = true;              // every request named a seat we gave out
    int live_notifications = 0;
  };

  explicit Compositor(bool offer_notifier, const std::string& socket = kCompositorSocket);
  ~Compositor() override;
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  void idled();
  void resumed();
  void post_protocol_error();
  void disconnect_clients();
  // The whole compositor ends: its socket and every connection close.
  void end();

  Seen seen() {
    return thread_.inspect([this] { return seen_; });
  }
  template <class F>
  bool wait_until(F condition) {
    return thread_.wait_until([&] { return condition(seen_); });
  }

  pollfd prepare(int& timeout_ms) override;
  void dispatch() override;

 private:
  static Compositor* of(wl_resource* resource);
  static void bind_seat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
  static void bind_notifier(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
  static void notifier_destroy(wl_client*, wl_resource* notifier);
  static void get_idle_notification(wl_client* client, wl_resource* notifier, std::uint32_t id,
                                    std::uint32_t timeout, wl_resource* seat);
  static void notification_destroy(wl_client*, wl_resource* notification);

  static const struct ext_idle_notifier_v1_interface kNotifierImplementation;
  static const struct ext_idle_notification_v1_interface kNotificationImplementation;

  wl_display* display_ = nullptr;
  std::set<wl_resource*> seats_;
  std::vector<wl_resource*> notifications_;
  Seen seen_;
  ServiceThread thread_;
};

}  // namespace ot::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland idle source against a small compositor of the test's own (libwayland-server in a
// thread, on a socket in a private XDG_RUNTIME_DIR): what it asks for, what it reports, and how
// it takes a compositor that lacks the protocol, misbehaves or goes away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ext-idle-notify-v1-server.h"
#include "platform/idle.h"
#include "platform/service_thread.h"
#include "support/temp_dir.h"

namespace ot::platform {
namespace {

using namespace std::chrono_literals;
using test::kHangGuard;
using test::ServiceThread;

constexpr const char* kSocket = "ot-idle-test";

// Sets environment variables for its lifetime, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    test::set_env(name, value);
  }
  ~ScopedEnv() { test::set_env(name_, saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A compositor with a seat and, when asked, ext_idle_notifier_v1; the test drives the
// notifications' events.
class Compositor final : public ServiceThread::Loop {
 public:
  struct Seen {
    std::vector<std::uint32_t> timeouts;  // of every get_idle_notification
    bool on_our_seat = true;              // every request named a seat we gave out
    int live_notifications = 0;
  };

  explicit Compositor(bool offer_notifier) {
    display_ = wl_display_create();
    if (wl_display_add_socket(display_, kSocket) != 0) {
      ADD_FAILURE() << "cannot listen on " << kSocket;
    }
    wl_global_create(display_, &wl_seat_interface, 1, this, bind_seat);
    if (offer_notifier) {
      wl_global_create(display_, &ext_idle_notifier_v1_interface, 1, this, bind_notifier);
    }
    thread_.start(*this);
  }
  ~Compositor() override {
    thread_.stop();
    if (display_ != nullptr) {
      wl_display_destroy_clients(display_);
      wl_display_destroy(display_);
    }
  }

  void idled() {
    thread_.run([this] {
      for (wl_resource* n : notifications_) ext_idle_notification_v1_send_idled(n);
    });
  }
  void resumed() {
    thread_.run([this] {
      for (wl_resource* n : notifications_) ext_idle_notification_v1_send_resumed(n);
    });
  }
  void post_protocol_error() {
    thread_.run([this] {
      for (wl_resource* n : notifications_) wl_resource_post_error(n, 0, "a test's error");
    });
  }
  void disconnect_clients() {
    thread_.run([this] { wl_display_destroy_clients(display_); });
  }
  // The whole compositor ends: its socket and every connection close.
  void end() {
    thread_.stop();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
    display_ = nullptr;
  }

  Seen seen() {
    return thread_.inspect([this] { return seen_; });
  }
  template <class F>
  bool wait_until(F condition) {
    return thread_.wait_until([&] { return condition(seen_); });
  }

  pollfd prepare(int& timeout_ms) override {
    wl_display_flush_clients(display_);
    timeout_ms = -1;
    return {wl_event_loop_get_fd(wl_display_get_event_loop(display_)), POLLIN, 0};
  }
  void dispatch() override {
    wl_event_loop_dispatch(wl_display_get_event_loop(display_), 0);
    wl_display_flush_clients(display_);
  }

 private:
  static Compositor* of(wl_resource* resource) {
    return static_cast<Compositor*>(wl_resource_get_user_data(resource));
  }

  static void bind_seat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* self = static_cast<Compositor*>(data);
    wl_resource* seat =
        wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(seat, nullptr, self,
                                   [](wl_resource* r) { of(r)->seats_.erase(r); });
    self->seats_.insert(seat);
  }

  static void bind_notifier(wl_client* client, void* data, std::uint32_t version,
                            std::uint32_t id) {
    wl_resource* notifier =
        wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(notifier, &kNotifierImplementation, data, nullptr);
  }

  static void notifier_destroy(wl_client*, wl_resource* notifier) { wl_resource_destroy(notifier); }

  static void get_idle_notification(wl_client* client, wl_resource* notifier, std::uint32_t id,
                                    std::uint32_t timeout, wl_resource* seat) {
    Compositor* self = of(notifier);
    self->seen_.timeouts.push_back(timeout);
    if (self->seats_.count(seat) == 0) self->seen_.on_our_seat = false;
    wl_resource* notification = wl_resource_create(client, &ext_idle_notification_v1_interface,
                                                   wl_resource_get_version(notifier), id);
    wl_resource_set_implementation(notification, &kNotificationImplementation, self,
                                   [](wl_resource* r) {
                                     Compositor* owner = of(r);
                                     std::erase(owner->notifications_, r);
                                     owner->seen_.live_notifications--;
                                   });
    self->notifications_.push_back(notification);
    self->seen_.live_notifications++;
  }

  static void notification_destroy(wl_client*, wl_resource* notification) {
    wl_resource_destroy(notification);
  }

  static constexpr struct ext_idle_notifier_v1_interface kNotifierImplementation {
    notifier_destroy, get_idle_notification
  };
  static constexpr struct ext_idle_notification_v1_interface kNotificationImplementation {
    notification_destroy
  };

  wl_display* display_ = nullptr;
  std::set<wl_resource*> seats_;
  std::vector<wl_resource*> notifications_;
  Seen seen_;
  ServiceThread thread_;
};

class WaylandIdleTest : public ::testing::Test {
 protected:
  test::TempDir runtime_dir_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", runtime_dir_.path().string()};
  ScopedEnv display_{"WAYLAND_DISPLAY", std::string(kSocket)};
};

std::unique_ptr<IdleSource> open_source(std::chrono::milliseconds idle_time) {
  auto opened = open_wayland_idle(idle_time);
  if (!opened) {
    ADD_FAILURE() << opened.error().text;
    return nullptr;
  }
  return std::move(*opened);
}

std::optional<IdleChange> next_change(IdleSource& source) {
  auto change = source.wait(kHangGuard);
  EXPECT_TRUE(change.has_value()) << change.error();
  return change.value_or(std::nullopt);
}

TEST_F(WaylandIdleTest, AsksForTheIdleTimeOnTheSeat) {
  struct Case {
    std::chrono::milliseconds idle_time;
    std::uint32_t timeout;
  };
  const Case cases[] = {
      {3000ms, 3000},
      {0x1234ms, 0x1234},
      {0ms, 0},
      {-5ms, 0},
      {std::chrono::milliseconds(0x1'2345'6789), 0xFFFF'FFFF},  // beyond 32 bits: the longest
  };
  Compositor compositor(true);
  for (const Case& c : cases) {
    auto source = open_source(c.idle_time);
    ASSERT_NE(source, nullptr);
    const Compositor::Seen seen = compositor.seen();
    ASSERT_FALSE(seen.timeouts.empty());
    EXPECT_EQ(seen.timeouts.back(), c.timeout) << c.idle_time.count();
    EXPECT_TRUE(seen.on_our_seat);
    EXPECT_EQ(seen.live_notifications, 1);
  }
}

TEST_F(WaylandIdleTest, ReportsIdledAndResumedOneChangeAtATime) {
  Compositor compositor(true);
  auto source = open_source(0x1234ms);
  ASSERT_NE(source, nullptr);
  auto nothing = source->wait(0ms);
  ASSERT_TRUE(nothing.has_value()) << nothing.error();
  EXPECT_EQ(*nothing, std::nullopt);

  compositor.idled();
  EXPECT_EQ(next_change(*source), IdleChange::Idle);
  compositor.resumed();
  EXPECT_EQ(next_change(*source), IdleChange::Active);

  // Sent together, reported one per call, in order.
  compositor.idled();
  compositor.resumed();
  compositor.idled();
  EXPECT_EQ(next_change(*source), IdleChange::Idle);
  EXPECT_EQ(next_change(*source), IdleChange::Active);
  EXPECT_EQ(next_change(*source), IdleChange::Idle);
}

TEST_F(WaylandIdleTest, AnEventRepeatedByTheCompositorIsOneChange) {
  Compositor compositor(true);
  auto source = open_source(3000ms);
  ASSERT_NE(source, nullptr);
  compositor.resumed();  // before any idled: nothing to end
  compositor.idled();
  compositor.idled();
  compositor.resumed();
  compositor.resumed();
  compositor.idled();
  EXPECT_EQ(next_change(*source), IdleChange::Idle);
  EXPECT_EQ(next_change(*source), IdleChange::Active);
  EXPECT_EQ(next_change(*source), IdleChange::Idle);
}

TEST_F(WaylandIdleTest, LetsGoOfItsObjectsWhenDestroyed) {
  Compositor compositor(true);
  auto source = open_source(3000ms);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(compositor.seen().live_notifications, 1);
  source.reset();
  // Destroyed by request or with the connection: a compositor sees no more of it either way.
  EXPECT_TRUE(compositor.wait_until(
      [](const Compositor::Seen& seen) { return seen.live_notifications == 0; }));
}

TEST_F(WaylandIdleTest, ACompositorWithoutTheProtocolIsNotOffered) {
  Compositor compositor(false);
  auto opened = open_wayland_idle(3000ms);
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().other_daemon);
  EXPECT_NE(opened.error().text.find("ext-idle-notify-v1"), std::string::npos)
      << opened.error().text;
}

TEST_F(WaylandIdleTest, NoDisplayIsNotOffered) {
  struct Case {
    const char* name;
    std::optional<std::string> wayland_display;
    bool runtime_dir;
  };
  const Case cases[] = {
      {"a display that is not there", "ot-idle-nobody", true},
      {"no WAYLAND_DISPLAY, no default socket", std::nullopt, true},
      {"no XDG_RUNTIME_DIR either", std::nullopt, false},
  };
  for (const Case& c : cases) {
    ScopedEnv display("WAYLAND_DISPLAY", c.wayland_display);
    std::optional<ScopedEnv> runtime;
    if (!c.runtime_dir) runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
    auto opened = open_wayland_idle(3000ms);
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_FALSE(opened.error().other_daemon) << c.name;
    EXPECT_FALSE(opened.error().text.empty()) << c.name;
  }
}

TEST_F(WaylandIdleTest, ACompositorThatNeverAnswersIsNotOffered) {
  // A socket that takes the connection and reads nothing.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (runtime_dir_.path() / kSocket).string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  auto opened = open_wayland_idle(3000ms);
  ::close(listener);
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().other_daemon);
  EXPECT_NE(opened.error().text.find("did not answer"), std::string::npos) << opened.error().text;
}

TEST_F(WaylandIdleTest, ALostOrBrokenConnectionIsAnError) {
  enum Fault { Disconnect, ProtocolError, CompositorEnds };
  struct Case {
    const char* name;
    Fault fault;
    const char* text;
  };
  const Case cases[] = {
      {"the compositor drops the client", Disconnect, "lost"},
      {"a protocol error", ProtocolError, "protocol error"},
      {"the compositor ends", CompositorEnds, "lost"},
  };
  for (const Case& c : cases) {
    Compositor compositor(true);
    auto source = open_source(3000ms);
    ASSERT_NE(source, nullptr) << c.name;
    if (c.fault == Disconnect) compositor.disconnect_clients();
    if (c.fault == ProtocolError) compositor.post_protocol_error();
    if (c.fault == CompositorEnds) compositor.end();
    auto change = source->wait(kHangGuard);
    ASSERT_FALSE(change.has_value()) << c.name;
    EXPECT_NE(change.error().find(c.text), std::string::npos) << c.name << ": " << change.error();
    // And it stays gone.
    EXPECT_FALSE(source->wait(0ms).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace ot::platform

// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland idle source against a small compositor of the test's own (libwayland-server in a
// thread, on a socket in a private XDG_RUNTIME_DIR): what it asks for, what it reports, and how
// it takes a compositor that lacks the protocol, misbehaves or goes away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/idle.h"
#include "support/temp_dir.h"
#include "support/wayland_stand_in.h"

namespace ot::platform {
namespace {

using namespace std::chrono_literals;
using test::Compositor;
using test::kHangGuard;
using test::ScopedEnv;

constexpr const char* kSocket = test::kCompositorSocket;

// Members are built in declaration order, so runtime_dir_ exists before runtime_ reads its path.
// Every test then finds a display named kSocket inside that directory.
class WaylandIdleTest : public ::testing::Test {
 protected:
  test::TempDir runtime_dir_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", runtime_dir_.path().string()};
  ScopedEnv display_{"WAYLAND_DISPLAY", std::string(kSocket)};
};

// A failed open becomes a non-fatal failure and the function returns nullptr, so each caller
// asserts before using the source.
std::unique_ptr<IdleSource> open_source(std::chrono::milliseconds idle_time) {
  auto opened = open_wayland_idle(idle_time);
  if (!opened) {
    ADD_FAILURE() << opened.error().text;
    return nullptr;
  }
  return std::move(*opened);
}

// An error is recorded as a failure and, like a timeout, yields nullopt.
std::optional<IdleChange> next_change(IdleSource& source) {
  auto change = source.wait(kHangGuard);
  EXPECT_TRUE(change.has_value()) << change.error();
  return change.value_or(std::nullopt);
}

// The timeout is clamped to the protocol's 32-bit range: negative times become 0, and anything
// larger becomes 0xFFFFFFFF. live_notifications stays 1 across the cases, because each case's
// source is gone before the next one opens.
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
  // A resumed with no idled before it, and repeats of either event, add no change. The six events
  // therefore yield exactly Idle, Active, Idle.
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
  // The count drops asynchronously, hence the wait_until.
  source.reset();
  // Destroyed by request or with the connection: a compositor sees no more of it either way.
  EXPECT_TRUE(compositor.wait_until(
      [](const Compositor::Seen& seen) { return seen.live_notifications == 0; }));
}

TEST_F(WaylandIdleTest, ACompositorWithoutTheProtocolIsNotOffered) {
  // The false argument leaves the idle-notify global out, and the error text must name the missing
  // protocol.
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
    // std::nullopt takes the variable away for the scope of the case. Without XDG_RUNTIME_DIR
    // there is no directory to look for any socket in.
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
  // The listener never calls accept, so the connection only waits in the backlog and no reply ever
  // comes. Opening must give up with "did not answer" rather than block.
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (runtime_dir_.path() / kSocket).string();
  // The check leaves room for the terminating NUL that memcpy copies with the path.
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

// Each case gets a fresh compositor. The error text separates a lost connection from a protocol
// error, and the failure persists on later waits.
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

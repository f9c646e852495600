// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/wayland_stand_in.h"

#include <gtest/gtest.h>
#include <wayland-server.h>

#include <algorithm>

#include "ext-idle-notify-v1-server.h"

namespace ot::test {

// Positional initialiser: the entries must follow the order of the generated interface's members,
// destroy first and then get_idle_notification.
const struct ext_idle_notifier_v1_interface Compositor::kNotifierImplementation {
  notifier_destroy, get_idle_notification
};
const struct ext_idle_notification_v1_interface Compositor::kNotificationImplementation {
  notification_destroy
};

// The socket name is taken relative to XDG_RUNTIME_DIR by libwayland. If listening fails, only a
// test failure is recorded: the globals are still made and the thread still starts, but no client
// can connect.
Compositor::Compositor(bool offer_notifier, const std::string& socket) {
  display_ = wl_display_create();
  if (wl_display_add_socket(display_, socket.c_str()) != 0) {
    ADD_FAILURE() << "cannot listen on " << socket;
  }
  // The seat has no request handlers (see bind_seat); it exists so that clients have a seat to
  // name in get_idle_notification.
  wl_global_create(display_, &wl_seat_interface, 1, this, bind_seat);
  if (offer_notifier) {
    wl_global_create(display_, &ext_idle_notifier_v1_interface, 1, this, bind_notifier);
  }
  // Started last, so the loop never runs before the display and its globals exist.
  thread_.start(*this);
}

Compositor::~Compositor() {
  // The loop is stopped before the display goes, so dispatch never touches a destroyed display;
  // the null check skips what end() has already destroyed.
  thread_.stop();
  if (display_ != nullptr) {
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }
}

// Every live notification gets the event, whatever its timeout or seat; prepare flushes it to the
// clients before the loop waits again.
void Compositor::idled() {
  thread_.run([this] {
    for (wl_resource* n : notifications_) ext_idle_notification_v1_send_idled(n);
  });
}

void Compositor::resumed() {
  thread_.run([this] {
    for (wl_resource* n : notifications_) ext_idle_notification_v1_send_resumed(n);
  });
}

void Compositor::post_protocol_error() {
  thread_.run([this] {
    // Code 0 on each notification; libwayland ends the connection of a client that gets a protocol
    // error.
    for (wl_resource* n : notifications_) wl_resource_post_error(n, 0, "a test's error");
  });
}

void Compositor::disconnect_clients() {
  // Each resource's destroy callback runs, so seats_ and notifications_ empty and
  // live_notifications drops back; the socket still takes new clients.
  thread_.run([this] { wl_display_destroy_clients(display_); });
}

// Leaves the object alive with display_ null, which tells the destructor not to destroy it twice.
void Compositor::end() {
  thread_.stop();
  wl_display_destroy_clients(display_);
  wl_display_destroy(display_);
  display_ = nullptr;
}

pollfd Compositor::prepare(int& timeout_ms) {
  // Events queued by run lambdas reach clients here before the thread blocks; timeout -1 means the
  // wait ends only when the event loop's fd is readable.
  wl_display_flush_clients(display_);
  timeout_ms = -1;
  return {wl_event_loop_get_fd(wl_display_get_event_loop(display_)), POLLIN, 0};
}

void Compositor::dispatch() {
  // Timeout 0: poll has already reported the fd readable, so this handles what is pending without
  // blocking, then flushes any replies.
  wl_event_loop_dispatch(wl_display_get_event_loop(display_), 0);
  wl_display_flush_clients(display_);
}

Compositor* Compositor::of(wl_resource* resource) {
  return static_cast<Compositor*>(wl_resource_get_user_data(resource));
}

void Compositor::bind_seat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  auto* self = static_cast<Compositor*>(data);
  wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
  // The destroy callback keeps seats_ to seats still alive, so a request naming a destroyed seat
  // counts as not ours.
  wl_resource_set_implementation(seat, nullptr, self,
                                 [](wl_resource* r) { of(r)->seats_.erase(r); });
  self->seats_.insert(seat);
}

void Compositor::bind_notifier(wl_client* client, void* data, std::uint32_t version,
                               std::uint32_t id) {
  wl_resource* notifier =
      wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(notifier, &kNotifierImplementation, data, nullptr);
}

void Compositor::notifier_destroy(wl_client*, wl_resource* notifier) {
  wl_resource_destroy(notifier);
}

// The timeout is recorded first, even for a foreign seat, and one foreign or null seat clears
// on_our_seat for good. Example: requests with 300000 and then 5000 leave timeouts {300000, 5000}
// and live_notifications 2 until one is destroyed.
void Compositor::get_idle_notification(wl_client* client, wl_resource* notifier, std::uint32_t id,
                                       std::uint32_t timeout, wl_resource* seat) {
  Compositor* self = of(notifier);
  self->seen_.timeouts.push_back(timeout);
  if (self->seats_.count(seat) == 0) self->seen_.on_our_seat = false;
  wl_resource* notification = wl_resource_create(client, &ext_idle_notification_v1_interface,
                                                 wl_resource_get_version(notifier), id);
  // The callback runs both on the client's destroy request and on disconnection, so the list and
  // the counter stay in step.
  wl_resource_set_implementation(notification, &kNotificationImplementation, self,
                                 [](wl_resource* r) {
                                   Compositor* owner = of(r);
                                   std::erase(owner->notifications_, r);
                                   owner->seen_.live_notifications--;
                                 });
  self->notifications_.push_back(notification);
  self->seen_.live_notifications++;
}

void Compositor::notification_destroy(wl_client*, wl_resource* notification) {
  wl_resource_destroy(notification);
}

}  // namespace ot::test

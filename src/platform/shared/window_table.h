// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of an event loop as every backend keeps them: a table by WindowId holding each
// window's surface (surface.h) beside the system's own part, and the loop driver that asks it.
// A backend's EventLoopState derives from LoopState<its window part> and adds only what is its
// own: how to create, pump, wait and put pixels.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "std_expected.h"

#include "platform/loop_driver.h"
#include "platform/platform.h"
#include "platform/shared/surface.h"

namespace ot::platform {

template <class Native>
class WindowTable final : public OpenWindows {
 public:
  struct Window {
    WindowId id;
    Native native;
    Surface surface;
  };

  // Valid until the next add or remove.
  Window& add(WindowId id, Native native) {
    windows_.push_back(Window{id, std::move(native), {}});
    return windows_.back();
  }
  [[nodiscard]] Window* find(WindowId id) {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [id](const Window& w) { return w.id == id; });
    return it == windows_.end() ? nullptr : &*it;
  }
  [[nodiscard]] const Window* find(WindowId id) const {
    return const_cast<WindowTable*>(this)->find(id);
  }
  // The first window whose system part `matches`.
  template <class Predicate>
  [[nodiscard]] Window* find_native(Predicate matches) {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [&](const Window& w) { return matches(w.native); });
    return it == windows_.end() ? nullptr : &*it;
  }
  // Takes the window out and hands back its system part, for the system to let go of.
  std::optional<Native> remove(WindowId id) {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [id](const Window& w) { return w.id == id; });
    if (it == windows_.end()) return std::nullopt;
    std::optional<Native> native(std::move(it->native));
    windows_.erase(it);
    return native;
  }

  [[nodiscard]] bool empty() const { return windows_.empty(); }
  auto begin() { return windows_.begin(); }
  auto end() { return windows_.end(); }

  [[nodiscard]] std::optional<bool> redraw_whole(WindowId id) const override {
    const Window* w = find(id);
    if (w == nullptr) return std::nullopt;
    return w->surface.redraw.present_all();
  }
  [[nodiscard]] std::optional<WindowId> first() const override {
    if (windows_.empty()) return std::nullopt;
    return windows_.front().id;
  }

 private:
  std::vector<Window> windows_;
};

template <class Native>
struct LoopState {
  WindowTable<Native> windows;
  LoopDriver driver;

  // The window system asked for all of the window's picture: a redraw with `whole` set.
  void expose(WindowId id) {
    if (Surface* s = surface(id)) {
      s->redraw.expose();
      driver.request_redraw(id);
    }
  }
  [[nodiscard]] Surface* surface(WindowId id) {
    auto* w = windows.find(id);
    return w == nullptr ? nullptr : &w->surface;
  }
  void drop_surface(WindowId id) {
    if (Surface* s = surface(id)) *s = {};
  }

  // For the backends that draw into a buffer of their own (Win32, web, headless): the surface
  // needs nothing from the system, and the buffer is the own one.
  [[nodiscard]] std::expected<void, std::string> create_own_surface(WindowId id) {
    Surface* s = surface(id);
    if (s == nullptr) return std::unexpected(std::string("no such window"));
    s->exists = true;
    return {};
  }
  [[nodiscard]] std::expected<EventLoop::Buffer, std::string> borrow_own_buffer(WindowId id,
                                                                                Size size) {
    Surface* s = surface(id);
    if (s == nullptr || !s->exists) return std::unexpected(std::string("no surface"));
    if (size.width <= 0 || size.height <= 0) return std::unexpected(std::string("empty size"));
    return s->own.borrow(size, s->redraw);
  }

  void run(EventLoop& loop, LoopHandler& handler, LoopBackend& backend) {
    driver.run(loop, handler, backend, windows);
  }
};

// The loop driver of a backend's state, for the members of EventLoop that every backend shares
// (loop_members.cpp); each backend defines it beside its EventLoopState.
LoopDriver& loop_driver(EventLoopState& state);

}  // namespace ot::platform

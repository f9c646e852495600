// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in service (a compositor, a bus service) run in a thread of the test: the test hands it
// work, reads what it has seen, and waits for what it expects to see.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace ot::test {

// Far above any normal answer, even on a busy machine: only a hang reaches it.
inline constexpr std::chrono::seconds kHangGuard{30};

class ServiceThread {
 public:
  struct Loop {
    virtual ~Loop() = default;
    // The service's descriptor and events, and how long it may sleep (-1: as long as it likes).
    virtual pollfd prepare(int& timeout_ms) = 0;
    virtual void dispatch() = 0;
  };

  ServiceThread() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~ServiceThread() { stop(); }
  ServiceThread(const ServiceThread&) = delete;
  ServiceThread& operator=(const ServiceThread&) = delete;

  void start(Loop& loop) {
    thread_ = std::thread([this, &loop] { run_loop(loop); });
  }

  void stop() {
    if (!thread_.joinable()) return;
    run([this] { stopping_ = true; });
    thread_.join();
    ::close(wake_);
    wake_ = -1;
  }

  // Runs `work` on the service's thread and waits until it has run.
  void run(std::function<void()> work) {
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back([&] {
        work();
        done.set_value();
      });
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    ran.wait();
  }

  // Reads the service's state (it changes only on its thread, under this lock).
  template <class F>
  auto inspect(F f) {
    std::lock_guard lock(mutex_);
    return f();
  }

  // Waits until `condition` holds for the service's state; false after the hang guard.
  template <class F>
  bool wait_until(F condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, condition);
  }

 private:
  void run_loop(Loop& loop) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      int timeout = -1;
      pollfd fds[2] = {loop.prepare(timeout), {wake_, POLLIN, 0}};
      lock.unlock();
      ::poll(fds, 2, timeout);
      std::uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
      lock.lock();
      loop.dispatch();
      while (!tasks_.empty()) {
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        loop.dispatch();
      }
      changed_.notify_all();
    }
  }

  int wake_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
};

}  // namespace ot::test

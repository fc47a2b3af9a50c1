#pragma once
// A way to end a running transfer from another thread, at once.
#include <atomic>
#include <functional>
#include <mutex>

namespace nw::openai {

class Cancellation {
 public:
  // Marks the work as cancelled and wakes the transfer waiting on it. Any thread; idempotent.
  void cancel();
  bool cancelled() const { return flag_.load(); }

  // Installed by a running transfer so that cancel() can interrupt its wait; cleared (null) before
  // the transfer frees what the waker uses.
  void set_waker(std::function<void()> waker);

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;
  std::function<void()> waker_;
};

}  // namespace nw::openai

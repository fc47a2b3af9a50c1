#pragma once
// Hands work between the main (event-loop) thread and the worker pool.
// This is the one way back-end code reaches the main thread.
#include <chrono>
#include <functional>
#include <future>
#include <utility>

namespace nw::platform {

// Records the calling thread as the main thread. Called once at start.
void bind_main_thread();

// True on the thread that runs the event loop.
bool on_main_thread();

// Queues `work` on the main thread's event loop and returns at once.
void post_to_main(std::function<void()> work);

// Queues `work` on the main thread's event loop to run once `delay` has passed.
void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> work);

// Each kind of blocking work has a pool of its own, so that one kind (a stalled service, a
// keyring prompt) can never starve another.
enum class Pool {
  Network,  // chat-completion requests: many may wait on slow services at once
  Secrets,  // the secret store: one thread, so that stores apply in the order they were made
  Capture,  // screen grabs and their encoding: one at a time
  Files,    // reading and writing the user's files
};

// Runs `work` on a thread of `pool`.
void run_on_worker(Pool pool, std::function<void()> work);

// Waits until the main loop has nothing left to do of higher priority than idle work, drawing
// included: what the windows were asked to show has then been sent to the display server.
// Not on the main thread.
void wait_until_main_loop_drawn();

// Runs `work` on the main thread and waits for its value. Called on the main
// thread it runs inline, so window code can use it from anywhere.
template <class T>
T run_on_main(std::function<T()> work) {
  if (on_main_thread()) return work();
  std::promise<T> promise;
  auto future = promise.get_future();
  post_to_main([&promise, &work] {
    if constexpr (std::is_void_v<T>) {
      work();
      promise.set_value();
    } else {
      promise.set_value(work());
    }
  });
  return future.get();
}

}  // namespace nw::platform

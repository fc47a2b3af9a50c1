#include <glib.h>

#include <atomic>
#include <memory>

#include "platform/main_thread.h"

namespace nw::platform {

namespace {

std::atomic<GThread*> g_main_thread{nullptr};

void run_task(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  (*work)();
}

GThreadPool* new_pool(int threads) { return g_thread_pool_new(run_task, nullptr, threads, FALSE, nullptr); }

GThreadPool* worker_pool(Pool pool) {
  // Work queued beyond a pool's threads waits for a free one, in order.
  static GThreadPool* const network = new_pool(16);
  static GThreadPool* const secrets = new_pool(1);
  static GThreadPool* const capture = new_pool(1);
  static GThreadPool* const files = new_pool(4);
  switch (pool) {
    case Pool::Network:
      return network;
    case Pool::Secrets:
      return secrets;
    case Pool::Capture:
      return capture;
    case Pool::Files:
      break;
  }
  return files;
}

}  // namespace

void bind_main_thread() { g_main_thread.store(g_thread_self()); }

bool on_main_thread() { return g_thread_self() == g_main_thread.load(); }

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> work) {
  // Always queued, also from the main thread, so callers never re-enter themselves.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), delete_work);
}

void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> work) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, guint(delay.count()), run_once, new std::function<void()>(std::move(work)),
                     delete_work);
}

void wait_until_main_loop_drawn() {
  std::promise<void> drawn;
  auto done = drawn.get_future();
  // Below GTK's redraw priority, so every pending frame is drawn first.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        static_cast<std::promise<void>*>(data)->set_value();
        return G_SOURCE_REMOVE;
      },
      &drawn, nullptr);
  done.wait();
}

void run_on_worker(Pool pool, std::function<void()> work) {
  g_thread_pool_push(worker_pool(pool), new std::function<void()>(std::move(work)), nullptr);
}

}  // namespace nw::platform

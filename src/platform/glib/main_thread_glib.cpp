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

GThreadPool* worker_pool() {
  // A shared pool: several commands may run at once, each occupying its worker to the end.
  static GThreadPool* const pool = g_thread_pool_new(run_task, nullptr, 8, FALSE, nullptr);
  return pool;
}

}  // namespace

void bind_main_thread() { g_main_thread.store(g_thread_self()); }

bool on_main_thread() { return g_thread_self() == g_main_thread.load(); }

void post_to_main(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  // Always queued, also from the main thread, so callers never re-enter themselves.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_worker(std::function<void()> work) {
  g_thread_pool_push(worker_pool(), new std::function<void()>(std::move(work)), nullptr);
}

}  // namespace nw::platform

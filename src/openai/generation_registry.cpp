#include "openai/generation_registry.h"

#include <map>
#include <mutex>

namespace nw::openai {
namespace {

std::mutex g_mutex;
// A page may reuse an id; each ticket removes only its own entry.
std::multimap<std::string, std::shared_ptr<Cancellation>> g_running;

}  // namespace

GenerationTicket::GenerationTicket(std::string id)
    : id_(std::move(id)), cancellation_(std::make_shared<Cancellation>()) {
  std::lock_guard lock(g_mutex);
  g_running.emplace(id_, cancellation_);
}

GenerationTicket::~GenerationTicket() {
  std::lock_guard lock(g_mutex);
  auto [first, last] = g_running.equal_range(id_);
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second == cancellation_) {
      g_running.erase(entry);
      break;
    }
  }
}

void stop_generation(const std::string& id) {
  std::lock_guard lock(g_mutex);
  auto [first, last] = g_running.equal_range(id);
  for (auto entry = first; entry != last; ++entry) entry->second->cancel();
}

}  // namespace nw::openai

#include "openai/cancellation.h"

namespace nw::openai {

void Cancellation::cancel() {
  flag_.store(true);
  std::lock_guard lock(mutex_);
  if (waker_) waker_();
}

void Cancellation::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

}  // namespace nw::openai

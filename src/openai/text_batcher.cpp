#include "openai/text_batcher.h"

namespace nw::openai {

void TextBatcher::add(std::string_view piece) {
  held_.append(piece);
  flush_if_due();
}

void TextBatcher::flush_if_due() {
  if (held_.empty()) return;
  if (sent_any_ && Clock::now() - last_sent_ < interval_) return;
  flush();
}

void TextBatcher::flush() {
  if (held_.empty()) return;
  std::string text = std::move(held_);
  held_.clear();
  sent_any_ = true;
  last_sent_ = Clock::now();
  sink_(text);
}

}  // namespace nw::openai

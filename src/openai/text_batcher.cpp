#include "openai/text_batcher.h"

namespace nw::openai {
namespace {

// The length of the longest prefix of `text` of at most `limit` bytes that ends between UTF-8
// characters (a continuation byte never starts the rest); with `some`, `limit` itself when none
// does, so that a message is never empty.
size_t cut_between_characters(std::string_view text, size_t limit, bool some = true) {
  if (text.size() <= limit) return text.size();
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut == 0 && some ? limit : cut;
}

}  // namespace

void TextBatcher::add(std::string_view piece) {
  const size_t room = max_total_ - taken_;
  if (piece.size() > room) {
    // The last piece sent ends here: text after a cut would not follow on from what was sent.
    piece = piece.substr(0, cut_between_characters(piece, room, false));
    taken_ = max_total_;
  } else {
    taken_ += piece.size();
  }
  held_.append(piece);
  flush_if_due();
}

void TextBatcher::flush_if_due() {
  if (held_.empty()) return;
  if (sent_any_ && Clock::now() - last_sent_ < interval_) return;
  send_one();
}

void TextBatcher::flush() {
  while (!held_.empty()) send_one();
}

void TextBatcher::send_one() {
  const size_t length = cut_between_characters(held_, max_bytes_);
  std::string text = held_.substr(0, length);
  held_.erase(0, length);
  sent_any_ = true;
  last_sent_ = Clock::now();
  sink_(text);
}

}  // namespace nw::openai

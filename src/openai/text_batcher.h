#pragma once
// Groups the pieces of a streamed answer so that a page is told at most about ten times a second:
// each message to a page costs a hop to the main thread and a script run in the web process, and a
// fast stream sends pieces far more often than anyone can read them.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace nw::openai {

// The most text one message carries: a 30 MB answer arriving in one read went to the page as one
// script and held it for seconds; in pieces, the page answers between them.
inline constexpr size_t MAX_BATCH_BYTES = 256 * 1024;
// The most text of one answer sent while it streams: the page shows no more than its first 2 MB
// of an answer still arriving, and the whole comes with the command's reply.
inline constexpr size_t MAX_STREAMED_BYTES = 4 * 1024 * 1024;

class TextBatcher {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(std::string_view text)>;

  TextBatcher(Sink sink, std::chrono::milliseconds interval, size_t max_bytes = MAX_BATCH_BYTES,
              size_t max_total = MAX_STREAMED_BYTES)
      : sink_(std::move(sink)), interval_(interval), max_bytes_(max_bytes), max_total_(max_total) {}

  // Sends held text with `piece` at once when the last send is at least one interval old (so the
  // first piece always goes out at once); holds it otherwise. A send carries at most max_bytes,
  // cut between UTF-8 characters; the rest waits for the next interval. Text past max_total in
  // all is not sent.
  void add(std::string_view piece);
  // Sends held text once an interval has passed since the last send.
  void flush_if_due();
  // Sends whatever is held, in messages of at most max_bytes.
  void flush();

 private:
  void send_one();

  Sink sink_;
  std::chrono::milliseconds interval_;
  size_t max_bytes_;
  size_t max_total_;
  size_t taken_ = 0;  // bytes held or sent so far
  std::string held_;
  Clock::time_point last_sent_{};
  bool sent_any_ = false;
};

}  // namespace nw::openai

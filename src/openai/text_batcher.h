#pragma once
// Groups the pieces of a streamed answer so that a page is told at most about ten times a second:
// each message to a page costs a hop to the main thread and a script run in the web process, and a
// fast stream sends pieces far more often than anyone can read them.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace nw::openai {

class TextBatcher {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(std::string_view text)>;

  TextBatcher(Sink sink, std::chrono::milliseconds interval) : sink_(std::move(sink)), interval_(interval) {}

  // Sends the held text with `piece` at once when the last send is at least one interval old
  // (so the first piece always goes out at once); holds it otherwise.
  void add(std::string_view piece);
  // Sends held text once an interval has passed since the last send.
  void flush_if_due();
  // Sends whatever is held.
  void flush();

 private:
  Sink sink_;
  std::chrono::milliseconds interval_;
  std::string held_;
  Clock::time_point last_sent_{};
  bool sent_any_ = false;
};

}  // namespace nw::openai

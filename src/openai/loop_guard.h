#pragma once
// Spots an answer that has fallen into a loop while it streams: small models, once they start
// repeating a line or a run of text, repeat it until the output cap, which on a small machine
// takes minutes and yields nothing. The guard is fed the answer as it grows and tells where the
// loop began, so that what came before it can be kept.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nw::openai {

class LoopGuard {
 public:
  // Takes the next piece of the answer. Once a loop is seen, returns the length of the answer to
  // keep: everything before the repetitions and one copy of what was repeated.
  std::optional<size_t> feed(std::string_view piece);
  const std::string& text() const { return text_; }

  // A run of text (1 to kMaxPeriod bytes) repeated back to back at least kMinRepeats times over
  // at least kMinSpan bytes, or one line of words (no tags) seen kMaxSameLine times.
  static constexpr size_t kMaxPeriod = 1024;
  static constexpr size_t kMinRepeats = 10;
  static constexpr size_t kMinSpan = 400;
  static constexpr int kMaxSameLine = 25;

 private:
  std::optional<size_t> repeated_tail() const;
  std::optional<size_t> repeated_line(size_t from);

  std::string text_;
  size_t checked_ = 0;     // text_ length at the last look for a repeated tail
  size_t line_start_ = 0;  // where the line still being written starts
  std::unordered_map<std::string, int> line_counts_;
  std::unordered_map<std::string, size_t> first_seen_;  // a line's first end, for what to keep
};

}  // namespace nw::openai

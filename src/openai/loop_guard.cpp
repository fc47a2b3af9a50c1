#include "openai/loop_guard.h"

#include <algorithm>
#include <vector>

namespace nw::openai {
namespace {

// How much of the answer's end is searched for repetitions, and how often.
constexpr size_t kWindow = LoopGuard::kMaxPeriod * (LoopGuard::kMinRepeats + 2);
constexpr size_t kCheckEvery = 128;
constexpr size_t kMinLineLength = 8;

// z[i]: the length of the longest common prefix of `s` and its suffix starting at i.
std::vector<size_t> z_function(const std::string& s) {
  std::vector<size_t> z(s.size(), 0);
  size_t left = 0, right = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (i < right) z[i] = std::min(right - i, z[i - left]);
    while (i + z[i] < s.size() && s[z[i]] == s[i + z[i]]) ++z[i];
    if (i + z[i] > right) {
      left = i;
      right = i + z[i];
    }
  }
  return z;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::optional<size_t> LoopGuard::feed(std::string_view piece) {
  size_t before = text_.size();
  text_.append(piece);
  if (auto keep = repeated_line(before)) return keep;
  if (text_.size() - checked_ < kCheckEvery) return std::nullopt;
  checked_ = text_.size();
  return repeated_tail();
}

// The tail read backwards: a run with period p ending at the end of the text is p plus the
// match between the reversed tail and itself shifted by p.
std::optional<size_t> LoopGuard::repeated_tail() const {
  size_t window = std::min(text_.size(), kWindow);
  std::string reversed(text_.rbegin(), text_.rbegin() + static_cast<std::ptrdiff_t>(window));
  std::vector<size_t> z = z_function(reversed);
  for (size_t period = 1; period <= kMaxPeriod && period < window; ++period) {
    size_t run = period + z[period];
    if (run >= kMinSpan && run / period >= kMinRepeats) return text_.size() - run + period;
  }
  return std::nullopt;
}

// Counts each line of words completed by the piece that started at `from`.
std::optional<size_t> LoopGuard::repeated_line(size_t from) {
  for (size_t end = text_.find('\n', from); end != std::string::npos; end = text_.find('\n', end + 1)) {
    std::string_view line = trim(std::string_view(text_).substr(line_start_, end - line_start_));
    line_start_ = end + 1;
    // Markup repeats its tags by nature; only lines of words count.
    if (line.size() < kMinLineLength || line.find_first_of("<>") != std::string_view::npos) continue;
    std::string key(line);
    first_seen_.try_emplace(key, end);
    if (++line_counts_[key] >= kMaxSameLine) return first_seen_[key];
  }
  return std::nullopt;
}

}  // namespace nw::openai

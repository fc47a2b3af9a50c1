#include "core/utf8.h"

#include <cstdint>

namespace nw {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Lead {
  size_t length;        // bytes in the sequence; 0 for a byte that starts none
  uint8_t second_low;   // the second byte's range, narrower than 80..BF after E0, ED, F0, F4
  uint8_t second_high;  // (no overlong forms, no surrogates, nothing above U+10FFFF)
};

Lead lead_of(uint8_t byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// How many bytes from `at` form a well-formed sequence (all of it), or, when they do not,
// the length of the maximal subpart to replace as the negative of that count.
long well_formed_prefix(std::string_view bytes, size_t at) {
  const Lead lead = lead_of(static_cast<uint8_t>(bytes[at]));
  if (lead.length == 0) return -1;
  for (size_t i = 1; i < lead.length; ++i) {
    if (at + i >= bytes.size()) return -static_cast<long>(i);
    const auto byte = static_cast<uint8_t>(bytes[at + i]);
    const uint8_t low = i == 1 ? lead.second_low : 0x80;
    const uint8_t high = i == 1 ? lead.second_high : 0xBF;
    if (byte < low || byte > high) return -static_cast<long>(i);
  }
  return static_cast<long>(lead.length);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<uint8_t>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const long length = well_formed_prefix(bytes, at);
    if (length <= 0) return false;
    at += static_cast<size_t>(length);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    const long length = well_formed_prefix(bytes, at);
    if (length > 0) {
      out.append(bytes.substr(at, static_cast<size_t>(length)));
      at += static_cast<size_t>(length);
    } else {
      out.append(kReplacement);
      at += static_cast<size_t>(-length);
    }
  }
  return out;
}

}  // namespace nw

#include <cstdint>
#include <optional>

#include "openai/openai.h"

namespace nw::openai {
namespace {

constexpr std::string_view kFenceOpen = "```json";
constexpr std::string_view kFenceClose = "```";

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence that fills `bytes` exactly; nullopt when it is not one well-formed sequence.
// White space never needs more than three bytes, so longer sequences count as "not white space".
std::optional<char32_t> decode_one(std::string_view bytes) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  auto continuation = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
  switch (bytes.size()) {
    case 1:
      return b(0) < 0x80 ? std::optional<char32_t>(b(0)) : std::nullopt;
    case 2:
      if ((b(0) & 0xE0) != 0xC0 || !continuation(1)) return std::nullopt;
      return static_cast<char32_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
    case 3:
      if ((b(0) & 0xF0) != 0xE0 || !continuation(1) || !continuation(2)) return std::nullopt;
      return static_cast<char32_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
    default:
      return std::nullopt;
  }
}

size_t leading_sequence_length(uint8_t first) {
  if (first < 0x80) return 1;
  if ((first & 0xE0) == 0xC0) return 2;
  if ((first & 0xF0) == 0xE0) return 3;
  return 0;  // four-byte sequences and stray bytes are never white space
}

bool starts_with_white_space(std::string_view text, size_t& length) {
  length = leading_sequence_length(static_cast<uint8_t>(text.front()));
  if (length == 0 || length > text.size()) return false;
  auto c = decode_one(text.substr(0, length));
  return c && is_white_space(*c);
}

bool ends_with_white_space(std::string_view text, size_t& length) {
  // Step back over at most two continuation bytes to the sequence's first byte.
  length = 1;
  while (length < 3 && length < text.size() && (static_cast<uint8_t>(text[text.size() - length]) & 0xC0) == 0x80) {
    ++length;
  }
  auto c = decode_one(text.substr(text.size() - length));
  return c && is_white_space(*c);
}

std::string_view trim_white_space(std::string_view text) {
  size_t length = 0;
  while (!text.empty() && starts_with_white_space(text, length)) text.remove_prefix(length);
  while (!text.empty() && ends_with_white_space(text, length)) text.remove_suffix(length);
  return text;
}

}  // namespace

std::string sanitize_json_in_openai_response(std::string_view reply) {
  std::string_view text = trim_white_space(reply);
  if (text.starts_with(kFenceOpen) && text.ends_with(kFenceClose)) {
    while (text.starts_with(kFenceOpen)) text.remove_prefix(kFenceOpen.size());
    while (text.ends_with(kFenceClose)) text.remove_suffix(kFenceClose.size());
    text = trim_white_space(text);
  }
  return std::string(text);
}

}  // namespace nw::openai

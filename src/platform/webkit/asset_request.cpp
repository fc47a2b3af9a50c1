#include "platform/webkit/asset_request.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>

namespace nw::platform {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string make_valid_utf8(const std::string& bytes) {
  std::unique_ptr<char, decltype(&g_free)> valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())),
                                                 &g_free);
  return valid.get();
}

std::string lower(std::string text) {
  std::unique_ptr<char, decltype(&g_free)> folded(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                  &g_free);
  return folded.get();
}

bool has_parent_component(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

fs::path canonical_or_self(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

}  // namespace

std::string decode_asset_url(std::string_view url) {
  if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
    // The host ends at the first slash; the encoded absolute path follows it.
    auto slash = url.find('/');
    url.remove_prefix(slash == std::string_view::npos ? url.size() : slash + 1);
  }
  url = url.substr(0, url.find_first_of("?#"));
  return make_valid_utf8(percent_decode(url));
}

bool asset_path_allowed(const std::string& path, const fs::path& scope_dir) {
  const fs::path requested(path);
  if (!requested.is_absolute() || has_parent_component(requested) || scope_dir.empty()) return false;
  const fs::path resolved = canonical_or_self(requested);
  const std::string name = resolved.filename().string();
  if (name.empty() || name.front() == '.') return false;
  const fs::path scope = canonical_or_self(scope_dir);
  return lower(resolved.parent_path().string()) == lower(scope.string());
}

RangeDecision parse_byte_range(std::optional<std::string_view> header, uint64_t size) {
  constexpr std::string_view kPrefix = "bytes=";
  if (!header || !header->starts_with(kPrefix)) return {};
  std::string_view spec = header->substr(kPrefix.size());
  if (spec.find(',') != std::string_view::npos) return {};
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  auto read_number = [](std::string_view digits, uint64_t& out) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return error == std::errc{} && end == digits.data() + digits.size() && !digits.empty();
  };
  std::string_view first_text = spec.substr(0, dash);
  std::string_view last_text = spec.substr(dash + 1);
  uint64_t first = 0;
  uint64_t last = 0;
  if (first_text.empty()) {  // suffix range: the last N bytes
    if (!read_number(last_text, last)) return {};
    if (last == 0 || size == 0) return {RangeKind::Unsatisfiable, {}};
    uint64_t count = std::min(last, size);
    return {RangeKind::Partial, {size - count, size - 1}};
  }
  if (!read_number(first_text, first)) return {};
  if (last_text.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else if (!read_number(last_text, last) || last < first) {
    return {};
  }
  if (first >= size) return {RangeKind::Unsatisfiable, {}};
  return {RangeKind::Partial, {first, std::min(last, size - 1)}};
}

AssetAnswer answer_asset_request(std::string_view url, std::optional<std::string_view> range_header,
                                 const fs::path& scope_dir) {
  AssetAnswer answer;
  const std::string path = decode_asset_url(url);
  if (!asset_path_allowed(path, scope_dir)) {
    answer.status = 403;
    return answer;
  }
  std::error_code error;
  answer.file = path;
  if (!fs::is_regular_file(answer.file, error)) {
    answer.status = 404;
    return answer;
  }
  answer.file_size = fs::file_size(answer.file, error);
  if (error) {
    answer.status = 404;
    return answer;
  }
  const RangeDecision decision = parse_byte_range(range_header, answer.file_size);
  switch (decision.kind) {
    case RangeKind::Unsatisfiable:
      answer.status = 416;
      break;
    case RangeKind::Partial:
      answer.status = 206;
      answer.range = decision.range;
      break;
    case RangeKind::Whole:
      answer.status = 200;
      answer.range = {0, answer.file_size == 0 ? 0 : answer.file_size - 1};
      break;
  }
  return answer;
}

}  // namespace nw::platform

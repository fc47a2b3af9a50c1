#include "platform/webkit/asset_request.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "core/utf8.h"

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

bool has_parent_component(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

fs::path canonical_or_self(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Opens the checked file and makes sure the descriptor is that file: O_NOFOLLOW refuses a
// link swapped in since the check, O_NONBLOCK keeps a FIFO or device from blocking the
// open, and fstat proves a regular file with the checked device and inode.
UniqueFd open_checked(const fs::path& canonical, FileIdentity checked, uint64_t& size) {
  UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) return {};
  if (!S_ISREG(info.st_mode) || info.st_dev != checked.device || info.st_ino != checked.inode) return {};
  size = static_cast<uint64_t>(info.st_size);
  return fd;
}

// The path to serve `path` by, resolved once: the canonical path when the file exists (a
// link is followed here and nowhere else), the path itself when it does not; nullopt when
// that path is outside the scope.
std::optional<fs::path> checked_asset_path(const std::string& path, const fs::path& scope_dir) {
  // A NUL would end the name at the system call: "shot.png%00.txt" would serve shot.png.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const fs::path requested(path);
  if (!requested.is_absolute() || has_parent_component(requested) || scope_dir.empty()) return std::nullopt;
  fs::path resolved = canonical_or_self(requested);
  const std::string name = resolved.filename().string();
  if (name.empty() || name.front() == '.') return std::nullopt;
  if (resolved.parent_path() != canonical_or_self(scope_dir)) return std::nullopt;
  return resolved;
}

void set_range(AssetAnswer& answer, std::optional<std::string_view> range_header) {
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
  return to_valid_utf8(percent_decode(url));
}

bool asset_path_allowed(const std::string& path, const fs::path& scope_dir) {
  return checked_asset_path(path, scope_dir).has_value();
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

namespace {
AssetAnswer answer_asset_path(const std::string& path, std::optional<std::string_view> range_header,
                              const fs::path& scope_dir);
}  // namespace

AssetAnswer answer_asset_request(std::string_view url, std::optional<std::string_view> range_header,
                                 const fs::path& scope_dir) {
  return answer_asset_path(decode_asset_url(url), range_header, scope_dir);
}

namespace {
AssetAnswer answer_asset_path(const std::string& path, std::optional<std::string_view> range_header,
                              const fs::path& scope_dir) {
  AssetAnswer answer;
  std::optional<fs::path> checked = checked_asset_path(path, scope_dir);
  if (!checked) {
    answer.status = 403;
    return answer;
  }
  // Only the checked path is used from here on (resolving the request again could meet a
  // link swapped in meanwhile), and a FIFO, device or folder is refused by its metadata
  // without being opened.
  answer.file = std::move(*checked);
  struct stat info {};
  if (::lstat(answer.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    answer.status = 404;
    return answer;
  }
  answer.fd = open_checked(answer.file, {info.st_dev, info.st_ino}, answer.file_size);
  if (!answer.fd) {
    answer.status = 404;
    return answer;
  }
  // Far above any screenshot: a larger file would only stream through the main loop for
  // minutes and hold up every reply to the page.
  if (answer.file_size > MAX_ASSET_BYTES) {
    answer.fd.reset();
    answer.status = 413;
    return answer;
  }
  set_range(answer, range_header);
  if (answer.status == 416) answer.fd.reset();
  return answer;
}
}  // namespace

std::optional<ThumbnailBox> thumbnail_box_in_url(std::string_view url) {
  const auto query_start = url.find('?');
  if (query_start == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(query_start + 1);
  query = query.substr(0, query.find('#'));
  constexpr std::string_view kKey = "thumbnail=";
  if (!query.starts_with(kKey)) return std::nullopt;
  std::string_view value = query.substr(kKey.size());
  const auto by = value.find('x');
  ThumbnailBox box;
  if (by == std::string_view::npos) return ThumbnailBox{};
  auto read = [](std::string_view digits, int& out) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return error == std::errc{} && end == digits.data() + digits.size() && !digits.empty();
  };
  if (!read(value.substr(0, by), box.width) || !read(value.substr(by + 1), box.height)) return ThumbnailBox{};
  return box;
}

ThumbnailAnswer answer_thumbnail_request(std::string_view url, const fs::path& scope_dir, const MakeThumbnail& make) {
  ThumbnailAnswer answer;
  const std::optional<ThumbnailBox> box = thumbnail_box_in_url(url);
  if (!box || box->width <= 0 || box->height <= 0 || !make) {
    answer.status = 400;
    return answer;
  }
  AssetAnswer file = answer_asset_request(url, std::nullopt, scope_dir);
  if (file.status != 200) {
    answer.status = file.status;
    return answer;
  }
  auto png = make(file.fd.get(), file.file, box->width, box->height);
  if (!png) {
    answer.status = 415;
    return answer;
  }
  answer.png = std::move(*png);
  return answer;
}

std::optional<CropAsk> crop_in_url(std::string_view url, const fs::path& scope_dir) {
  constexpr std::string_view kFolder = "crops/";
  constexpr std::string_view kKey = "box=";
  const std::string path = decode_asset_url(url);
  const auto query_start = url.find('?');
  if (!path.starts_with(kFolder) || path.size() == kFolder.size() || query_start == std::string_view::npos)
    return std::nullopt;
  std::string_view query = url.substr(query_start + 1);
  query = query.substr(0, query.find('#'));
  if (!query.starts_with(kKey)) return std::nullopt;
  query.remove_prefix(kKey.size());
  CropAsk ask;
  ask.path = (scope_dir / path.substr(kFolder.size())).string();
  int* fields[] = {&ask.x, &ask.y, &ask.width, &ask.height};
  for (size_t i = 0; i < 4; ++i) {
    const size_t comma = i < 3 ? query.find(',') : query.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view digits = query.substr(0, comma);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *fields[i]);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    query.remove_prefix(std::min(query.size(), comma + 1));
  }
  return ask;
}

ThumbnailAnswer answer_crop_request(std::string_view url, const fs::path& scope_dir, const CropPicture& crop) {
  ThumbnailAnswer answer;
  const std::optional<CropAsk> ask = crop_in_url(url, scope_dir);
  if (!ask || !crop || scope_dir.empty()) {
    answer.status = 400;
    return answer;
  }
  AssetAnswer file = answer_asset_path(ask->path, std::nullopt, scope_dir);
  if (file.status != 200) {
    answer.status = file.status;
    return answer;
  }
  auto png = crop(file.fd.get(), ask->x, ask->y, ask->width, ask->height);
  if (!png) {
    answer.status = 415;
    return answer;
  }
  answer.png = std::move(*png);
  return answer;
}

}  // namespace nw::platform

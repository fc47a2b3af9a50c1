// The asset scheme's URL decoding and byte-range parsing. The input is a URL, and, after
// the first line feed, a Range header; the file size comes from the URL's length so sizes
// around the range's numbers get tried too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/utf8.h"
#include "platform/webkit/asset_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  const std::string_view url = text.substr(0, newline);
  const std::string path = nw::platform::decode_asset_url(url);
  if (nw::to_valid_utf8(path) != path) __builtin_trap();  // decoded paths are always UTF-8
  if (newline == std::string_view::npos) return 0;
  const std::string_view header = text.substr(newline + 1);
  for (uint64_t file_size : {uint64_t{0}, uint64_t{1}, static_cast<uint64_t>(url.size()), UINT64_MAX}) {
    const auto decision = nw::platform::parse_byte_range(header, file_size);
    if (decision.kind != nw::platform::RangeKind::Partial) continue;
    // A partial answer always lies inside the file, first before last.
    if (decision.range.first > decision.range.last || decision.range.last >= file_size) __builtin_trap();
  }
  return 0;
}

#pragma once
// Decisions for the `asset` URL scheme, kept free of any toolkit so they can be tested alone.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/owned.h"
#include "core/result.h"
#include "platform/picture_crops.h"

namespace nw::platform {

// The absolute file path carried by an asset URL: scheme and host dropped, query and
// fragment cut, percent-decoded, invalid UTF-8 repaired (one U+FFFD per ill-formed subpart).
std::string decode_asset_url(std::string_view url);

// Whether `path` may be served: no ".." component, and inside the scope: directly in
// `scope_dir`, no subfolders, no name starting with a dot. Folder names compare exactly,
// letter case included (the file system tells "Screenshots" and "screenshots" apart). The
// check is made on the canonical path when the file exists, so a link inside the folder
// that points outside is refused.
bool asset_path_allowed(const std::string& path, const std::filesystem::path& scope_dir);

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};

enum class RangeKind { Whole, Partial, Unsatisfiable };

struct RangeDecision {
  RangeKind kind = RangeKind::Whole;
  ByteRange range;
};

// Reads a "Range: bytes=..." header for a file of `size` bytes. A header that is absent,
// malformed or asks for several ranges gets the whole file.
RangeDecision parse_byte_range(std::optional<std::string_view> header, uint64_t size);

// What to answer for one asset request.
// The largest file the scheme serves.
inline constexpr uint64_t MAX_ASSET_BYTES = uint64_t(256) << 20;

struct AssetAnswer {
  int status = 200;            // 200, 206, 403, 404, 413 (larger than MAX_ASSET_BYTES) or 416
  std::filesystem::path file;  // the canonical path that passed the scope check
  ByteRange range;             // the bytes to send (for 200, the whole file)
  uint64_t file_size = 0;
  // For 200 and 206: the file, opened without following links or waiting, and verified to be
  // the very regular file that passed the check. Serve from this, never by the path again.
  UniqueFd fd;
};

// Decides and opens; blocking file-system calls, so never on the main thread.
AssetAnswer answer_asset_request(std::string_view url, std::optional<std::string_view> range_header,
                                 const std::filesystem::path& scope_dir);

// The box, in device pixels, that `?thumbnail=WIDTHxHEIGHT` on an asset URL asks a thumbnail
// of the file to fit. Nothing when the URL asks for the file itself; a box of 0x0 when the
// query is there but malformed.
struct ThumbnailBox {
  int width = 0;
  int height = 0;
};
std::optional<ThumbnailBox> thumbnail_box_in_url(std::string_view url);

// Makes (or finds) the PNG thumbnail of the open, checked file `file` within the box.
using MakeThumbnail =
    std::function<Result<std::string>(int fd, const std::filesystem::path& file, int width, int height)>;

struct ThumbnailAnswer {
  int status = 200;  // 200, or as answer_asset_request; 400 for a malformed box, 415 when no picture could be made
  std::string png;
};

// A thumbnail request: the same scope rules and the same safe opening as the file itself,
// then `make` on the opened descriptor. Blocking, so never on the main thread.
ThumbnailAnswer answer_thumbnail_request(std::string_view url, const std::filesystem::path& scope_dir,
                                         const MakeThumbnail& make);

// A picture crop on the markup context's scheme: notewick://localhost/crops/<screenshot file
// name>?box=X,Y,WIDTH,HEIGHT (the screenshot's pixels). The file is one of `scope_dir` under the
// same rules and the same safe opening as an asset; `crop` cuts the box from the opened file.

// The path a crop address names in `scope_dir` and its box; nothing when it is no crop address.
struct CropAsk {
  std::string path;
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<CropAsk> crop_in_url(std::string_view url, const std::filesystem::path& scope_dir);

// Answers a crop address: 200 with the PNG; 400 for no crop address, 403/404/413 as for an
// asset, 415 when nothing could be cut. Blocking, so never on the main thread.
ThumbnailAnswer answer_crop_request(std::string_view url, const std::filesystem::path& scope_dir,
                                    const CropPicture& crop);

}  // namespace nw::platform

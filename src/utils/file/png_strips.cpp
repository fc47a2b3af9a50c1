#include "utils/file/png_strips.h"

#define ZLIB_CONST
#include <glib.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace nw::file {

namespace {

// Below this many bytes of pixels per strip, starting a thread costs more than it saves.
constexpr size_t kMinStripBytes = 256 * 1024;

// The filter byte every row starts with: None.
constexpr uint8_t kNoFilter = 0;

struct Strip {
  uint32_t first_row = 0;
  uint32_t rows = 0;
  // Sized for the worst case but left uninitialised: only the pages the compressed bytes reach
  // are ever touched (a zero-filled vector would fault in the whole bound, about the strip's size).
  std::unique_ptr<uint8_t[]> deflated;
  size_t deflated_size = 0;
  uLong adler = 1;   // Adler-32 of the strip's filtered bytes, to combine into the stream's
  uLong length = 0;  // how many filtered bytes the strip holds
  bool ok = false;
};

// Compresses the strip's rows, each preceded by its filter byte, as raw deflate data that ends on
// a byte boundary (sync flush) or, for the last strip, with the final block.
void deflate_strip(const RgbaPixels& pixels, int level, bool last, Strip& strip) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const size_t row_bytes = size_t(pixels.width) * 4;
  strip.length = uLong((row_bytes + 1) * strip.rows);
  // The bound holds for any sequence of calls; a sync flush adds at most 6 bytes.
  const size_t capacity = deflateBound(&stream, strip.length) + 16;
  strip.deflated = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  stream.next_out = strip.deflated.get();
  stream.avail_out = uInt(capacity);
  int status = Z_OK;
  for (uint32_t y = 0; y < strip.rows && status == Z_OK; ++y) {
    const uint8_t* row = pixels.data + (size_t(strip.first_row) + y) * row_bytes;
    strip.adler = adler32(adler32(strip.adler, &kNoFilter, 1), row, uInt(row_bytes));
    stream.next_in = &kNoFilter;
    stream.avail_in = 1;
    status = deflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK) break;
    stream.next_in = row;
    stream.avail_in = uInt(row_bytes);
    const bool end = y + 1 == strip.rows;
    status = deflate(&stream, end ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
  }
  // Everything went in and, with room left over, every byte came out.
  strip.ok = stream.avail_in == 0 && stream.avail_out > 0 && (last ? status == Z_STREAM_END : status == Z_OK);
  strip.deflated_size = capacity - stream.avail_out;
  deflateEnd(&stream);
}

// The two bytes before the deflate data: 32 KiB window, and the level class zlib itself records.
std::array<uint8_t, 2> zlib_header(int level) {
  const unsigned level_class = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (level_class << 6);
  header += 31 - header % 31;
  return {uint8_t(header >> 8), uint8_t(header & 0xff)};
}

struct Sink {
  int fd;
  char failure[256];
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  if (sink->failure[0] == '\0') g_strlcpy(sink->failure, message, sizeof sink->failure);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void write_to_fd(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  while (length > 0) {
    const ssize_t written = write(sink->fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      g_strlcpy(sink->failure, g_strerror(written < 0 ? errno : ENOSPC), sizeof sink->failure);
      png_error(png, "write failed");
    }
    data += written;
    length -= size_t(written);
  }
}

void flush_nothing(png_structp) {}

// libpng writes the signature, the header and the text chunks; the pixels go in as one IDAT chunk
// per strip. libpng reports failures by jumping back here, so this function holds no objects
// with destructors.
bool write_chunks(Sink& sink, const RgbaPixels& pixels, png_text* texts, int text_count, const Strip* strips,
                  size_t strip_count, const std::array<uint8_t, 2>& header, const std::array<uint8_t, 4>& trailer) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, write_to_fd, flush_nothing);
  png_set_IHDR(png, info, pixels.width, pixels.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (text_count > 0) png_set_text(png, info, texts, text_count);
  png_write_info(png, info);
  static constexpr png_byte kIdat[5] = "IDAT";
  static constexpr png_byte kIend[5] = "IEND";
  for (size_t i = 0; i < strip_count; ++i) {
    const bool first = i == 0;
    const bool last = i + 1 == strip_count;
    const size_t bytes = strips[i].deflated_size;
    png_write_chunk_start(png, kIdat, uint32_t(bytes + (first ? header.size() : 0) + (last ? trailer.size() : 0)));
    if (first) png_write_chunk_data(png, header.data(), header.size());
    png_write_chunk_data(png, strips[i].deflated.get(), bytes);
    if (last) png_write_chunk_data(png, trailer.data(), trailer.size());
    png_write_chunk_end(png);
  }
  png_write_chunk(png, kIend, nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

unsigned png_strips_for_this_machine() { return std::clamp(g_get_num_processors(), 1u, 8u); }

Result<void> write_rgba_png(int fd, const RgbaPixels& pixels, int compression, std::span<const PngText> texts,
                            unsigned strips) {
  if (pixels.data == nullptr || pixels.width == 0 || pixels.height == 0 || pixels.width > PNG_UINT_31_MAX / 4 ||
      pixels.height > PNG_UINT_31_MAX) {
    return fail("cannot encode an empty or oversized picture as PNG");
  }
  const size_t bytes = size_t(pixels.width) * pixels.height * 4;
  const size_t count = std::clamp<size_t>(std::min<size_t>(bytes / kMinStripBytes, strips), 1, pixels.height);
  std::vector<Strip> parts(count);
  for (size_t i = 0; i < count; ++i) {
    parts[i].first_row = uint32_t(pixels.height * i / count);
    parts[i].rows = uint32_t(pixels.height * (i + 1) / count) - parts[i].first_row;
  }
  {
    // The first strip is compressed on this thread, the others beside it.
    std::vector<std::jthread> helpers;
    for (size_t i = 1; i < count; ++i) {
      helpers.emplace_back(
          [&pixels, compression, &parts, i, count] { deflate_strip(pixels, compression, i + 1 == count, parts[i]); });
    }
    deflate_strip(pixels, compression, count == 1, parts[0]);
  }
  if (!std::all_of(parts.begin(), parts.end(), [](const Strip& strip) { return strip.ok; })) {
    return fail("cannot compress the picture");
  }
  uLong adler = parts[0].adler;
  for (size_t i = 1; i < count; ++i) adler = adler32_combine(adler, parts[i].adler, z_off_t(parts[i].length));
  const std::array<uint8_t, 4> trailer{uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};

  std::vector<png_text> chunks(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(texts[i].keyword.c_str());
    chunks[i].text = const_cast<char*>(texts[i].text.c_str());
    chunks[i].text_length = texts[i].text.size();
  }
  Sink sink{fd, {}};
  if (!write_chunks(sink, pixels, chunks.data(), int(chunks.size()), parts.data(), parts.size(),
                    zlib_header(compression), trailer)) {
    return fail(std::string("cannot write the PNG: ") + (sink.failure[0] != '\0' ? sink.failure : "out of memory"));
  }
  return {};
}

}  // namespace nw::file

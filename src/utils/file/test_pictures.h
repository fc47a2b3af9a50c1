#pragma once
// Test support: a PNG whose header claims any size, with one tiny block of pixel data behind it.
// Only the header is valid: it stands for a picture that costs nothing to store and everything to
// decode (a 0.4 MB file of 12,000 x 12,000), so a test can show that no decode starts.
#include <zlib.h>

#include <cstdint>
#include <string>

namespace nw::file::test_pictures {

inline void append_be32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

inline void append_chunk(std::string& out, const char* type, const std::string& data) {
  append_be32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  append_be32(out, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

inline std::string png_claiming_size(uint32_t width, uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  append_be32(header, width);
  append_be32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  append_chunk(png, "IHDR", header);
  const std::string row(1 + 3 * 16, '\0');
  uLongf size = compressBound(static_cast<uLong>(row.size()));
  std::string deflated(size, '\0');
  compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(row.data()),
           static_cast<uLong>(row.size()));
  deflated.resize(size);
  append_chunk(png, "IDAT", deflated);
  append_chunk(png, "IEND", "");
  return png;
}

}  // namespace nw::file::test_pictures

#include "platform/glib/fd_range_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

nw::UniqueFd file_with(const std::string& content) {
  char name[] = "/tmp/nw-range-XXXXXX";
  nw::UniqueFd fd(::mkstemp(name));
  ::unlink(name);
  EXPECT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
  return fd;
}

std::string read_small_chunks(GInputStream* stream) {
  std::string out;
  char chunk[3];
  gssize got = 0;
  while ((got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0) {
    out.append(chunk, static_cast<size_t>(got));
  }
  EXPECT_EQ(got, 0);
  return out;
}

TEST(FdRangeStream, YieldsExactlyTheRangeInTheReadersChunks) {
  struct Case {
    uint64_t first;
    uint64_t length;
    std::string expected;
  };
  const Case cases[] = {{0, 10, "0123456789"}, {2, 4, "2345"}, {7, 3, "789"},
                        {9, 1, "9"},           {0, 0, ""},     {5, 20, "56789"}};
  for (const Case& c : cases) {
    g_autoptr(GInputStream) stream = nw::platform::fd_range_stream_new(file_with("0123456789"), c.first, c.length);
    EXPECT_EQ(read_small_chunks(stream), c.expected) << c.first << "+" << c.length;
  }
}

}  // namespace

#include "core/log.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

namespace {

// The filter is read once at setup, so each case runs in a child process.
int run_with_level(const char* level) {
  if (level)
    setenv("SPDLOG_LEVEL", level, 1);
  else
    unsetenv("SPDLOG_LEVEL");
  nw::log::setup_logging();
  auto& logger = nw::log::program_logger();
  return (logger.should_log(spdlog::level::info) ? 1 : 0) | (logger.should_log(spdlog::level::err) ? 2 : 0);
}

TEST(Logging, FilterComesFromTheEnvironment) {
  struct Case {
    const char* level;
    int expected;  // bit 0: info passes, bit 1: error passes
  };
  for (Case c : {Case{nullptr, 2}, Case{"Notewick=info", 3}, Case{"info", 3}, Case{"other=info", 2}, Case{"off", 0}}) {
    EXPECT_EXIT(std::exit(run_with_level(c.level)), testing::ExitedWithCode(c.expected), "")
        << (c.level ? c.level : "(unset)");
  }
}

}  // namespace

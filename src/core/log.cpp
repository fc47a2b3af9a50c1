#include "core/log.h"

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "core/app_config.h"

namespace nw::log {

namespace {
const std::string kTarget{config::LOG_TARGET};
}

void setup_logging() {
  if (spdlog::get(kTarget)) return;
  // Unset filter variable: errors only. load_env_levels keeps this global level
  // unless the variable names one itself.
  spdlog::set_level(spdlog::level::err);
  auto logger = spdlog::stderr_logger_mt(kTarget);
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e%z %^%l%$ %n: %v");
  spdlog::cfg::load_env_levels();
}

spdlog::logger& program_logger() {
  auto logger = spdlog::get(kTarget);
  if (!logger) {
    setup_logging();
    logger = spdlog::get(kTarget);
  }
  return *logger;
}

}  // namespace nw::log

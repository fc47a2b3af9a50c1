#pragma once
// Process-wide logging: one line per record on standard error with time, level,
// target and message. The filter comes from SPDLOG_LEVEL (spdlog's own syntax),
// read once at start; unset, only errors pass.
#include <spdlog/logger.h>

namespace nw::log {

// Installs the "Notewick" logger. Call once, first thing at start.
void setup_logging();

// The program's logger (target "Notewick"). Safe from any thread.
spdlog::logger& program_logger();

}  // namespace nw::log

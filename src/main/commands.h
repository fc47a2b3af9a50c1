#pragma once
// The table of commands that pages may call.
#include <span>

#include "main/dispatcher.h"

namespace nw::main {

std::span<const Command> command_table();

}  // namespace nw::main

#pragma once
// "Start at login": the desktop's autostart entry for Notewick is the setting itself.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::main {

// $XDG_CONFIG_HOME/autostart/io.notewick.Notewick.desktop
std::filesystem::path autostart_file();

bool start_at_login();

// Writes the entry (starting `program`) or removes it.
Result<void> set_start_at_login(bool enabled, const std::filesystem::path& program);

// The entry's text for `program`, its path quoted as desktop entries need.
std::string autostart_entry(const std::filesystem::path& program);

// The program that runs now, for the entry.
std::filesystem::path running_program();

}  // namespace nw::main

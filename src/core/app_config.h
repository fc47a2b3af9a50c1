#pragma once
// Fixed identity of the application. Every back-end setting is decided at build time.
#include <string_view>

namespace nw::config {

inline constexpr std::string_view PRODUCT_NAME = "Notewick";
inline constexpr std::string_view VERSION = "0.0.1";
// Reverse-domain identifier: names the per-user data folder and the GTK application.
inline constexpr std::string_view IDENTIFIER = "io.notewick.Notewick";
// Name of the logger that carries the program's own records.
inline constexpr std::string_view LOG_TARGET = "Notewick";

}  // namespace nw::config

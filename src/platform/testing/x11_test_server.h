#pragma once
// Test support: a private Xvfb server for the lifetime of a test process.
#include <cstdint>
#include <string>

namespace nw::platform::testing {

// Starts `Xvfb -screen 0 <screen>` on a display number the server picks itself, waits until it
// accepts connections and points DISPLAY at it. Returns the display name (":N"), empty on failure.
// The server is stopped when the process exits.
std::string start_xvfb(const std::string& screen = "1280x800x24");

}  // namespace nw::platform::testing

namespace nw::platform::testing {

// Paints a known pattern as the root window's background (on a TrueColor screen) and keeps
// the painting connection open. The pattern fits any screen of at least 1280 x 800 pixels.
bool paint_root_pattern();

// The pattern's colour at root pixel (x, y), as 0xRRGGBB.
uint32_t pattern_color(int x, int y);

}  // namespace nw::platform::testing

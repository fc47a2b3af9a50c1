#pragma once
// The desktop's window-button layout (GtkSettings gtk-decoration-layout), e.g.
// "menu:minimize,maximize,close": buttons before the colon stand on the left, the rest on the right.
#include <string>
#include <string_view>
#include <vector>

namespace nw::platform {

struct DecorationLayout {
  std::vector<std::string> left;   // in order, from the window's left edge
  std::vector<std::string> right;  // in order, ending at the window's right edge
};

// Keeps only the buttons the shell draws (close, minimize, maximize), each once.
DecorationLayout parse_decoration_layout(std::string_view layout);

}  // namespace nw::platform

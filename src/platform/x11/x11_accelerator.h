#pragma once
// Accelerator texts such as "Command+Ctrl+a" read as an X11 key and modifier mask.
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::platform {

struct X11Accelerator {
  unsigned int modifiers = 0;  // ControlMask, ShiftMask, Mod1Mask (Alt), Mod4Mask (Super)
  unsigned long keysym = 0;
  std::string label;  // e.g. "Super+Ctrl+A", for messages
};

// Modifiers: Command/Cmd/Super → Super, Ctrl/Control, Shift, Alt/Option; names are case-insensitive.
// The last part is the key, looked up with XStringToKeysym (single letters in lower case).
Result<X11Accelerator> parse_accelerator(std::string_view text);

}  // namespace nw::platform

#include "platform/x11/x11_accelerator.h"

#include <X11/X.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "core/ascii.h"

namespace nw::platform {

namespace {

std::vector<std::string_view> split_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) return parts;
    start = plus + 1;
  }
}

struct Modifier {
  unsigned int mask;
  const char* label;
};

std::optional<Modifier> modifier_named(std::string_view name) {
  const std::string n = ascii_lower(name);
  if (n == "command" || n == "cmd" || n == "super") return Modifier{Mod4Mask, "Super"};
  if (n == "ctrl" || n == "control") return Modifier{ControlMask, "Ctrl"};
  if (n == "shift") return Modifier{ShiftMask, "Shift"};
  if (n == "alt" || n == "option") return Modifier{Mod1Mask, "Alt"};
  return std::nullopt;
}

}  // namespace

Result<X11Accelerator> parse_accelerator(std::string_view text) {
  const auto parts = split_plus(text);
  X11Accelerator accelerator;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = modifier_named(parts[i]);
    if (!modifier)
      return fail("unknown modifier `" + std::string(parts[i]) + "` in shortcut `" + std::string(text) + "`");
    if (accelerator.modifiers & modifier->mask) {
      return fail("modifier `" + std::string(parts[i]) + "` given twice in shortcut `" + std::string(text) + "`");
    }
    accelerator.modifiers |= modifier->mask;
    accelerator.label += std::string(modifier->label) + "+";
  }
  const std::string_view key = parts.back();
  if (key.empty()) return fail("no key in shortcut `" + std::string(text) + "`");
  const std::string name = key.size() == 1 ? ascii_lower(key) : std::string(key);
  accelerator.keysym = XStringToKeysym(name.c_str());
  if (accelerator.keysym == NoSymbol)
    return fail("unknown key `" + std::string(key) + "` in shortcut `" + std::string(text) + "`");
  accelerator.label += key.size() == 1 ? std::string(1, char(std::toupper((unsigned char)key[0]))) : name;
  return accelerator;
}

}  // namespace nw::platform

#include "platform/desktop_look.h"

#include <array>

#include "core/ascii.h"

namespace nw::platform {

namespace {

// Desktops whose own programs draw header bars, and whose window manager expects them to.
constexpr std::array<std::string_view, 6> kHeaderBarDesktops = {"gnome",    "gnome-classic", "gnome-flashback",
                                                                "pantheon", "budgie",        "phosh"};

bool names_header_bar_desktop(std::string_view list) {
  size_t start = 0;
  while (start <= list.size()) {
    const size_t colon = std::min(list.find(':', start), list.size());
    const std::string name = ascii_lower(list.substr(start, colon - start));
    for (std::string_view known : kHeaderBarDesktops) {
      if (name == known) return true;
    }
    start = colon + 1;
  }
  return false;
}

bool ends_with_dark(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return lower.ends_with("-dark") || lower.ends_with(":dark") || lower.ends_with("_dark") || lower == "dark";
}

}  // namespace

WindowChrome window_chrome_for(std::string_view current_desktop, std::string_view session_desktop) {
  const std::string_view named = current_desktop.empty() ? session_desktop : current_desktop;
  return names_header_bar_desktop(named) ? WindowChrome::HeaderBar : WindowChrome::MenuBar;
}

ColorScheme color_scheme_from(const ThemeHints& hints) {
  // A theme forced on GTK decides how the window's own parts look, whatever the desktop prefers:
  // the page matches them.
  if (!hints.theme_override.empty())
    return ends_with_dark(hints.theme_override) ? ColorScheme::Dark : ColorScheme::Light;
  if (hints.portal_scheme == 1u) return ColorScheme::Dark;
  if (hints.portal_scheme == 2u) return ColorScheme::Light;
  if (hints.prefer_dark || ends_with_dark(hints.theme_name)) return ColorScheme::Dark;
  return ColorScheme::Light;
}

}  // namespace nw::platform

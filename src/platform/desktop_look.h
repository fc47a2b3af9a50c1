#pragma once
// How the main window looks on this desktop: who draws its title bar, where its menu is, and
// whether it is light or dark. The decisions are here, toolkit-free; the session's inputs (the
// environment, GTK's settings, the desktop's Settings portal) are read by the shell.
#include <cstdint>
#include <optional>
#include <string_view>

namespace nw::platform {

enum class WindowChrome {
  // A header bar drawn by the window (client-side decoration) with the title, the window buttons
  // and the menu in a primary menu button, as on GNOME and the desktops that follow it.
  HeaderBar,
  // The desktop's own title bar, with a menu bar across the top of the window.
  MenuBar,
};

// From XDG_CURRENT_DESKTOP (a colon-separated list, "ubuntu:GNOME"), else the session's desktop
// name (XDG_SESSION_DESKTOP, DESKTOP_SESSION); any case.
WindowChrome window_chrome_for(std::string_view current_desktop, std::string_view session_desktop);

enum class ColorScheme { Light, Dark };

struct ThemeHints {
  // org.freedesktop.appearance color-scheme from the Settings portal: 0 no preference, 1 dark,
  // 2 light; nothing when there is no portal or it does not know the setting.
  std::optional<uint32_t> portal_scheme;
  bool prefer_dark = false;         // GtkSettings gtk-application-prefer-dark-theme
  std::string_view theme_name;      // GtkSettings gtk-theme-name
  std::string_view theme_override;  // GTK_THEME, "Name" or "Name:dark"
};

// A theme forced on GTK first, then the desktop's stated preference; without one, the GTK theme.
ColorScheme color_scheme_from(const ThemeHints& hints);

inline constexpr std::string_view color_scheme_name(ColorScheme scheme) {
  return scheme == ColorScheme::Dark ? "dark" : "light";
}

}  // namespace nw::platform

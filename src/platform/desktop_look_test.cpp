#include "platform/desktop_look.h"

#include <gtest/gtest.h>

namespace nw::platform {
namespace {

TEST(WindowChrome, HeaderBarOnlyWhereTheDesktopDrawsItsOwn) {
  struct Case {
    std::string_view current, session;
    WindowChrome chrome;
  };
  const Case cases[] = {
      {"GNOME", "", WindowChrome::HeaderBar},
      {"ubuntu:GNOME", "ubuntu", WindowChrome::HeaderBar},
      {"GNOME-Classic:GNOME", "", WindowChrome::HeaderBar},
      {"Pantheon", "", WindowChrome::HeaderBar},
      {"Budgie:GNOME", "", WindowChrome::HeaderBar},
      {"", "gnome", WindowChrome::HeaderBar},
      {"KDE", "plasma", WindowChrome::MenuBar},
      {"XFCE", "", WindowChrome::MenuBar},
      {"X-Cinnamon", "cinnamon", WindowChrome::MenuBar},
      {"sway", "", WindowChrome::MenuBar},
      {"", "openbox", WindowChrome::MenuBar},
      {"", "", WindowChrome::MenuBar},
      {"GNOMEISH", "", WindowChrome::MenuBar},
      // The current desktop is asked first; the session's name only when it says nothing.
      {"KDE", "gnome", WindowChrome::MenuBar},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_chrome_for(c.current, c.session), c.chrome) << c.current << " / " << c.session;
  }
}

TEST(ColorScheme, ForcedThemeThenTheDesktopsPreferenceThenTheGtkTheme) {
  struct Case {
    const char* what;
    ThemeHints hints;
    ColorScheme scheme;
  };
  const Case cases[] = {
      {"nothing known", {}, ColorScheme::Light},
      {"portal: dark", {1u, false, "Adwaita", ""}, ColorScheme::Dark},
      {"portal: light over a dark GTK theme", {2u, true, "Adwaita-dark", ""}, ColorScheme::Light},
      {"portal: no preference, GTK prefers dark", {0u, true, "Adwaita", ""}, ColorScheme::Dark},
      {"portal: no preference, dark theme name", {0u, false, "Yaru-dark", ""}, ColorScheme::Dark},
      {"no portal, light theme", {std::nullopt, false, "Adwaita", ""}, ColorScheme::Light},
      {"no portal, dark theme name", {std::nullopt, false, "Arc-Dark", ""}, ColorScheme::Dark},
      {"a theme named like dark but not a variant", {std::nullopt, false, "Darkly", ""}, ColorScheme::Light},
      {"GTK_THEME dark variant over a light preference", {2u, false, "Adwaita", "Adwaita:dark"}, ColorScheme::Dark},
      {"GTK_THEME light over a dark preference", {1u, true, "Adwaita", "Adwaita"}, ColorScheme::Light},
      {"an unknown portal value", {7u, false, "Adwaita", ""}, ColorScheme::Light},
  };
  for (const Case& c : cases) EXPECT_EQ(color_scheme_from(c.hints), c.scheme) << c.what;
}

}  // namespace
}  // namespace nw::platform

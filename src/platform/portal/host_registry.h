#pragma once
// Telling the desktop portal which application this is. A program that is not sandboxed is
// otherwise known to the portal by its process's cgroup only, and some desktops then keep no
// permission (screenshots, shortcuts) granted to it from one start to the next. Newer portals
// (xdg-desktop-portal 1.19.4 and later) take the application id through
// org.freedesktop.host.portal.Registry, before any other portal call of the connection.
#include <gio/gio.h>

#include <string_view>

namespace nw::platform::portal {

inline constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";

// Sends Register(app_id, {}) on `bus` and returns at once. The bus delivers a connection's
// messages in order, so every portal call made on `bus` afterwards (GDK's own included) reaches
// the portal after it, without start-up waiting for the answer (or for the portal to start).
// Where the portal has no Registry the answer is an error, which changes nothing and is not shown.
void register_host_app(GDBusConnection* bus, std::string_view app_id);

}  // namespace nw::platform::portal

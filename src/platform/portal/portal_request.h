#pragma once
// Requests to the desktop portal (org.freedesktop.portal.Desktop). A portal method answers at
// once with the path of a Request object and sends the real outcome later as that object's
// Response signal. The path is predictable from the caller's handle_token, so the Response
// is subscribed before the call: a fast portal cannot answer before anyone listens.
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/owned.h"
#include "core/result.h"

namespace nw::platform::portal {

inline constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";
// The message of a failed request (kind PortalMissing) when there is no portal, or no such
// portal interface, on the bus; callers replace it with what the user can do about it.
inline constexpr std::string_view kPortalMissing = "the desktop portal offers no such service";

using OwnedVariant = UniqueHandle<GVariant*, g_variant_unref>;

// The Response signal: 0 success, 1 cancelled by the user, 2 refused or failed otherwise.
struct PortalResponse {
  uint32_t code = 2;
  OwnedVariant results;  // a{sv}
};

// Builds the method's parameters with `token` as the handle_token of its options.
using BuildParameters = std::function<GVariant*(const std::string& token)>;
using ResponseHandler = std::function<void(Result<PortalResponse>)>;

// The session bus, shared with the rest of the process.
Result<GDBusConnection*> session_bus();

// The Request object's path for `token`: the caller's unique name without ':' and with '_' for '.'.
std::string request_path(std::string_view unique_name, std::string_view token);

// PortalMissing (with kPortalMissing) when the error says the portal or its interface is absent,
// else the error's message.
Error call_failure(const GError* error);

// The unique name owning the portal's bus name, starting the portal if the bus can.
Result<std::string> portal_owner(GDBusConnection* bus);

class PendingRequest;

// Calls `method` of `interface` on the portal; `done` runs once, in the caller's thread-default
// main context, with the Response or the reason there is none. Dropping the returned handle
// before then cancels the request, and `done` never runs.
std::shared_ptr<PendingRequest> start_request(GDBusConnection* bus, const char* interface, const char* method,
                                              const BuildParameters& build, ResponseHandler done);

// Same, waiting up to `limit` on a private main context: the caller's loop does not run meanwhile.
Result<PortalResponse> request_and_wait(GDBusConnection* bus, const char* interface, const char* method,
                                        const BuildParameters& build, std::chrono::milliseconds limit);

}  // namespace nw::platform::portal

#include "platform/portal/portal_request.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace nw::platform::portal {

namespace {

constexpr int kBusCallTimeoutMs = 10000;

using OwnedBus = UniqueHandle<GDBusConnection*, g_object_unref>;
using OwnedCancellable = UniqueHandle<GCancellable*, g_object_unref>;

std::string new_token() {
  static std::atomic<unsigned> counter{0};
  return "notewick_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

}  // namespace

class PendingRequest {
 public:
  PendingRequest(GDBusConnection* bus, std::string owner, ResponseHandler done)
      : bus_(OwnedBus(G_DBUS_CONNECTION(g_object_ref(bus)))),
        owner_(std::move(owner)),
        cancellable_(g_cancellable_new()),
        done_(std::move(done)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    g_cancellable_cancel(cancellable_.get());
    unsubscribe();
  }

  void listen(const std::shared_ptr<PendingRequest>& self, const std::string& path);
  void call(const std::shared_ptr<PendingRequest>& self, const char* interface, const char* method,
            GVariant* parameters);

 private:
  static void on_response(GDBusConnection*, const char* sender, const char* path, const char*, const char*,
                          GVariant* parameters, gpointer data);
  static void on_call_reply(GObject* source, GAsyncResult* result, gpointer data);
  static void forget(gpointer data) { delete static_cast<std::weak_ptr<PendingRequest>*>(data); }

  void take_response(const char* sender, GVariant* parameters);
  void finish(Result<PortalResponse> outcome);
  void unsubscribe() {
    for (guint& id : subscriptions_) {
      if (id) g_dbus_connection_signal_unsubscribe(bus_.get(), std::exchange(id, 0u));
    }
  }

  OwnedBus bus_;
  std::string owner_;
  OwnedCancellable cancellable_;
  ResponseHandler done_;
  guint subscriptions_[2] = {0, 0};  // the predicted path, and the returned one if it differs
  std::string path_;
};

void PendingRequest::listen(const std::shared_ptr<PendingRequest>& self, const std::string& path) {
  guint& slot = subscriptions_[0] ? subscriptions_[1] : subscriptions_[0];
  if (slot) return;
  if (path_.empty()) path_ = path;
  slot = g_dbus_connection_signal_subscribe(bus_.get(), kPortalBusName, "org.freedesktop.portal.Request", "Response",
                                            path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
                                            new std::weak_ptr<PendingRequest>(self), forget);
}

void PendingRequest::call(const std::shared_ptr<PendingRequest>& self, const char* interface, const char* method,
                          GVariant* parameters) {
  g_dbus_connection_call(bus_.get(), kPortalBusName, kPortalObjectPath, interface, method, parameters,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, cancellable_.get(),
                         on_call_reply, new std::weak_ptr<PendingRequest>(self));
}

void PendingRequest::on_response(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                                 GVariant* parameters, gpointer data) {
  if (auto self = static_cast<std::weak_ptr<PendingRequest>*>(data)->lock()) self->take_response(sender, parameters);
}

void PendingRequest::on_call_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::weak_ptr<PendingRequest>> weak(static_cast<std::weak_ptr<PendingRequest>*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  auto self = weak->lock();
  if (!self) return;
  if (!reply) {
    self->finish(call_failure(error));
    return;
  }
  // Portals older than the handle_token convention return a path of their own.
  const char* handle = nullptr;
  g_variant_get(reply, "(&o)", &handle);
  if (self->path_ != handle) self->listen(self, handle);
}

void PendingRequest::take_response(const char* sender, GVariant* parameters) {
  // Anyone on the bus may send a signal that looks like the portal's; only the portal's counts.
  if (!sender || owner_ != sender) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  PortalResponse response;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response.code, &results);
  response.results = OwnedVariant(results);
  finish(std::move(response));
}

void PendingRequest::finish(Result<PortalResponse> outcome) {
  if (!done_) return;
  unsubscribe();
  const ResponseHandler done = std::exchange(done_, nullptr);
  done(std::move(outcome));
}

Result<GDBusConnection*> session_bus() {
  static std::mutex mutex;
  static OwnedBus bus;
  std::lock_guard lock(mutex);
  if (!bus) {
    g_autoptr(GError) error = nullptr;
    bus = OwnedBus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) return fail(std::string("there is no D-Bus session bus: ") + error->message);
  }
  return bus.get();
}

std::string request_path(std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalObjectPath) + "/request/" + sender + "/" + std::string(token);
}

Error call_failure(const GError* error) {
  if (!error) return fail("the desktop portal failed");
  if (error->domain == G_DBUS_ERROR &&
      (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
       error->code == G_DBUS_ERROR_UNKNOWN_METHOD || error->code == G_DBUS_ERROR_UNKNOWN_INTERFACE ||
       error->code == G_DBUS_ERROR_UNKNOWN_OBJECT || error->code == G_DBUS_ERROR_UNKNOWN_PROPERTY)) {
    return fail(ErrorKind::PortalMissing, std::string(kPortalMissing));
  }
  g_autoptr(GError) plain = g_error_copy(error);
  g_dbus_error_strip_remote_error(plain);
  return fail("the desktop portal failed: " + std::string(plain->message));
}

Result<std::string> portal_owner(GDBusConnection* bus) {
  g_autoptr(GError) error = nullptr;
  // Portals are usually started on demand by the bus.
  g_autoptr(GVariant) started =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "StartServiceByName", g_variant_new("(su)", kPortalBusName, 0u),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  g_autoptr(GVariant) owner =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetNameOwner", g_variant_new("(s)", kPortalBusName), G_VARIANT_TYPE("(s)"),
                                  G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &error);
  if (!owner) return call_failure(error);
  const char* name = nullptr;
  g_variant_get(owner, "(&s)", &name);
  return std::string(name);
}

std::shared_ptr<PendingRequest> start_request(GDBusConnection* bus, const char* interface, const char* method,
                                              const BuildParameters& build, ResponseHandler done) {
  auto owner = portal_owner(bus);
  if (!owner) {
    done(owner.error());
    return nullptr;
  }
  auto request = std::make_shared<PendingRequest>(bus, *owner, std::move(done));
  const std::string token = new_token();
  request->listen(request, request_path(g_dbus_connection_get_unique_name(bus), token));
  request->call(request, interface, method, build(token));
  return request;
}

Result<PortalResponse> request_and_wait(GDBusConnection* bus, const char* interface, const char* method,
                                        const BuildParameters& build, std::chrono::milliseconds limit) {
  g_autoptr(GMainContext) context = g_main_context_new();
  g_main_context_push_thread_default(context);
  std::optional<Result<PortalResponse>> outcome;
  auto request = start_request(bus, interface, method, build,
                               [&outcome](Result<PortalResponse> answer) { outcome.emplace(std::move(answer)); });
  bool timed_out = false;
  g_autoptr(GSource) timer = g_timeout_source_new(guint(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out, nullptr);
  g_source_attach(timer, context);
  while (!outcome && !timed_out) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  request.reset();  // cancels a request still waiting
  // Lets the cancelled call and the dropped subscriptions release what they hold.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  if (!outcome) return fail("the desktop did not answer within " + std::to_string(limit.count() / 1000) + " seconds");
  return std::move(*outcome);
}

}  // namespace nw::platform::portal

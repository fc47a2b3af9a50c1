// The command bridge between pages and the back end.
//
// The reply-capable message handler lives in an isolated script world, and a small
// relay is injected into that world for the top frame of the application's own pages
// only. Page scripts, and the sandboxed preview frame in particular, never see the
// handler: the page reaches the relay through DOM events that carry JSON strings.
#include <memory>
#include <string>

#include "core/owned.h"
#include "platform/gtk/shell_gtk.h"
#include "platform/webkit/bridge_request.h"

namespace nw::platform {

namespace {

constexpr const char* kWorld = "notewick-bridge";
constexpr const char* kInvokeHandler = "notewick";
constexpr const char* kWindowHandler = "notewickWindow";

constexpr const char* kRelayScript = R"JS((() => {
  if (window.top !== window || location.protocol !== 'notewick:') return;
  const handlers = window.webkit.messageHandlers;
  const reply = (detail) => document.dispatchEvent(new CustomEvent('notewick:reply', { detail }));
  document.addEventListener('notewick:invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let id;
    try { id = JSON.parse(event.detail).id; } catch { return; }
    // The back end answers through the rejection's message (see answer()): a reply that names
    // this request is passed on as it is; any other rejection is WebKit's own failure.
    const same = (answer) => answer !== null && typeof answer === 'object' && JSON.stringify(answer.id) === JSON.stringify(id);
    handlers.notewick.postMessage(event.detail).then(
      (answer) => reply(String(answer)),
      (error) => {
        const text = String((error && error.message) || error);
        let answer = null;
        try { answer = JSON.parse(text); } catch {}
        reply(same(answer) ? text : JSON.stringify({ id, ok: false, value: text }));
      });
  });
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest('[data-notewick-drag-region]')) return;
    handlers.notewickWindow.postMessage(event.detail === 2 ? 'toggle-maximize' : 'start-drag');
  }, true);
})();)JS";

struct InvokeContext {
  Shell* shell;
  std::string label;
};

// Replies go back as the text of a rejection, never as a JavaScript value: WebKit turns a value
// into the page's message in a JavaScript context of its own, which it makes again after a few
// idle seconds, and a value made in any other context (the message's, once that one was let go,
// or one of ours) was read against the wrong engine's string table: a crash of the app after a
// generation of a minute. The page's relay takes the text of a rejection that names its request
// as the reply.
void answer(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// A reply kept open until the command answers, possibly after the handler returned.
struct PendingReply {
  UniqueHandle<WebKitScriptMessageReply*, webkit_script_message_reply_unref> reply;
};

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& invoke = *static_cast<InvokeContext*>(data);
  g_autofree char* text = jsc_value_to_string(message);
  BridgeRequest request = decode_bridge_request(text ? text : "");
  if (!request.error.empty()) {
    answer(reply, encode_bridge_reply(request.id, fail(ErrorKind::InvalidRequest, request.error)));
    return TRUE;
  }
  auto pending = std::make_shared<PendingReply>(
      PendingReply{UniqueHandle<WebKitScriptMessageReply*, webkit_script_message_reply_unref>(
          webkit_script_message_reply_ref(reply))});
  invoke.shell->config.on_command(AppHandle{invoke.shell}, request.command, request.args,
                                  [pending, id = request.id](Result<nlohmann::json> result) {
                                    answer(pending->reply.get(), encode_bridge_reply(id, std::move(result)));
                                  });
  return TRUE;
}

gboolean on_window_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply*, gpointer data) {
  auto& invoke = *static_cast<InvokeContext*>(data);
  g_autofree char* text = jsc_value_to_string(message);
  const std::string action = text ? text : "";
  if (action == "start-drag" || action == "toggle-maximize") {
    start_window_drag(*invoke.shell, invoke.label, action == "toggle-maximize");
  }
  // Not answered: WebKit answers undefined for us, and the page does not wait for it.
  return TRUE;
}

}  // namespace

void install_bridge(Shell& shell, WebKitUserContentManager* manager, const std::string& label) {
  auto* invoke = new InvokeContext{&shell, label};
  g_object_set_data_full(G_OBJECT(manager), "notewick-invoke", invoke,
                         [](gpointer data) { delete static_cast<InvokeContext*>(data); });
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kInvokeHandler, kWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kWindowHandler, kWorld);
  g_signal_connect(manager, "script-message-with-reply-received::notewick", G_CALLBACK(on_invoke), invoke);
  g_signal_connect(manager, "script-message-with-reply-received::notewickWindow", G_CALLBACK(on_window_message),
                   invoke);

  // The relay checks the frame's own scheme, which a page cannot fake.
  g_autoptr(WebKitUserScript) relay =
      webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
}

void send_event(WebKitWebView* view, const std::string& detail_json) {
  const std::string script =
      "document.dispatchEvent(new CustomEvent('notewick:event', { detail: " +
      nlohmann::json(detail_json).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " }));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, kWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace nw::platform

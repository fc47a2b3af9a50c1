#pragma once
// The web context that untrusted markup is shown in (the preview, the off-screen renderer):
// web processes of its own, no website data kept, and a `notewick:` scheme that serves only the
// output stacks' runtimes (markup/stack.h). Views on it get no bridge and no script-message handlers.
#include <webkit2/webkit2.h>

namespace nw::platform {

// The address the preview document is loaded at; the runtimes are served under it.
inline constexpr const char* kMarkupBaseUri = "notewick://localhost/";

// Whether a navigation decision is for one of the documents this side loads (at kMarkupBaseUri):
// a page's own navigation elsewhere may be decided while one of ours is pending, and must not
// take its turn.
bool is_own_document_load(WebKitPolicyDecision* decision);

// Turns off what opens connections outside the page's policy: <link rel=preconnect>, dns-prefetch,
// prefetch and preload, and preconnects from early hints. Content-Security-Policy does not govern
// preconnects, so a markup could otherwise reach any server without loading anything.
void turn_off_link_hints(WebKitSettings* settings);

// The `script-dialog` handler of every markup view: alert, confirm and prompt are answered at once
// (dismissed: confirm false, prompt null), and a page's "leave this page?" lets this side's next
// document in, so no dialog holds a page's scripts or keeps the next markup out.
gboolean answer_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);

// A new context as above; the caller owns the reference.
WebKitWebContext* new_markup_context();

}  // namespace nw::platform

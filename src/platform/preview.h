#pragma once
// The live preview of a markup in the main window. It is drawn by a web view of its own, in a
// web process of its own, laid over the area of the main page that the page names, so that a
// script in the markup that never ends, or one that eats memory, cannot reach the app's page.
// The view has no bridge; it is watched, and a view that stops answering is ended (the
// `preview_stopped` event tells the pages) and started again with the next markup.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"
#include "markup/preview_document.h"
#include "markup/stack.h"
#include "platform/app.h"

namespace nw::platform {

// Where the preview lies over the main window's page, in the page's CSS pixels.
struct PreviewArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool visible = false;  // false while the area is off screen or covered by the page's own dialogs
  // The width the page is laid out at (CSS pixels); wider than the area, it is drawn smaller to fit.
  // 0: the area's own.
  int viewport_width = 0;
};

// The event sent to the pages when the preview was stopped; its payload is {"reason": ...}.
inline constexpr const char* kPreviewStoppedEvent = "preview_stopped";
inline constexpr const char* kPreviewHung = "hung";        // a script did not finish
inline constexpr const char* kPreviewCrashed = "crashed";  // its web process ended
inline constexpr const char* kPreviewTooLarge = "memory";  // its web process used too much memory

// The largest markup the preview shows; a larger one is refused.
inline constexpr size_t kPreviewMarkupLimit = 2 * 1024 * 1024;

// Moves, sizes, shows or hides the preview.
Result<void> place_preview(AppHandle app, const PreviewArea& area);
// Shows `markup` in its stack's preview document (markup/preview_document.h).
// Pictures and fonts from other servers load only when `remote` allows them.
Result<void> load_preview(AppHandle app, const std::string& markup, const markup::Stack& stack,
                          markup::RemoteLoads remote = markup::RemoteLoads::Blocked);
// The results are open or closed: once they have been closed for a while, the preview's web
// process and its document are let go (the next markup starts a new one).
void keep_preview_for_results(AppHandle app, bool results_open);
// Test builds only: runs `script` as the body of an async function in the preview document and
// answers its value as JSON. Other builds refuse it.
Result<nlohmann::json> evaluate_in_preview(AppHandle app, const std::string& script);

}  // namespace nw::platform

#pragma once
// The settings every web view of the app starts with (the app's pages, the preview, the renderer).
#include <webkit2/webkit2.h>

namespace nw::platform {

// The views paint in their web process on the CPU, with no GL context. A GL context and WebKit's
// compositor on it cost each web process about 100 MiB more where GL is drawn in software (Mesa's
// llvmpipe: a VM, a remote desktop, no GPU driver), and the driver's memory on a GPU, for pages of
// forms, text and pictures that scroll in place. Given at construction: changing the policy of a
// view that shares a web process with another ends that process.
inline WebKitSettings* new_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace nw::platform

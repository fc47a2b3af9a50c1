#pragma once
// A result as a page that stands on its own: opened from disk in any browser, with no network,
// it looks as the preview did.
#include <string>
#include <string_view>

namespace nw::app_directory {

// "<!doctype html>", a head carrying `tailwind_runtime` inline in a script element, and `markup`
// verbatim as the body's content.
std::string standalone_page(std::string_view markup, std::string_view tailwind_runtime);

}  // namespace nw::app_directory

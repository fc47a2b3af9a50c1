#pragma once
// A result of an HTML stack as a page that stands on its own: opened from disk in any browser,
// with no network, it looks as the preview did.
#include <span>
#include <string>
#include <string_view>

namespace nw::markup {

// "<!doctype html>", a head titled `title` (as text) carrying each of `runtimes` inline in a script
// element of its own (in order), and `markup` verbatim as the body's content.
std::string standalone_page(std::string_view markup, std::span<const std::string> runtimes,
                            std::string_view title = "Document");

}  // namespace nw::markup

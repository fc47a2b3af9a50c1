#pragma once
// The documents untrusted code is shown in: the live preview's and the off-screen renderer's
// page for a stack, and the Tailwind style compiler the renderer keeps warm.
#include <string>
#include <string_view>

#include "markup/stack.h"

namespace nw::markup {

// Whether a markup's pictures and fonts may come from any server. Off, they come only from the
// markup context's own address and data: URLs (a picture's or font's address can carry data out).
enum class RemoteLoads { Blocked, Allowed };

// The Content-Security-Policy of `stack`'s preview document.
std::string preview_policy(const Stack& stack, RemoteLoads remote = RemoteLoads::Blocked);

// `text` as a JavaScript string literal that can stand inside a script element: JSON, with "<"
// escaped; text that is not UTF-8 has its faults replaced.
std::string script_string(std::string_view text);

// The page the preview and the renderer load for `markup` in `stack`, from the markup context's
// address (its runtimes are served there). A component stack's page holds the code as a string
// that its runtimes compile and mount in #root, or show a notice in place of when they cannot.
// A picture the policy blocked is replaced by a neutral
// grey placeholder of its size.
std::string preview_document(const Stack& stack, std::string_view markup, RemoteLoads remote = RemoteLoads::Blocked);

// The Content-Security-Policy of an exported page: its runtimes inline, fonts from data: URLs
// only, pictures from data: URLs and its own place (the crops beside it), no connection, form,
// frame or worker.
std::string_view exported_page_policy();

// The script element that draws a picture that did not load as a grey box of its size.
std::string_view picture_placeholder_script();

// Whether the renderer may take the styles of `stack`'s page from the style compiler (the code is
// plain markup that only the Tailwind runtime styles) instead of running the runtime per render.
bool styles_precompilable(const Stack& stack);

// Whether the preview may show `markup` by replacing the body of the page it shows for `stack`,
// keeping the runtime that page started, rather than loading a new document: only for a stack
// whose runtime only styles plain markup (as styles_precompilable), and only for markup that runs
// nothing of its own (no script or noscript element, event attribute, javascript: address or
// declarative shadow root), since a body put in place runs no scripts and a page's scripts would
// leave their timers and listeners behind.
bool replaceable_in_place(const Stack& stack, std::string_view markup);

// The style compiler: a page that runs only the Tailwind runtime and never a markup's scripts or
// requests (its policy allows neither).
std::string_view style_compiler_document();

// The preview document with `css` (the styles the compiler made for this markup) inline, in place
// of the runtime: the same page without starting the runtime. Only for precompilable stacks.
// Pictures and fonts are always blocked here: a score never reaches a server.
std::string styled_document(const Stack& stack, std::string_view markup, std::string_view css);

}  // namespace nw::markup

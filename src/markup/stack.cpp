#include "markup/stack.h"

#include <array>
#include <string>

namespace nw::markup {
namespace {

// What each stack's code is, whatever the user's prompt says about the language. The literals are
// macros so that the reply formats below are single constants made of them.
#define NW_JSON_REPLY "Your response must be JSON with the format\n{\\\"markup\\\": ..., \"short_description\": ...}."
#define NW_HTML_CSS_CODE                                                                               \
  "Whatever the prompt says about the language, the code is plain HTML styled by one <style> element " \
  "with CSS: no Tailwind classes, no framework, nothing loaded from the network."
#define NW_REACT_CODE                                                                                \
  "Whatever the prompt says about the language, the code is one React function component in JSX, "   \
  "exported with `export default`, styled with Tailwind classes in className; it imports only from " \
  "\"react\" and needs no other file."
#define NW_VUE_CODE                                                                                       \
  "Whatever the prompt says about the language, the code is one Vue 3 single-file component (a "          \
  "<template>, and a <script setup> when it needs state), styled with Tailwind classes; it imports only " \
  "from \"vue\" and needs no other file."
#define NW_SVELTE_CODE                                                                            \
  "Whatever the prompt says about the language, the code is one Svelte 4 component, styled with " \
  "Tailwind classes; it imports only from \"svelte\" and needs no other file."

static_assert(std::string_view(NW_JSON_REPLY) == kJsonReplyFormat);

// Each stack's JSON instruction keeps the reply's shape (the stream reader and the reply parser
// rely on it) and says what the code in `markup` is.
constexpr std::string_view kHtmlCssFormat = NW_JSON_REPLY "\n" NW_HTML_CSS_CODE;
constexpr std::string_view kReactFormat = NW_JSON_REPLY "\n" NW_REACT_CODE;
constexpr std::string_view kVueFormat = NW_JSON_REPLY "\n" NW_VUE_CODE;
constexpr std::string_view kSvelteFormat = NW_JSON_REPLY "\n" NW_SVELTE_CODE;

constexpr std::array<std::string_view, 1> kTailwindRuntimes{"/tailwind.js"};
constexpr std::array<std::string_view, 3> kReactRuntimes{"/tailwind.js", "/runtimes/components.js",
                                                         "/runtimes/react.js"};
constexpr std::array<std::string_view, 3> kVueRuntimes{"/tailwind.js", "/runtimes/components.js", "/runtimes/vue.js"};
constexpr std::array<std::string_view, 3> kSvelteRuntimes{"/tailwind.js", "/runtimes/components.js",
                                                          "/runtimes/svelte.js"};

constexpr std::array<Stack, 5> kStacks{{
    {"html-tailwind", "HTML + Tailwind", kJsonReplyFormat, "", ".html", "html", kTailwindRuntimes,
     DocumentKind::TailwindBody, ExportLayout::StandalonePage},
    {"html-css",
     "HTML + CSS",
     kHtmlCssFormat,
     NW_HTML_CSS_CODE,
     ".html",
     "html",
     {},
     DocumentKind::PlainBody,
     ExportLayout::StandalonePage},
    {"react-tailwind", "React + Tailwind", kReactFormat, NW_REACT_CODE, ".jsx", "jsx", kReactRuntimes,
     DocumentKind::Component, ExportLayout::ViteProject},
    {"vue-tailwind", "Vue + Tailwind", kVueFormat, NW_VUE_CODE, ".vue", "vue", kVueRuntimes, DocumentKind::Component,
     ExportLayout::ViteProject},
    {"svelte-tailwind", "Svelte + Tailwind", kSvelteFormat, NW_SVELTE_CODE, ".svelte", "svelte", kSvelteRuntimes,
     DocumentKind::Component, ExportLayout::ViteProject},
}};

#undef NW_JSON_REPLY
#undef NW_HTML_CSS_CODE
#undef NW_REACT_CODE
#undef NW_VUE_CODE
#undef NW_SVELTE_CODE

}  // namespace

std::span<const Stack> stacks() { return kStacks; }

const Stack& default_stack() { return kStacks.front(); }

Result<const Stack*> stack_by_id(std::string_view id) {
  for (const Stack& stack : kStacks) {
    if (stack.id == id) return &stack;
  }
  return fail("Unknown output stack \"" + std::string(id) + "\"");
}

bool is_runtime_path(std::string_view path) {
  for (const Stack& stack : kStacks) {
    for (std::string_view runtime : stack.runtimes) {
      if (runtime == path) return true;
    }
  }
  return false;
}

}  // namespace nw::markup

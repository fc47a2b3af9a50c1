#include "markup/stack.h"

#include <array>
#include <string>

namespace nw::markup {
namespace {

constexpr std::array<std::string_view, 1> kTailwindRuntimes{"/tailwind.js"};

constexpr std::array<Stack, 1> kStacks{{
    {"html-tailwind", "HTML + Tailwind", kJsonReplyFormat, ".html", "html", kTailwindRuntimes,
     DocumentKind::TailwindBody, ExportLayout::StandalonePage},
}};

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

#pragma once
// An output stack: what a generated answer's code is written in, and everything that depends on
// it (the reply-format instruction, the preview document and the runtimes it loads, the file
// suffix, the export layout, the editor's language). Toolkit-free: the renderer, the live
// preview, the export and the page read a stack from here and nowhere else.
#include <span>
#include <string_view>

#include "core/result.h"

namespace nw::markup {

// How a result leaves the program.
enum class ExportLayout {
  StandalonePage,  // one HTML file that renders offline, its runtimes inline
  ViteProject,     // a folder holding a minimal Vite project with Tailwind set up (export_project.h)
};

// How the preview document holds the code.
enum class DocumentKind {
  TailwindBody,  // the code is the body; the Tailwind runtime styles it
  PlainBody,     // the code is the body, with its own styles; no runtime
  Component,     // the code is one component: the runtimes compile it and mount it in #root
};

struct Stack {
  std::string_view id;     // stored with results and sent by the page
  std::string_view label;  // what the page shows
  // Put with the user's prompt in every request that asks for a JSON reply in this stack: the JSON
  // reply's shape, then `code_instruction`.
  std::string_view reply_format;
  // What the code is (a component, plain CSS...), whatever the prompt says; empty for the default
  // stack, which the prompt describes.
  std::string_view code_instruction;
  std::string_view file_suffix;      // of an exported or copied file
  std::string_view editor_language;  // the page's editor mode for the code
  // Paths on the markup context's scheme that the preview document loads, in order.
  std::span<const std::string_view> runtimes;
  DocumentKind document;
  ExportLayout export_layout;
};

// The JSON reply every stack asks for: two lines joined by one line feed; the backslashes are
// literal characters.
inline constexpr std::string_view kJsonReplyFormat =
    "Your response must be JSON with the format\n"
    "{\\\"markup\\\": ..., \"short_description\": ...}.";

// Every stack, the default first.
std::span<const Stack> stacks();

// "HTML + Tailwind": what a result without a recorded stack is.
const Stack& default_stack();

// The stack of that id; an unknown id is an error naming it.
Result<const Stack*> stack_by_id(std::string_view id);

// Where the runtimes sit among the resources embedded with the front end's build: a runtime's
// resource is this root followed by its path.
inline constexpr std::string_view kRuntimeResourceRoot = "/io/notewick/Notewick/dist";

// Every runtime path any stack loads (each once): what the markup context serves.
bool is_runtime_path(std::string_view path);

}  // namespace nw::markup

#include "markup/preview_document.h"

#include "markup/escaping.h"

namespace nw::markup {
namespace {

// The markup's scripts open no connection, submit no form, embed no frame and start no worker;
// the runtimes, inline styles, images and fonts still load.
std::string policy_with_scripts(std::string_view script_sources) {
  return "default-src 'none'; script-src " + std::string(script_sources) +
         " 'unsafe-inline'; style-src 'unsafe-inline'; img-src * data: blob:; font-src * data:; connect-src 'none'; "
         "form-action 'none'; frame-src 'none'; worker-src 'none'; object-src 'none'; base-uri 'none'";
}

constexpr std::string_view kOrigin = "notewick://localhost";

std::string runtime_sources(const Stack& stack) {
  std::string sources;
  for (std::string_view runtime : stack.runtimes) {
    if (!sources.empty()) sources += ' ';
    sources.append(kOrigin).append(runtime);
  }
  return sources;
}

std::string runtime_elements(const Stack& stack) {
  std::string elements;
  for (std::string_view runtime : stack.runtimes) {
    elements.append("<script src=\"").append(runtime).append("\"></script>\n");
  }
  return elements;
}

std::string document_head(const Stack& stack, std::string_view head_content) {
  return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n") +
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" + preview_policy(stack) + "\">\n" +
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n" + std::string(head_content) +
         "<title>Document</title>\n</head>\n";
}

constexpr std::string_view kCompilerDocument =
    "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "script-src notewick://localhost/tailwind.js; style-src 'unsafe-inline'\">\n"
    "<script src=\"/tailwind.js\"></script></head><body><div id=\"markup\"></div></body></html>";

}  // namespace

std::string preview_policy(const Stack& stack) { return policy_with_scripts(runtime_sources(stack)); }

std::string preview_document(const Stack& stack, std::string_view markup) {
  return document_head(stack, runtime_elements(stack)) + "<body>\n" + std::string(markup) + "\n</body>\n</html>";
}

bool styles_precompilable(const Stack& stack) { return stack.document == DocumentKind::TailwindBody; }

std::string_view style_compiler_document() { return kCompilerDocument; }

std::string styled_document(const Stack& stack, std::string_view markup, std::string_view css) {
  return document_head(stack, "<style>\n" + inline_style_text(css) + "\n</style>\n") + "<body>\n" +
         std::string(markup) + "\n</body>\n</html>";
}

}  // namespace nw::markup

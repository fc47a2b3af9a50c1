#include "markup/preview_document.h"

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "markup/escaping.h"

namespace nw::markup {
namespace {

constexpr std::string_view kOrigin = "notewick://localhost";

// The markup's scripts open no connection, submit no form, embed no frame and start no worker;
// the runtimes and inline styles load, and pictures and fonts from the markup context or data:
// URLs (from anywhere when allowed).
std::string policy_with_scripts(std::string_view script_sources, RemoteLoads remote) {
  const std::string own(kOrigin);
  const std::string pictures_and_fonts = remote == RemoteLoads::Allowed
                                             ? "img-src * data: blob:; font-src * data:; "
                                             : "img-src " + own + " data:; font-src " + own + " data:; ";
  std::string sources(script_sources);
  if (!sources.empty()) sources += ' ';
  return "default-src 'none'; script-src " + sources + "'unsafe-inline'; style-src 'unsafe-inline'; " +
         pictures_and_fonts +
         "connect-src 'none'; form-action 'none'; frame-src 'none'; worker-src 'none'; object-src 'none'; "
         "base-uri 'none'";
}

// A picture that did not load (the policy blocked it, or its server failed) is drawn as a grey box
// of the size the markup gives it, rather than a broken-picture sign; a data: picture is left alone.
constexpr std::string_view kPlaceholderScript =
    "<script>document.addEventListener('error', (event) => {\n"
    "  const picture = event.target;\n"
    "  if (!(picture instanceof HTMLImageElement) || (picture.currentSrc || picture.src).startsWith('data:')) return;\n"
    "  const [w, h] = [picture.getAttribute('width'), picture.getAttribute('height')];\n"
    "  const size = w && h ? ` width='${parseInt(w, 10) || 1}' height='${parseInt(h, 10) || 1}'` : '';\n"
    "  picture.removeAttribute('srcset');\n"
    "  picture.src = `data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'${size}><rect width='100%' "
    "height='100%' "
    "fill='%23e5e7eb'/></svg>`;\n"
    "}, true);</script>\n";

// Pictures also from the page's own place: the picture regions' crops are files beside it ('self'
// where it is served, file: where it is opened from the disk).
constexpr std::string_view kExportedPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: 'self' file:; "
    "font-src data:; "
    "connect-src 'none'; form-action 'none'; frame-src 'none'; worker-src 'none'; object-src 'none'; base-uri 'none'";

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

std::string document_head(const Stack& stack, std::string_view head_content, RemoteLoads remote) {
  return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n") +
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" + preview_policy(stack, remote) + "\">\n" +
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n" +
         std::string(kPlaceholderScript) + std::string(head_content) + "<title>Document</title>\n</head>\n";
}

constexpr std::string_view kCompilerDocument =
    "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "script-src notewick://localhost/tailwind.js; style-src 'unsafe-inline'\">\n"
    "<script src=\"/tailwind.js\"></script></head><body><div id=\"markup\"></div></body></html>";

}  // namespace

std::string script_string(std::string_view text) {
  std::string literal =
      nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // JSON leaves "<" as it is; escaped, no "</script" or "<!--" can appear in the element.
  for (size_t at = literal.find('<'); at != std::string::npos; at = literal.find('<', at))
    literal.replace(at, 1, "\\u003c");
  return literal;
}

std::string preview_policy(const Stack& stack, RemoteLoads remote) {
  return policy_with_scripts(runtime_sources(stack), remote);
}

std::string preview_document(const Stack& stack, std::string_view markup, RemoteLoads remote) {
  const std::string head = document_head(stack, runtime_elements(stack), remote);
  if (stack.document != DocumentKind::Component) return head + "<body>\n" + std::string(markup) + "\n</body>\n</html>";
  return head + "<body>\n<div id=\"root\"></div>\n<script>\nwindow.nwSource = " + script_string(markup) +
         ";\nwindow.nwMount();\n</script>\n</body>\n</html>";
}

std::string_view exported_page_policy() { return kExportedPagePolicy; }

std::string_view picture_placeholder_script() { return kPlaceholderScript; }

bool styles_precompilable(const Stack& stack) { return stack.document == DocumentKind::TailwindBody; }

namespace {

// An attribute named on...= (onclick, onerror, onload), after the space, slash or quote that may
// stand before an attribute.
bool has_event_attribute(std::string_view lower) {
  for (size_t at = lower.find("on"); at != std::string_view::npos; at = lower.find("on", at + 1)) {
    if (at == 0) continue;
    const char before = lower[at - 1];
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r' && before != '\f' && before != '/' &&
        before != '"' && before != '\'') {
      continue;
    }
    size_t end = at + 2;
    while (end < lower.size() && lower[end] >= 'a' && lower[end] <= 'z') ++end;
    if (end == at + 2) continue;
    while (end < lower.size() && (lower[end] == ' ' || lower[end] == '\t' || lower[end] == '\n' || lower[end] == '\r'))
      ++end;
    if (end < lower.size() && lower[end] == '=') return true;
  }
  return false;
}

}  // namespace

bool replaceable_in_place(const Stack& stack, std::string_view markup) {
  if (!styles_precompilable(stack)) return false;
  const std::string lower = ascii_lower(markup);
  for (std::string_view runs : {"<script", "<noscript", "javascript:", "shadowroot"}) {
    if (lower.find(runs) != std::string::npos) return false;
  }
  return !has_event_attribute(lower);
}

std::string_view style_compiler_document() { return kCompilerDocument; }

std::string styled_document(const Stack& stack, std::string_view markup, std::string_view css) {
  return document_head(stack, "<style>\n" + inline_style_text(css) + "\n</style>\n", RemoteLoads::Blocked) +
         "<body>\n" + std::string(markup) + "\n</body>\n</html>";
}

}  // namespace nw::markup

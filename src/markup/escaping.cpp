#include "markup/escaping.h"

#include <cctype>

namespace nw::markup {

std::string inline_script_text(std::string_view script) {
  std::string text;
  text.reserve(script.size());
  constexpr std::string_view kCloser = "</script";
  for (size_t from = 0;;) {
    size_t at = from;
    for (; at + kCloser.size() <= script.size(); ++at) {
      bool match = true;
      for (size_t i = 0; i < kCloser.size() && match; ++i) {
        match = std::tolower(static_cast<unsigned char>(script[at + i])) == kCloser[i];
      }
      if (match) break;
    }
    if (at + kCloser.size() > script.size()) {
      text.append(script.substr(from));
      return text;
    }
    text.append(script.substr(from, at - from)).append("<\\/");
    from = at + 2;
  }
}

std::string inline_style_text(std::string_view css) {
  std::string text(css);
  for (size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3)) text.replace(at, 2, "<\\/");
  return text;
}

std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace nw::markup

#include "app_directory/export_page.h"

#include <cctype>

namespace nw::app_directory {
namespace {

// A script element ends at the first "</script" in its text, wherever it stands, so the
// runtime's own occurrences are written "<\/script", which means the same inside its strings.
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

}  // namespace

std::string standalone_page(std::string_view markup, std::string_view tailwind_runtime) {
  std::string page =
      "<!doctype html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"UTF-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
      "<title>Document</title>\n"
      "<script>\n";
  page += inline_script_text(tailwind_runtime);
  page += "\n</script>\n</head>\n<body>\n";
  page += markup;
  page += "\n</body>\n</html>\n";
  return page;
}

}  // namespace nw::app_directory

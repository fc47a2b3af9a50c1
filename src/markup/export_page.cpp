#include "markup/export_page.h"

#include "markup/escaping.h"
#include "markup/preview_document.h"

namespace nw::markup {

std::string standalone_page(std::string_view markup, std::span<const std::string> runtimes, std::string_view title) {
  std::string page =
      "<!doctype html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"UTF-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
      std::string(exported_page_policy()) +
      "\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n" +
      std::string(picture_placeholder_script()) + "<title>" + html_text(title) + "</title>\n";
  for (const std::string& runtime : runtimes) {
    page += "<script>\n";
    page += inline_script_text(runtime);
    page += "\n</script>\n";
  }
  page += "</head>\n<body>\n";
  page += markup;
  page += "\n</body>\n</html>\n";
  return page;
}

}  // namespace nw::markup

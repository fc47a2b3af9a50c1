#include "app_directory/export_page.h"

#include <gtest/gtest.h>

namespace {

using nw::app_directory::standalone_page;

TEST(ExportPage, CarriesTheRuntimeInlineAndTheMarkupVerbatim) {
  std::string page = standalone_page("<p class=\"text-red-500\">Hi</p>", "var tw = 1;");
  EXPECT_TRUE(page.starts_with("<!doctype html>\n")) << page;
  EXPECT_NE(page.find("<script>\nvar tw = 1;\n</script>"), std::string::npos) << page;
  EXPECT_NE(page.find("<body>\n<p class=\"text-red-500\">Hi</p>\n</body>"), std::string::npos) << page;
  EXPECT_EQ(page.find("src="), std::string::npos);  // nothing fetched
}

TEST(ExportPage, TheRuntimeCannotCloseItsScriptEarly) {
  struct Case {
    const char* runtime;
    const char* inlined;
  };
  const Case cases[] = {
      {"a='</script>';b", "a='<\\/script>';b"},
      {"x=\"</SCRIPT \"+'</sCrIpT>'", "x=\"<\\/SCRIPT \"+'<\\/sCrIpT>'"},
      {"</script</script", "<\\/script<\\/script"},
      {"</scrip", "</scrip"},
      {"<//script>", "<//script>"},
  };
  for (const Case& c : cases) {
    std::string page = standalone_page("", c.runtime);
    EXPECT_NE(page.find(std::string("<script>\n") + c.inlined + "\n</script>"), std::string::npos) << c.runtime;
  }
}

}  // namespace

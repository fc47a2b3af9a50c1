#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markup/export_page.h"
#include "markup/preview_document.h"
#include "markup/stack.h"

namespace {

using nw::markup::default_stack;
using nw::markup::standalone_page;

std::string page_with(const std::string& markup, std::vector<std::string> runtimes) {
  return standalone_page(markup, runtimes);
}

TEST(ExportPage, CarriesTheRuntimeInlineAndTheMarkupVerbatim) {
  std::string page = page_with("<p class=\"text-red-500\">Hi</p>", {"var tw = 1;"});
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
    std::string page = page_with("", {c.runtime});
    EXPECT_NE(page.find(std::string("<script>\n") + c.inlined + "\n</script>"), std::string::npos) << c.runtime;
  }
}

// The default stack's preview document is the page the preview and the renderer load: pictures
// and fonts only from the app's own address and data: URLs, unless the preview allows them.
TEST(PreviewDocument, TheDefaultStackLoadsPicturesAndFontsOnlyFromTheAppUnlessAllowed) {
  using nw::markup::RemoteLoads;
  const std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
      "notewick://localhost/tailwind.js 'unsafe-inline'; style-src 'unsafe-inline'; ";
  const std::string tail =
      "connect-src 'none'; form-action 'none'; frame-src 'none'; worker-src 'none'; "
      "object-src 'none'; base-uri 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<script>";
  struct Case {
    RemoteLoads remote;
    const char* sources;
  };
  const Case cases[] = {
      {RemoteLoads::Blocked, "img-src notewick://localhost data:; font-src notewick://localhost data:; "},
      {RemoteLoads::Allowed, "img-src * data: blob:; font-src * data:; "},
  };
  for (const Case& c : cases) {
    const std::string document = nw::markup::preview_document(default_stack(), "<p>x</p>", c.remote);
    EXPECT_TRUE(document.starts_with(head + c.sources + tail)) << document;
    EXPECT_TRUE(document.ends_with("<script src=\"/tailwind.js\"></script>\n<title>Document</title>\n</head>\n"
                                   "<body>\n<p>x</p>\n</body>\n</html>"))
        << document;
  }
  EXPECT_EQ(nw::markup::preview_document(default_stack(), "<p>x</p>"),
            nw::markup::preview_document(default_stack(), "<p>x</p>", RemoteLoads::Blocked));
  EXPECT_NE(nw::markup::styled_document(default_stack(), "<p>x</p>", "").find(cases[0].sources), std::string::npos);
}

TEST(ExportPage, ItsPolicyAllowsItsInlineRuntimesAndOnlyDataPicturesAndFonts) {
  const std::string page = page_with("<img src=\"https://example.com/a.png\">", {"var tw = 1;"});
  const std::string policy =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
      "style-src 'unsafe-inline'; img-src data:; font-src data:; connect-src 'none'; form-action 'none'; "
      "frame-src 'none'; worker-src 'none'; object-src 'none'; base-uri 'none'\">\n";
  const auto at = page.find(policy);
  ASSERT_NE(at, std::string::npos) << page;
  EXPECT_LT(at, page.find("<script>")) << "the policy must come before what it governs";
}

TEST(PreviewDocument, InlineStylesCannotEndTheirElement) {
  const std::string document =
      nw::markup::styled_document(default_stack(), "<p>x</p>", ".a</style><script>x()</script>{}");
  EXPECT_NE(document.find("<style>\n.a<\\/style><script>x()<\\/script>{}\n</style>\n<title>"), std::string::npos)
      << document;
  EXPECT_EQ(document.find("/tailwind.js\"></script>"), std::string::npos) << document;
}

TEST(Stacks, AreFoundByIdAndUnknownIdsAreNamed) {
  auto found = nw::markup::stack_by_id("html-tailwind");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, &default_stack());
  EXPECT_EQ(default_stack().label, "HTML + Tailwind");
  auto unknown = nw::markup::stack_by_id("cobol");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().message.find("\"cobol\""), std::string::npos);
  EXPECT_TRUE(nw::markup::is_runtime_path("/tailwind.js"));
  EXPECT_FALSE(nw::markup::is_runtime_path("/index.html"));
}

}  // namespace

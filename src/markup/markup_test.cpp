#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "markup/export_page.h"
#include "markup/export_project.h"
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

TEST(ExportPage, IsTitledByItsDescriptionAsText) {
  EXPECT_NE(page_with("", {}).find("<title>Document</title>"), std::string::npos);
  const std::string page = standalone_page("<p/>", {}, "Cart & \"checkout\" </title><script>x()</script>");
  EXPECT_NE(page.find("<title>Cart &amp; &quot;checkout&quot; &lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;</title>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<script>x()"), std::string::npos);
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
    std::string start = head;
    start.append(c.sources).append(tail);
    EXPECT_TRUE(document.starts_with(start)) << document;
    EXPECT_TRUE(
        document.ends_with("<script src=\"/tailwind.js\"></script>\n<title>Document</title>\n</head>\n"
                           "<body>\n<p>x</p>\n</body>\n</html>"))
        << document;
  }
  EXPECT_EQ(nw::markup::preview_document(default_stack(), "<p>x</p>"),
            nw::markup::preview_document(default_stack(), "<p>x</p>", RemoteLoads::Blocked));
  EXPECT_NE(nw::markup::styled_document(default_stack(), "<p>x</p>", "").find(cases[0].sources), std::string::npos);
}

TEST(ExportPage, ItsPolicyAllowsItsInlineRuntimesAndOnlyDataOrItsOwnPicturesAndFonts) {
  const std::string page = page_with("<img src=\"https://example.com/a.png\">", {"var tw = 1;"});
  const std::string policy =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
      "style-src 'unsafe-inline'; img-src data: 'self' file:; font-src data:; connect-src 'none'; form-action 'none'; "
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

const nw::markup::Stack& stack(std::string_view id) {
  auto found = nw::markup::stack_by_id(id);
  EXPECT_TRUE(found) << id;
  return found ? **found : default_stack();
}

// Every stack asks for the same JSON reply (the stream reader and the reply parser rely on it).
TEST(Stacks, EveryReplyFormatKeepsTheJsonReply) {
  for (const nw::markup::Stack& each : nw::markup::stacks()) {
    EXPECT_TRUE(each.reply_format.starts_with(nw::markup::kJsonReplyFormat)) << each.label;
  }
  EXPECT_EQ(nw::markup::stacks().size(), 5u);
}

// A component's code travels as a string the page's scripts cannot end or break out of,
// whatever it holds; HTML stacks keep the code as the body.
TEST(PreviewDocument, ComponentCodeCannotLeaveItsScript) {
  const std::string code = "export default () => <p>{'</script><script>alert(1)</script>'}<!-- \u2028</p>;\n";
  const std::string document = nw::markup::preview_document(stack("react-tailwind"), code);
  const size_t start = document.find("window.nwSource = ");
  ASSERT_NE(start, std::string::npos) << document;
  const size_t end = document.find(";\nwindow.nwMount();\n</script>", start);
  ASSERT_NE(end, std::string::npos) << document;
  const std::string literal = document.substr(start + 18, end - start - 18);
  EXPECT_EQ(literal.find('<'), std::string::npos) << literal;
  EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), code);
  EXPECT_NE(document.find("<script src=\"/tailwind.js\"></script>\n<script src=\"/runtimes/components.js\"></script>\n"
                          "<script src=\"/runtimes/react.js\"></script>"),
            std::string::npos);
  EXPECT_NE(document.find("<div id=\"root\"></div>"), std::string::npos);
  // Text that is not UTF-8 still makes a document (its faults replaced).
  EXPECT_NE(nw::markup::preview_document(stack("vue-tailwind"), "<p>\xff</p>").find("\xEF\xBF\xBD"), std::string::npos);
}

// The policy names exactly the runtimes a stack's document loads: HTML + CSS loads none.
TEST(PreviewDocument, EachPolicyAllowsOnlyItsRuntimes) {
  struct Case {
    const char* stack;
    const char* scripts;
  };
  const Case cases[] = {
      {"html-css", "script-src 'unsafe-inline';"},
      {"vue-tailwind",
       "script-src notewick://localhost/tailwind.js notewick://localhost/runtimes/components.js "
       "notewick://localhost/runtimes/vue.js 'unsafe-inline';"},
  };
  for (const Case& c : cases) {
    const std::string policy = nw::markup::preview_policy(stack(c.stack));
    EXPECT_NE(policy.find(c.scripts), std::string::npos) << policy;
    EXPECT_NE(policy.find("connect-src 'none'"), std::string::npos) << policy;
  }
  const std::string plain = nw::markup::preview_document(stack("html-css"), "<p>x</p>");
  EXPECT_EQ(plain.find("<script src="), std::string::npos) << plain;
  EXPECT_FALSE(nw::markup::styles_precompilable(stack("svelte-tailwind")));
}

// Only markup that runs nothing of its own may be put in place of the shown body; anything that
// would run (or differ when parsed without scripting) takes a new document.
TEST(PreviewDocument, OnlyMarkupThatRunsNothingIsReplacedInPlace) {
  struct Case {
    const char* markup;
    bool in_place;
  };
  const Case cases[] = {
      {"<p class=\"p-4 text-lg\">Turn on = off, online</p><img src=\"a.png\" alt=\"only\">", true},
      {"<div data-on=\"x\" aria-controls=\"menu\">Upon</div>", true},
      {"<p>x</p><SCRIPT>go()</SCRIPT>", false},
      {"<noscript><p>no</p></noscript>", false},
      {"<img src=x onerror=\"go()\">", false},
      {"<svg/onload=go()>", false},
      {"<a href=\"#\"onClick = \"go()\">a</a>", false},
      {"<button\n\tonclick\n=go()>b</button>", false},
      {"<a href=\"JavaScript:go()\">a</a>", false},
      {"<div><template shadowrootmode=\"open\"><p>x</p></template></div>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nw::markup::replaceable_in_place(default_stack(), c.markup), c.in_place) << c.markup;
  }
  EXPECT_FALSE(nw::markup::replaceable_in_place(stack("react-tailwind"), "<p>x</p>"));
  EXPECT_FALSE(nw::markup::replaceable_in_place(stack("html-css"), "<p>x</p>"));
}

// A component stack exports a Vite project: exact versions, the component verbatim, Tailwind set up.
TEST(ExportProject, HoldsAPinnedViteProjectAroundTheComponent) {
  struct Case {
    const char* stack;
    const char* component;
    const char* plugin;
  };
  const Case cases[] = {
      {"react-tailwind", "src/App.jsx", "@vitejs/plugin-react"},
      {"vue-tailwind", "src/App.vue", "@vitejs/plugin-vue"},
      {"svelte-tailwind", "src/App.svelte", "@sveltejs/vite-plugin-svelte"},
  };
  for (const Case& c : cases) {
    const auto files = nw::markup::vite_project(stack(c.stack), "<code>", "My Shot (2).png", "A <b>card</b>");
    std::map<std::string, std::string> by_path;
    for (const auto& file : files) by_path[file.path] = file.content;
    EXPECT_EQ(by_path[c.component], "<code>") << c.stack;
    EXPECT_NE(by_path["index.html"].find("<title>A &lt;b&gt;card&lt;/b&gt;</title>"), std::string::npos) << c.stack;
    const auto package = nlohmann::json::parse(by_path["package.json"]);
    EXPECT_EQ(package["name"], "my-shot--2-.png") << c.stack;
    EXPECT_TRUE(package["devDependencies"].contains(c.plugin)) << c.stack;
    for (const auto* group : {"dependencies", "devDependencies"}) {
      for (const auto& [name, version] : package[group].items()) {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.get<std::string>()[0]))) << name << " " << version;
      }
    }
    EXPECT_NE(by_path["src/index.css"].find("@tailwind utilities;"), std::string::npos);
    EXPECT_NE(by_path["tailwind.config.js"].find("./src/**/*"), std::string::npos);
  }
  EXPECT_TRUE(nw::markup::vite_project(default_stack(), "<p/>", "x").empty());
  EXPECT_EQ(nw::markup::package_name("..."), "notewick-export");
}

}  // namespace

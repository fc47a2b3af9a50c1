#include "openai/markup_answer.h"

#include <gtest/gtest.h>

namespace {

using namespace nw::openai;

struct Case {
  const char* what;
  std::string answer;
  AnswerShape shape;
  std::string markup;  // for Record and Markup
};

// The answers are shaped as real small vision models wrote them (and as the record asks).
TEST(MarkupAnswer, ReadsEveryShapeModelsAnswerIn) {
  const Case cases[] = {
      {"the record", R"({"markup": "<div>Hi</div>", "short_description": "A greeting"})", AnswerShape::Record,
       "<div>Hi</div>"},
      {"the record in a json fence", "```json\n{\"markup\": \"<p>x</p>\"}\n```", AnswerShape::Record, "<p>x</p>"},
      {"the record in a bare fence after words", "Here it is:\n```\n{\"markup\": \"<p>x</p>\"}\n```\nDone.",
       AnswerShape::Record, "<p>x</p>"},
      {"markup in an html fence", "```html\n<div class=\"p-4\">A</div>\n```", AnswerShape::Markup,
       "<div class=\"p-4\">A</div>"},
      {"markup in a fence without a language", "```\n<form></form>\n```", AnswerShape::Markup, "<form></form>"},
      {"a fence cut off at the cap", "```html\n<div>\n  <p>Sign", AnswerShape::Markup, "<div>\n  <p>Sign"},
      {"markup written out", "  <div>Plain</div>\n", AnswerShape::Markup, "<div>Plain</div>"},
      {"markup after a short lead-in", "Here is the HTML:\n<section>S</section>", AnswerShape::Markup,
       "<section>S</section>"},
      {"a whole document with a CDN stylesheet",
       "<html>\n<link href=\"https://cdn.jsdelivr.net/npm/tailwindcss@2.2.19/dist/tailwind.min.css\" "
       "rel=\"stylesheet\">\n<body class=\"bg-gray-100\">\n  <div>Body</div>\n</body>\n</html>",
       AnswerShape::Markup, "<div class=\"bg-gray-100\">\n<div>Body</div>\n</div>"},
      {"a document whose head has a style and a CDN script",
       "<!DOCTYPE html><html><head><script src=\"https://cdn.tailwindcss.com\"></script>"
       "<style>.x{color:red}</style></head><BODY>\n<p class=\"x\">R</p></BODY></html>",
       AnswerShape::Markup, "<style>.x{color:red}</style>\n<p class=\"x\">R</p>"},
      {"a document cut off inside its body", "<html><body><main><h1>T</h1>", AnswerShape::Markup, "<main><h1>T</h1>"},
      {"content closed as a document it never opened", "<form class=\"mb-5\"><input></form>\n</body>\n</html>",
       AnswerShape::Markup, "<form class=\"mb-5\"><input></form>"},
      {"a record whose markup is a document", R"({"markup": "<html><body><b>B</b></body></html>"})",
       AnswerShape::Record, "<b>B</b>"},
      {"a record whose markup was not escaped",
       "```json\n{\"markup\": \"<div class=\"p-4\">\\n  <p>Hi</p></div>\", \"short_description\": \"A \"card\"\"}\n```",
       AnswerShape::Record, "<div class=\"p-4\">\n  <p>Hi</p></div>"},
      {"the same without a description", "{\"markup\": \"<a href=\"#\">x</a>\"}", AnswerShape::Record,
       "<a href=\"#\">x</a>"},
      {"a caption", " Sign in to your account is a login page.", AnswerShape::Words, ""},
      {"JSON of the model's own", R"({"menu": [{"nm": "Sign in"}]})", AnswerShape::Words, ""},
      {"words that mention a tag late", std::string(400, 'w') + "\n<div> is what I would use", AnswerShape::Words, ""},
      {"a fence of words", "```\nSign in\n```", AnswerShape::Words, ""},
      {"nothing", "  \n", AnswerShape::Words, ""},
  };
  for (const Case& c : cases) {
    MarkupAnswer read = read_markup_answer(c.answer);
    EXPECT_EQ(read.shape, c.shape) << c.what;
    if (c.shape == AnswerShape::Words) {
      EXPECT_TRUE(read.record.is_null()) << c.what;
      continue;
    }
    EXPECT_EQ(read.record["markup"], c.markup) << c.what;
    EXPECT_TRUE(read.record["short_description"].is_string()) << c.what;
  }
}

TEST(MarkupAnswer, WordsAreKeptTrimmedAndTheRecordsOtherMembersStay) {
  EXPECT_EQ(read_markup_answer("\n A login page. \n").words, "A login page.");
  MarkupAnswer record = read_markup_answer(R"({"markup": "<i>i</i>", "short_description": "d", "extra": 1})");
  EXPECT_EQ(record.record["short_description"], "d");
  EXPECT_EQ(record.record["extra"], 1);
}

TEST(MarkupAnswer, OnlyTailwindFromElsewhereIsDropped) {
  const std::string kept =
      "<link rel=\"stylesheet\" href=\"/tailwind.css\">\n<script "
      "src=\"https://example.com/app.js\"></script>\n<p>p</p>";
  EXPECT_EQ(clean_markup(kept), kept);
  EXPECT_EQ(clean_markup("<script src='//cdn.tailwindcss.com'></script>\n<p>p</p>"), "<p>p</p>");
  EXPECT_EQ(clean_markup("<p>a</p><LINK HREF=\"http://unpkg.com/tailwindcss/dist/tailwind.css\"><p>b</p>"),
            "<p>a</p><p>b</p>");
}

}  // namespace

namespace {

// A component's code is no markup: JSX starts with its imports, and nothing in it is a document
// to reduce. As HTML the same answers read as words or lose their imports.
TEST(MarkupAnswer, AComponentIsTakenAsItIs) {
  const std::string jsx =
      "import { useState } from 'react';\n\nexport default function A() {\n  return <div>x</div>;\n}";
  const struct {
    const char* what;
    std::string answer;
  } cases[] = {
      {"in a jsx fence", "Here it is:\n```jsx\n" + jsx + "\n```\n"},
      {"written out", jsx},
  };
  for (const auto& c : cases) {
    const MarkupAnswer component = read_markup_answer(c.answer, true);
    ASSERT_EQ(component.shape, AnswerShape::Markup) << c.what;
    EXPECT_EQ(component.record["markup"], jsx) << c.what;
    const MarkupAnswer html = read_markup_answer(c.answer);
    EXPECT_FALSE(html.shape == AnswerShape::Markup && html.record["markup"] == jsx) << c.what;
  }
  // A record is still read as the record.
  EXPECT_EQ(read_markup_answer(R"({"markup": "<template><p/></template>"})", true).record["markup"],
            "<template><p/></template>");
}

}  // namespace

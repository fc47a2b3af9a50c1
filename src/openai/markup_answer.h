#pragma once
// Reading the markup out of a model's answer to the streaming request, whatever shape the model
// chose: the JSON record asked for, a fenced block (with or without a language, holding markup or
// the record), or markup written straight out. Small local models mostly do the last two, often
// as a whole document that links a Tailwind stylesheet from a CDN.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nw::openai {

enum class AnswerShape {
  Record,  // the JSON record with a `markup` text
  Markup,  // markup, fenced or not
  Words,   // neither: the model answered in words (or in JSON that holds no markup)
};

struct MarkupAnswer {
  AnswerShape shape = AnswerShape::Words;
  // {"markup": ..., "short_description": ...} for Record and Markup; the record's other members
  // are kept as the model sent them.
  nlohmann::json record;
  std::string words;  // the trimmed answer, for Words
};

// `component`: the code asked for is a component (React, Vue, Svelte), not markup: a fenced block
// is that code whatever it starts with (JSX starts with its imports), taken as it is, and an
// answer without a fence that exports a default is taken whole.
MarkupAnswer read_markup_answer(std::string_view answer, bool component = false);

// What the preview can use of a markup: a whole document becomes its body's content (with the
// head's <style> elements kept in front of it, and the body's attributes on a <div> around it), and stylesheet links
// and scripts that load Tailwind from elsewhere are dropped, since the preview brings its own.
std::string clean_markup(std::string_view markup);

}  // namespace nw::openai

#pragma once
// How the streaming request asks for its answer. Measured on small local vision models: asked
// for the JSON record they mostly answer in words or in JSON of their own; asked for the code in
// a fenced block they write markup (often a whole document, often unfenced). The reader
// (markup_answer.h) takes every shape, whichever was asked.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "markup/stack.h"

namespace nw::openai {

enum class ReplyShape {
  Record,  // the JSON record, worded as image_to_notes words it
  Fenced,  // the code alone in a ```html fenced block
  Schema,  // the JSON record, held to a JSON schema by `response_format` where the server can
  Parts,   // image_to_notes' request as it is: its words before the picture, read as JSON only
};

inline constexpr ReplyShape DEFAULT_REPLY_SHAPE = ReplyShape::Fenced;

// "json", "fenced", "schema", "parts".
std::optional<ReplyShape> reply_shape_named(std::string_view name);
std::string_view reply_shape_name(ReplyShape shape);

// What the text part of the request says after the prompt (and after the picture's text hint,
// when there is one), for each shape.
inline constexpr std::string_view FENCED_REPLY_INSTRUCTION =
    "Answer with the code only, in one ```html fenced block, starting with <div.";
// The same for a stack whose code is not HTML: "Answer with the code only, in one ```" + its
// editor language + " fenced block."

// What a variant asks besides the prompt, so that variants differ on a server that decodes
// greedily whatever the temperature (transformers serve does, unless the model samples): variant
// n (from 1) gets the focus (n - 1) % 3.
inline constexpr std::string_view VARIANT_FOCUS[] = {
    "Keep the layout of the picture: its columns, rows and sizes.",
    "Match the colours of the picture.",
    "Copy every word of the picture.",
};

// The text part: the prompt, the picture's text as OCR read it (when given), a variant's focus
// (variant 0: none), then what the shape asks: the stack's reply format for the record, a fenced
// block in the stack's language.
std::string shaped_instruction(std::string_view prompt, ReplyShape shape, const markup::Stack& stack,
                               std::string_view text_hint, int variant = 0);

// What a refinement adds after the shaped instruction, before the current markup.
inline constexpr std::string_view SHAPED_REFINE_INSTRUCTION =
    "The first picture is a screenshot of a user interface. The second picture is the page that the "
    "markup below renders. Change the markup so that its page matches the screenshot as closely as "
    "possible: layout, sizes, spacing, colours, fonts and text. Answer with the whole new markup.";

// The `response_format` member of the Schema shape: a JSON schema of the record.
nlohmann::json markup_response_format();

// Services that answered a request carrying `response_format` with a refusal: each is asked
// without it from then on, per address and model, for as long as the process runs.
bool response_format_refused(const std::string& url, const std::string& model);
void remember_response_format_refused(const std::string& url, const std::string& model);

}  // namespace nw::openai

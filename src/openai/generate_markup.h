#pragma once
// The `generate_markup` command: `image_to_notes` with the answer streamed as it is written,
// a way to stop it, and bounds on how long a silent service may hold it.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "markup/stack.h"
#include "openai/cancellation.h"
#include "openai/reply_shape.h"
#include "openai/request_bodies.h"

namespace nw::openai {

inline constexpr std::string_view STOPPED_TEXT = "Stopped";
inline constexpr std::string_view TOKEN_LIMIT_TEXT =
    "Failed to parse response from OpenAI: the answer was cut off at the model's token limit";

// A refinement: the markup on screen and its render (PNG bytes at the screenshot's viewport) go
// with the screenshot, and the model is asked for the markup that makes the render match it.
struct Refinement {
  std::string markup;
  std::string render_png;
  // What differs between the render and the screenshot, a line each ("Missing text: 'Help'
  // (in the screenshot at x 10, y 20, 40 x 16 px)"), most important first.
  std::vector<std::string> differences;
};

// A conversion: the code on screen, written in `from`, is asked for in the options' stack by a
// text request (no picture).
struct Conversion {
  std::string markup;
  const markup::Stack* from = &markup::default_stack();
};

// An edit by instruction: the code on screen and what the user asked to change in it go with the
// screenshot; the model answers with find/replace blocks (EDIT_FORMAT_TEXT) or the whole code, and
// the record is {"answer": its text}: the page applies the blocks as they stream.
struct EditInstruction {
  std::string markup;
  std::string instruction;
};

// How an edit is asked to answer: the app's own block format (the page's editBlocks.ts reads it).
inline constexpr std::string_view EDIT_FORMAT_TEXT =
    "Make only the change the user asks for below, and answer with edits to the current code, each one "
    "in this exact format, every marker on a line of its own:\n"
    "<<<<<<< FIND\n"
    "the exact lines of the current code to change, copied character for character, enough of them to be found only "
    "once\n"
    "=======\n"
    "the lines that replace them\n"
    ">>>>>>> REPLACE\n"
    "Write as many edits as the change needs, in the order they appear in the code, and nothing else. "
    "Only when the change touches most of the code, answer instead with the whole new code in one fenced block.";

// One page from several screenshots: the others go after the first, in order, and the words say
// what they are: the same page at different widths, or parts of one page from top to bottom.
struct OnePage {
  std::vector<std::string> more_paths;
  std::vector<int> widths;  // every picture's width in CSS pixels, the first's first
  bool parts = false;
};

// What the request says of the pictures of `page` (two or more).
std::string one_page_instruction(const OnePage& page);

struct GenerationOptions {
  int image_size = 2048;  // the longer side of the picture sent, in pixels
  std::chrono::milliseconds stall_limit{60'000};
  std::chrono::milliseconds refused_body_time{10'000};
  std::optional<Refinement> refinement;                   // none: a first answer from the screenshot alone
  const markup::Stack* stack = &markup::default_stack();  // what the code is asked in
  ReplyShape shape = DEFAULT_REPLY_SHAPE;
  Sampling sampling;                     // the output cap (from the settings), and a variant's temperature and seed
  std::string text_hint;                 // the picture's text as OCR read it, told to the model; empty: none
  std::optional<Conversion> conversion;  // set: no screenshot is read or sent
  std::optional<EditInstruction> edit;   // set: the answer is edits to the code (see EditInstruction)
  int variant = 0;                       // a variant's number (from 1): its own focus in the words; 0: none
  std::optional<OnePage> one_page;       // set: more screenshots after the first, for one page
  std::string model;                     // the model asked (a variant's own); empty: the settings' model
};

// What a continuation asks after an answer cut at the output cap (the conversation so far goes
// with it), and how many times at most.
inline constexpr std::string_view CONTINUE_TEXT = "continue exactly where you stopped";
inline constexpr int MAX_CONTINUATIONS = 3;

// The reply's "notice" member, when the markup is only part of what the model wrote.
inline constexpr std::string_view LOOP_NOTICE =
    "The answer began to repeat itself and was stopped there: the page is what came before the repetition.";
std::string cut_notice(int max_tokens);

// The failure of an answer with no markup in it: names the model, says what to try, shows the words.
std::string words_only_text(std::string_view model, std::string_view words);

// "The service sent nothing for 60 seconds" for the given bound.
std::string stall_text(std::chrono::milliseconds limit);

// Sends the screenshot with "stream": true (the picture first, then the prompt and what
// `options.shape` asks), passes the answer's text to `on_text` as it arrives, in pieces (in
// order, the first at once, then at most about ten a second; together they are the whole text)
// and returns the record {"markup","short_description"} read from the answer whatever its shape
// (markup_answer.h), with a "notice" {"kind": "loop" | "cut", "message"} when the markup is what
// came before a loop (the transfer is ended there) or before the output cap, and "usage"
// {"prompt_tokens","completion_tokens"} summed over its requests when the service reported it
// (asked for with stream_options; a service that refuses the member is asked once more without it).
// An answer that ends at the output cap (finish_reason "length") is continued: the conversation so
// far and CONTINUE_TEXT, up to MAX_CONTINUATIONS times; `on_text` hears the pieces as one text. An answer with no
// markup fails with words_only_text. Cancelling `cancellation` ends the transfer at
// once with "Stopped". An empty key sends no Authorization header. A model that refuses
// `max_tokens` is asked once more with `max_completion_tokens`, and one that refuses `response_format`
// once more without it (and without it from then on: reply_shape.h).
Result<nlohmann::json> generate_markup(const std::string& file_path, const std::string& api_key,
                                       const std::string& prompt, const GenerationOptions& options,
                                       Cancellation& cancellation,
                                       const std::function<void(std::string_view)>& on_text);

}  // namespace nw::openai

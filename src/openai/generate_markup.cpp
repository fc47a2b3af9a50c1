#include "openai/generate_markup.h"

#include <fcntl.h>
#include <glib.h>

#include "core/owned.h"
#include "markup/picture_regions.h"
#include "openai/authorization.h"
#include "openai/chat_stream.h"
#include "openai/environment.h"
#include "openai/http_post.h"
#include "openai/loop_guard.h"
#include "openai/markup_answer.h"
#include "openai/openai.h"
#include "openai/redact.h"
#include "openai/reply_text.h"
#include "openai/request_bodies.h"
#include "openai/text_batcher.h"
#include "utils/file/file.h"
#include "utils/file/picture_crop.h"
#include "utils/file/vips_resample.h"

namespace nw::openai {
namespace {

using nlohmann::json;

// Enough of a refused body to hold the service's error message.
constexpr size_t kRefusedBodyLimit = 64 * 1024;
constexpr std::string_view kMaxCompletionTokens = "max_completion_tokens";
// How often a page hears of new text at most (the first piece always at once).
constexpr std::chrono::milliseconds kTextInterval{100};

struct Attempt {
  Result<ChatStream::Answer> answer = fail("");
  RefusedReply refused;
  TransferControl control;
};

// The answer over all its pieces: a piece cut at the output cap is followed by the model's
// continuation of it, and the pieces make one text.
struct JoinedAnswer {
  std::vector<std::string> pieces;
  LoopGuard guard;                  // fed every piece in turn: a loop may span two
  std::optional<size_t> loop_keep;  // set when the answer fell into a loop: the length to keep
  std::optional<TokenUsage> usage;  // the sum over the pieces' requests, when any reported it
  std::string finish_reason;        // the last piece's
  std::string text() const {
    std::string all;
    for (const std::string& piece : pieces) all.append(piece);
    return all;
  }
};

// What a retry changes in the request.
struct RequestForm {
  bool completion_tokens = false;  // max_completion_tokens in place of max_tokens
  bool response_format = false;
  bool stream_options = true;  // usage asked for, unless the service refused the member
};

// The pictures sent: the screenshot, and for a refinement its render after it, both brought to the
// same box so that the model sees them at one scale.
struct Pictures {
  std::string target;
  std::string render;
  std::vector<std::string> more;  // one page's other screenshots, in order
  // The screenshot's size, and the size it was sent at: the model marks picture regions in the
  // pixels it saw, the app keeps them in the screenshot's own.
  file::ImageSize stored;
  file::ImageSize sent;
};

// Both sizes known and different: the regions' boxes are brought from one to the other.
bool sent_scaled(const Pictures& pictures) {
  return pictures.sent.width > 0 && pictures.sent.height > 0 && pictures.stored.width > 0 &&
         pictures.stored.height > 0 && !(pictures.sent == pictures.stored);
}

constexpr size_t kWordsShown = 1000;

// A conversion is words alone: what to write the code as, how to answer, then the code.
json conversion_body(const std::string& model, const GenerationOptions& options) {
  const Conversion& conversion = *options.conversion;
  std::string instruction =
      shaped_instruction(convert_instruction_text(*conversion.from, *options.stack), options.shape, *options.stack, "");
  return convert_request_body(model, std::move(instruction), conversion.markup, options.sampling);
}

// The conversation so far after the request's own message: each piece the model wrote, then the
// request to go on from it.
void append_continuations(json& body, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    body["messages"].push_back({{"role", "assistant"}, {"content", piece}});
    body["messages"].push_back({{"role", "user"}, {"content", CONTINUE_TEXT}});
  }
}

// An edit: the format, the code and its language, then the user's words; the screenshot before them.
std::string edit_text(const EditInstruction& edit, const markup::Stack& stack) {
  std::string text(EDIT_FORMAT_TEXT);
  text.append("\n\nThe picture is the screenshot the code was written from. The current code, written as ")
      .append(stack.label)
      .append(":\n")
      .append(edit.markup)
      .append("\n\nThe change the user asks for: ")
      .append(edit.instruction);
  return text;
}

// One page's other screenshots go right after the first picture, in order.
void add_more_pictures(json& body, const std::vector<std::string>& more) {
  if (more.empty()) return;
  json& content = body["messages"][0]["content"];
  size_t after = 0;
  while (after < content.size() && content[after].value("type", "") != "image_url") ++after;
  for (size_t i = 0; i < more.size(); ++i) {
    content.insert(content.begin() + std::ptrdiff_t(std::min(after + 1 + i, content.size())),
                   json{{"type", "image_url"}, {"image_url", {{"url", std::string(PNG_DATA_URL_PREFIX) + more[i]}}}});
  }
}

json streaming_body(const std::string& model, const std::string& prompt, const Pictures& pictures,
                    const GenerationOptions& options, RequestForm form, const std::vector<std::string>& pieces) {
  json body;
  if (options.conversion) {
    body = conversion_body(model, options);
  } else if (options.edit) {
    body =
        streaming_request_body(model, edit_text(*options.edit, *options.stack), pictures.target, "", options.sampling);
  } else {
    // image_to_notes' request (Parts) goes as it always went.
    std::string asked(prompt);
    if (options.one_page) asked.append("\n\n").append(one_page_instruction(*options.one_page));
    // Regions are cut from one screenshot: a page made of several has none.
    if (options.shape != ReplyShape::Parts && pictures.sent.width > 0 && !options.one_page) {
      asked.append("\n\n").append(
          markup::picture_region_instruction(int(pictures.sent.width), int(pictures.sent.height)));
    }
    std::string text = shaped_instruction(asked, options.shape, *options.stack, options.text_hint, options.variant);
    if (options.refinement) {
      text.append("\n\n").append(SHAPED_REFINE_INSTRUCTION).append(differences_text(options.refinement->differences));
      // The regions in the pixels of the picture the model sees.
      const std::string& current = options.refinement->markup;
      text.append("\n\nThe current markup:\n")
          .append(sent_scaled(pictures)
                      ? markup::with_scaled_regions(current, double(pictures.sent.width) / pictures.stored.width,
                                                    double(pictures.sent.height) / pictures.stored.height)
                      : current);
    }
    body = streaming_request_body(model, std::move(text), pictures.target, pictures.render, options.sampling,
                                  options.shape == ReplyShape::Parts);
    add_more_pictures(body, pictures.more);
  }
  append_continuations(body, pieces);
  if (form.stream_options) body["stream_options"] = {{"include_usage", true}};
  if (form.response_format) body["response_format"] = markup_response_format();
  if (form.completion_tokens) {
    body[kMaxCompletionTokens] = body["max_tokens"];
    body.erase("max_tokens");
  }
  return body;
}

void send_once(Attempt& attempt, JoinedAnswer& joined, const ServiceRequest& request, const GenerationOptions& options,
               Cancellation& cancellation, const std::function<void(std::string_view)>& on_text) {
  TextBatcher batcher(on_text, kTextInterval);
  ChatStream stream([&batcher, &joined](std::string_view piece) {
    batcher.add(piece);
    if (!joined.loop_keep) joined.loop_keep = joined.guard.feed(piece);
  });
  attempt.control.on_tick = [&batcher] { batcher.flush_if_due(); };
  attempt.control.on_body = [&stream, &joined](std::string_view piece, std::string_view content_type) {
    // A loop ends the transfer: the rest would only repeat it up to the output cap.
    return stream.feed(piece, content_type) && !joined.loop_keep;
  };
  attempt.control.cancellation = &cancellation;
  attempt.control.stall_limit = options.stall_limit;
  attempt.control.refused_body_limit = kRefusedBodyLimit;
  attempt.control.refused_body_time = options.refused_body_time;
  auto reply = send_request(request, attempt.control, &attempt.refused);
  // A stream that reported an error has its own words for it.
  if (!reply && !attempt.control.stopped_by_reader) {
    attempt.answer = reply.error();
    batcher.flush();
    return;
  }
  attempt.answer = stream.finish();
  batcher.flush();
}

// The screenshot's size from its header; nothing known when it cannot be read (the encoding
// that follows says why).
file::ImageSize stored_size(const std::string& file_path) {
  UniqueFd fd(::open(file_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {};
  auto size = file::picture_header_size(fd.get());
  return size ? *size : file::ImageSize{};
}

Result<Pictures> encode_pictures(const std::string& file_path, uint32_t box, const GenerationOptions& options) {
  auto target = file::encode_image_to_base64(file_path, box, box);
  if (!target) return with_context("Failed to read screenshot: ", target.error());
  const file::ImageSize stored = stored_size(file_path);
  const file::ImageSize sent = stored.width > 0 ? file::scaled_size(stored, {box, box}) : file::ImageSize{};
  std::vector<std::string> more;
  if (options.one_page) {
    for (const std::string& path : options.one_page->more_paths) {
      auto picture = file::encode_image_to_base64(path, box, box);
      if (!picture) return with_context("Failed to read screenshot: ", picture.error());
      more.push_back(std::move(*picture));
    }
  }
  if (!options.refinement) return Pictures{std::move(*target), "", std::move(more), stored, sent};
  auto render = file::resample_to_png(options.refinement->render_png, [box](file::ImageSize size) {
    return file::scaled_size(size, {box, box});
  });
  if (!render) return with_context("Failed to read the rendered page: ", render.error());
  g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(render->data()), render->size());
  return Pictures{std::move(*target), encoded, std::move(more), stored, sent};
}

bool refuses_max_tokens(const RefusedReply& refused) {
  return refused.status == 400 && refused.body.find(kMaxCompletionTokens) != std::string::npos;
}

bool refuses_stream_options(const RefusedReply& refused) {
  return (refused.status == 400 || refused.status == 422) && refused.body.find("stream_options") != std::string::npos;
}

bool refuses_response_format(const RefusedReply& refused) {
  return (refused.status == 400 || refused.status == 422) &&
         (refused.body.find("response_format") != std::string::npos ||
          refused.body.find("json_schema") != std::string::npos);
}

json with_notice(json record, std::string_view kind, std::string message) {
  record["notice"] = {{"kind", kind}, {"message", std::move(message)}};
  return record;
}

json with_usage(json record, const std::optional<TokenUsage>& usage) {
  if (usage)
    record["usage"] = {{"prompt_tokens", usage->prompt_tokens}, {"completion_tokens", usage->completion_tokens}};
  return record;
}

// The record's picture regions in the screenshot's own pixels.
json with_stored_regions(json record, const Pictures& pictures) {
  if (!sent_scaled(pictures) || !record.contains("markup") || !record["markup"].is_string()) return record;
  record["markup"] = markup::with_scaled_regions(record["markup"].get<std::string>(),
                                                 double(pictures.stored.width) / pictures.sent.width,
                                                 double(pictures.stored.height) / pictures.sent.height);
  return record;
}

// The record read from a finished (or loop-ended) answer, all its pieces joined.
Result<json> answer_record(const JoinedAnswer& joined, const std::string& model, const GenerationOptions& options) {
  const std::string text = joined.text();
  std::string_view kept = text;
  if (joined.loop_keep) kept = kept.substr(0, std::min(*joined.loop_keep, kept.size()));
  bool cut = !joined.loop_keep && joined.finish_reason == "length";
  // The page reads an edit's blocks itself, as they streamed.
  if (options.edit) {
    json record = with_usage({{"answer", std::string(kept)}}, joined.usage);
    if (cut) return with_notice(std::move(record), "cut", cut_notice(options.sampling.max_tokens));
    return record;
  }
  if (options.shape == ReplyShape::Parts) {
    // Read as image_to_notes reads its answer: one JSON document, or a failure to parse.
    if (cut) return fail(ErrorKind::TokenLimit, std::string(TOKEN_LIMIT_TEXT));
    auto record = parse_model_answer(json(std::string(kept)));
    if (!record) return record.error();
    return with_usage(std::move(*record), joined.usage);
  }
  MarkupAnswer answer = read_markup_answer(kept, options.stack->document == markup::DocumentKind::Component);
  // A record cut off is no JSON: as before, it says it was cut off.
  if (cut && answer.shape != AnswerShape::Markup) return fail(ErrorKind::TokenLimit, std::string(TOKEN_LIMIT_TEXT));
  if (answer.shape == AnswerShape::Words) return fail(ErrorKind::WordsOnly, words_only_text(model, answer.words));
  json record = with_usage(std::move(answer.record), joined.usage);
  if (joined.loop_keep) return with_notice(std::move(record), "loop", std::string(LOOP_NOTICE));
  if (cut) return with_notice(std::move(record), "cut", cut_notice(options.sampling.max_tokens));
  return record;
}

void add_usage(JoinedAnswer& joined, const std::optional<TokenUsage>& usage) {
  if (!usage) return;
  if (!joined.usage) joined.usage = TokenUsage{};
  joined.usage->prompt_tokens += usage->prompt_tokens;
  joined.usage->completion_tokens += usage->completion_tokens;
}

// Takes a finished piece into the answer. True when it was cut at the output cap and may go on.
Result<bool> take_piece(JoinedAnswer& joined, ChatStream::Answer& answer) {
  add_usage(joined, answer.usage);
  joined.finish_reason = answer.finish_reason;
  auto text = reply_text(answer.content);
  if (!text) return text.error();
  joined.pieces.push_back(std::move(*text));
  return !joined.loop_keep && answer.finish_reason == "length";
}

Result<json> generate(const std::string& file_path, const std::string& api_key, const std::string& prompt,
                      const GenerationOptions& options, Cancellation& cancellation,
                      const std::function<void(std::string_view)>& on_text) {
  if (cancellation.cancelled()) return fail(ErrorKind::Stopped, std::string(STOPPED_TEXT));
  const uint32_t box = static_cast<uint32_t>(options.image_size);
  auto pictures = options.conversion ? Result<Pictures>(Pictures{}) : encode_pictures(file_path, box, options);
  if (!pictures) return pictures.error();
  if (cancellation.cancelled()) return fail(ErrorKind::Stopped, std::string(STOPPED_TEXT));
  // A service on this machine may need no key: an empty key sends no Authorization header.
  std::string authorization_line;
  if (!api_key.empty()) {
    auto authorization = authorization_header(api_key);
    if (!authorization) return with_context(SEND_FAILURE_PREFIX, authorization.error());
    authorization_line = std::move(*authorization);
  }

  const std::string url = chat_completions_url();
  const std::string model = options.model.empty() ? vision_model() : options.model;
  RequestForm form{false, !options.edit && options.shape == ReplyShape::Schema && !response_format_refused(url, model)};
  JoinedAnswer joined;
  // At most one retry for each member a service may refuse, and MAX_CONTINUATIONS more requests
  // for an answer cut at the output cap.
  for (int tries = 0, continuations = 0; tries < 4;) {
    auto text = serialize_body(streaming_body(model, prompt, *pictures, options, form, joined.pieces));
    if (!text) return with_context(SEND_FAILURE_PREFIX, text.error());
    Attempt attempt;
    send_once(attempt, joined, {url, HttpMethod::Post, authorization_line, api_key, *text}, options, cancellation,
              on_text);
    if (attempt.control.cancelled || cancellation.cancelled())
      return fail(ErrorKind::Stopped, std::string(STOPPED_TEXT));
    if (attempt.control.stalled) return fail(ErrorKind::Timeout, stall_text(options.stall_limit));
    if (!attempt.answer) {
      if (!form.completion_tokens && refuses_max_tokens(attempt.refused)) {
        form.completion_tokens = true;
        ++tries;
        continue;
      }
      if (form.response_format && refuses_response_format(attempt.refused)) {
        remember_response_format_refused(url, model);
        form.response_format = false;
        ++tries;
        continue;
      }
      if (form.stream_options && refuses_stream_options(attempt.refused)) {
        form.stream_options = false;
        ++tries;
        continue;
      }
      return with_context(SEND_FAILURE_PREFIX, attempt.answer.error());
    }
    auto goes_on = take_piece(joined, *attempt.answer);
    if (!goes_on) return goes_on.error();
    if (!*goes_on || continuations == MAX_CONTINUATIONS) {
      auto record = answer_record(joined, model, options);
      if (!record || options.edit) return record;
      return with_stored_regions(std::move(*record), *pictures);
    }
    ++continuations;
  }
  return fail(ErrorKind::Refused,
              std::string(SEND_FAILURE_PREFIX) + "the service refused both max_tokens and max_completion_tokens");
}

}  // namespace

std::string one_page_instruction(const OnePage& page) {
  const size_t count = page.more_paths.size() + 1;
  std::string text = "The " + std::to_string(count) + " pictures are ";
  if (page.parts) {
    return text +
           "parts of one page, in order from top to bottom. Write the one page they make together, each part "
           "in its place.";
  }
  text += "the same page at different widths:";
  for (size_t i = 0; i < page.widths.size(); ++i) {
    text.append(i == 0 ? " " : ", ")
        .append("picture ")
        .append(std::to_string(i + 1))
        .append(" is ")
        .append(std::to_string(page.widths[i]))
        .append(" px wide");
  }
  return text +
         ". Write one responsive page that looks like each picture when the window is as wide as that picture, "
         "with media queries or Tailwind's breakpoint prefixes (sm:, md:, lg:).";
}

std::string cut_notice(int max_tokens) {
  return "The answer reached the output cap of " + std::to_string(max_tokens) +
         " tokens (see the settings): the page is what came before it.";
}

std::string words_only_text(std::string_view model, std::string_view words) {
  // Cut between characters, never inside one's UTF-8 sequence.
  size_t length = std::min(kWordsShown, words.size());
  while (length > 0 && length < words.size() && (static_cast<unsigned char>(words[length]) & 0xC0) == 0x80) --length;
  std::string shown(words.substr(0, length));
  if (shown.size() < words.size()) shown.append("\u2026");
  std::string text = "The model ";
  text.append(model).append(
      " answered in words, not code. Try a larger vision model in the settings; small ones often describe a "
      "picture instead of writing its page. Its answer: ");
  return text.append(shown.empty() ? "(nothing)" : shown);
}

std::string stall_text(std::chrono::milliseconds limit) {
  return "The service sent nothing for " + std::to_string(limit.count() / 1000) + " seconds";
}

Result<json> generate_markup(const std::string& file_path, const std::string& api_key, const std::string& prompt,
                             const GenerationOptions& options, Cancellation& cancellation,
                             const std::function<void(std::string_view)>& on_text) {
  auto result = generate(file_path, api_key, prompt, options, cancellation, on_text);
  if (result) return result;
  // A service may echo the key back in a stream's error or a message.
  return with_message(redact_secret(result.error().message, api_key), result.error());
}

}  // namespace nw::openai

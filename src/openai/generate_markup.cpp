#include "openai/generate_markup.h"

#include <glib.h>

#include "openai/authorization.h"
#include "openai/chat_stream.h"
#include "openai/environment.h"
#include "openai/http_post.h"
#include "openai/openai.h"
#include "openai/redact.h"
#include "openai/reply_text.h"
#include "openai/request_bodies.h"
#include "openai/text_batcher.h"
#include "utils/file/file.h"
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

// The pictures sent: the screenshot, and for a refinement its render after it, both brought to the
// same box so that the model sees them at one scale.
struct Pictures {
  std::string target;
  std::string render;
};

json streaming_body(const std::string& prompt, const Pictures& pictures, const GenerationOptions& options,
                    bool completion_tokens) {
  json body = options.refinement
                  ? refine_request_body(vision_model(), refine_instruction_text(prompt, options.refinement->markup, *options.stack),
                                        pictures.target, pictures.render)
                  : vision_request_body(vision_model(), instruction_text(prompt, *options.stack), pictures.target);
  body["stream"] = true;
  if (completion_tokens) {
    body[kMaxCompletionTokens] = body["max_tokens"];
    body.erase("max_tokens");
  }
  return body;
}

void send_once(Attempt& attempt, const ServiceRequest& request, const GenerationOptions& options,
               Cancellation& cancellation, const std::function<void(std::string_view)>& on_text) {
  TextBatcher batcher(on_text, kTextInterval);
  ChatStream stream([&batcher](std::string_view piece) { batcher.add(piece); });
  attempt.control.on_tick = [&batcher] { batcher.flush_if_due(); };
  attempt.control.on_body = [&stream](std::string_view piece, std::string_view content_type) {
    return stream.feed(piece, content_type);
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

Result<Pictures> encode_pictures(const std::string& file_path, uint32_t box, const GenerationOptions& options) {
  auto target = file::encode_image_to_base64(file_path, box, box);
  if (!target) return with_context("Failed to read screenshot: ", target.error());
  if (!options.refinement) return Pictures{std::move(*target), ""};
  auto render = file::resample_to_png(options.refinement->render_png, [box](file::ImageSize size) {
    return file::scaled_size(size, {box, box});
  });
  if (!render) return with_context("Failed to read the rendered page: ", render.error());
  g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(render->data()), render->size());
  return Pictures{std::move(*target), encoded};
}

bool refuses_max_tokens(const RefusedReply& refused) {
  return refused.status == 400 && refused.body.find(kMaxCompletionTokens) != std::string::npos;
}

Result<json> generate(const std::string& file_path, const std::string& api_key, const std::string& prompt,
                      const GenerationOptions& options, Cancellation& cancellation,
                      const std::function<void(std::string_view)>& on_text) {
  if (cancellation.cancelled()) return fail(ErrorKind::Stopped, std::string(STOPPED_TEXT));
  const uint32_t box = static_cast<uint32_t>(options.image_size);
  auto pictures = encode_pictures(file_path, box, options);
  if (!pictures) return pictures.error();
  if (cancellation.cancelled()) return fail(ErrorKind::Stopped, std::string(STOPPED_TEXT));
  // A service on this machine may need no key: an empty key sends no Authorization header.
  std::string authorization_line;
  if (!api_key.empty()) {
    auto authorization = authorization_header(api_key);
    if (!authorization) return with_context(SEND_FAILURE_PREFIX, authorization.error());
    authorization_line = std::move(*authorization);
  }

  for (bool completion_tokens : {false, true}) {
    auto text = serialize_body(streaming_body(prompt, *pictures, options, completion_tokens));
    if (!text) return with_context(SEND_FAILURE_PREFIX, text.error());
    Attempt attempt;
    send_once(attempt, {chat_completions_url(), HttpMethod::Post, authorization_line, api_key, *text}, options,
              cancellation, on_text);
    if (attempt.control.cancelled || cancellation.cancelled()) return fail(ErrorKind::Stopped, std::string(STOPPED_TEXT));
    if (attempt.control.stalled) return fail(ErrorKind::Timeout, stall_text(options.stall_limit));
    if (!attempt.answer) {
      if (!completion_tokens && refuses_max_tokens(attempt.refused)) continue;
      return with_context(SEND_FAILURE_PREFIX, attempt.answer.error());
    }
    if (attempt.answer->finish_reason == "length") return fail(ErrorKind::TokenLimit, std::string(TOKEN_LIMIT_TEXT));
    return parse_model_answer(attempt.answer->content);
  }
  return fail(ErrorKind::Refused, std::string(SEND_FAILURE_PREFIX) + "the service refused both max_tokens and max_completion_tokens");
}

}  // namespace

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

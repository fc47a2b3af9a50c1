#include "openai/chat_stream.h"

#include "core/json_depth.h"
#include "openai/chat_reply.h"
#include "openai/service_error.h"

namespace nw::openai {
namespace {

using nlohmann::json;

constexpr std::string_view kDoneMarker = "[DONE]";

const json* first_choice(const json& event) {
  auto choices = event.find("choices");
  if (choices == event.end() || !choices->is_array() || choices->empty() || !choices->front().is_object()) {
    return nullptr;
  }
  return &choices->front();
}

// A refusal that arrives after a 200 status carries its cause in the error's code or type.
Error reported_error(const json& error) {
  std::string message = service_error_message(error);
  if (message.empty()) message = "the service reported an error";
  return fail(service_error_kind(error), "the chat-completion service reported an error: " + message);
}

}  // namespace

bool ChatStream::feed(std::string_view bytes, std::string_view content_type) {
  if (mode_ == Mode::Unknown) {
    // A service that ignores "stream" answers as it always does, with one body of another type.
    mode_ = content_type.find("text/event-stream") != std::string_view::npos ? Mode::Events : Mode::Whole;
  }
  if (mode_ == Mode::Whole) {
    whole_body_.append(bytes);
    return true;
  }
  parser_.feed(bytes, [this](std::string_view data) { take_event(data); });
  flush_text();
  return !failure_;
}

Result<ChatStream::Answer> ChatStream::finish() {
  if (mode_ != Mode::Events) {
    auto message = chat_message(whole_body_);
    if (!message) return message.error();
    // A service that ignores "stream" may refuse in a body sent with 200: an error, no message.
    if (message->content.is_null()) {
      if (const json error = error_member(whole_body_); !error.is_null()) return reported_error(error);
    }
    if (message->content.is_string()) on_text_(message->content.get_ref<const std::string&>());
    return Answer{std::move(message->content), std::move(message->finish_reason), message->usage};
  }
  parser_.finish([this](std::string_view data) { take_event(data); });
  flush_text();
  if (failure_) return *failure_;
  return Answer{content_, finish_reason_, usage_};
}

void ChatStream::take_event(std::string_view data) {
  if (done_ || failure_) return;
  if (data == kDoneMarker) {
    done_ = true;
    return;
  }
  json event = json_nesting_exceeds(data) ? json(json::value_t::discarded) : json::parse(data, nullptr, false);
  if (!event.is_object()) {
    failure_ =
        fail("error decoding response body: the chat-completion service sent an event that is not a JSON object");
    return;
  }
  if (auto error = event.find("error"); error != event.end() && !error->is_null()) {
    failure_ = reported_error(*error);
    return;
  }
  // The usage report comes in an event of its own, with no choices, just before [DONE].
  if (auto usage = event.find("usage"); usage != event.end() && usage->is_object()) {
    if (auto reported = token_usage(*usage)) usage_ = reported;
  }
  const json* choice = first_choice(event);
  if (choice == nullptr) return;
  if (auto delta = choice->find("delta"); delta != choice->end() && delta->is_object()) {
    auto content = delta->find("content");
    if (content != delta->end() && content->is_string()) content_.append(content->get_ref<const std::string&>());
  }
  if (auto reason = choice->find("finish_reason"); reason != choice->end() && reason->is_string()) {
    finish_reason_ = reason->get<std::string>();
  }
}

void ChatStream::flush_text() {
  if (sent_ == content_.size()) return;
  std::string_view piece = std::string_view(content_).substr(sent_);
  sent_ = content_.size();
  on_text_(piece);
}

}  // namespace nw::openai

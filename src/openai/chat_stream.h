#pragma once
// Reading a chat-completion answer as it arrives: server-sent events carrying
// choices[0].delta.content pieces, or, from a service that ignores "stream", one JSON body.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "openai/chat_reply.h"
#include "openai/sse_parser.h"

namespace nw::openai {

class ChatStream {
 public:
  using TextSink = std::function<void(std::string_view piece)>;
  explicit ChatStream(TextSink on_text) : on_text_(std::move(on_text)) {}

  // Takes the next piece of the body; the new content text it completes goes to the sink as one
  // piece. False when the stream reported an error or sent something that is not an event.
  // The reply's Content-Type tells an event stream from a whole reply.
  bool feed(std::string_view bytes, std::string_view content_type);
  // The end of the body: the message it carried, or the failure it reported.
  struct Answer {
    nlohmann::json content;  // a text for streams; whatever the body held for a whole reply
    std::string finish_reason;
    std::optional<TokenUsage> usage;  // when the service reported it (asked with stream_options)
  };
  Result<Answer> finish();

 private:
  enum class Mode { Unknown, Events, Whole };
  void take_event(std::string_view data);
  void flush_text();

  TextSink on_text_;
  Mode mode_ = Mode::Unknown;
  SseParser parser_;
  std::string whole_body_;
  std::string content_;
  size_t sent_ = 0;  // bytes of content_ already given to the sink
  std::string finish_reason_;
  std::optional<TokenUsage> usage_;
  bool done_ = false;
  std::optional<Error> failure_;
};

}  // namespace nw::openai

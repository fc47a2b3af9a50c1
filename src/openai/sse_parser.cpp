#include "openai/sse_parser.h"

namespace nw::openai {

void SseParser::feed(std::string_view bytes, const EventSink& on_event) {
  while (!bytes.empty()) {
    if (after_cr_ && bytes.front() == '\n') bytes.remove_prefix(1);  // the LF of a CRLF
    after_cr_ = false;
    size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      line_.append(bytes);
      return;
    }
    after_cr_ = bytes[end] == '\r';
    if (line_.empty()) {
      take_line(bytes.substr(0, end), on_event);
    } else {
      line_.append(bytes.substr(0, end));
      std::string line = std::move(line_);
      line_.clear();
      take_line(line, on_event);
    }
    bytes.remove_prefix(end + 1);
  }
}

void SseParser::finish(const EventSink& on_event) {
  if (!line_.empty()) {
    std::string line = std::move(line_);
    line_.clear();
    take_line(line, on_event);
  }
  dispatch(on_event);
}

void SseParser::take_line(std::string_view line, const EventSink& on_event) {
  if (line.empty()) {
    dispatch(on_event);
    return;
  }
  if (line.front() == ':') return;  // a comment, often sent to keep the connection open
  size_t colon = line.find(':');
  std::string_view field = line.substr(0, colon);
  if (field != "data") return;  // event, id, retry: of no use here
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (has_data_) data_.push_back('\n');
  data_.append(value);
  has_data_ = true;
}

void SseParser::dispatch(const EventSink& on_event) {
  if (!has_data_) return;
  std::string data = std::move(data_);
  data_.clear();
  has_data_ = false;
  on_event(data);
}

}  // namespace nw::openai

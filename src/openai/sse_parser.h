#pragma once
// A reader of server-sent events (text/event-stream) fed in pieces of any size, as they arrive.
#include <functional>
#include <string>
#include <string_view>

namespace nw::openai {

class SseParser {
 public:
  using EventSink = std::function<void(std::string_view data)>;

  // Reads `bytes` and calls `on_event` with the data of each event completed by them: the
  // values of its "data" lines joined by line feeds. Lines end in CRLF, LF or CR (a CRLF split
  // between two pieces counts once); comment lines (":...") and other fields are skipped;
  // events without data are not delivered.
  void feed(std::string_view bytes, const EventSink& on_event);

  // The end of the stream: an event whose closing blank line never came is delivered all the same.
  void finish(const EventSink& on_event);

 private:
  void take_line(std::string_view line, const EventSink& on_event);
  void dispatch(const EventSink& on_event);

  std::string line_;  // the line read so far
  std::string data_;  // the data of the open event
  bool has_data_ = false;
  bool after_cr_ = false;  // the last byte seen ended a line with CR
};

}  // namespace nw::openai

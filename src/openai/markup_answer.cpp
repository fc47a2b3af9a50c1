#include "openai/markup_answer.h"

#include <optional>

#include "core/ascii.h"
#include "core/json_depth.h"
#include "openai/openai.h"

namespace nw::openai {
namespace {

using nlohmann::json;

constexpr std::string_view kFence = "```";
// Words a model may put before its markup ("Here is the HTML:"): more than this is an answer in
// words that happens to hold a "<" somewhere.
constexpr size_t kLeadInLimit = 300;

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_tag_start(std::string_view text, size_t at) {
  if (at + 1 >= text.size() || text[at] != '<') return false;
  char next = text[at + 1];
  return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '!';
}

// The record when `text` is one JSON object with a `markup` text.
std::optional<json> markup_record(std::string_view text) {
  std::string cleaned = sanitize_json_in_openai_response(text);
  if (!cleaned.starts_with('{') || json_nesting_exceeds(cleaned)) return std::nullopt;
  json value = json::parse(cleaned, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto markup = value.find("markup");
  if (markup == value.end() || !markup->is_string()) return std::nullopt;
  *markup = clean_markup(markup->get_ref<const std::string&>());
  if (!value.contains("short_description")) value["short_description"] = "";
  return value;
}

// Undoes the JSON escapes a model wrote in a markup it did not escape whole.
std::string unescape_loosely(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        break;
      case '"':
      case '\\':
      case '/':
        out.push_back(next);
        break;
      default:
        out.push_back('\\');
        out.push_back(next);
    }
  }
  return out;
}

// A record whose markup text holds quotation marks the model did not escape ("markup": "<div
// class="p-4">..."), which no JSON reader takes: the markup is what lies between the member's
// opening quote and the quote before `, "short_description"` or the closing brace.
std::optional<json> loose_record(std::string_view text) {
  std::string cleaned = sanitize_json_in_openai_response(text);
  if (!cleaned.starts_with('{') || !cleaned.ends_with('}')) return std::nullopt;
  size_t key = cleaned.find("\"markup\"");
  if (key == std::string::npos) return std::nullopt;
  size_t at = cleaned.find_first_not_of(" \t\r\n", key + 8);
  if (at == std::string::npos || cleaned[at] != ':') return std::nullopt;
  at = cleaned.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string::npos || cleaned[at] != '"' || !is_tag_start(cleaned, at + 1)) return std::nullopt;
  size_t start = at + 1;
  size_t end = cleaned.rfind("\"short_description\"");
  end = end != std::string::npos && end > start ? cleaned.rfind('"', cleaned.rfind(',', end)) : cleaned.rfind('"');
  if (end == std::string::npos || end <= start) return std::nullopt;
  return json{{"markup", clean_markup(unescape_loosely(std::string_view(cleaned).substr(start, end - start)))},
              {"short_description", ""}};
}

json record_of(std::string markup) { return {{"markup", std::move(markup)}, {"short_description", ""}}; }

// The content of the first fenced block: from the line after the opening fence (whatever
// language it names) to the closing fence, or to the end of an answer that was cut off.
std::optional<std::string_view> fenced_content(std::string_view text) {
  size_t open = text.find(kFence);
  if (open == std::string_view::npos) return std::nullopt;
  size_t line_end = text.find('\n', open);
  if (line_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(line_end + 1);
  size_t close = rest.find(kFence);
  return trim(rest.substr(0, close));
}

// Markup written out: the answer itself when it starts with a tag, or what follows a short lead-in.
std::optional<std::string_view> plain_markup(std::string_view text) {
  if (is_tag_start(text, 0)) return text;
  for (size_t at = text.find('<'); at != std::string_view::npos && at <= kLeadInLimit; at = text.find('<', at + 1)) {
    if (is_tag_start(text, at) && (at == 0 || text[at - 1] == '\n')) return text.substr(at);
  }
  return std::nullopt;
}

// Where the tag `<name` (followed by a blank, `>` or `/`) starts in `lower`, from `from` on.
size_t find_tag(const std::string& lower, std::string_view name, size_t from = 0) {
  std::string open = "<" + std::string(name);
  for (size_t at = lower.find(open, from); at != std::string::npos; at = lower.find(open, at + 1)) {
    size_t after = at + open.size();
    if (after >= lower.size()) return std::string::npos;
    char c = lower[after];
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r') return at;
  }
  return std::string::npos;
}

size_t past_tag(const std::string& lower, size_t at) {
  size_t close = lower.find('>', at);
  return close == std::string::npos ? lower.size() : close + 1;
}

// An element loads Tailwind from another host: a <link> or <script> whose address is absolute
// (or protocol-relative) and names tailwind.
bool loads_remote_tailwind(std::string_view lower_tag) {
  if (lower_tag.find("tailwind") == std::string_view::npos) return false;
  return lower_tag.find("http://") != std::string_view::npos || lower_tag.find("https://") != std::string_view::npos ||
         lower_tag.find("\"//") != std::string_view::npos || lower_tag.find("'//") != std::string_view::npos;
}

std::string without_remote_tailwind(std::string markup) {
  for (std::string_view name : {"link", "script"}) {
    std::string lower = ascii_lower(markup);
    for (size_t at = find_tag(lower, name); at != std::string::npos; at = find_tag(lower, name, at)) {
      size_t end = past_tag(lower, at);
      if (!loads_remote_tailwind(std::string_view(lower).substr(at, end - at))) {
        at = end;
        continue;
      }
      if (name == "script") {
        size_t close = lower.find("</script>", end);
        if (close != std::string::npos) end = close + std::string_view("</script>").size();
      }
      while (end < lower.size() && (lower[end] == '\n' || lower[end] == '\r')) ++end;
      markup.erase(at, end - at);
      lower.erase(at, end - at);
    }
  }
  return markup;
}

// The <style> elements of a document's head, in order.
std::string head_styles(const std::string& markup, const std::string& lower, size_t body_at) {
  std::string styles;
  for (size_t at = find_tag(lower, "style"); at != std::string::npos && at < body_at;
       at = find_tag(lower, "style", at + 1)) {
    size_t close = lower.find("</style>", at);
    if (close == std::string::npos || close > body_at) break;
    size_t end = close + std::string_view("</style>").size();
    styles.append(markup, at, end - at).append("\n");
  }
  return styles;
}

// Content that ends as a document does, closing a body and a page it never opened (a small model
// that began with the page's content): those closing tags go, everything else stays.
std::string without_closing_wrappers(std::string markup) {
  std::string lower = ascii_lower(markup);
  for (std::string_view closing : {"</body", "</html"}) {
    for (size_t at = lower.find(closing); at != std::string::npos; at = lower.find(closing, at)) {
      size_t end = past_tag(lower, at);
      markup.erase(at, end - at);
      lower.erase(at, end - at);
    }
  }
  return markup;
}

// A whole document's body content; markup that is no document comes back as it is.
std::string body_content(std::string markup) {
  std::string lower = ascii_lower(markup);
  size_t body = find_tag(lower, "body");
  if (body != std::string::npos) {
    size_t start = past_tag(lower, body);
    size_t end = lower.find("</body>", start);
    std::string content(trim(std::string_view(markup).substr(start, end == std::string::npos ? end : end - start)));
    // The body's own attributes (mostly its classes: the page's background, font) stay on a
    // <div> around its content, so the page looks as the model drew it.
    std::string_view attributes = trim(std::string_view(markup).substr(body + 5, start - 1 - (body + 5)));
    if (attributes.ends_with('/')) attributes.remove_suffix(1);
    if (!attributes.empty()) content = "<div " + std::string(attributes) + ">\n" + content + "\n</div>";
    return head_styles(markup, lower, body) + content;
  }
  // A document without a body element: its <html> and <head> wrappers go, what they held stays.
  if (find_tag(lower, "html") == std::string::npos && lower.find("<!doctype") == std::string::npos) {
    return without_closing_wrappers(std::move(markup));
  }
  std::string styles;
  if (size_t head = find_tag(lower, "head"); head != std::string::npos) {
    size_t close = lower.find("</head>", head);
    size_t end = close == std::string::npos ? past_tag(lower, head) : close + std::string_view("</head>").size();
    styles = head_styles(markup, lower, end);
    markup.erase(head, end - head);
    lower.erase(head, end - head);
  }
  for (std::string_view wrapper : {"<!doctype", "<html", "</html"}) {
    if (size_t at = lower.find(wrapper); at != std::string::npos) {
      size_t end = past_tag(lower, at);
      markup.erase(at, end - at);
      lower.erase(at, end - at);
    }
  }
  return styles + std::string(trim(markup));
}

}  // namespace

std::string clean_markup(std::string_view markup) {
  return std::string(trim(body_content(without_remote_tailwind(std::string(markup)))));
}

MarkupAnswer read_markup_answer(std::string_view answer, bool component) {
  std::string_view text = trim(answer);
  if (auto record = markup_record(text)) return {AnswerShape::Record, std::move(*record), ""};
  if (auto record = loose_record(text)) return {AnswerShape::Record, std::move(*record), ""};
  if (auto fenced = fenced_content(text)) {
    if (auto record = markup_record(*fenced)) return {AnswerShape::Record, std::move(*record), ""};
    if (component && !fenced->empty()) return {AnswerShape::Markup, record_of(std::string(*fenced)), ""};
    if (auto markup = plain_markup(*fenced); markup && markup->data() == fenced->data()) {
      return {AnswerShape::Markup, record_of(clean_markup(*markup)), ""};
    }
  }
  if (component && text.find("export default") != std::string_view::npos) {
    return {AnswerShape::Markup, record_of(std::string(text)), ""};
  }
  if (auto markup = plain_markup(text)) return {AnswerShape::Markup, record_of(clean_markup(*markup)), ""};
  return {AnswerShape::Words, nullptr, std::string(text)};
}

}  // namespace nw::openai

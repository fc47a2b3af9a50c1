#include "openai/reply_shape.h"

#include <iterator>
#include <mutex>
#include <set>
#include <utility>

namespace nw::openai {
namespace {

std::mutex refused_mutex;
std::set<std::pair<std::string, std::string>>& refused_services() {
  static std::set<std::pair<std::string, std::string>> services;
  return services;
}

}  // namespace

std::optional<ReplyShape> reply_shape_named(std::string_view name) {
  if (name == "json") return ReplyShape::Record;
  if (name == "fenced") return ReplyShape::Fenced;
  if (name == "schema") return ReplyShape::Schema;
  if (name == "parts") return ReplyShape::Parts;
  return std::nullopt;
}

std::string_view reply_shape_name(ReplyShape shape) {
  switch (shape) {
    case ReplyShape::Record:
      return "json";
    case ReplyShape::Fenced:
      return "fenced";
    case ReplyShape::Schema:
      return "schema";
    case ReplyShape::Parts:
      return "parts";
  }
  return "fenced";
}

std::string shaped_instruction(std::string_view prompt, ReplyShape shape, const markup::Stack& stack,
                               std::string_view text_hint, int variant) {
  if (shape == ReplyShape::Parts) return std::string(stack.reply_format).append("\n").append(prompt);
  std::string text(prompt);
  if (!text_hint.empty()) {
    text.append("\n\nThe text in the picture, as read by OCR (use it for the words):\n").append(text_hint);
  }
  if (variant > 0) {
    text.append("\n\n").append(VARIANT_FOCUS[static_cast<size_t>(variant - 1) % std::size(VARIANT_FOCUS)]);
  }
  text.append("\n\n");
  if (shape != ReplyShape::Fenced) return text.append(stack.reply_format);
  if (!stack.code_instruction.empty()) text.append(stack.code_instruction).append("\n");
  if (stack.code_instruction.empty() && stack.editor_language == "html") return text.append(FENCED_REPLY_INSTRUCTION);
  return text.append("Answer with the code only, in one ```").append(stack.editor_language).append(" fenced block.");
  return text;
}

nlohmann::json markup_response_format() {
  nlohmann::json schema = {
      {"type", "object"},
      {"properties", {{"markup", {{"type", "string"}}}, {"short_description", {{"type", "string"}}}}},
      {"required", {"markup", "short_description"}},
      {"additionalProperties", false},
  };
  return {{"type", "json_schema"},
          {"json_schema", {{"name", "markup_reply"}, {"strict", true}, {"schema", std::move(schema)}}}};
}

bool response_format_refused(const std::string& url, const std::string& model) {
  std::lock_guard lock(refused_mutex);
  return refused_services().contains({url, model});
}

void remember_response_format_refused(const std::string& url, const std::string& model) {
  std::lock_guard lock(refused_mutex);
  refused_services().insert({url, model});
}

}  // namespace nw::openai

#include "openai/request_bodies.h"

#include "openai/openai.h"

namespace nw::openai {

namespace {
constexpr int kVisionMaxTokens = 3000;

nlohmann::json image_part(std::string_view base64_png) {
  std::string data_url;
  data_url.reserve(PNG_DATA_URL_PREFIX.size() + base64_png.size());
  data_url.append(PNG_DATA_URL_PREFIX).append(base64_png);
  return {{"type", "image_url"}, {"image_url", {{"url", std::move(data_url)}}}};
}
}  // namespace

std::string instruction_text(std::string_view prompt, const markup::Stack& stack) {
  std::string text;
  text.reserve(stack.reply_format.size() + 1 + prompt.size());
  text.append(stack.reply_format).append("\n").append(prompt);
  return text;
}

nlohmann::json text_request_body(std::string model, std::string instruction, std::string_view text) {
  // nlohmann::json objects keep their members sorted by name, which is the order sent.
  return {
      {"model", std::move(model)},
      {"messages", nlohmann::json::array({
                       {{"role", "system"}, {"content", std::move(instruction)}},
                       {{"role", "user"}, {"content", text}},
                   })},
  };
}

nlohmann::json vision_request_body(std::string model, std::string instruction, std::string_view base64_png) {
  nlohmann::json text_part = {{"type", "text"}, {"text", std::move(instruction)}};
  nlohmann::json message = {{"role", "user"},
                            {"content", nlohmann::json::array({std::move(text_part), image_part(base64_png)})}};
  return {
      {"model", std::move(model)},
      {"messages", nlohmann::json::array({std::move(message)})},
      {"max_tokens", kVisionMaxTokens},
  };
}

std::string refine_instruction_text(std::string_view prompt, std::string_view markup, const markup::Stack& stack) {
  std::string text = instruction_text(prompt, stack);
  text.append("\n\n").append(REFINE_INSTRUCTION).append("\n\nThe current markup:\n").append(markup);
  return text;
}

std::string convert_instruction_text(const markup::Stack& from, const markup::Stack& to) {
  std::string text("The user's message is code written as ");
  text.append(from.label)
      .append(". Write it as ")
      .append(to.label)
      .append(" so that it looks exactly the same: layout, sizes, spacing, colours, fonts and text.");
  return text;
}

nlohmann::json convert_request_body(std::string model, std::string instruction, std::string_view code,
                                    const Sampling& sampling) {
  nlohmann::json body = text_request_body(std::move(model), std::move(instruction), code);
  body["max_tokens"] = sampling.max_tokens;
  body["stream"] = true;
  if (sampling.temperature) body["temperature"] = *sampling.temperature;
  if (sampling.seed) body["seed"] = *sampling.seed;
  return body;
}

std::string differences_text(const std::vector<std::string>& differences) {
  std::string text;
  if (differences.empty()) return text;
  text.append(
      "\n\nMeasured differences of the second picture from the first, the largest first "
      "(positions in the first picture's pixels; colours as screenshot / render):");
  for (const std::string& line : differences) text.append("\n- ").append(line);
  return text;
}

nlohmann::json refine_request_body(std::string model, std::string instruction, std::string_view target_base64_png,
                                   std::string_view render_base64_png) {
  nlohmann::json body = vision_request_body(std::move(model), std::move(instruction), target_base64_png);
  body["messages"][0]["content"].push_back(image_part(render_base64_png));
  return body;
}

nlohmann::json streaming_request_body(std::string model, std::string text, std::string_view target_base64_png,
                                      std::string_view render_base64_png, const Sampling& sampling, bool words_first) {
  nlohmann::json content = nlohmann::json::array({image_part(target_base64_png)});
  if (!render_base64_png.empty()) content.push_back(image_part(render_base64_png));
  nlohmann::json words = {{"type", "text"}, {"text", std::move(text)}};
  content.insert(words_first ? content.begin() : content.end(), std::move(words));
  nlohmann::json body = {
      {"model", std::move(model)},
      {"messages", nlohmann::json::array({{{"role", "user"}, {"content", std::move(content)}}})},
      {"max_tokens", sampling.max_tokens},
      {"stream", true},
  };
  if (sampling.temperature) body["temperature"] = *sampling.temperature;
  if (sampling.seed) body["seed"] = *sampling.seed;
  return body;
}

Result<std::string> serialize_body(const nlohmann::json& body) {
  try {
    return body.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("request body is not valid UTF-8: ") + e.what());
  }
}

}  // namespace nw::openai

#include "main/generation_arguments.h"

#include <cmath>

#include "settings/service_settings.h"

namespace nw::main {
namespace {

using nlohmann::json;

const json* given(const ArgReader& args, std::string_view key) {
  const json* value = args.optional_member(key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

}  // namespace

Result<void> read_generation_arguments(const ArgReader& args, openai::GenerationOptions& options) {
  options.sampling.max_tokens = settings::current_service_settings().max_output_tokens;
  if (const json* shape = given(args, "replyShape")) {
    auto named = shape->is_string() ? openai::reply_shape_named(shape->get_ref<const std::string&>()) : std::nullopt;
    if (!named)
      return args.invalid("replyShape", "the reply shape must be \"json\", \"fenced\", \"schema\" or \"parts\"");
    options.shape = *named;
  }
  if (const json* temperature = given(args, "temperature")) {
    const double value = temperature->is_number() ? temperature->get<double>() : -1.0;
    if (!(value >= 0.0 && value <= 2.0)) return args.invalid("temperature", "the temperature must be from 0 to 2");
    options.sampling.temperature = value;
  }
  if (const json* seed = given(args, "seed")) {
    // Compared as a double: a number beyond 32 bits is refused before any cast.
    const double value = seed->is_number() ? seed->get<double>() : -1.0;
    if (!(value >= 0.0 && value <= 2147483647.0) || std::floor(value) != value) {
      return args.invalid("seed", "the seed must be a whole number from 0 to 2147483647");
    }
    options.sampling.seed = static_cast<int64_t>(value);
  }
  if (const json* variant = given(args, "variant")) {
    const double value = variant->is_number() ? variant->get<double>() : 0.0;
    if (!(value >= 1.0 && value <= 1000.0) || std::floor(value) != value) {
      return args.invalid("variant", "the variant must be a whole number from 1 to 1000");
    }
    options.variant = static_cast<int>(value);
  }
  if (const json* model = given(args, "model")) {
    if (!model->is_string() || model->get_ref<const std::string&>().empty())
      return args.invalid("model", "the model must be a name");
    options.model = model->get<std::string>();
  }
  return {};
}

}  // namespace nw::main

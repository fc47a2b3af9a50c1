#include "openai/openai.h"

namespace nw::openai {

Result<nlohmann::json> openai_request(std::string, std::string, std::string, std::string_view) {
  return fail("not available");
}
Result<nlohmann::json> openai_vision_request(std::string, std::string, std::string_view) {
  return fail("not available");
}
std::string sanitize_json_in_openai_response(std::string_view reply) { return std::string(reply); }
Result<nlohmann::json> image_to_notes(std::string, std::string, std::string) { return fail("not available"); }

}  // namespace nw::openai

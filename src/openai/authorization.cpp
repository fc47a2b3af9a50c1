#include "openai/authorization.h"

#include <algorithm>

namespace nw::openai {
namespace {

bool allowed_in_header_value(char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

}  // namespace

Result<std::string> authorization_header(std::string_view api_key) {
  if (!std::all_of(api_key.begin(), api_key.end(), allowed_in_header_value)) {
    return fail(
        "invalid value for the \"Authorization\" header: the API key holds a character that an HTTP header may not "
        "carry (only tab, space and visible ASCII are allowed)");
  }
  std::string header = "Authorization: Bearer ";
  header.append(api_key);
  return header;
}

}  // namespace nw::openai

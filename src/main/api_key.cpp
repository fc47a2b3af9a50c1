#include "main/api_key.h"

#include <utility>

#include "core/log.h"
#include "platform/secret_store.h"

namespace nw::main {

Result<nlohmann::json> load_api_key() {
  auto key = platform::secret_load_api_key();
  if (!key) {
    // The page treats an unreadable store like an empty one; the reason only goes to the log.
    log::program_logger().warn("{}", key.error().message);
    return nlohmann::json("");
  }
  return nlohmann::json(std::move(*key));
}

Result<nlohmann::json> store_api_key(const std::string& api_key) {
  auto stored = platform::secret_store_api_key(api_key);
  if (!stored) return stored.error();
  return nlohmann::json(nullptr);
}

}  // namespace nw::main

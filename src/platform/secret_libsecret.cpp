#include "platform/secret_store.h"

namespace nw::platform {

Result<std::string> secret_load_api_key() { return std::string{}; }
Result<void> secret_store_api_key(std::string_view) { return fail("the secret store is not available"); }

}  // namespace nw::platform

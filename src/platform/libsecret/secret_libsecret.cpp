// The API key as one password item of the application in the desktop's Secret Service,
// through libsecret's synchronous calls. The key travels as a binary secret so that its
// bytes come back exactly as stored. No message here is ever built from the key.
#include <glib.h>
#include <libsecret/secret.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/app_config.h"
#include "platform/secret_store.h"

namespace nw::platform {

namespace {

constexpr const char* kApplicationAttribute = "application";
constexpr const char* kItemLabel = "Notewick API key";
constexpr const char* kContentType = "text/plain";

const std::string kApplication{config::IDENTIFIER};
const std::string kSchemaName = kApplication + ".ApiKey";

// Lookups match the application's identifier and the schema name (kept by libsecret as the
// attribute "xdg:schema"), so items of other programs carrying the same attribute stay untouched.
const SecretSchema* api_key_schema() {
  static const SecretSchema* const schema = secret_schema_new(
      kSchemaName.c_str(), SECRET_SCHEMA_NONE, kApplicationAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return schema;
}

std::string describe(const char* what, const GError* error) {
  std::string text = std::string("Unable to ") + what + " the secret service: ";
  text += error != nullptr && error->message != nullptr ? error->message : "unknown error";
  return text;
}

// GLib's check refuses NUL bytes, yet U+0000 is valid UTF-8: check the runs between them.
bool is_utf8(std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = text.find('\0', start);
    const std::size_t end = nul == std::string_view::npos ? text.size() : nul;
    if (!g_utf8_validate_len(text.data() + start, end - start, nullptr)) return false;
    if (nul == std::string_view::npos) return true;
    start = nul + 1;
  }
}

Result<void> clear_api_key() {
  g_autoptr(GError) error = nullptr;
  // FALSE without an error means there was nothing to remove, which is what was asked.
  secret_password_clear_sync(api_key_schema(), nullptr, &error, kApplicationAttribute, kApplication.c_str(), nullptr);
  if (error) return fail(ErrorKind::Io, describe("remove the API key from", error));
  return {};
}

}  // namespace

Result<std::string> secret_load_api_key() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretValue) value = secret_password_lookup_binary_sync(
      api_key_schema(), nullptr, &error, kApplicationAttribute, kApplication.c_str(), nullptr);
  if (error) return fail(ErrorKind::Io, describe("read the API key from", error));
  if (!value) return std::string{};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string key(bytes, length);
  // The item may have been written by another tool; the key has to be text for the pages.
  if (!is_utf8(key)) {
    return fail("Unable to read the API key from the secret service: the stored key is not UTF-8 text");
  }
  return key;
}

Result<void> secret_store_api_key(std::string_view key) {
  if (key.empty()) return clear_api_key();
  g_autoptr(SecretValue) value = secret_value_new(key.data(), static_cast<gssize>(key.size()), kContentType);
  g_autoptr(GError) error = nullptr;
  secret_password_store_binary_sync(api_key_schema(), SECRET_COLLECTION_DEFAULT, kItemLabel, value, nullptr, &error,
                                    kApplicationAttribute, kApplication.c_str(), nullptr);
  if (error) return fail(ErrorKind::Io, describe("store the API key in", error));
  return {};
}

}  // namespace nw::platform

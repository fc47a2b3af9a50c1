#include "platform/portal/kglobalaccel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace nw::platform::portal {

namespace {

constexpr const char* kBusName = "org.kde.kglobalaccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
constexpr int kKeyMask = 0x01FFFFFF;
constexpr int kFirstFunctionKey = 0x01000030;  // Qt::Key_F1
constexpr int kLastFunctionKey = 0x01000052;   // Qt::Key_F35

// In the order Qt writes them.
constexpr std::array<std::pair<int, const char*>, 4> kModifiers{{
    {0x10000000, "Meta"},
    {0x04000000, "Ctrl"},
    {0x08000000, "Alt"},
    {0x02000000, "Shift"},
}};

std::string key_name(int key) {
  if (key > 0x20 && key < 0x7F) return std::string(1, static_cast<char>(key));
  if (key >= kFirstFunctionKey && key <= kLastFunctionKey) return "F" + std::to_string(key - kFirstFunctionKey + 1);
  return {};
}

// kglobalaccel's object for a component: its unique name with every character outside
// [A-Za-z0-9_] written as '_'.
std::string component_path(std::string_view component) {
  std::string path = "/component/";
  for (char c : component) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    path += plain ? c : '_';
  }
  return path;
}

struct Asked {
  std::string id;
  std::function<void(std::optional<std::vector<int>>)> answer;
};

void on_infos(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) return asked->answer(std::nullopt);
  g_autoptr(GVariant) infos = g_variant_get_child_value(reply, 0);
  asked->answer(kglobalaccel_active_keys(infos, asked->id));
}

}  // namespace

std::optional<std::vector<int>> kglobalaccel_active_keys(GVariant* infos, std::string_view id) {
  if (!infos || !g_variant_is_of_type(infos, G_VARIANT_TYPE("a(ssssssaiai)"))) return std::nullopt;
  const size_t count = g_variant_n_children(infos);
  for (size_t i = 0; i < count; ++i) {
    g_autoptr(GVariant) info = g_variant_get_child_value(infos, i);
    const char* name = nullptr;
    g_variant_get_child(info, 0, "&s", &name);
    if (id != name) continue;
    g_autoptr(GVariant) active = g_variant_get_child_value(info, 6);
    size_t listed = 0;
    const auto* codes = static_cast<const int32_t*>(g_variant_get_fixed_array(active, &listed, sizeof(int32_t)));
    std::vector<int> keys;
    for (size_t k = 0; k < listed; ++k) {
      if (codes[k] != 0) keys.push_back(codes[k]);
    }
    return keys;
  }
  return std::nullopt;
}

std::string qt_key_text(int key) {
  std::string name = key_name(key & kKeyMask);
  if (name.empty()) return {};
  std::string text;
  for (const auto& [bit, modifier] : kModifiers) {
    if ((key & bit) != 0) text += std::string(modifier) + "+";
  }
  return text + name;
}

void ask_kglobalaccel(GDBusConnection* bus, std::string_view component, std::string_view id,
                      std::function<void(std::optional<std::vector<int>>)> answer) {
  // Owned by on_infos from here, which the call always runs once.
  auto asked = std::make_unique<Asked>(Asked{std::string(id), std::move(answer)});
  g_dbus_connection_call(bus, kBusName, component_path(component).c_str(), kComponentInterface, "allShortcutInfos",
                         nullptr, G_VARIANT_TYPE("(a(ssssssaiai))"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
                         on_infos, asked.release());
}

}  // namespace nw::platform::portal

// What kglobalaccel's answers say is bound, and how its keys are named to the user.
#include "platform/portal/kglobalaccel.h"

#include <gtest/gtest.h>

namespace nw::platform::portal {
namespace {

TEST(KGlobalAccelTest, NamesKeysAsKdeDoes) {
  const std::pair<int, const char*> cases[] = {
      {0x14000041, "Meta+Ctrl+A"},  // the preferred Super+Ctrl+A
      {0x08000000 | 0x0100003B, "Alt+F12"},
      {0x1E000000 | 0x5A, "Meta+Ctrl+Alt+Shift+Z"},
      {0x04000000 | 0x31, "Ctrl+1"},
      {0x41, "A"},
      {0x04000000 | 0x01000000, ""},  // Escape: no plain name here, the desktop's text is kept
      {0x04000000, ""},               // a modifier alone
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(qt_key_text(key), text) << std::hex << key;
}

// allShortcutInfos' entries: name, friendly name, component, its friendly name, context, its
// friendly name, the active keys (0: none), the default keys.
GVariant* infos(std::initializer_list<std::pair<const char*, std::vector<int32_t>>> shortcuts) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(ssssssaiai)"));
  for (const auto& [name, active] : shortcuts) {
    const int32_t preferred = 0x14000041;
    g_variant_builder_add(
        &list, "(ssssss@ai@ai)", name, "Capture a screen region", "notewick", "notewick", "default", "Default Context",
        g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, active.data(), active.size(), sizeof(int32_t)),
        g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, &preferred, 1, sizeof(int32_t)));
  }
  return g_variant_ref_sink(g_variant_builder_end(&list));
}

TEST(KGlobalAccelTest, ReadsTheActiveKeysOfTheShortcutNotItsDefault) {
  struct Case {
    const char* name;
    GVariant* answer;
    std::optional<std::vector<int>> expected;
  };
  const Case cases[] = {
      // What KWin's own Meta+Ctrl+A leaves us: the default listed, no active key.
      {"taken", infos({{"capture-region", {0}}}), std::vector<int>{}},
      {"bound", infos({{"other", {0x41}}, {"capture-region", {0x14000041}}}), std::vector<int>{0x14000041}},
      {"two keys", infos({{"capture-region", {0, 0x0100003B}}}), std::vector<int>{0x0100003B}},
      {"not listed", infos({{"other", {0x41}}}), std::nullopt},
      {"another type", g_variant_ref_sink(g_variant_new_string("a(ssssssaiai)")), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kglobalaccel_active_keys(c.answer, "capture-region"), c.expected) << c.name;
    g_variant_unref(c.answer);
  }
  EXPECT_EQ(kglobalaccel_active_keys(nullptr, "capture-region"), std::nullopt);
}

}  // namespace
}  // namespace nw::platform::portal

#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

// Linked only into the test binary, which the end-to-end tests drive over WebDriver.
bool automation_allowed() { return true; }

// Each test launch may name its own instance (NOTEWICK_TEST_APP_ID), so that parallel launches
// on one session bus stay apart unless a test means them to meet.
std::string application_id(const std::string& identifier) {
  const char* chosen = g_getenv("NOTEWICK_TEST_APP_ID");
  if (chosen && g_application_id_is_valid(chosen)) return chosen;
  return identifier + ".Test";
}

}  // namespace nw::platform

#include "screenshot/screenshot_path.h"

namespace nw::screenshot {

Result<std::filesystem::path> get_screenshot_path() { return fail("not available"); }

}  // namespace nw::screenshot

#include "screenshot/selection_coords.h"

namespace nw::screenshot {

Result<SelectionCoords> decode_selection_coords(const nlohmann::json&) { return fail("not available"); }
platform::CaptureRect capture_rect_from(const SelectionCoords&) { return {}; }

}  // namespace nw::screenshot

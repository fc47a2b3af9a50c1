#pragma once
// The selected rectangle as sent by the overlay page.
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/capture.h"

namespace nw::screenshot {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

struct SelectionCoords {
  Point origin;
  Point target;
};

// Accepts {"origin":[x,y],"target":[x,y]} (other members ignored) or [[x,y],[x,y]];
// coordinates must be integers within signed 32 bits. The error is the decoder's reason.
Result<SelectionCoords> decode_selection_coords(const nlohmann::json& value);

// Orders the corners: left/top are the smaller values, width/height the absolute differences.
platform::CaptureRect capture_rect_from(const SelectionCoords& coords);

}  // namespace nw::screenshot

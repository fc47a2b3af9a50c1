#pragma once
// The pixels around a point of the covered screen, for the overlay page's magnifier: cut from the
// still the overlay shows, or from one grab taken as it showed where the screen is live under it.
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/image.h"

namespace nw::overlay {

// The square of 2 * `radius` + 1 device pixels of `image` centred on the pixel under the point
// (`x`, `y`) (in points; `pixels_per_point` maps them onto the image):
// {"x", "y" (that pixel, in device pixels), "size", "pixels": rows top to bottom of 0xRRGGBB, -1
// outside the image}. `image` may be a part of the screen, whose top-left pixel is (`left`, `top`).
nlohmann::json sample_around(const platform::RgbaImage& image, double pixels_per_point, double x, double y, int radius,
                             int64_t left = 0, int64_t top = 0);

// The device pixel under the point (`x`, `y`).
int64_t device_pixel(double points, double pixels_per_point);

}  // namespace nw::overlay

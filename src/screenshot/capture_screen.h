#pragma once
// Captures the selected rectangle of the main display and saves it as a PNG file.
#include <filesystem>
#include <string>

#include "core/result.h"
#include "platform/capture.h"
#include "screenshot/selection_coords.h"
#include "screenshot/settled_grab.h"

namespace nw::screenshot {

// Writes the rectangle as an 8-bit RGBA PNG at its captured (device-pixel) size. An empty
// rectangle captures nothing and writes nothing: the value then is false, otherwise true.
// The file appears complete or not at all.
Result<bool> capture_screen(const SelectionCoords& coords, const std::filesystem::path& path);

// The same from a source read on the main thread beforehand: no main-thread hop. The file
// records the source's scale.
Result<bool> capture_screen(const platform::CaptureSource& source, const SelectionCoords& coords,
                            const std::filesystem::path& path);

// The same once the region has stopped changing on screen (see `grab_when_settled`).
Result<bool> capture_screen_settled(const platform::CaptureSource& source, const SelectionCoords& coords,
                                    const std::filesystem::path& path, const SettleTimes& settle);

// Writes `image` to `path` as an 8-bit RGBA PNG through a temporary file in the same folder,
// recording the display scale it was captured at.
Result<void> write_png(const platform::RgbaImage& image, const std::filesystem::path& path, double scale = 1);

// The scale as the file records it: "2", "1.5".
std::string scale_text(double scale);

}  // namespace nw::screenshot

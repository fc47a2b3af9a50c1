#pragma once
// Grabbing a region of a composited screen once the compositor has stopped changing it.
#include <chrono>
#include <functional>

#include "core/result.h"
#include "platform/capture.h"

namespace nw::screenshot {

using RectGrab = std::function<Result<platform::RgbaImage>(const platform::CaptureRect&)>;

struct SettleTimes {
  std::chrono::milliseconds quiet{60};     // unchanged for this long counts as settled
  std::chrono::milliseconds limit{1500};   // the latest grab is taken after this, settled or not
  std::chrono::milliseconds interval{16};  // between grabs: about a frame
  // The quiet counts only from the first change (a window that must go away first); without a
  // change the wait runs to `limit`.
  bool change_expected = false;
};

// Grabs `rect` again and again until two grabs `quiet` apart are the same, and returns the last.
// A compositor that paints late (a busy machine) shows the old frame for a while: the region must
// stop changing before it counts. A failed grab ends the wait with its error.
Result<platform::RgbaImage> grab_when_settled(const RectGrab& grab, const platform::CaptureRect& rect,
                                              const SettleTimes& times);

}  // namespace nw::screenshot

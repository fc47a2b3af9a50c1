#pragma once
// The calibration set: three kinds of page, each with the candidates a person orders the same way
// (the same page; lines wrapped otherwise; moved a few pixels; one word changed; one colour
// changed; one block missing; the layout changed; another page). Plain CSS, so that Chromium draws
// the screenshot without our stack's runtime.
#include <string>
#include <vector>

namespace nw::fidelity::calibration {

enum class Variant { Same, Rewrapped, Offset, WordChanged, ColourChanged, BlockMissing, LayoutChanged };

struct Kind {
  const char* name;
  std::string (*page)(Variant);
};

std::string sign_in(Variant v);
std::string dashboard(Variant v);
std::string landing(Variant v);

inline const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {{"sign-in form", sign_in}, {"dashboard", dashboard}, {"landing page", landing}};
  return all;
}

}  // namespace nw::fidelity::calibration

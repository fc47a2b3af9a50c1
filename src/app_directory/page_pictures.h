#pragma once
// A result made from several screenshots into one page is kept with the first of them, as any
// result; results/<first>.pictures.json names them all in order and says what they are, so that
// the page can be scored against each and previewed at each one's width.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.h"

namespace nw::app_directory {

inline constexpr std::string_view PAGE_PICTURES_SUFFIX = ".pictures.json";

// Keeps `screenshots` (paths of the screenshot folder, the first holds the result) and whether
// they are parts of one page (else the same page at different widths).
Result<void> keep_page_pictures(const std::vector<std::string>& screenshots, bool parts);

// The result of `screenshot` is of it alone again (a generation from it alone replaced it).
void forget_page_pictures(const std::string& screenshot);

// {"arrangement": "widths" | "parts", "screenshots": [paths, the first first]} for the result of
// `screenshot`, those no longer in the folder left out; null when it is of one screenshot (or
// only it is left).
Result<nlohmann::json> page_pictures(const std::string& screenshot);

}  // namespace nw::app_directory

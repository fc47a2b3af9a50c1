#pragma once
// Text placed inside a script or style element of a document we write: such an element ends at
// the first "</script" or "</style" in its text, wherever it stands.
#include <string>
#include <string_view>

namespace nw::markup {

// Every "</script" (any case) written "<\/script", which means the same inside a script's strings.
std::string inline_script_text(std::string_view script);

// Every "</" written "<\/", so that no class name a markup made up can end the style element.
std::string inline_style_text(std::string_view css);

}  // namespace nw::markup

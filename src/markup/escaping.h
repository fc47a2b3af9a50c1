#pragma once
// Text placed inside a script or style element of a document we write: such an element ends at
// the first "</script" or "</style" in its text, wherever it stands. And plain text in an element
// or attribute value of one.
#include <string>
#include <string_view>

namespace nw::markup {

// Every "</script" (any case) written "<\/script", which means the same inside a script's strings.
std::string inline_script_text(std::string_view script);

// Every "</" written "<\/", so that no class name a markup made up can end the style element.
std::string inline_style_text(std::string_view css);

// "&", "<", ">" and '"' as character references: the text reads as it is, as content or as a
// quoted attribute's value.
std::string html_text(std::string_view text);

}  // namespace nw::markup

#pragma once
// The back end's one repair for text that must be UTF-8 (paths in listings and URLs, error
// texts quoting outside input, JSON sent to pages).
#include <string>
#include <string_view>

namespace nw {

// `bytes` with each maximal ill-formed subsequence replaced by one U+FFFD, the substitution
// that browsers' decoders make ("a\xE2\x82.png" gives "a\uFFFD.png"). Valid input comes back as is.
std::string to_valid_utf8(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 as it is (to_valid_utf8 would change nothing): lets a
// caller keep a string it owns instead of copying it.
bool is_valid_utf8(std::string_view bytes);

}  // namespace nw

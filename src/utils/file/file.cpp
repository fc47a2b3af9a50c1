#include "utils/file/file.h"

namespace nw::file {

Result<std::string> encode_image_to_base64(std::string_view, uint32_t, uint32_t) { return fail("not available"); }

}  // namespace nw::file

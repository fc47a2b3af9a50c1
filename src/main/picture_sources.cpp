#include "main/picture_sources.h"

#include <fcntl.h>
#include <glib.h>

#include <vector>

#include "core/owned.h"
#include "markup/picture_regions.h"
#include "platform/picture_crops.h"
#include "utils/file/picture_crop.h"

namespace nw::main {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPageFolderSuffix = "-pictures";

std::string escaped_path(const std::string& path) {
  g_autofree char* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
  return escaped;
}

}  // namespace

std::string markup_with_crops(const std::string& markup, const std::string& screenshot_path) {
  // Without a screenshot the address names none: refused, it is drawn as a placeholder.
  const std::string name = screenshot_path.empty() ? "" : fs::path(screenshot_path).filename().string();
  return markup::with_picture_sources(markup, [&name](const markup::PictureRegion& region, size_t) {
    const markup::PictureBox& box = region.box;
    return platform::picture_crop_address(name, box.x, box.y, box.width, box.height);
  });
}

Result<ExportedPictures> export_pictures(const std::string& markup, const std::string& screenshot_path,
                                         const std::string& name, const markup::Stack& stack) {
  ExportedPictures pictures{markup, {}};
  if (screenshot_path.empty() || markup::picture_regions(markup).empty()) return pictures;
  const bool project = stack.export_layout == markup::ExportLayout::ViteProject;
  const std::string folder =
      project ? "public/pictures" : fs::path(name).stem().string() + std::string(kPageFolderSuffix);
  const std::string address_prefix = project ? "/pictures/" : escaped_path(folder) + "/";
  UniqueFd fd(::open(screenshot_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fail(ErrorKind::Io, "The screenshot's pictures could not be read");
  pictures.markup = markup::with_picture_sources(markup, [&](const markup::PictureRegion& region, size_t) {
    const markup::PictureBox& box = region.box;
    auto png = file::picture_crop_png(fd.get(), box.x, box.y, box.width, box.height);
    if (!png) return std::string();
    const std::string file = "picture-" + std::to_string(pictures.files.size() + 1) + ".png";
    pictures.files.push_back({folder + "/" + file, std::move(*png)});
    return address_prefix + file;
  });
  return pictures;
}

}  // namespace nw::main

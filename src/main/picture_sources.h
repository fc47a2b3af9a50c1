#pragma once
// The picture regions of a result (markup/picture_regions.h) filled from its screenshot: for the
// preview and the score, addresses of the crops the markup context serves; for an export, files
// written beside it.
#include <string>
#include <vector>

#include "core/result.h"
#include "markup/export_project.h"
#include "markup/stack.h"

namespace nw::main {

// `markup` with each region's address the crop of the screenshot at `screenshot_path` that the
// preview and the renderer are served (with no screenshot named, an address that is refused, so
// the page draws its placeholder).
std::string markup_with_crops(const std::string& markup, const std::string& screenshot_path);

// What an export carries for the regions: the markup naming the crops, and the crops' files.
struct ExportedPictures {
  std::string markup;
  std::vector<markup::ProjectFile> files;  // relative to the folder the export is written in
};

// The crops of `markup`'s regions from the screenshot, for an export named `name` (its file name,
// or a project's folder name): a page's beside it in the folder <stem>-pictures, a project's in
// its public/pictures. A region whose box is outside the screenshot keeps its own address (the
// page draws a placeholder for it).
Result<ExportedPictures> export_pictures(const std::string& markup, const std::string& screenshot_path,
                                         const std::string& name, const markup::Stack& stack);

}  // namespace nw::main

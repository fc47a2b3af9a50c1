// A component stack's result as a minimal Vite project: package.json with pinned versions,
// index.html, the component, its entry, and Tailwind set up, so that `npm install && npm run
// build` makes a page that looks like the preview.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "markup/stack.h"

namespace nw::markup {

struct ProjectFile {
  std::string path;  // relative to the project's folder, "/" between parts
  std::string content;
};

// The project's files for `markup` written in `stack`; `name` goes into package.json (made a
// valid package name), `title` into index.html's title. Empty for a stack whose layout is not a
// Vite project.
std::vector<ProjectFile> vite_project(const Stack& stack, std::string_view markup, std::string_view name,
                                      std::string_view title = "Document");

// `name` as an npm package name: lower case letters, digits, "-", "." and "_", not starting with
// "." or "_"; "notewick-export" when nothing is left.
std::string package_name(std::string_view name);

}  // namespace nw::markup

#pragma once
// Deleting and renaming a screenshot together with what is kept for it (its result, versions, the
// score's reading and the cached thumbnails).
// A deletion first puts the files aside, so that it can be undone for a while.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::app_directory {

// The file name a screenshot may be renamed to: `wanted` with surrounding spaces trimmed and
// ".png" added unless it ends so. Refused: empty, a folder part ('/'), a dot first (hidden files,
// "." and ".."), a NUL or control character, text that is not UTF-8, more than 255 bytes.
Result<std::string> screenshot_name_from(std::string_view wanted);

// Renames the screenshot (a file of the screenshot folder) and its result files; never replaces a
// file already there. Answers the new path.
Result<std::filesystem::path> rename_screenshot(const std::filesystem::path& screenshot, std::string_view wanted);

// Moves the screenshot and its result files aside; answers the token that brings them back.
Result<std::string> put_screenshot_aside(const std::filesystem::path& screenshot);

// Puts the files of `token` back where they were; answers the screenshot's path.
Result<std::filesystem::path> bring_screenshot_back(std::string_view token);

// Removes the files of `token` for good (the time to undo has passed).
Result<void> remove_put_aside(std::string_view token);

// Removes everything still put aside: at start-up, a deletion whose undo time passed while the
// program was not running.
void remove_everything_put_aside();

}  // namespace nw::app_directory

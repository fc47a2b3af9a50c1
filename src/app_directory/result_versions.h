#pragma once
// Earlier results of a screenshot, kept beside its result file as
// results/<screenshot file name>.versions.json: every version's markup and score, and which one
// is current. The result file itself always holds the current version's markup, so it is what
// opens; a result saved before versions were kept counts as a single version.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "markup/stack.h"

namespace nw::app_directory {

inline constexpr std::string_view VERSIONS_SUFFIX = ".versions.json";
// The largest versions file read or written: the oldest versions make way beyond it.
inline constexpr size_t MAX_VERSIONS_BYTES = size_t(64) << 20;

// The bound writes keep to, MAX_VERSIONS_BYTES unless a test lowers it (reads keep the constant).
size_t& versions_write_bound();

// Where a version came from: an answer of the model, or the user's edit of the version before.
enum class VersionOrigin { Answer, Edit };

// Whether a new version becomes the current one, or is kept beside it (an answer that arrived
// while the user worked on the current one). Without a current version it becomes current anyway.
enum class VersionPlace { Current, Aside };

// The `add_result_version` command: `markup` becomes the newest version and the current one
// (written to the result file too), with its score when known and its stack's id, and the model's
// short description of the page when it gave one. A versions file that cannot be read is set aside
// as "<name>.damaged" rather than overwritten. Value: the listing below.
Result<nlohmann::json> add_result_version(std::string_view screenshot_path, std::string_view markup,
                                          std::optional<double> score, VersionOrigin origin = VersionOrigin::Answer,
                                          std::string_view stack = markup::default_stack().id,
                                          std::string_view label = "", VersionPlace place = VersionPlace::Current,
                                          std::string_view description = "");

// The most bytes of a version's label kept (cut between UTF-8 characters).
inline constexpr size_t MAX_VERSION_LABEL_BYTES = 120;

// The `list_result_versions` command: [{id, score (null when not scored), savedAt, stack, current,
// edited, and label and description when it has them (an edit's instruction, the model's short
// description of the page; versions kept before descriptions were have none)}], newest first; [] when the screenshot
// has no result.
Result<nlohmann::json> list_result_versions(std::string_view screenshot_path);

// The `restore_result_version` command: version `id` becomes the current one (the others stay).
// Value: {markup, versions: the listing}.
Result<nlohmann::json> restore_result_version(std::string_view screenshot_path, int64_t id);

// An edit of the current result: the current version takes `markup`, its score forgotten.
// Nothing happens without a readable versions file (the result file alone is the version).
Result<void> update_current_version(std::string_view screenshot_path, std::string_view markup);

// The score of the current version, recorded when its markup is `markup` (else nothing changes:
// the score was for a markup since replaced, or for a candidate never kept).
Result<void> record_current_score(std::string_view screenshot_path, std::string_view markup, double score);

}  // namespace nw::app_directory

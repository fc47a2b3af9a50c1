#include "platform/file_drop.h"

#include <gtest/gtest.h>

#include <string>

namespace nw::platform {
namespace {

// Each step of a sequence: the drag's list arriving (with its files) or the drag dropped, and
// the files taken in at that step, if any.
struct Step {
  enum { List, Drop } what;
  int drag;  // 1, 2: two drags with different addresses
  FileDropNotes::Offer offer;
  std::optional<FileDropNotes::Offer> taken;
};

TEST(FileDropNotes, TakesTheDroppedDragsOwnFilesOnce) {
  const FileDropNotes::Offer a{{"/home/u/a.png", "/home/u/b.png"}, {}};
  const FileDropNotes::Offer b{{"/home/u/c.jpg"}, {"https://example.com/d.png"}};
  const FileDropNotes::Offer none;
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"list, then drop", {{Step::List, 1, a, {}}, {Step::Drop, 1, {}, a}}},
      {"a fast drop before its list", {{Step::Drop, 1, {}, {}}, {Step::List, 1, a, a}}},
      {"the list again after the drop is no second drop",
       {{Step::List, 1, a, {}}, {Step::Drop, 1, {}, a}, {Step::List, 1, a, {}}, {Step::Drop, 2, {}, {}}}},
      {"a drag that left, then another dropped",
       {{Step::List, 1, a, {}}, {Step::List, 2, b, {}}, {Step::Drop, 2, {}, b}}},
      {"another drag with no file list dropped takes nothing of the one before",
       {{Step::List, 1, a, {}}, {Step::Drop, 2, {}, {}}, {Step::List, 1, a, {}}}},
      {"a drop whose list never came is forgotten by the next drag",
       {{Step::Drop, 1, {}, {}}, {Step::List, 2, b, {}}, {Step::List, 1, a, {}}, {Step::Drop, 1, {}, a}}},
      {"a list of nothing", {{Step::List, 1, none, {}}, {Step::Drop, 1, {}, none}}},
  };
  const int drags[3] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileDropNotes notes;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      const FileDropNotes::Drag drag = &drags[step.drag];
      auto taken = step.what == Step::List ? notes.listed(drag, step.offer) : notes.dropped(drag);
      EXPECT_EQ(taken, step.taken);
    }
  }
}

}  // namespace
}  // namespace nw::platform

#include "fidelity/measures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "fidelity/regions.h"

namespace nw::fidelity {
namespace {

// Fitted to the calibration set (fidelity_calibration_test.cpp, bench/fidelity/fit.py).
constexpr double kLayoutWeight = 1.75;
constexpr double kTextWeight = 0.25;
constexpr double kColourWeight = 0.2;
constexpr double kVisualWeight = 0.3;

constexpr double kSamePlace = 4;    // px of offset that cost nothing
constexpr double kFarOff = 60;      // px beyond kSamePlace at which a matched thing counts as lost
constexpr float kSameColour = 3;    // CIEDE2000 below which two colours are the same to a person
constexpr float kOtherColour = 20;  // and from which they are simply different
constexpr double kUnmatchedCost = 2;
constexpr int kReported = 6;  // px of offset, and CIEDE2000, worth a line in the list

// Text compared as a person reads it: letters and digits, case ignored, end punctuation dropped.
std::string normalised(const std::string& text) {
  size_t first = 0, last = text.size();
  auto punct = [](char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; };
  while (first < last && punct(text[first])) ++first;
  while (last > first && punct(text[last - 1])) --last;
  std::string out = text.substr(first, last - first);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

double weight_of(const Box& box) { return std::sqrt(double(std::max(box.area(), 1L))); }

double centre_distance(const Box& a, const Box& b) {
  return std::hypot((a.x + a.w / 2.0) - (b.x + b.w / 2.0), (a.y + a.h / 2.0) - (b.y + b.h / 2.0));
}

// Gentle for the few pixels another engine or a re-wrapped line above moves things, then steeper:
// 6 px 0.99, 12 px 0.95, 24 px 0.81, 36 px 0.58, 64 px 0.
double closeness(double offset) {
  const double beyond = std::clamp((offset - kSamePlace) / kFarOff, 0.0, 1.0);
  return 1.0 - std::pow(beyond, 1.5);
}

double colour_likeness(float difference) {
  return std::clamp(1.0 - (difference - kSameColour) / (kOtherColour - kSameColour), 0.0, 1.0);
}

struct Candidate {
  size_t target, render;
  double cost;
};

// One-to-one, cheapest first.
std::pair<std::vector<int>, std::vector<int>> assign(std::vector<Candidate> candidates, size_t targets,
                                                     size_t renders) {
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
  std::vector<int> to_render(targets, -1), to_target(renders, -1);
  for (const Candidate& c : candidates) {
    if (to_render[c.target] >= 0 || to_target[c.render] >= 0) continue;
    to_render[c.target] = int(c.render);
    to_target[c.render] = int(c.target);
  }
  return {std::move(to_render), std::move(to_target)};
}

struct WordMatch {
  std::vector<std::string> target_text, render_text;
  std::vector<int> to_render, to_target;
};

// Words of like text, wherever they are (a re-wrapped line moves words far), the nearest first.
WordMatch match_words(const PageLayout& target, const PageLayout& render) {
  WordMatch m;
  for (const Word& w : target.words) m.target_text.push_back(normalised(w.text));
  for (const Word& w : render.words) m.render_text.push_back(normalised(w.text));
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < target.words.size(); ++i) {
    const std::string& a = m.target_text[i];
    for (size_t j = 0; j < render.words.size(); ++j) {
      const std::string& b = m.render_text[j];
      const size_t longer = std::max(a.size(), b.size());
      if (longer == 0 || std::min(a.size(), b.size()) * 2 < longer) continue;
      const double likeness = 1.0 - double(edit_distance(a, b)) / double(longer);
      if (likeness < 0.6) continue;
      candidates.push_back(
          {i, j, centre_distance(target.words[i].box, render.words[j].box) + 400.0 * (1.0 - likeness)});
    }
  }
  std::tie(m.to_render, m.to_target) = assign(std::move(candidates), target.words.size(), render.words.size());
  return m;
}

bool similar_size(const Box& a, const Box& b) {
  auto near = [](int x, int y) { return std::min(x, y) * 5 >= std::max(x, y) * 3; };
  return near(a.w, b.w) && near(a.h, b.h);
}

// Areas in about the same place and of about the same size; then areas of about the same size
// moved further (a block the layout put elsewhere), those of the same colour first.
std::pair<std::vector<int>, std::vector<int>> match_regions(const PageLayout& target, const PageLayout& render) {
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < target.regions.size(); ++i) {
    const Region& a = target.regions[i];
    for (size_t j = 0; j < render.regions.size(); ++j) {
      const Region& b = render.regions[j];
      if (!similar_size(a.box, b.box)) continue;
      const long common = overlap_area(a.box, b.box);
      const double iou = double(common) / double(a.box.area() + b.box.area() - common);
      const double distance = centre_distance(a.box, b.box);
      if (iou >= 0.3 || distance <= 40) {
        candidates.push_back({i, j, distance});
      } else {
        // Of those, one of the same colour first.
        candidates.push_back({i, j, 10'000 + distance + (delta_e2000(a.colour, b.colour) < kReported ? 0 : 5'000)});
      }
    }
  }
  return assign(std::move(candidates), target.regions.size(), render.regions.size());
}

// What a person calls an element: "the button 'Sign in'".
std::string name_of(const Box& box, const PageLayout& render) {
  const Element* best = nullptr;
  double best_iou = 0.5;
  for (const Element& element : render.elements) {
    const long common = overlap_area(box, element.box);
    const double iou = double(common) / double(box.area() + element.box.area() - common);
    if (iou > best_iou) best = &element, best_iou = iou;
  }
  if (best == nullptr) return "the block";
  static const std::map<std::string, std::string> kinds = {
      {"button", "button"},  {"a", "link"},      {"input", "field"},    {"textarea", "field"}, {"select", "field"},
      {"img", "picture"},    {"svg", "picture"}, {"nav", "navigation"}, {"header", "header"},  {"footer", "footer"},
      {"aside", "side bar"}, {"li", "item"},     {"table", "table"},    {"tr", "row"},         {"td", "cell"}};
  const auto kind = kinds.find(best->tag);
  std::string name = "the " + (kind == kinds.end() ? std::string("block") : kind->second);
  if (!best->label.empty() && best->label.size() <= 40) name += " '" + best->label + "'";
  return name;
}

std::string offset_text(int dx, int dy) {
  std::string text;
  auto add = [&](int amount, const char* more, const char* less) {
    if (std::abs(amount) < kReported) return;
    if (!text.empty()) text += " and ";
    text += std::to_string(std::abs(amount)) + " px " + (amount > 0 ? more : less);
  };
  add(dy, "lower", "higher");
  add(dx, "further right", "further left");
  return text;
}

std::string quoted_words(const std::vector<const Word*>& words) {
  std::string text;
  for (const Word* w : words) text += (text.empty() ? "" : " ") + w->text;
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return "'" + text + "'";
}

Box box_of(const std::vector<const Word*>& words) {
  Box box = words.front()->box;
  for (const Word* w : words) box = united(box, w->box);
  return box;
}

// Runs of unread words, by group, in order.
std::vector<std::vector<const Word*>> unmatched_runs(const std::vector<Word>& words, const std::vector<int>& partner) {
  std::map<int, std::vector<const Word*>> by_group;
  for (size_t i = 0; i < words.size(); ++i)
    if (partner[i] < 0) by_group[words[i].group].push_back(&words[i]);
  std::vector<std::vector<const Word*>> runs;
  runs.reserve(by_group.size());
  for (auto& [group, run] : by_group) runs.push_back(std::move(run));
  return runs;
}

struct Totals {
  double all = 0, matched = 0;
};

class Measurer {
 public:
  Measurer(const Side& target, const Side& render) : t_(target), r_(render) {}

  Measured run() {
    words_ = match_words(t_.layout, r_.layout);
    std::tie(region_to_render_, region_to_target_) = match_regions(t_.layout, r_.layout);
    Measured out;
    out.block_match = block_match();
    out.position = position(out.differences);
    // Things in the wrong place are still there: position takes at most half.
    out.parts.layout = out.block_match * (0.5 + 0.5 * out.position);
    out.parts.text = text_likeness();
    out.parts.colour = colours(out.differences);
    text_differences(out.differences);
    region_differences(out.differences);
    std::stable_sort(out.differences.begin(), out.differences.end(),
                     [](const Difference& a, const Difference& b) { return a.weight > b.weight; });
    if (out.differences.size() > kMaxDifferences) out.differences.resize(kMaxDifferences);
    return out;
  }

 private:
  double block_match() const {
    // A thing missing (or added) counts twice what a thing present does: a person notices a gap
    // sooner than a thing that is there.
    Totals totals;
    auto add = [&](const Box& box, bool matched) {
      totals.all += weight_of(box) * (matched ? 1.0 : kUnmatchedCost);
      if (matched) totals.matched += weight_of(box);
    };
    for (size_t i = 0; i < t_.layout.words.size(); ++i) add(t_.layout.words[i].box, words_.to_render[i] >= 0);
    for (size_t j = 0; j < r_.layout.words.size(); ++j) add(r_.layout.words[j].box, words_.to_target[j] >= 0);
    for (size_t i = 0; i < t_.layout.regions.size(); ++i) add(t_.layout.regions[i].box, region_to_render_[i] >= 0);
    for (size_t j = 0; j < r_.layout.regions.size(); ++j) add(r_.layout.regions[j].box, region_to_target_[j] >= 0);
    // Two empty pages are alike; one empty page against a full one is not.
    return totals.all > 0 ? totals.matched / totals.all : 1.0;
  }

  // Matched words by the render's block: the block's offset is the smaller of its corner's and its
  // words' middle offset, so a re-wrapped line (the corner stays) or a word read wrong (the middle
  // stays) costs nothing.
  double position(std::vector<Difference>& differences) const {
    struct Group {
      std::vector<const Word*> target, render;
      std::vector<int> dx, dy;
    };
    std::map<int, Group> groups;
    for (size_t i = 0; i < t_.layout.words.size(); ++i) {
      const int j = words_.to_render[i];
      if (j < 0) continue;
      const Word& a = t_.layout.words[i];
      const Word& b = r_.layout.words[size_t(j)];
      Group& g = groups[b.group];
      g.target.push_back(&a);
      g.render.push_back(&b);
      g.dx.push_back(b.box.x - a.box.x);
      g.dy.push_back(b.box.y - a.box.y);
    }
    Totals totals;
    for (auto& [id, g] : groups) {
      const Box a = box_of(g.target), b = box_of(g.render);
      auto middle = [](std::vector<int> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
      };
      int dx = b.x - a.x, dy = b.y - a.y;
      const int mx = middle(g.dx), my = middle(g.dy);
      if (std::max(std::abs(mx), std::abs(my)) < std::max(std::abs(dx), std::abs(dy))) dx = mx, dy = my;
      double w = 0;
      for (const Word* word : g.target) w += weight_of(word->box);
      totals.all += w;
      totals.matched += w * closeness(std::max(std::abs(dx), std::abs(dy)));
      const std::string moved = offset_text(dx, dy);
      if (!moved.empty()) differences.push_back({"Block " + quoted_words(g.render) + " " + moved, a, b, w});
    }
    for (size_t i = 0; i < t_.layout.regions.size(); ++i) {
      const int j = region_to_render_[i];
      if (j < 0) continue;
      const Box& a = t_.layout.regions[i].box;
      const Box& b = r_.layout.regions[size_t(j)].box;
      const int dx = b.x - a.x, dy = b.y - a.y;
      const double w = weight_of(a);
      totals.all += w;
      totals.matched += w * closeness(std::max(std::abs(dx), std::abs(dy)));
      const std::string moved = offset_text(dx, dy);
      if (!moved.empty()) differences.push_back({"Block " + moved + " (" + name_of(b, r_.layout) + ")", a, b, w});
    }
    return totals.all > 0 ? totals.matched / totals.all : 1.0;
  }

  // Sørensen-Dice over characters, the characters of unmatched words counting twice (as in
  // block_match).
  double text_likeness() const {
    double common = 0, matched = 0, unmatched = 0;
    for (size_t i = 0; i < words_.to_render.size(); ++i) {
      const std::string& a = words_.target_text[i];
      const int j = words_.to_render[i];
      if (j < 0) {
        unmatched += double(a.size());
        continue;
      }
      const std::string& b = words_.render_text[size_t(j)];
      matched += double(a.size() + b.size());
      common += 2.0 * double(std::max(a.size(), b.size()) - edit_distance(a, b));
    }
    for (size_t j = 0; j < words_.to_target.size(); ++j)
      if (words_.to_target[j] < 0) unmatched += double(words_.render_text[j].size());
    const double all = matched + kUnmatchedCost * unmatched;
    return all > 0 ? common / all : 1.0;
  }

  double colours(std::vector<Difference>& differences) const {
    Totals totals;
    const double page_weight = 0.25 * std::sqrt(double(t_.layout.width) * double(t_.layout.height));
    const float page = delta_e2000(t_.layout.background, r_.layout.background);
    totals.all += page_weight;
    totals.matched += page_weight * colour_likeness(page);
    if (page >= kReported)
      differences.push_back({"Colour of the page: " + hex(t_.layout.background) + " / " + hex(r_.layout.background),
                             Box{0, 0, t_.layout.width, t_.layout.height}, std::nullopt, page_weight});
    // Text by the render's block, so that one recoloured heading is one line of the list.
    struct Group {
      std::vector<const Word*> render;
      Box target{};
      Rgb target_colour, render_colour;
      double weight = 0, worst = 0;
    };
    std::map<int, Group> groups;
    for (size_t i = 0; i < t_.layout.words.size(); ++i) {
      const int j = words_.to_render[i];
      if (j < 0) continue;
      const Word& a = t_.layout.words[i];
      const Word& b = r_.layout.words[size_t(j)];
      const Rgb ca = text_colour(t_.picture, a.box), cb = text_colour(r_.picture, b.box);
      const float difference = delta_e2000(ca, cb);
      const double w = weight_of(a.box);
      totals.all += w;
      totals.matched += w * colour_likeness(difference);
      Group& g = groups[b.group];
      g.target = g.render.empty() ? a.box : united(g.target, a.box);
      g.render.push_back(&b);
      g.weight += w;
      if (difference > g.worst) g.worst = difference, g.target_colour = ca, g.render_colour = cb;
    }
    for (auto& [id, g] : groups) {
      if (g.worst < kReported * 2) continue;
      differences.push_back(
          {"Colour of the text " + quoted_words(g.render) + ": " + hex(g.target_colour) + " / " + hex(g.render_colour),
           g.target, box_of(g.render), g.weight});
    }
    for (size_t i = 0; i < t_.layout.regions.size(); ++i) {
      const int j = region_to_render_[i];
      if (j < 0) continue;
      const Region& a = t_.layout.regions[i];
      const Region& b = r_.layout.regions[size_t(j)];
      const float difference = delta_e2000(a.colour, b.colour);
      const double w = weight_of(a.box);
      totals.all += w;
      totals.matched += w * colour_likeness(difference);
      if (difference >= kReported)
        differences.push_back(
            {"Colour of " + name_of(b.box, r_.layout) + ": " + hex(a.colour) + " / " + hex(b.colour), a.box, b.box, w});
    }
    return totals.matched / totals.all;
  }

  void text_differences(std::vector<Difference>& differences) const {
    auto missing = unmatched_runs(t_.layout.words, words_.to_render);
    auto extra = unmatched_runs(r_.layout.words, words_.to_target);
    std::vector<bool> used(extra.size(), false);
    for (const auto& run : missing) {
      const Box box = box_of(run);
      double w = 0;
      for (const Word* word : run) w += weight_of(word->box);
      // The render's unmatched words on the same line and near: the same text, written otherwise.
      size_t best = extra.size();
      for (size_t k = 0; k < extra.size(); ++k) {
        const Box other = box_of(extra[k]);
        const bool same_line =
            std::min(box.bottom(), other.bottom()) - std::max(box.y, other.y) > 0 || std::abs(other.y - box.y) <= 12;
        if (!used[k] && same_line && centre_distance(box, other) < 200) best = k;
        if (best == k) break;
      }
      if (best < extra.size()) {
        used[best] = true;
        differences.push_back({"Text differs: " + quoted_words(run) + " / " + quoted_words(extra[best]), box,
                               box_of(extra[best]), w * 1.5});
      } else {
        differences.push_back({"Missing text: " + quoted_words(run), box, std::nullopt, w * 2});
      }
    }
    for (size_t k = 0; k < extra.size(); ++k) {
      if (used[k]) continue;
      double w = 0;
      for (const Word* word : extra[k]) w += weight_of(word->box);
      const Box box = box_of(extra[k]);
      differences.push_back({"Extra text: " + quoted_words(extra[k]), box, box, w * 1.5});
    }
  }

  void region_differences(std::vector<Difference>& differences) const {
    constexpr long kNoticed = 24 * 24;
    for (size_t i = 0; i < t_.layout.regions.size(); ++i) {
      const Region& a = t_.layout.regions[i];
      if (region_to_render_[i] >= 0 || a.box.area() < kNoticed) continue;
      differences.push_back(
          {"Missing block: " + hex(a.colour) + ", " + std::to_string(a.box.w) + " x " + std::to_string(a.box.h) + " px",
           a.box, std::nullopt, weight_of(a.box) * 2});
    }
    for (size_t j = 0; j < r_.layout.regions.size(); ++j) {
      const Region& b = r_.layout.regions[j];
      if (region_to_target_[j] >= 0 || b.box.area() < kNoticed) continue;
      differences.push_back(
          {"Extra block: " + name_of(b.box, r_.layout) + ", " + hex(b.colour), b.box, b.box, weight_of(b.box) * 1.5});
    }
  }

  const Side& t_;
  const Side& r_;
  WordMatch words_;
  std::vector<int> region_to_render_, region_to_target_;
};

}  // namespace

Measured measure(const Side& target, const Side& render) { return Measurer(target, render).run(); }

double combine(const Parts& parts) {
  auto term = [](double part, double weight) { return weight * std::log(std::max(part, 0.01)); };
  const double log_score = term(parts.layout, kLayoutWeight) + term(parts.text, kTextWeight) +
                           term(parts.colour, kColourWeight) + term(parts.visual, kVisualWeight);
  return 100.0 * std::exp(log_score);
}

}  // namespace nw::fidelity

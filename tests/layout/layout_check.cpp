/*
 * Finds texts and buttons that cannot be read or tapped by drawing a scene several times with
 * different objects hidden and comparing the pixels. checkScreen flattens the stage into leaves in
 * drawing order, then takes frames with everything, without texts, with texts alone and with
 * nothing. From these it works out each text's glyph pixels and how much of them is hidden, and
 * only then applies the rules to texts, buttons and tabs. Findings go back to the caller, where
 * describe prints one and accepted matches it against a table of tolerated ones. Positions are in
 * a 480 by 320 screen, and frames are read at those same coordinates.
 */
#include "layout/layout_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "engine/render/render_testing.h"
#include "ui/gui.h"

namespace layouttest {

using eng::Bounds;
using eng::DisplayObject;
using eng::Text;
using eng::render_testing::Pixels;

// The switch has no default, so a compiler can warn when a new rule lacks a name.
const char* ruleName(Rule r) {
  switch (r) {
    case Rule::OffScreen: return "text leaves the screen";
    case Rule::OffPlate: return "text leaves its button's plate";
    case Rule::Overlap: return "texts overlap";
    case Rule::Covered: return "text covered by a later image";
    case Rule::Untappable: return "label or plate takes no touch";
    case Rule::Contrast: return "light text below 3:1 contrast";
  }
  return "?";
}

namespace {
std::string box(const Bounds& b) {
  if (b.empty()) return "-";
  char s[96];
  std::snprintf(s, sizeof s, "[%.0f,%.0f..%.0f,%.0f]", b.xMin, b.yMin, b.xMax, b.yMax);
  return s;
}
}  // namespace

// Optional parts are left out when empty. A value of 0 counts as not measured and is not printed.
std::string describe(const Finding& f) {
  std::string s = f.screen + " | " + f.language + " | " + ruleName(f.rule) + " | \"" + f.words + "\" " + box(f.box);
  if (!f.other.empty() || !f.otherBox.empty()) s += " | " + f.other + " " + box(f.otherBox);
  if (!f.where.empty()) s += " | in " + f.where;
  if (f.value != 0) {
    char v[32];
    std::snprintf(v, sizeof v, " | %.2f", f.value);
    s += v;
  }
  return s;
}

// An entry's screen is a prefix, so "menu" also covers "menuShop". An empty language fits every
// language. Both words and also must be found, each in any of three fields; an empty one is found
// everywhere and so adds no condition.
bool accepted(const Finding& f, const std::vector<Accepted>& table) {
  for (const Accepted& a : table) {
    if (a.rule != f.rule || f.screen.rfind(a.screen, 0) != 0) continue;
    if (!a.language.empty() && a.language != f.language) continue;
    auto matches = [&](const std::string& w) {
      return f.words.find(w) != std::string::npos || f.other.find(w) != std::string::npos ||
             f.where.find(w) != std::string::npos;
    };
    if (matches(a.words) && matches(a.also)) return true;
  }
  return false;
}

// Expects channels from 0 to 1 and undoes the sRGB curve before weighting them, giving 0 for black
// and 1 for white.
double luminance(double r, double g, double b) {
  auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The order of the arguments does not matter, and 0.05 keeps the divisor above zero. White on
// black gives 1.05 / 0.05 = 21.
double contrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

namespace {

// Points at the object without owning it, so a leaf is good only while the scene keeps that
// object.
struct Leaf {
  DisplayObject* object;
  double alpha;  // through every parent
  Bounds bounds;
  size_t order;  // drawing order
};

// Visits children first to last, so a leaf's place in out is its drawing order. Opacity multiplies
// on the way down: a child at 0.5 in a group at 0.5 ends at 0.25.
void collect(DisplayObject& o, double alpha, std::vector<Leaf>& out) {
  if (!o.isVisible || o.removed()) return;
  alpha *= o.alpha;
  if (o.isGroup()) {
    for (auto& c : static_cast<eng::Group&>(o).children()) collect(*c, alpha, out);
    return;
  }
  if (alpha <= 0.02) return;
  out.push_back({&o, alpha, o.contentBounds(), out.size()});
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\n") == std::string::npos; }

// A box wholly outside the screen comes back with its ends reversed, which makes the pixel loops
// run zero times.
Bounds screenPart(const Bounds& b) {
  Bounds c{std::max(b.xMin, 0.0), std::max(b.yMin, 0.0), std::min(b.xMax, 480.0), std::min(b.yMax, 320.0)};
  return c;
}

Bounds intersect(const Bounds& a, const Bounds& b) {
  return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax), std::min(a.yMax, b.yMax)};
}

// Draws without stepping the harness, so frames taken in a row differ by what was hidden. Gives
// nullopt if the screenshot fails.
std::optional<Pixels> frame(eng::Harness& h, const std::filesystem::path& file) {
  h.engine().renderer().render(h.stage());
  if (!h.screenshot(file.string())) return std::nullopt;
  return eng::render_testing::readPng(file.string());
}

// Alpha is ignored. The threshold decides how faint a change counts: 200 against 180 is the same
// at 24 but different at 8.
bool differs(const Pixels& a, const Pixels& b, int x, int y, int threshold = 24) {
  auto p = a.at(x, y), q = b.at(x, y);
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(p[c]) - int(q[c])) > threshold) return true;
  return false;
}

// Hides `hide` for the length of one drawn frame.
std::optional<Pixels> frameWithout(eng::Harness& h, const std::vector<DisplayObject*>& hide,
                                   const std::filesystem::path& file) {
  // Everything in hide must be visible beforehand, since all of it is switched on afterwards.
  // Leaves from collect meet this, as it skips invisible objects.
  for (auto* o : hide) o->isVisible = false;
  auto f = frame(h, file);
  for (auto* o : hide) o->isVisible = true;
  return f;
}

// The object that takes a touch at `p`: the topmost visible object hit there (or one of the groups
// it sits in) that listens to touches, as the stage delivers them.
void hitLeaves(const DisplayObject& o, eng::Vec2 p, double alpha, std::vector<const DisplayObject*>& out) {
  // Goes through children last to first, so the topmost object is added first. A hit-testable
  // group does not pass on its own opacity, so fading it out leaves its children touchable.
  if (!o.isVisible || o.removed()) return;
  if (o.isGroup()) {
    if (!o.isHitTestable) alpha *= o.alpha;
    auto& kids = static_cast<const eng::Group&>(o).children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) hitLeaves(**it, p, alpha, out);
    return;
  }
  alpha *= o.alpha;
  if ((alpha > 0 || o.isHitTestable) && o.hits(p)) out.push_back(&o);
}
// The overlay goes first because it lies in front. A leaf with no listener on itself or its
// parents lets the touch through to the next leaf below; null means nothing takes it.
const DisplayObject* listenerAt(eng::Stage& stage, eng::Vec2 p) {
  std::vector<const DisplayObject*> leaves;
  hitLeaves(stage.overlay(), p, 1, leaves);
  hitLeaves(stage.root(), p, 1, leaves);
  for (const DisplayObject* leaf : leaves)
    for (const DisplayObject* o = leaf; o && o != &stage.root() && o != &stage.overlay(); o = o->parent())
      if (o->onTouch || o->onTap) return o;
  return nullptr;
}

// Nine points kept away from the edges. A box 100 by 40 at the origin gives x 20, 50, 80 and y 12,
// 20, 28.
std::vector<eng::Vec2> samples(const Bounds& b) {
  std::vector<eng::Vec2> out;
  for (double fx : {0.2, 0.5, 0.8})
    for (double fy : {0.3, 0.5, 0.7}) out.push_back({b.xMin + fx * b.width(), b.yMin + fy * b.height()});
  return out;
}

bool inOverlay(eng::Stage& stage, const DisplayObject& o) {
  for (const DisplayObject* p = &o; p; p = p->parent())
    if (p == &stage.overlay()) return true;
  return false;
}

// Tabs are known by name alone, so a renamed label drops out of the tab check.
bool isTabLabel(const DisplayObject& o) { return o.name.find("TabLabel") != std::string::npos; }

}  // namespace

std::vector<Finding> checkScreen(eng::Harness& h, const std::string& screen, const std::string& language,
                                 const std::filesystem::path& scratch) {
  std::vector<Finding> out;
  const DisplayObject* subject = nullptr;  // the text or button a finding is about
  // Repeats with the same rule, words and other are dropped, even if box or value differ, so the
  // first one stands. The location is built from subject outwards through its named parents, so
  // subject must be set before calling.
  auto add = [&](Rule r, const std::string& words, const Bounds& b, const std::string& other = {},
                 const Bounds& ob = {}, double value = 0) {
    for (const Finding& f : out)
      if (f.rule == r && f.words == words && f.other == other) return;
    std::string where = subject ? subject->name : std::string();
    for (const DisplayObject* p = subject ? subject->parent() : nullptr; p; p = p->parent())
      if (!p->name.empty()) where += (where.empty() ? "" : " ") + p->name;
    out.push_back({screen, language, r, words, other, where, b, ob, value});
  };
  h.frames(1);
  std::vector<Leaf> leaves;
  // The root goes before the overlay, so overlay leaves get higher order numbers and count as
  // drawn later.
  collect(h.stage().root(), 1, leaves);
  collect(h.stage().overlay(), 1, leaves);
  // These point into leaves, which must not grow from here on.
  std::vector<const Leaf*> texts;
  std::vector<DisplayObject*> textObjects, others;
  for (const Leaf& l : leaves) {
    // textObjects takes blank and faint texts too, because a frame without texts has to hide them
    // all. Only texts holds those to be judged.
    auto* t = dynamic_cast<Text*>(l.object);
    if (t) textObjects.push_back(l.object);
    else others.push_back(l.object);
    if (!t || blank(t->text()) || l.alpha < 0.1) continue;
    const Bounds& b = l.bounds;
    if (b.xMax <= 0 || b.xMin >= 480 || b.yMax <= 0 || b.yMin >= 320) continue;  // not on screen at all
    texts.push_back(&l);
  }
  std::filesystem::create_directories(scratch);
  auto all = frame(h, scratch / "all.png");
  auto noTexts = frameWithout(h, textObjects, scratch / "no-texts.png");
  // The texts alone, in passes of texts whose boxes don't meet, so each one's glyphs are its own.
  std::vector<std::vector<const Leaf*>> passes;
  for (const Leaf* l : texts) {
    auto fits = [&](const std::vector<const Leaf*>& pass) {
      for (const Leaf* m : pass)
        if (!intersect(l->bounds, m->bounds).empty()) return false;
      return true;
    };
    // Takes the first pass where the box meets no other. If A meets B and C meets neither, the
    // passes are {A, C} and {B}.
    auto it = std::find_if(passes.begin(), passes.end(), fits);
    if (it == passes.end()) passes.push_back({l});
    else it->push_back(l);
  }
  std::map<const Leaf*, size_t> passOf;
  std::vector<std::optional<Pixels>> passFrames;
  for (size_t i = 0; i < passes.size(); ++i) {
    // Hides all that is not text, and each text outside this pass, including those not judged.
    std::vector<DisplayObject*> hide = others;
    for (DisplayObject* t : textObjects)
      if (std::none_of(passes[i].begin(), passes[i].end(), [&](const Leaf* l) { return l->object == t; }))
        hide.push_back(t);
    for (const Leaf* l : passes[i]) passOf[l] = i;
    passFrames.push_back(frameWithout(h, hide, scratch / "only-texts.png"));
  }
  const bool onlyTexts = std::all_of(passFrames.begin(), passFrames.end(), [](const auto& f) { return bool(f); });
  std::vector<DisplayObject*> everything = textObjects;
  everything.insert(everything.end(), others.begin(), others.end());
  // The bare background, against which glyph pixels are found.
  auto empty = frameWithout(h, everything, scratch / "empty.png");
  // Everything below dereferences these frames, so a failed one is reported as a finding and ends
  // the check.
  if (!all || !noTexts || !onlyTexts || !empty) {
    add(Rule::Covered, "<the frame could not be read>", {});
    return out;
  }

  struct Ink {
    Bounds box;
    std::vector<std::pair<int, int>> pixels;
  };
  std::map<const Leaf*, Ink> ink;
  for (const Leaf* l : texts) {
    Bounds s = screenPart(l->bounds);
    Ink k;
    // Rounds outwards to take in partly touched pixels: a box from 10.4 to 20.2 is scanned from 10
    // to 20.
    for (int y = int(std::floor(s.yMin)); y < int(std::ceil(s.yMax)) && y < 320; ++y)
      for (int x = int(std::floor(s.xMin)); x < int(std::ceil(s.xMax)) && x < 480; ++x)
        if (differs(*passFrames[passOf[l]], *empty, x, y)) {
          k.pixels.push_back({x, y});
          // Both corners are added so that a pixel has an area: one at (5, 7) makes the box 5,7 to
          // 6,8.
          k.box.add(eng::Vec2{double(x), double(y)});
          k.box.add(eng::Vec2{double(x + 1), double(y + 1)});
        }
    ink[l] = std::move(k);
  }

  // How much of each text is hidden: its glyphs look the same with and without it.
  std::map<const Leaf*, double> hiddenPart;
  // Done for all texts first, because the overlap rule below also needs the hidden share of texts
  // further on.
  for (const Leaf* l : texts) {
    const Ink& k = ink[l];
    size_t hidden = 0;
    for (auto [x, y] : k.pixels)
      if (!differs(*all, *noTexts, x, y, 8)) ++hidden;
    hiddenPart[l] = k.pixels.empty() ? 0 : double(hidden) / double(k.pixels.size());
  }
  for (const Leaf* l : texts) {
    subject = l->object;
    const auto& t = static_cast<const Text&>(*l->object);
    const Bounds& b = l->bounds;
    const Ink& k = ink[l];
    // Leaves the screen: the measured box across, the glyphs' height (a line's box has room above
    // and below its letters).
    const double slackY = 0.2 * b.height();
    // One unit of overhang is tolerated. A box 20 high has a slack of 4, so its top may reach -5.
    if (b.xMin < -1 || b.xMax > 481) add(Rule::OffScreen, t.text(), b, "across");
    else if (b.yMin + slackY < -1 || b.yMax - slackY > 321) add(Rule::OffScreen, t.text(), b, "up or down");
    if (k.pixels.empty()) continue;
    // Covered: some of its glyphs look the same with and without it, under an image drawn later.
    const double part = hiddenPart[l];
    if (part > 0) {
      for (const Leaf& o : leaves) {
        // Texts are left to the overlap rule, and objects less than half opaque do not count as
        // covering.
        if (o.order <= l->order || dynamic_cast<Text*>(o.object) || o.alpha < 0.5) continue;
        Bounds i = intersect(o.bounds, k.box);
        if (i.empty() || i.width() < 1 || i.height() < 1) continue;
        size_t under = 0;
        for (auto [x, y] : k.pixels)
          if (i.contains({x + 0.5, y + 0.5}) && !differs(*all, *noTexts, x, y, 8)) ++under;
        // Ignores stray pixels: at least 6 must be hidden, or a thirtieth, so 10 out of 300.
        if (under < std::max<size_t>(6, k.pixels.size() / 30)) continue;
        std::string what = o.object->name;
        if (auto* img = dynamic_cast<eng::Image*>(o.object)) what += (what.empty() ? "" : " ") + img->path();
        add(Rule::Covered, t.text(), k.box, what.empty() ? "an unnamed object" : what, o.bounds,
            double(under) / double(k.pixels.size()));
        // One covering object is enough, so a text gets at most one such finding.
        break;
      }
    }
    if (part > 0.25) continue;  // what is hidden neither overlaps nor needs contrast
    // Texts overlapping: their glyphs' boxes meet.
    for (const Leaf* m : texts) {
      // Both pointers lie in the same vector, so comparing them skips the text itself and takes
      // each pair once.
      if (m <= l || hiddenPart[m] > 0.25) continue;
      Bounds i = intersect(k.box, ink[m].box);
      if (!i.empty() && i.width() >= 2 && i.height() >= 2)
        add(Rule::Overlap, t.text(), k.box, static_cast<const Text&>(*m->object).text(), ink[m].box);
    }
    // Light text: its contrast against the pixels behind its glyphs.
    const double lt = luminance(t.color.r, t.color.g, t.color.b);
    if (lt >= 0.5) {
      std::vector<double> behind;
      for (auto [x, y] : k.pixels) {
        auto p = noTexts->at(x, y);
        behind.push_back(luminance(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0));
      }
      // The median keeps a few odd pixels from deciding. The list is not empty, because texts
      // without glyph pixels were skipped above.
      std::nth_element(behind.begin(), behind.begin() + behind.size() / 2, behind.end());
      const double lb = behind[behind.size() / 2];
      const double ratio = contrastRatio(lt, lb);
      // White text on a background of luminance 0.4 gives 1.05 / 0.45 = 2.33 and is reported.
      if (lb < lt && ratio < 3.0) add(Rule::Contrast, t.text(), k.box, {}, {}, ratio);
    }
  }

  // Buttons: the label on its plate, and both taking the button's touches. An alert or an ad in
  // the overlay stands over the scene on purpose.
  auto& stage = h.stage();
  for (const Leaf& l : leaves) {
    auto* b = dynamic_cast<game::Button*>(l.object);
    if (!b) continue;
    subject = b;
    const Bounds plate = l.bounds;
    // A missing, hidden or blank label counts as none; findings then use the button's name, or its
    // image path.
    std::string label = b->text && b->text->visibleOnStage() && !blank(b->text->text()) ? b->text->text() : "";
    std::string name = label.empty() ? (b->name.empty() ? b->path() : b->name) : label;
    if (!label.empty()) {
      const Bounds lb = b->text->contentBounds();
      const double slackY = 0.2 * lb.height();
      if (lb.xMin < plate.xMin - 1 || lb.xMax > plate.xMax + 1 || lb.yMin + slackY < plate.yMin - 1 ||
          lb.yMax - slackY > plate.yMax + 1)
        add(Rule::OffPlate, label, lb, b->name.empty() ? b->path() : b->name, plate);
    }
    // The plate, which carries its words, on the screen.
    const bool onScreen = plate.xMax > 0 && plate.xMin < 480 && plate.yMax > 0 && plate.yMin < 320;
    if (!onScreen) continue;  // on a page not shown
    if (plate.xMin < -1 || plate.xMax > 481 || plate.yMin < -1 || plate.yMax > 321)
      add(Rule::OffScreen, name, plate, b->name);
    // Another text running onto the plate, partly on it and partly off.
    for (const Leaf* t : texts) {
      if (t->object == b->text.get() || hiddenPart[t] > 0.25) continue;
      if (inOverlay(stage, *t->object) && !inOverlay(stage, *b)) continue;  // an alert or an ad over the scene
      Bounds i = intersect(ink[t].box, plate);
      const Bounds& k = ink[t].box;
      const bool within = k.xMin >= plate.xMin && k.xMax <= plate.xMax && k.yMin >= plate.yMin && k.yMax <= plate.yMax;
      if (within) continue;  // words drawn on the plate, as its label
      if (!i.empty() && i.width() >= 2 && i.height() >= 2) {
        // The finding is about the text, so its location must be too. The button is put back for
        // the checks that follow.
        subject = t->object;
        add(Rule::Overlap, static_cast<const Text&>(*t->object).text(), ink[t].box, b->name.empty() ? b->path() : b->name,
            plate);
        subject = b;
      }
    }
    // The plate itself hidden under something drawn later (its own label and pressed image aside).
    {
      bool later = false;
      std::string over;  // the first object drawn later over the plate
      // Boxes only pick the candidates. An extra frame is drawn just for buttons that something
      // later may cover.
      for (const Leaf& o : leaves)
        if (o.order > l.order && o.object != b->text.get() && o.object != b->getOver().get() && o.alpha >= 0.5 &&
            !intersect(o.bounds, plate).empty() && (inOverlay(stage, *b) || !inOverlay(stage, *o.object))) {
          if (!later) over = o.object->name.empty() ? "an unnamed object" : o.object->name;
          later = true;
        }
      if (later) {
        auto without = frameWithout(h, {b}, scratch / "no-button.png");
        const Bounds s = screenPart(plate);
        size_t seen = 0, total = 0;
        // If the extra frame could not be read, the loop does not run, total stays 0 and nothing
        // is reported.
        for (int y = int(s.yMin); without && y < int(s.yMax) && y < 320; ++y)
          for (int x = int(s.xMin); x < int(s.xMax) && x < 480; ++x) {
            ++total;
            if (differs(*all, *without, x, y, 8)) ++seen;
          }
        // Reported when under a twentieth of the plate changes with the button gone: fewer than 50
        // of 1000 pixels. The value is the hidden share.
        if (total > 0 && seen < total / 20)
          add(Rule::Covered, name, plate, "the button's plate is hidden under " + over, {},
              1.0 - double(seen) / double(total));
      }
    }
    if (!b->armed()) continue;
    Bounds area = screenPart(plate);
    // Adds the label's glyphs, so words reaching past the plate must take touches as well.
    if (!label.empty()) {
      auto it = std::find_if(texts.begin(), texts.end(), [&](const Leaf* t) { return t->object == b->text.get(); });
      if (it != texts.end() && !ink[*it].box.empty()) area.add(ink[*it].box);
    }
    for (eng::Vec2 p : samples(area)) {
      if (p.x < 0 || p.x > 480 || p.y < 0 || p.y > 320) continue;
      const DisplayObject* taker = listenerAt(stage, p);
      if (taker && inOverlay(stage, *taker) && !inOverlay(stage, *b)) continue;  // an alert or an ad above
      // The button itself must be the taker; a listener on its parent does not count. The first
      // failing point is kept as a box of no size.
      if (taker != b) {
        add(Rule::Untappable, name, area, b->name, {p.x, p.y, p.x, p.y});
        break;
      }
    }
  }
  // Tabs: a tab's label takes its touches.
  for (const Leaf* l : texts) {
    if (!isTabLabel(*l->object)) continue;
    subject = l->object;
    // Falls back to the measured box when no glyph pixels were found.
    const Bounds& k = ink[l].box.empty() ? l->bounds : ink[l].box;
    // Any listener will do here, on the label or a group around it, unlike for buttons.
    for (eng::Vec2 p : samples(k))
      if (!listenerAt(stage, p)) {
        add(Rule::Untappable, static_cast<const Text&>(*l->object).text(), k, l->object->name, {p.x, p.y, p.x, p.y});
        break;
      }
  }
  return out;
}

}  // namespace layouttest

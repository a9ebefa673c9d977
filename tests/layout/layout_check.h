#pragma once
// The layout check: what a player sees on one screen, read from the display list and from the
// drawn frame. Four rules:
//  - a text leaves the 480 x 320 screen, or the plate of the button it labels;
//  - two visible texts overlap, or a text is hidden under an image drawn after it;
//  - a button or tab does not take a touch on its visible label or plate;
//  - a white or light text stands on pixels so light that its contrast is below 3:1.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/testing/harness.h"

namespace layouttest {

enum class Rule { OffScreen, OffPlate, Overlap, Covered, Untappable, Contrast };
const char* ruleName(Rule r);

struct Finding {
  std::string screen, language;
  Rule rule = Rule::OffScreen;
  std::string words;  // the text concerned
  std::string other;  // the second text or the image concerned, when there is one
  std::string where;  // the names of the groups the text sits in, innermost first
  eng::Bounds box, otherBox;
  double value = 0;   // the contrast ratio, or the part of a text that is hidden
};
std::string describe(const Finding& f);

// One accepted case: a finding of `rule` on a screen whose name starts with `screen`, for a text
// containing `words`, or beside one or inside a group of that name (and, when given, only in
// `language`), kept because of `why`.
struct Accepted {
  Rule rule;
  std::string screen, words, language, why;
  std::string also;  // when given, this must match too (in the same places as `words`)
};
bool accepted(const Finding& f, const std::vector<Accepted>& table);

// Checks what is on the stage now. `scratch` is a folder for the frames the check draws.
std::vector<Finding> checkScreen(eng::Harness& h, const std::string& screen, const std::string& language,
                                 const std::filesystem::path& scratch);

// Light text on light pixels: the contrast ratio of two colours by their relative luminance.
double contrastRatio(double luminanceA, double luminanceB);
double luminance(double r, double g, double b);  // 0..1 sRGB

}  // namespace layouttest

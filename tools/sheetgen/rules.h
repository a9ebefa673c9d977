#pragma once
// The rules that make the sheets no source row gives: bare heads, bodies, bare feet and effect
// sheets of the animals, and the head-with-hat sheets of hats without a row. Every rule is
// deterministic and keeps the constraints the game relies on (frame counts, boxes, frame 4 the
// airborne pose, pictures inside their boxes, feet on the bottom of the box). README.md states
// each rule in words.
#include <array>
#include <optional>
#include <string>

#include "sheet.h"

namespace sheetgen {

// What the sources say about one animal: the fixed frame counts and boxes, and our art values.
struct Animal {
  std::string key;
  int bodyFrames = 7;
  int headFrames = 7;
  int feetFrames = 7;
  std::optional<Size> bodyBox, headBox, feetBox;  // fixed boxes
  std::optional<int> width;                       // our box width where none is fixed
  std::optional<Size> headPicture;                // picture of a generated bare head
  std::optional<Size> bodyPicture;
  int feetPercent = 100;
  std::string effectLike;  // whose effect boxes a generated effect sheet takes
  std::string copyFrom;    // all four sheets copied from this animal

  int boxWidth() const;  // the fixed body box width, else `width`
};

// Boxes of the seven effect groups: frames 1-7, 8, 9-10, 11, 12-17, 18, 19-23.
struct EffectBoxes {
  std::array<Size, 7> box;
  bool headTrimmed = false;  // frame 8 holds a picture smaller than its box
};

Sheet makeHead(const Animal& a);
Sheet makeBody(const Animal& a);
Sheet makeFeet(const Animal& a);
Sheet makeEffect(const Animal& a, const EffectBoxes& boxes);
// The head of `a` wearing hat `n`, made from the animal's bare head sheet.
Sheet makeHat(const Animal& a, const Sheet& bareHead, int n);

// The picture each generated hat adds to the head: extra width (shared by both sides) and extra
// height (above the head), by hat number 1 to 23.
Size hatAllowance(int n);

}  // namespace sheetgen

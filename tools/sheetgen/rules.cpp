#include "rules.h"

#include <vector>

namespace sheetgen {

namespace {

constexpr int kHeadBoxHeight = 250;
constexpr int kBodyBoxHeight = 200;
constexpr int kHatBoxWidth = 250;

// The one-bob cycle of a 7-frame head or body: which of the pictures A, B, C each frame shows
// and how far (px, upwards) it stands above rest. Frame 4 is the highest pose, held in the air.
constexpr std::array<int, 7> kBobLift{0, 1, 2, 2, 1, 0, 0};
constexpr std::array<int, 7> kHeadPictures{0, 1, 1, 1, 1, 0, 0};  // A B B B B A A
constexpr std::array<int, 7> kBodyPictures{0, 1, 2, 2, 1, 0, 0};   // A B C C B A A

// Generated bare heads face right: centred plus this much; they rest with their bottom edge here.
constexpr int kHeadRightShift = 15;
constexpr int kHeadBottom = 160;
// Bodies sit a little left of centre with their bottom edge here.
constexpr int kBodyLeftShift = 4;
constexpr int kBodyBottom = 165;

// The bare-feet run cycle at 100 %, one picture per frame: width, height, top edge and the
// middle's offset from the middle of the box. Widest stride in frame 4.
constexpr std::array<int, 7> kFeetWidth{46, 70, 92, 110, 90, 64, 34};
constexpr std::array<int, 7> kFeetHeight{26, 28, 28, 32, 34, 30, 28};
constexpr std::array<int, 7> kFeetTop{170, 168, 168, 160, 158, 164, 168};
constexpr std::array<int, 7> kFeetMiddle{0, -4, -8, -10, -4, 2, 8};

std::string name(const std::string& sheet, int frame) { return frameName(sheet, frame, 4); }

// Frames repeat the 7-frame cycle to fill `count` (the 14-frame sheets run it twice).
void bobFrames(Sheet& s, const std::array<int, 7>& pictures, int x, int y, Size box, int count) {
  for (int i = 0; i < count; ++i) {
    const int k = i % 7;
    s.frames.push_back({name(s.name, i + 1), pictures[static_cast<size_t>(k)], x,
                        y - kBobLift[static_cast<size_t>(k)], box});
  }
}

Size percentOf(Size box, int wPercent, int hPercent) {
  return {box.w * wPercent / 100, box.h * hPercent / 100};
}

}  // namespace

int Animal::boxWidth() const {
  if (bodyBox) return bodyBox->w;
  if (!width) throw SheetError("animal " + key + ": no box width");
  return *width;
}

Sheet makeHead(const Animal& a) {
  if (!a.headPicture) throw SheetError("animal " + a.key + ": no head picture for its bare head");
  Sheet s{a.key + "HeadSprite", "avatar", {}, {}};
  const Size box = a.headBox.value_or(Size{a.boxWidth(), kHeadBoxHeight});
  const Size p = *a.headPicture;
  s.pictures = {{p, {}, {}}, {p, {}, {}}};
  bobFrames(s, kHeadPictures, (box.w - p.w) / 2 + kHeadRightShift, kHeadBottom - p.h, box,
            a.headFrames);
  return s;
}

Sheet makeBody(const Animal& a) {
  if (!a.bodyPicture) throw SheetError("animal " + a.key + ": no body picture");
  Sheet s{a.key + "BodySprite", "avatar", {}, {}};
  const Size box = a.bodyBox.value_or(Size{a.boxWidth(), kBodyBoxHeight});
  const Size p = *a.bodyPicture;
  s.pictures = {{p, {}, {}}, {p, {}, {}}, {p, {}, {}}};
  bobFrames(s, kBodyPictures, (box.w - p.w) / 2 - kBodyLeftShift, kBodyBottom - p.h, box,
            a.bodyFrames);
  return s;
}

Sheet makeFeet(const Animal& a) {
  Sheet s{a.key + "Feet", "avatar", {}, {}};
  const Size box = a.feetBox.value_or(Size{a.boxWidth(), kBodyBoxHeight});
  for (size_t k = 0; k < 7; ++k) {
    const int w = kFeetWidth[k] * a.feetPercent / 100 / 2 * 2;
    s.pictures.push_back({{w, kFeetHeight[k]}, {}, {}});
    s.frames.push_back({name(s.name, static_cast<int>(k) + 1), static_cast<int>(k),
                        box.w / 2 + kFeetMiddle[k] - w / 2, kFeetTop[k], box});
  }
  for (int i = 7; i < a.feetFrames; ++i) {  // never needed today: repeat the cycle
    Frame f = s.frames[static_cast<size_t>(i % 7)];
    f.name = name(s.name, i + 1);
    s.frames.push_back(f);
  }
  return s;
}

Sheet makeEffect(const Animal& a, const EffectBoxes& e) {
  Sheet s{a.key + "EffectSprite", "effects", {}, {}};
  // Picture sizes of the trimmed groups, in percent of the group's box (width, height).
  struct Group {
    int box;  // index into EffectBoxes::box
    std::vector<std::pair<int, int>> percent;
    bool bottom;  // stands on the bottom of the box (less 2 px) instead of centred
  };
  const std::vector<Group> groups{
      {0, {{62, 56}, {66, 62}, {70, 68}, {74, 74}, {78, 80}, {82, 86}, {86, 90}}, true},  // trap
      {1, {}, false},                                                                    // head
      {2, {{84, 92}, {76, 96}}, false},                                                  // bolt
      {3, {}, false},                                                                    // skull
      {4, {{70, 60}, {76, 66}, {82, 72}, {88, 78}, {92, 84}, {96, 88}}, false},          // saw
      {5, {}, false},                                                                    // brain
      {6, {{90, 78}, {94, 82}, {96, 86}, {94, 82}, {90, 78}}, false},                    // speed
  };
  for (const Group& g : groups) {
    const Size box = e.box[static_cast<size_t>(g.box)];
    std::vector<std::pair<int, int>> percent = g.percent;
    if (percent.empty()) {
      // A single still frame: the whole box, or for a trimmed head 8 px less each way.
      if (g.box == 1 && e.headTrimmed) {
        const Size p{box.w - 8, box.h - 8};
        s.pictures.push_back({p, {}, {}});
        s.frames.push_back({"", static_cast<int>(s.pictures.size()) - 1, 4, 4, box});
      } else {
        s.pictures.push_back({box, {}, {}});
        s.frames.push_back({"", static_cast<int>(s.pictures.size()) - 1, 0, 0, box});
      }
      continue;
    }
    for (const auto& [wp, hp] : percent) {
      const Size p = percentOf(box, wp, hp);
      s.pictures.push_back({p, {}, {}});
      const int y = g.bottom ? box.h - p.h - 2 : (box.h - p.h) / 2;
      s.frames.push_back(
          {"", static_cast<int>(s.pictures.size()) - 1, (box.w - p.w) / 2, y, box});
    }
  }
  for (size_t i = 0; i < s.frames.size(); ++i)
    s.frames[i].name = name(s.name, static_cast<int>(i) + 1);
  return s;
}

Size hatAllowance(int n) {
  // Monocle, Pirate Patch, Scumbag, Shades, Space helmet, Crown, Halo, Pumpkin, Wizard hat,
  // Hipster, Shutter, Santa hat, Beets by Schrute, Clown, Bow Hat, Top Hat, Bow, Blonde Wig,
  // Brown Wig, Mustache, F-Baller, Bandana, Cowboy.
  static constexpr std::array<Size, 23> kAllowance{{
      {0, 0},   {0, 0},  {0, 22},  {4, 0},   {24, 12}, {0, 26},  {0, 30},  {28, 28},
      {40, 34}, {6, 8},  {4, 0},   {30, 34}, {14, 24}, {30, 6},  {6, 22},  {14, 34},
      {0, 14},  {26, 20}, {6, 16}, {0, 0},   {20, 10}, {16, 6},  {50, 30},
  }};
  if (n < 1 || n > 23) throw SheetError("no hat " + std::to_string(n));
  return kAllowance[static_cast<size_t>(n - 1)];
}

Sheet makeHat(const Animal& a, const Sheet& head, int n) {
  Sheet s{a.key + "hat" + std::to_string(n) + "Sprite", "hats", {}, {}};
  const Size grow = hatAllowance(n);
  for (const Picture& p : head.pictures)
    s.pictures.push_back({{p.size.w + grow.w, p.size.h + grow.h}, {}, {}});
  for (size_t i = 0; i < head.frames.size(); ++i) {
    const Frame& f = head.frames[i];
    // The wider box holds the head half the difference further right; the hat widens the
    // picture on both sides and raises its top edge.
    const int shift = (kHatBoxWidth - f.box.w) / 2;
    s.frames.push_back({name(s.name, static_cast<int>(i) + 1), f.picture,
                        f.x + shift - grow.w / 2, f.y - grow.h, {kHatBoxWidth, f.box.h}});
  }
  return s;
}

}  // namespace sheetgen

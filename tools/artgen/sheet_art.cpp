#include "sheet_art.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>
#include <vector>

#include "avatar/sheet_paths.h"
#include "avatar_art.h"
#include "canvas.h"

namespace artgen {

namespace {

namespace fs = std::filesystem;

constexpr int kMargin = 2;       // transparent border right of and below the last picture
constexpr int kMaxSide = 4096;   // no atlas of the game comes near this

struct Kind {
  std::string folder;  // avatar, effects, hats, boots, items
  std::string animal;  // animal key, empty for boots, items and power-ups
  int number = 0;      // hat, boots or item number
  std::string powerUp; // power-up sheet name
};

// The number in "<...><N>Sprite".
int trailingNumber(const std::string& name) {
  std::string stem = name;
  if (stem.size() > 6 && stem.ends_with("Sprite")) stem.resize(stem.size() - 6);
  size_t i = stem.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(stem[i - 1]))) --i;
  return i < stem.size() ? std::stoi(stem.substr(i)) : 0;
}

std::string stripSuffix(const std::string& s, const std::string& suffix) {
  return s.ends_with(suffix) ? s.substr(0, s.size() - suffix.size()) : s;
}

// Sorts a valid sheet name into its family, using the shared path rules for the folder.
bool classify(const std::string& name, Kind& kind) {
  const std::string data = game::sheetDataPath(name);
  const std::string image = game::sheetImagePath(name);
  if (data.empty() || image.empty()) return false;
  const size_t slash = data.find('/', 7);  // after "sheets/"
  kind.folder = data.substr(7, slash - 7);
  if (kind.folder == "avatar") {
    for (const char* suffix : {"BodySprite", "HeadSprite", "Feet"})
      if (name.ends_with(suffix)) kind.animal = stripSuffix(name, suffix);
  } else if (kind.folder == "effects") {
    if (name.ends_with("EffectSprite")) kind.animal = stripSuffix(name, "EffectSprite");
    else kind.powerUp = name;
  } else if (kind.folder == "hats") {
    // images/game/accessory/hat/<animal>/<name>.png
    const std::string prefix = "images/game/accessory/hat/";
    const size_t end = image.find('/', prefix.size());
    kind.animal = image.substr(prefix.size(), end - prefix.size());
    kind.number = trailingNumber(name);
  } else {
    kind.number = trailingNumber(name);
  }
  return true;
}

// A picture of a sheet: its rectangle in the atlas, the first frame showing it, where that frame
// puts it in its box and how large the box is.
struct Picture_ {
  Rect rect;
  int frame = 1;
  int colourX = 0, colourY = 0;  // the picture's place in the frame's box
  int sourceW = 0, sourceH = 0;  // the frame's box
};

// The head box of a hat picture: where the animal's bare head lies in the hat sheet's frame (both
// sheets keep the head's anchor at the middle of their boxes), in the picture's own coordinates.
HeadBox hatHeadBox(const Picture_& p, const std::vector<Picture_>& bareFrames) {
  if (bareFrames.empty()) return {0.08 * p.rect.w, 0.3 * p.rect.h, 0.86 * p.rect.w, 0.7 * p.rect.h};
  const Picture_& b = bareFrames[std::min<size_t>(static_cast<size_t>(p.frame - 1), bareFrames.size() - 1)];
  HeadBox box;
  box.x = b.colourX - b.sourceW / 2.0 + p.sourceW / 2.0 - p.colourX;
  box.y = b.colourY - b.sourceH / 2.0 + p.sourceH / 2.0 - p.colourY;
  box.w = b.rect.w;
  box.h = b.rect.h;
  return box;
}

Inside star(double cx, double cy, double outer, double inner, int points, double turn = 0) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < points * 2; ++i) {
    const double a = turn + i * 3.14159265358979 / points;
    const double rad = (i % 2 == 0) ? outer : inner;
    pts.emplace_back(cx + rad * std::sin(a), cy - rad * std::cos(a));
  }
  return polygon(std::move(pts));
}

// Lightning bolt in the rectangle's own proportions.
Inside bolt(double w, double h) {
  return polygon({{0.62 * w, 0.04 * h}, {0.22 * w, 0.56 * h}, {0.47 * w, 0.56 * h},
                  {0.34 * w, 0.96 * h}, {0.80 * w, 0.40 * h}, {0.55 * w, 0.40 * h},
                  {0.74 * w, 0.04 * h}});
}

// Trap jaws: a base plate and a row of teeth, closing as `shut` goes from 0 to 1.
Inside jaws(double w, double h, double shut) {
  std::vector<std::pair<double, double>> pts{{0.08 * w, 0.62 * h}};
  const int teeth = 5;
  const double tip = 0.22 + 0.3 * shut;
  for (int i = 0; i < teeth; ++i) {
    const double x0 = 0.08 + 0.84 * i / teeth, x1 = 0.08 + 0.84 * (i + 1) / teeth;
    pts.emplace_back((x0 + x1) / 2 * w, tip * h);
    pts.emplace_back(x1 * w, 0.62 * h);
  }
  return unite({polygon(std::move(pts)), roundBox(0.04 * w, 0.6 * h, 0.96 * w, 0.82 * h, 0.06 * h)});
}

void drawSkull(Canvas& c, const Rect& r, double cx, double cy, double s) {
  const Rgba bone{244, 240, 224, 255}, dark{40, 36, 30, 255};
  c.shape(r, unite({ellipse(cx, cy - s * 0.08, s * 0.38, s * 0.34), box(cx - s * 0.2, cy, cx + s * 0.2, cy + s * 0.34)}), bone, shade(bone, 0.4));
  c.paint(r, unite({ellipse(cx - s * 0.15, cy - s * 0.08, s * 0.1, s * 0.12), ellipse(cx + s * 0.15, cy - s * 0.08, s * 0.1, s * 0.12),
                    polygon({{cx - s * 0.05, cy + s * 0.12}, {cx, cy + s * 0.04}, {cx + s * 0.05, cy + s * 0.12}})}),
          dark);
  for (int i = -1; i <= 1; ++i) c.paint(r, box(cx + i * s * 0.09 - 0.5, cy + s * 0.22, cx + i * s * 0.09 + 0.5, cy + s * 0.34), dark);
}

// The effect sheet's pictures, by the 1-based frame that first shows each: trap jaws closing
// (1-7), the severed head (8), lightning (9-10), the skull (11), the saw blade (12-17), the brain
// (18) and speed streaks (19-23), all on transparent; the streaks and marks are see-through, so
// the racer shows through them.
void drawEffect(Canvas& c, const Rect& r, const std::string& animal, int frame) {
  const double w = r.w, h = r.h, s = std::min(w, h), cx = w / 2, cy = h / 2;
  if (frame <= 7) {
    const Rgba steel{150, 156, 166, 255};
    c.shape(r, jaws(w, h, (frame - 1) / 6.0), steel, shade(steel, 0.35));
  } else if (frame == 8) {  // the severed head, a drop of blood under it
    drawAnimalHead(c, r, {w * 0.05, 0, w * 0.9, h * 0.86}, animal, 1, 7);
    c.paint(r, unite({ellipse(cx - s * 0.1, h * 0.9, s * 0.22, s * 0.06), ellipse(cx + s * 0.18, h * 0.93, s * 0.06, s * 0.04)}),
            Rgba{190, 20, 30, 255});
  } else if (frame <= 10) {
    const Rgba yellow{255, 224, 48, 255};
    c.shape(r, bolt(w, h), yellow, shade(yellow, 0.45));
    c.paint(r, cut(bolt(w, h), [&](double x, double y) { return x > w * 0.5 || y > h * (frame == 9 ? 0.5 : 0.7); }),
            Rgba{255, 250, 200, 255});
  } else if (frame == 11) {
    drawSkull(c, r, cx, cy, s);
  } else if (frame <= 17) {  // the saw blade turning
    const Rgba steel{196, 204, 212, 255};
    c.shape(r, cut(star(cx, cy, s * 0.46, s * 0.36, 12, (frame - 12) * 0.13), ellipse(cx, cy, s * 0.08, s * 0.08)), steel, shade(steel, 0.4));
    c.paint(r, ring(cx, cy, s * 0.16, s * 0.22), Rgba{120, 126, 136, 255});
    c.paint(r, ellipse(cx + s * 0.3 * std::cos(frame), cy + s * 0.3 * std::sin(frame), s * 0.05 + 0.5, s * 0.04 + 0.5), Rgba{190, 20, 30, 255});
  } else if (frame == 18) {  // the brain
    const Rgba pink{240, 150, 170, 255};
    c.shape(r, ellipse(cx, cy, w * 0.42, h * 0.36), pink, shade(pink, 0.45));
    c.paint(r, unite({box(cx - 0.5, cy - h * 0.3, cx + 0.5, cy + h * 0.3), ring(cx - w * 0.18, cy, s * 0.12, s * 0.12 + 1),
                      ring(cx + w * 0.18, cy, s * 0.12, s * 0.12 + 1)}),
            shade(pink, 0.6));
  } else {  // speed: streaks trailing behind (left of) the racer, fading out
    const int step = frame - 19;
    for (int i = 0; i < 4; ++i) {
      const double y = h * (0.2 + 0.2 * i), len = w * (0.3 + 0.08 * ((i + step) % 3)), x1 = w * 0.45;
      for (int x = static_cast<int>(x1 - len); x < static_cast<int>(x1); ++x) {
        const double t = (x - (x1 - len)) / len;
        const uint8_t a = static_cast<uint8_t>(40 + 130 * t);
        for (int yy = static_cast<int>(y - 1); yy <= static_cast<int>(y + 1); ++yy)
          if (x >= 0 && x < r.w && yy >= 0 && yy < r.h) c.blend(r.x + x, r.y + yy, Rgba{200, 240, 255, a});
      }
    }
  }
}

// The power-up sheets with images of their own. The shield and armour are see-through rings or
// outlines round the racer; bounce and magnet are short see-through marks; bolt and trap are solid.
void drawPowerUp(Canvas& c, const Rect& r, const std::string& name, int frame, int frames) {
  const double w = r.w, h = r.h, s = std::min(w, h), cx = w / 2, cy = h / 2;
  const double phase = 2 * 3.14159265358979 * (frame - 1) / std::max(1, frames);
  if (name == "armorSprite") {
    const Rgba steel{150, 180, 210, 200};
    c.shape(r, cut(roundBox(1, 1, w - 1, h - 1, s * 0.3), roundBox(s * 0.09, s * 0.09, w - s * 0.09, h - s * 0.09, s * 0.24)), steel,
            Rgba{70, 90, 120, 230});
    for (int i = 0; i < 4; ++i) {  // rivets going round
      const double a = phase + i * 3.14159265358979 / 2;
      c.paint(r, ellipse(cx + (w / 2 - s * 0.05) * std::cos(a), cy + (h / 2 - s * 0.05) * std::sin(a), s * 0.03 + 0.5, s * 0.03 + 0.5),
              Rgba{230, 240, 250, 230});
    }
  } else if (name == "shieldSprite") {
    c.paint(r, ellipse(cx, cy, w / 2 - 0.5, h / 2 - 0.5), Rgba{120, 220, 255, 40});
    c.shape(r, ring(cx, cy, s / 2 - std::max(2.0, s * 0.06), s / 2 - 0.5), Rgba{120, 220, 255, 150}, Rgba{220, 250, 255, 200});
    c.paint(r, cut(ring(cx, cy, s * 0.36, s * 0.42), [&](double x, double y) { return x > cx || y > cy; }), Rgba{255, 255, 255, 110});
  } else if (name == "bounceTrapSprite") {  // springy arcs bouncing up
    const Rgba green{90, 220, 110, 160};
    for (int i = 0; i < 3; ++i) {
      const double ay = h * (0.75 - 0.2 * i) - std::abs(std::sin(phase)) * h * 0.1;
      c.paint(r, cut(ring(cx, ay + h * 0.3, w * (0.2 + 0.1 * i), w * (0.2 + 0.1 * i) + std::max(1.5, h * 0.05)), box(-1e4, ay, 1e4, 1e4)), green);
    }
  } else if (name == "magnetUseSprite" || name == "magnetHitSprite") {  // short arcs drawn in
    const Rgba col = name == "magnetUseSprite" ? Rgba{240, 70, 70, 150} : Rgba{255, 160, 60, 150};
    for (int i = 0; i < 3; ++i) {
      const double rad = s * (0.2 + 0.12 * ((i + frame) % 3));
      for (double side : {-1.0, 1.0})
        c.paint(r, [=](double x, double y) {
          const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
          return d >= rad && d <= rad + std::max(1.5, s * 0.04) && dx * side > std::abs(dy) * 1.2;
        }, col);
    }
  } else if (name == "lightningBoltSprite") {
    const Rgba yellow{255, 224, 48, 255};
    c.shape(r, bolt(w, h), yellow, shade(yellow, 0.45));
  } else if (name == "trapSprite") {
    const Rgba steel{150, 156, 166, 255};
    c.shape(r, jaws(w, h, std::abs(std::sin(phase / 2))), steel, shade(steel, 0.35));
  } else {
    const Rgba col = hsv(frame * 41.0, 0.6, 0.9);
    c.shape(r, star(cx, cy, s * 0.45, s * 0.16, 4), col, shade(col, 0.4));
  }
}

void drawPicture(Canvas& c, const Picture_& p, const Kind& k, const std::string& name, int frames,
                 const std::vector<Picture_>& bareHead) {
  if (std::min(p.rect.w, p.rect.h) < 3) return;  // too small for any shape: left transparent
  const Rect& r = p.rect;
  if (k.folder == "avatar") {
    if (name.ends_with("HeadSprite")) drawAnimalHead(c, r, {0, 0, double(r.w), double(r.h)}, k.animal, p.frame, frames);
    else if (name.ends_with("BodySprite")) drawAnimalBody(c, r, k.animal, p.frame, frames);
    else drawAnimalFeet(c, r, k.animal, p.frame, frames);
  } else if (k.folder == "hats") {
    drawHatOnHead(c, r, hatHeadBox(p, bareHead), k.animal, k.number, p.frame, frames);
  } else if (k.folder == "boots") {
    drawBoots(c, r, k.number, p.frame, frames);
  } else if (k.folder == "items") {
    drawTrailItem(c, r, k.number, p.frame, frames);
  } else if (!k.animal.empty()) {
    drawEffect(c, r, k.animal, p.frame);
  } else {
    drawPowerUp(c, r, k.powerUp, p.frame, frames);
  }
}

bool readRect(const nlohmann::json& j, Rect& r) {
  if (!j.is_object()) return false;
  for (const char* k : {"x", "y", "width", "height"})
    if (!j.contains(k) || !j[k].is_number_integer()) return false;
  r = {j["x"].get<int>(), j["y"].get<int>(), j["width"].get<int>(), j["height"].get<int>()};
  return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= kMaxSide && r.y + r.h <= kMaxSide;
}

// Every frame of a frame table, in order; false with a message on anything else.
bool readFrameTable(const fs::path& json, std::vector<Picture_>& frames, std::string& error) {
  const std::string where = json.string();
  std::ifstream in(json, std::ios::binary);
  if (!in) {
    error = where + ": can't be read";
    return false;
  }
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("frames") || !doc["frames"].is_array()) {
    error = where + ": not a frame table (an object with a \"frames\" list)";
    return false;
  }
  int frame = 0;
  for (const auto& f : doc["frames"]) {
    ++frame;
    Picture_ p;
    p.frame = frame;
    if (!f.is_object() || !f.contains("textureRect") || !readRect(f["textureRect"], p.rect)) {
      error = where + ": frame " + std::to_string(frame) + " has no valid textureRect";
      return false;
    }
    p.sourceW = p.rect.w;
    p.sourceH = p.rect.h;
    Rect colour;
    if (f.contains("spriteColorRect") && readRect(f["spriteColorRect"], colour)) {
      p.colourX = colour.x;
      p.colourY = colour.y;
    }
    const auto size = f.find("spriteSourceSize");
    if (size != f.end() && size->is_object() && size->contains("width") && size->contains("height") &&
        (*size)["width"].is_number_integer() && (*size)["height"].is_number_integer()) {
      p.sourceW = (*size)["width"].get<int>();
      p.sourceH = (*size)["height"].get<int>();
    }
    frames.push_back(p);
  }
  if (frames.empty()) {
    error = where + ": no frames";
    return false;
  }
  return true;
}

}  // namespace

bool drawSheet(const fs::path& json, const fs::path& outRoot, SheetImage& result, std::string& error) {
  const std::string where = json.string();
  result = {};
  result.name = json.stem().string();
  Kind kind;
  if (!classify(result.name, kind)) {
    error = where + ": \"" + result.name + "\" is not a sheet name the game can ask for";
    return false;
  }
  result.imagePath = game::sheetImagePath(result.name);

  std::vector<Picture_> every;
  if (!readFrameTable(json, every, error)) return false;
  std::vector<Picture_> pictures;
  std::set<std::tuple<int, int, int, int>> seen;
  for (const auto& p : every)
    if (seen.insert({p.rect.x, p.rect.y, p.rect.w, p.rect.h}).second) pictures.push_back(p);

  // A hat sheet draws the head where the animal's bare head lies.
  std::vector<Picture_> bareHead;
  if (kind.folder == "hats") {
    const fs::path bare = json.parent_path().parent_path() / "avatar" / (kind.animal + "HeadSprite.json");
    std::string ignored;
    if (fs::exists(bare)) readFrameTable(bare, bareHead, ignored);
  }

  int w = 0, h = 0;
  for (const auto& p : pictures) {
    w = std::max(w, p.rect.x + p.rect.w);
    h = std::max(h, p.rect.y + p.rect.h);
  }
  Canvas canvas(w + kMargin, h + kMargin);
  for (const auto& p : pictures) drawPicture(canvas, p, kind, result.name, static_cast<int>(every.size()), bareHead);

  if (!canvas.savePng((outRoot / result.imagePath).string(), error)) return false;
  result.width = canvas.width();
  result.height = canvas.height();
  result.pictures = static_cast<int>(pictures.size());
  return true;
}

}  // namespace artgen

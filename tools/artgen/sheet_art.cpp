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
#include "canvas.h"
#include "font.h"

namespace artgen {

namespace {

namespace fs = std::filesystem;

constexpr int kMargin = 2;       // transparent border right of and below the last picture
constexpr int kMaxSide = 4096;   // no atlas of the game comes near this

// What a picture shows, which picks its colour and shape.
enum class Picture {
  Body, Head, Feet, HeadWithHat, Boots, Item,
  Trap, SeveredHead, Lightning, Skull, Saw, Brain, Speed,  // the effect sheet's groups
  Armor, BounceTrap, Shield, Magnet                        // power-up sheets of their own
};

struct Kind {
  std::string folder;  // avatar, effects, hats, boots, items
  std::string animal;  // animal key, empty for boots, items and power-ups
  int number = 0;      // hat, boots or item number
  std::string powerUp; // power-up sheet name
};

const std::map<std::string, Rgba>& animalColours() {
  static const std::map<std::string, Rgba> colours = {
      {"fox", {232, 118, 44, 255}},     {"bear", {139, 90, 43, 255}},
      {"panda", {216, 216, 216, 255}},  {"turtle", {79, 154, 60, 255}},
      {"skunk", {70, 70, 92, 255}},     {"bunny", {242, 190, 212, 255}},
      {"lion", {224, 176, 64, 255}},    {"penguin", {52, 70, 108, 255}},
      {"beaver", {122, 74, 36, 255}},   {"parrot", {216, 58, 48, 255}},
      {"doe", {200, 154, 100, 255}},    {"dog", {216, 176, 128, 255}},
      {"tiger", {240, 128, 32, 255}},   {"polarbear", {236, 240, 232, 255}},
      {"wolf", {138, 143, 152, 255}},   {"mouse", {184, 176, 168, 255}},
      {"monkey", {154, 106, 64, 255}},  {"goldfox", {255, 208, 0, 255}}};
  return colours;
}

Rgba animalColour(const std::string& key) {
  const auto& colours = animalColours();
  if (auto it = colours.find(key); it != colours.end()) return it->second;
  unsigned h = 0;
  for (char c : key) h = h * 31 + static_cast<unsigned char>(c);
  return hsv(h % 360, 0.5, 0.8);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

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

// The effect sheet's groups, by the 1-based frame that first shows a picture.
Picture effectGroup(int frame) {
  if (frame <= 7) return Picture::Trap;
  if (frame == 8) return Picture::SeveredHead;
  if (frame <= 10) return Picture::Lightning;
  if (frame == 11) return Picture::Skull;
  if (frame <= 17) return Picture::Saw;
  if (frame == 18) return Picture::Brain;
  return Picture::Speed;
}

const char* groupLabel(Picture p) {
  switch (p) {
    case Picture::Trap: return "TRAP";
    case Picture::SeveredHead: return "HEAD";
    case Picture::Lightning: return "ZAP";
    case Picture::Skull: return "SKULL";
    case Picture::Saw: return "SAW";
    case Picture::Brain: return "BRAIN";
    case Picture::Speed: return "SPEED";
    default: return "";
  }
}

struct Look {
  Picture picture;
  Rgba colour;       // the picture's main colour
  Rgba second;       // animal colour under a hat, blood, tips
  std::vector<std::string> labels;  // longest first; the first that fits is drawn
  int variant = 0;                  // the hat's shape
};

Look lookOf(const std::string& name, const Kind& k, int frame) {
  const std::string f = std::to_string(frame);
  const std::string key = upper(k.animal);
  const Rgba animal = animalColour(k.animal);
  if (k.folder == "avatar") {
    if (name.ends_with("HeadSprite"))
      return {Picture::Head, shade(animal, 1.12), animal, {key + " H" + f, "H" + f, f}};
    if (name.ends_with("BodySprite"))
      return {Picture::Body, animal, shade(animal, 1.3), {key + " B" + f, "B" + f, f}};
    return {Picture::Feet, shade(animal, 0.75), animal, {key + " F" + f, "F" + f, f}};
  }
  if (k.folder == "hats") {
    const std::string hat = "HAT" + std::to_string(k.number);
    return {Picture::HeadWithHat, hsv(k.number * 53.0, 0.7, 0.85), animal,
            {key + " " + hat + " " + f, hat + " " + f, hat, f}, k.number % 3};
  }
  if (k.folder == "boots") {
    const std::string b = "BOOTS" + std::to_string(k.number);
    return {Picture::Boots, hsv(250 + (k.number * 23) % 80, 0.6, 0.62), Rgba{240, 240, 240, 255},
            {b + " " + f, b, "B" + std::to_string(k.number), f}};
  }
  if (k.folder == "items") {
    const std::string i = "ITEM" + std::to_string(k.number);
    return {Picture::Item, hsv(30 + (k.number * 37) % 170, 0.8, 1.0), Rgba{255, 255, 255, 255},
            {i + " " + f, i, std::to_string(k.number), f}};
  }
  if (!k.animal.empty()) {
    const Picture p = effectGroup(frame);
    const std::string g = groupLabel(p);
    Rgba c{};
    switch (p) {
      case Picture::Trap: c = {138, 143, 153, 255}; break;
      case Picture::SeveredHead: c = animal; break;
      case Picture::Lightning: c = {255, 224, 48, 255}; break;
      case Picture::Skull: c = {244, 240, 224, 255}; break;
      case Picture::Saw: c = {192, 200, 208, 255}; break;
      case Picture::Brain: c = {240, 144, 168, 255}; break;
      default: c = {128, 216, 255, 255}; break;
    }
    return {p, c, Rgba{200, 20, 30, 255}, {key + " " + g + f, g + f, g, f}};
  }
  // The power-up sheets with images of their own.
  struct PowerUpLook {
    const char* name;
    Picture picture;
    Rgba colour;
    const char* label;
  };
  static const PowerUpLook kPowerUps[] = {
      {"armorSprite", Picture::Armor, {112, 144, 176, 255}, "ARMOR"},
      {"bounceTrapSprite", Picture::BounceTrap, {64, 192, 96, 255}, "BOUNCE"},
      {"lightningBoltSprite", Picture::Lightning, {255, 224, 48, 255}, "BOLT"},
      {"trapSprite", Picture::Trap, {138, 143, 153, 255}, "TRAP"},
      {"shieldSprite", Picture::Shield, {96, 224, 255, 255}, "SHIELD"},
      {"magnetUseSprite", Picture::Magnet, {224, 48, 48, 255}, "MAGNET"},
      {"magnetHitSprite", Picture::Magnet, {255, 144, 48, 255}, "MAGHIT"}};
  for (const auto& p : kPowerUps)
    if (k.powerUp == p.name)
      return {p.picture, p.colour, Rgba{230, 230, 230, 255}, {std::string(p.label) + " " + f, p.label, f}};
  return {Picture::Item, hsv(trailingNumber(name) * 41.0, 0.6, 0.9), Rgba{255, 255, 255, 255},
          {upper(name), f}};
}

// A head: a round face with two ears, two eyes and a muzzle, centred at (cx, cy) with radius r.
void drawHead(Canvas& c, const Rect& r, double cx, double cy, double rad, Rgba face, Rgba edge) {
  const double ear = rad * 0.38;
  c.shape(r, unite({ellipse(cx, cy, rad, rad), ellipse(cx - rad * 0.72, cy - rad * 0.78, ear, ear),
                    ellipse(cx + rad * 0.72, cy - rad * 0.78, ear, ear)}),
          face, edge);
  c.paint(r, ellipse(cx, cy + rad * 0.38, rad * 0.42, rad * 0.28), shade(face, 1.4));
  const double eye = std::max(0.8, rad * 0.11);
  c.paint(r, unite({ellipse(cx - rad * 0.36, cy - rad * 0.12, eye, eye),
                    ellipse(cx + rad * 0.36, cy - rad * 0.12, eye, eye)}),
          edge);
}

// Lightning bolt in the rectangle's own proportions.
Inside bolt(double w, double h) {
  return polygon({{0.62 * w, 0.04 * h}, {0.22 * w, 0.56 * h}, {0.47 * w, 0.56 * h},
                  {0.34 * w, 0.96 * h}, {0.80 * w, 0.40 * h}, {0.55 * w, 0.40 * h},
                  {0.74 * w, 0.04 * h}});
}

// A toothed wheel (or a star with few points).
Inside star(double cx, double cy, double outer, double inner, int points, double turn = 0) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < points * 2; ++i) {
    const double a = turn + i * 3.14159265358979 / points;
    const double rad = (i % 2 == 0) ? outer : inner;
    pts.emplace_back(cx + rad * std::sin(a), cy - rad * std::cos(a));
  }
  return polygon(std::move(pts));
}

// Trap jaws: a base plate and a row of teeth above it.
Inside jaws(double w, double h) {
  std::vector<std::pair<double, double>> pts{{0.08 * w, 0.62 * h}};
  const int teeth = 5;
  for (int i = 0; i < teeth; ++i) {
    const double x0 = 0.08 + 0.84 * i / teeth, x1 = 0.08 + 0.84 * (i + 1) / teeth;
    pts.emplace_back((x0 + x1) / 2 * w, 0.22 * h);
    pts.emplace_back(x1 * w, 0.62 * h);
  }
  return unite({polygon(std::move(pts)), roundBox(0.04 * w, 0.6 * h, 0.96 * w, 0.82 * h, 0.06 * h)});
}

void drawShape(Canvas& c, const Rect& r, const Look& look) {
  const double w = r.w, h = r.h, s = std::min(w, h), cx = w / 2, cy = h / 2;
  const Rgba col = look.colour, edge = shade(look.colour, 0.35);
  switch (look.picture) {
    case Picture::Head: drawHead(c, r, cx, h * 0.56, s * 0.34, col, edge); break;
    case Picture::SeveredHead:
      drawHead(c, r, cx, h * 0.5, s * 0.34, col, edge);
      c.paint(r, box(cx - s * 0.25, h * 0.5 + s * 0.3, cx + s * 0.25, h * 0.5 + s * 0.4), look.second);
      break;
    case Picture::HeadWithHat: {
      const double rad = s * 0.28, hy = h * 0.64;
      drawHead(c, r, cx, hy, rad, shade(look.second, 1.1), shade(look.second, 0.35));
      const double brim = hy - rad * 1.05;
      Inside crown;
      switch (look.variant) {
        case 0: crown = box(cx - rad * 0.7, brim - rad * 1.1, cx + rad * 0.7, brim); break;  // top hat
        case 1: crown = polygon({{cx - rad * 0.8, brim}, {cx, brim - rad * 1.5}, {cx + rad * 0.8, brim}}); break;
        default: crown = ellipse(cx, brim, rad * 0.9, rad * 0.8); break;  // cap
      }
      c.shape(r, unite({crown, box(cx - rad * 1.3, brim - rad * 0.18, cx + rad * 1.3, brim + rad * 0.12)}),
              col, edge);
      break;
    }
    case Picture::Body:
      c.shape(r, roundBox(w * 0.18, h * 0.08, w * 0.82, h * 0.94, s * 0.25), col, edge);
      c.paint(r, ellipse(cx, h * 0.56, w * 0.2, h * 0.26), look.second);
      break;
    case Picture::Feet:
      c.shape(r, unite({ellipse(w * 0.3, h * 0.62, w * 0.2, h * 0.26), ellipse(w * 0.7, h * 0.62, w * 0.2, h * 0.26)}),
              col, edge);
      break;
    case Picture::Boots: {
      auto boot = [&](double x0) {
        return unite({box(x0 * w, 0.18 * h, (x0 + 0.18) * w, 0.7 * h),
                      ellipse((x0 + 0.14) * w, 0.74 * h, 0.16 * w, 0.14 * h)});
      };
      c.shape(r, unite({boot(0.12), boot(0.56)}), col, edge);
      c.paint(r, unite({box(0.12 * w, 0.22 * h, 0.30 * w, 0.28 * h), box(0.56 * w, 0.22 * h, 0.74 * w, 0.28 * h)}),
              look.second);
      break;
    }
    case Picture::Item:
      c.shape(r, star(cx, cy, s * 0.45, s * 0.16, 4), col, edge);
      c.paint(r, ellipse(cx, cy, s * 0.12, s * 0.12), look.second);
      break;
    case Picture::Trap: c.shape(r, jaws(w, h), col, edge); break;
    case Picture::Lightning: c.shape(r, bolt(w, h), col, edge); break;
    case Picture::Skull: {
      Inside head = unite({ellipse(cx, h * 0.42, s * 0.38, s * 0.34), box(cx - s * 0.2, h * 0.5, cx + s * 0.2, h * 0.5 + s * 0.36)});
      c.shape(r, head, col, edge);
      const double eye = s * 0.1;
      c.paint(r, unite({ellipse(cx - s * 0.15, h * 0.42, eye, eye * 1.2), ellipse(cx + s * 0.15, h * 0.42, eye, eye * 1.2)}), edge);
      break;
    }
    case Picture::Saw:
      c.shape(r, cut(star(cx, cy, s * 0.46, s * 0.34, 12), ellipse(cx, cy, s * 0.1, s * 0.1)), col, edge);
      c.paint(r, ring(cx, cy, s * 0.2, s * 0.26), look.second);
      break;
    case Picture::Brain:
      c.shape(r, ellipse(cx, cy, w * 0.42, h * 0.38), col, edge);
      c.paint(r, unite({box(cx - 0.5, cy - h * 0.34, cx + 0.5, cy + h * 0.34),
                        ring(cx - w * 0.18, cy, s * 0.12, s * 0.12 + 1), ring(cx + w * 0.18, cy, s * 0.12, s * 0.12 + 1)}),
              edge);
      break;
    case Picture::Speed:
      c.shape(r, unite({roundBox(w * 0.1, h * 0.22, w * 0.9, h * 0.32, h * 0.05),
                        roundBox(w * 0.25, h * 0.45, w * 0.95, h * 0.55, h * 0.05),
                        roundBox(w * 0.05, h * 0.68, w * 0.75, h * 0.78, h * 0.05)}),
              col, edge);
      break;
    case Picture::Armor:
      c.shape(r, polygon({{0.15 * w, 0.12 * h}, {0.85 * w, 0.12 * h}, {0.85 * w, 0.5 * h}, {0.5 * w, 0.92 * h},
                          {0.15 * w, 0.5 * h}}),
              col, edge);
      break;
    case Picture::Shield: c.shape(r, ring(cx, cy, s * 0.34, s * 0.46), col, edge); break;
    case Picture::BounceTrap: {
      std::vector<std::pair<double, double>> zig;
      for (int i = 0; i <= 6; ++i) zig.emplace_back((i % 2 ? 0.7 : 0.3) * w, (0.25 + 0.08 * i) * h);
      for (int i = 6; i >= 0; --i) zig.emplace_back((i % 2 ? 0.7 : 0.3) * w + 0.08 * w, (0.25 + 0.08 * i) * h);
      c.shape(r, unite({box(0.1 * w, 0.14 * h, 0.9 * w, 0.24 * h), polygon(std::move(zig)),
                        box(0.1 * w, 0.74 * h, 0.9 * w, 0.86 * h)}),
              col, edge);
      break;
    }
    case Picture::Magnet: {
      Inside u = unite({cut(ellipse(cx, h * 0.45, w * 0.4, h * 0.42), ellipse(cx, h * 0.45, w * 0.18, h * 0.2)),
                        box(cx - w * 0.4, h * 0.05, cx - w * 0.18, h * 0.45), box(cx + w * 0.18, h * 0.05, cx + w * 0.4, h * 0.45)});
      c.shape(r, cut(u, box(cx - w * 0.18, 0, cx + w * 0.18, h * 0.45)), col, edge);
      c.paint(r, unite({box(cx - w * 0.39, h * 0.06, cx - w * 0.19, h * 0.18), box(cx + w * 0.19, h * 0.06, cx + w * 0.39, h * 0.18)}),
              look.second);
      break;
    }
  }
}

void drawPicture(Canvas& c, const Rect& r, const Look& look) {
  c.fill(r, withAlpha(look.colour, 70));
  // A short, wide picture (trail particles) keeps its shape in a square at the left and its
  // label beside it; any other has its label along the bottom edge, if the shape leaves room.
  const bool wide = r.h < 24 && r.w >= 2 * r.h;
  const Rect shapeArea = wide ? Rect{r.x, r.y, r.h, r.h} : r;
  const bool hasShape = std::min(shapeArea.w, shapeArea.h) >= 8;
  if (hasShape) drawShape(c, shapeArea, look);
  c.frame(r, shade(look.colour, 0.3));
  for (const auto& label : look.labels) {
    if (wide) {
      const int scale = fitScale(label, r.w - r.h - 4, r.h - 4, 2);
      if (scale == 0) continue;
      drawLabel(c, r.x + r.h + 1 + scale, r.y + (r.h - textHeight(scale)) / 2, label, scale);
      break;
    }
    if (hasShape && r.h < 21) break;  // a label would cover the shape
    const int scale = fitScale(label, r.w - 4, std::max(kGlyphH, r.h / 5), 2);
    if (scale == 0 || r.h < textHeight(scale) + 3) continue;
    drawLabel(c, r.x + 2 + scale, r.y + r.h - 2 - scale - textHeight(scale), label, scale);
    break;
  }
}

bool readRect(const nlohmann::json& j, Rect& r) {
  if (!j.is_object()) return false;
  for (const char* k : {"x", "y", "width", "height"})
    if (!j.contains(k) || !j[k].is_number_integer()) return false;
  r = {j["x"].get<int>(), j["y"].get<int>(), j["width"].get<int>(), j["height"].get<int>()};
  return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= kMaxSide && r.y + r.h <= kMaxSide;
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

  struct Stored {
    Rect rect;
    int frame;
  };
  std::vector<Stored> pictures;
  std::set<std::tuple<int, int, int, int>> seen;
  int frame = 0;
  for (const auto& f : doc["frames"]) {
    ++frame;
    Rect r;
    if (!f.is_object() || !f.contains("textureRect") || !readRect(f["textureRect"], r)) {
      error = where + ": frame " + std::to_string(frame) + " has no valid textureRect";
      return false;
    }
    if (seen.insert({r.x, r.y, r.w, r.h}).second) pictures.push_back({r, frame});
  }
  if (pictures.empty()) {
    error = where + ": no frames";
    return false;
  }

  int w = 0, h = 0;
  for (const auto& p : pictures) {
    w = std::max(w, p.rect.x + p.rect.w);
    h = std::max(h, p.rect.y + p.rect.h);
  }
  Canvas canvas(w + kMargin, h + kMargin);
  for (const auto& p : pictures) drawPicture(canvas, p.rect, lookOf(result.name, kind, p.frame));

  if (!canvas.savePng((outRoot / result.imagePath).string(), error)) return false;
  result.width = canvas.width();
  result.height = canvas.height();
  result.pictures = static_cast<int>(pictures.size());
  return true;
}

}  // namespace artgen

// The art and sound the build generates: every sprite sheet's atlas image exists at its path and
// holds every texture rectangle, every interface image of the list exists at its size, every
// image loads through the renderer, every sound effect the game loads is a short 22050 Hz mono
// 16-bit WAV of its own, and none of it is ever committed to the source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "avatar/sheet_paths.h"
#include "engine/render/render_testing.h"
#include "support/scene_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuilt = TW_BUILD_ASSETS;
const fs::path kSource = fs::path(TW_SOURCE_DIR);
const fs::path kImageList = kSource / "tools" / "artgen" / "images.txt";
const fs::path kSoundList = kSource / "tools" / "artgen" / "sounds.txt";

std::vector<uint8_t> readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

struct Size {
  uint32_t w = 0, h = 0;
};

// Width and height from a PNG's header chunk; nothing when the file is not a PNG.
std::optional<Size> pngSize(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> b(24);
  if (!in.read(reinterpret_cast<char*>(b.data()), 24)) return std::nullopt;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(kSignature, kSignature + 8, b.begin())) return std::nullopt;
  if (be32(b, 8) != 13 || std::string(b.begin() + 12, b.begin() + 16) != "IHDR") return std::nullopt;
  return Size{be32(b, 16), be32(b, 20)};
}

struct ListedImage {
  std::string path;
  uint32_t w, h;
};

// Path, width and height of every line of the image list.
std::vector<ListedImage> imageList() {
  std::vector<ListedImage> out;
  std::ifstream in(kImageList);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    ListedImage img{};
    if (!(f >> img.path) || img.path[0] == '#') continue;
    f >> img.w >> img.h;
    out.push_back(img);
  }
  return out;
}

std::vector<fs::path> frameTables() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kSource / "assets" / "sheets"))
    if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string joined(const std::vector<std::string>& problems) {
  std::string s;
  for (size_t i = 0; i < problems.size() && i < 20; ++i) s += "\n  " + problems[i];
  if (problems.size() > 20) s += "\n  ... and " + std::to_string(problems.size() - 20) + " more";
  return s;
}

TEST(GeneratedArt, EverySheetHasItsAtlasImageHoldingEveryRectangle) {
  const auto tables = frameTables();
  ASSERT_FALSE(tables.empty());
  std::vector<std::string> problems;
  for (const auto& table : tables) {
    const std::string name = table.stem().string();
    const std::string image = game::sheetImagePath(name);
    if (image.empty()) {
      problems.push_back(name + ": no image path for this name");
      continue;
    }
    std::ifstream in(table);
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("frames")) {
      problems.push_back(name + ": frame table can't be read");
      continue;
    }
    uint32_t needW = 0, needH = 0;
    for (const auto& f : doc["frames"]) {
      const auto& r = f["textureRect"];
      needW = std::max(needW, r["x"].get<uint32_t>() + r["width"].get<uint32_t>());
      needH = std::max(needH, r["y"].get<uint32_t>() + r["height"].get<uint32_t>());
    }
    const auto size = pngSize(kBuilt / image);
    if (!size) problems.push_back(image + ": missing or not a PNG");
    else if (size->w < needW || size->h < needH)
      problems.push_back(image + ": " + std::to_string(size->w) + " x " + std::to_string(size->h) +
                         ", rectangles need " + std::to_string(needW) + " x " + std::to_string(needH));
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " sheet image(s) wrong:" << joined(problems);
}

TEST(GeneratedArt, EveryListedImageExistsAtItsSize) {
  const auto list = imageList();
  std::set<std::string> paths;
  std::vector<std::string> problems;
  for (const auto& img : list) {
    paths.insert(img.path);
    const auto size = pngSize(kBuilt / img.path);
    if (!size) problems.push_back(img.path + ": missing or not a PNG");
    else if (size->w != img.w || size->h != img.h)
      problems.push_back(img.path + ": " + std::to_string(size->w) + " x " + std::to_string(size->h) +
                         ", listed as " + std::to_string(img.w) + " x " + std::to_string(img.h));
  }
  EXPECT_TRUE(problems.empty()) << joined(problems);
  // Images the foundation and the racer always ask for.
  for (const char* needed : {"images/transparent.png", "images/gui/loading/loader.png",
                             "images/game/avatar/disconnected.png"})
    EXPECT_TRUE(paths.count(needed)) << needed << " is not in the image list";
}

TEST(GeneratedArt, EveryGeneratedImageLoadsThroughTheRenderer) {
  eng::HarnessOptions options;
  options.assetRoots = {kBuilt};
  eng::Harness harness(options);
  auto& probe = harness.engine().renderer().imageProbe();
  int probed = 0;
  for (const auto& table : frameTables()) {
    const std::string image = game::sheetImagePath(table.stem().string());
    if (image.empty()) continue;
    probe.probe(image);
    ++probed;
  }
  for (const auto& img : imageList()) {
    probe.probe(img.path);
    ++probed;
  }
  EXPECT_GT(probed, 0);
  twtest::expectNoMissingImages(static_cast<const eng::Harness&>(harness));
}

// Where along an image (across columns, or rows when `vertical`) the most coverage lies, as a
// fraction of its length: an arrow's head is wider than its shaft, so that is where the head starts.
double widestAt(const eng::render_testing::Pixels& p, bool vertical) {
  const int n = vertical ? p.h : p.w, across = vertical ? p.w : p.h;
  long best = -1;
  int at = 0;
  for (int i = 0; i < n; ++i) {
    long sum = 0;
    for (int j = 0; j < across; ++j) sum += vertical ? p.at(j, i)[3] : p.at(i, j)[3];
    if (sum > best) best = sum, at = i;
  }
  return (at + 0.5) / n;
}

TEST(GeneratedArt, ArrowsPointTheWayTheirUseNeeds) {
  struct Arrow {
    const char* path;
    char way;
  };
  const Arrow arrows[] = {
      {"images/gui/button/nextSceneLeft.png", '<'},   // the picker's way back
      {"images/gui/button/nextSceneRight.png", '>'},  // and on
      {"images/game/arrow.png", 'v'},                 // the first-race hint, above the control to use
      {"images/game/selfArrow.png", 'v'},             // above the own racer
      {"images/game/powerup/ninja/arrow.png", 'v'},   // above the marked racer
  };
  for (const auto& a : arrows) {
    SCOPED_TRACE(a.path);
    auto p = eng::render_testing::readPng((kBuilt / a.path).string());
    ASSERT_TRUE(p);
    const bool vertical = a.way == 'v' || a.way == '^';
    const double head = widestAt(*p, vertical);
    if (a.way == '<' || a.way == '^') EXPECT_LT(head, 0.5);
    else EXPECT_GT(head, 0.5);
  }
  EXPECT_NE(readBytes(kBuilt / "images/gui/button/nextSceneLeft.png"),
            readBytes(kBuilt / "images/gui/button/nextSceneRight.png"));
}

TEST(GeneratedArt, ShopPicturesDifferFromEachOtherAndSlopesKeepTheirGrassOnTheSlope) {
  // Every owned-entry picture of the shop strip differs from every other in at least one pixel in
  // a hundred (a patch the size of an eye): no two entries look alike.
  std::vector<std::pair<std::string, eng::render_testing::Pixels>> pictures;
  for (const auto& img : imageList()) {
    if (!img.path.starts_with("images/gui/market/accessories/") || img.path.ends_with("S.png")) continue;
    auto p = eng::render_testing::readPng((kBuilt / img.path).string());
    ASSERT_TRUE(p) << img.path;
    pictures.emplace_back(img.path, std::move(*p));
  }
  ASSERT_GT(pictures.size(), 80u);
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j) {
      const auto& a = pictures[i].second.rgba;
      const auto& b = pictures[j].second.rgba;
      if (a.size() != b.size()) continue;
      size_t differ = 0;
      for (size_t k = 0; k + 3 < a.size(); k += 4)
        if (std::abs(a[k] - b[k]) + std::abs(a[k + 1] - b[k + 1]) + std::abs(a[k + 2] - b[k + 2]) > 60) ++differ;
      EXPECT_GT(differ, a.size() / 4 / 100) << pictures[i].first << " looks like " << pictures[j].first;
    }

  // A ground tile has a grass top; the fill under a slope is ground to its top (the grass runs
  // along the slope above it), in every theme.
  for (const char* theme : {"forest", "beach", "snow", "fall", "candy"}) {
    SCOPED_TRACE(theme);
    const fs::path folder = kBuilt / "images/map/element" / theme;
    auto top = eng::render_testing::readPng((folder / "1Av1.png").string());
    auto under = eng::render_testing::readPng((folder / "1C2-1.png").string());
    ASSERT_TRUE(top && under);
    EXPECT_NE(top->at(80, 3), top->at(80, 40));
    EXPECT_EQ(under->at(80, 3), under->at(80, 40));
  }
}

// The sound effects the game loads, by their names in the sound table.
std::map<std::string, std::string> soundFiles() {
  std::map<std::string, std::string> files = {{"buttonSound", "sound/sfx_button_press.wav"},
                                              {"challangeCompleted", "sound/sfx_coins.wav"}};
  for (const char* name : {"pickup", "jump", "blade_activate", "blade_hit", "trap_activate", "trap_hit",
                           "lightning_activate", "lightning_hit", "speed_activate", "invul_activate",
                           "armor_activate", "countdown", "start", "blood", "magnet_activate",
                           "bounce_activate", "bounce_hit", "message_received"})
    files[name] = std::string("sound/sfx_") + name + ".wav";
  return files;
}

// The problem with a WAV file, or "" when it is 16-bit mono PCM at 22050 Hz, 0.1 to 0.6 s long
// and not silent; `samples` receives its sample bytes.
std::string checkWav(const fs::path& p, std::vector<uint8_t>& samples) {
  const auto b = readBytes(p);
  if (b.size() < 12) return "missing or too short";
  if (std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return "not a RIFF/WAVE file";
  if (le32(b, 4) != b.size() - 8) return "RIFF size doesn't match the file";
  bool fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const uint32_t size = le32(b, at + 4);
    if (size > b.size() - at - 8) return "chunk \"" + id + "\" runs past the end";
    if (id == "fmt ") {
      if (size < 16) return "short format chunk";
      if (le16(b, at + 8) != 1) return "not PCM";
      if (le16(b, at + 10) != 1) return "not mono";
      if (le32(b, at + 12) != 22050) return "rate " + std::to_string(le32(b, at + 12)) + ", not 22050";
      if (le32(b, at + 16) != 44100 || le16(b, at + 20) != 2) return "byte rate or block size wrong";
      if (le16(b, at + 22) != 16) return "not 16-bit";
      fmt = true;
    } else if (id == "data") {
      if (!fmt) return "data before the format chunk";
      if (size % 2) return "odd data size";
      const double seconds = size / 2 / 22050.0;
      if (seconds < 0.1 || seconds > 0.6) return "lasts " + std::to_string(seconds) + " s";
      samples.assign(b.begin() + at + 8, b.begin() + at + 8 + size);
      int peak = 0;
      for (size_t i = 0; i + 1 < samples.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int16_t>(le16(samples, i)) + 0));
      return peak < 1000 ? "silent" : "";
    }
    at += 8 + size + (size & 1);
  }
  return "no data chunk";
}

TEST(GeneratedSound, EveryEffectIsAShortDistinct22050HzMonoWav) {
  std::map<std::string, std::string> files;  // file -> what asks for it
  for (const auto& [name, file] : soundFiles()) files[file] = name;
  std::ifstream list(kSoundList);
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream f(line);
    std::string path;
    if ((f >> path) && path[0] != '#') files.emplace(path, "the sound list");
  }
  ASSERT_EQ(files.size(), soundFiles().size()) << "the sound list and the game's sounds differ";

  std::vector<std::string> problems;
  std::map<std::vector<uint8_t>, std::string> seen;
  for (const auto& [file, who] : files) {
    std::vector<uint8_t> samples;
    if (auto why = checkWav(kBuilt / file, samples); !why.empty()) {
      problems.push_back(file + " (" + who + "): " + why);
      continue;
    }
    if (auto [it, fresh] = seen.emplace(samples, file); !fresh)
      problems.push_back(file + " sounds exactly like " + it->second);
  }
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST(SourceTree, HoldsNoGeneratedArtOrSound) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(kSource / "assets")) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (e.is_regular_file() && (ext == ".png" || ext == ".wav"))
      found.push_back(fs::relative(e.path(), kSource).string());
  }
  EXPECT_TRUE(found.empty()) << "generated files belong in the build folder, not in assets/:" << joined(found);
}

}  // namespace

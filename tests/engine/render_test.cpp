// The SDL renderer, headless: fonts per language, Arabic shaping, text metrics, the shapes of a
// screenshot, missing images, and the per-axis window mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/native/text_field.h"
#include "engine/render/letterbox.h"
#include "engine/render/render_testing.h"
#include "engine/render/renderer.h"
#include "engine/testing/harness.h"

namespace fs = std::filesystem;
using eng::render_testing::Pixels;

namespace {

struct Sentence {
  const char* language;
  const char* text;
};
const Sentence kSentences[] = {
    {"en", "The quick brown fox jumps over the lazy dog."},
    {"ja", "素早い茶色の狐がのろまな犬を飛び越えた。"},
    {"zh", "敏捷的棕色狐狸跳过了那只懒狗。"},
    {"ar", "الثعلب البني السريع يقفز فوق الكلب الكسول."},
    {"ko", "빠른 갈색 여우가 게으른 개를 뛰어넘었습니다."},
    {"es", "¿El pingüino Wenceslao hizo kilómetros bajo exhaustiva lluvia y frío? ¡Sí!"},
    {"fr", "Voix ambiguë d'un cœur qui, au zéphyr, préfère les jattes de kiwis ; « ça » va."},
    {"de", "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich."},
};

fs::path outputDir() {
  fs::path dir(TW_TEST_OUTPUT);
  fs::create_directories(dir);
  return dir;
}

eng::HarnessOptions withLanguage(const std::string& lang, std::vector<fs::path> roots = {}) {
  eng::HarnessOptions o;
  o.system.language = lang;
  o.assetRoots = std::move(roots);
  return o;
}

Pixels shot(eng::Harness& h, const std::string& name) {
  std::string file = (outputDir() / name).string();
  EXPECT_TRUE(h.screenshot(file));
  auto p = eng::render_testing::readPng(file);
  EXPECT_TRUE(p.has_value()) << file;
  return p ? *p : Pixels{};
}

// Pixels brighter than `level` inside a content-unit box.
int inkIn(const Pixels& p, int x0, int y0, int x1, int y1, int level = 60) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.w, x1); ++x) {
      auto c = p.at(x, y);
      if (c[0] > level || c[1] > level || c[2] > level) ++n;
    }
  return n;
}

bool near(std::array<uint8_t, 4> c, int r, int g, int b, int tol = 40) {
  return std::abs(c[0] - r) <= tol && std::abs(c[1] - g) <= tol && std::abs(c[2] - b) <= tol;
}

// A solid-colour PNG (or two halves) in a fresh asset folder.
fs::path makeAssets(const std::string& name) {
  fs::path root = outputDir() / ("assets-" + name);
  fs::remove_all(root);
  fs::create_directories(root / "img");
  auto write = [&](const std::string& file, int w, int h, auto colourAt) {
    Pixels p{w, h, {}};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::array<uint8_t, 4> c = colourAt(x, y);
        p.rgba.insert(p.rgba.end(), c.begin(), c.end());
      }
    ASSERT_TRUE(eng::render_testing::writePng((root / "img" / file).string(), p));
  };
  write("green.png", 20, 20, [](int, int) { return std::array<uint8_t, 4>{0, 255, 0, 255}; });
  write("white.png", 8, 8, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
  // Left half red, right half blue: shows flips and sheet sub-rectangles.
  write("halves.png", 20, 10, [](int x, int) {
    return x < 10 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
  });
  return root;
}

// Draws one frame of a sprite sheet, as the animation code does.
class SheetFrame : public eng::DisplayObject {
 public:
  SheetFrame(eng::Stage& s, eng::SourceRect src) : DisplayObject(s), src_(src) {}
  double width() const override { return 40; }
  double height() const override { return 40; }
  void draw(eng::Canvas& c, const eng::Affine& m, const eng::DrawStyle& st) const override {
    c.image("img/halves.png", m, 40, 40, st, &src_);
  }

 private:
  eng::SourceRect src_;
};

}  // namespace

TEST(RenderFonts, EachLanguageHasEveryGlyphOfItsSentenceAndDrawsIt) {
  for (const auto& s : kSentences) {
    SCOPED_TRACE(s.language);
    EXPECT_TRUE(eng::render_testing::fontCovers(s.language, s.text));
    eng::Harness h(withLanguage(s.language));
    auto text = h.stage().newText(&h.stage().root(), s.text, 240, 160, "display", 12);
    EXPECT_GT(text->width(), 100);
    EXPECT_LT(text->width(), 480);
    Pixels p = shot(h, std::string("render_lang_") + s.language + ".png");
    auto b = text->contentBounds();
    EXPECT_GT(inkIn(p, int(b.xMin), int(b.yMin), int(b.xMax) + 1, int(b.yMax) + 1), 200);
    EXPECT_EQ(inkIn(p, 0, 0, 480, int(b.yMin) - 2), 0);  // nothing drawn outside the text's box
  }
}

TEST(RenderFonts, LanguagesPickTheirFontAndTheCoverageCheckBites) {
  EXPECT_EQ(eng::render_testing::fontFile("en"), eng::render_testing::fontFile("ar"));
  EXPECT_NE(eng::render_testing::fontFile("en"), eng::render_testing::fontFile("ja"));
  EXPECT_EQ(eng::render_testing::fontFaceIndex("ja"), 0);  // Noto Sans CJK JP
  EXPECT_EQ(eng::render_testing::fontFaceIndex("ko"), 1);  // KR
  EXPECT_EQ(eng::render_testing::fontFaceIndex("zh"), 2);  // SC
  EXPECT_EQ(eng::render_testing::fontFaceIndex("zh-Hans"), 2);
  EXPECT_FALSE(eng::render_testing::fontCovers("en", "日本語"));
  EXPECT_TRUE(eng::render_testing::fontCovers("ja", "日本語 and Latin"));
}

TEST(RenderText, ArabicIsShapedAndRunsRightToLeft) {
  ASSERT_TRUE(eng::render_testing::harfBuzzAvailable()) << "SDL_ttf was built without HarfBuzz";
  eng::Harness h(withLanguage("ar"));
  auto& m = *h.stage().textMetrics();
  eng::TextStyle style{"display", 40};
  // Joined (medial) forms of beh are much narrower than four isolated ones.
  double isolated = m.measure("ب", style).width;
  double joined = m.measure("بببب", style).width;
  EXPECT_LT(joined, 0.8 * 4 * isolated) << "joined " << joined << " isolated " << isolated;

  // Alef (tall) first in logical order, then a long baseline stroke: alef must end up on the right.
  auto t = h.stage().newText(&h.stage().root(), "ا ــــــــــ", 240, 160, "display", 40);
  Pixels p = shot(h, "render_arabic.png");
  auto b = t->contentBounds();
  int mid = int((b.xMin + b.xMax) / 2), top = int(b.yMin), upper = int(b.yMin + b.height() * 0.45);
  int left = inkIn(p, int(b.xMin), top, mid, upper), right = inkIn(p, mid, top, int(b.xMax) + 1, upper);
  EXPECT_GT(right, 50);
  EXPECT_EQ(left, 0);
}

// Where a piece of text (drawn alone, left to right) lies inside a line: the column offset with the
// least mean difference of coverage (alpha) over the piece, and that difference (0 to 255).
struct Found {
  int x = -1;
  double diff = 1e9;
};
Found findPiece(const Pixels& line, const Pixels& piece, int from = 0, int to = 1 << 20) {
  Found best;
  const int h = std::min(line.h, piece.h);
  for (int x = std::max(0, from); x + piece.w <= line.w && x <= to; ++x) {
    long sum = 0;
    for (int y = 0; y < h; ++y)
      for (int px = 0; px < piece.w; ++px) sum += std::abs(int(line.at(x + px, y)[3]) - int(piece.at(px, y)[3]));
    const double diff = double(sum) / (double(h) * piece.w);
    if (diff < best.diff) best = {x, diff};
  }
  return best;
}

TEST(RenderText, LatinWordsAndNumbersKeepTheirOrderInsideARightToLeftLine) {
  ASSERT_TRUE(eng::render_testing::harfBuzzAvailable());
  using eng::render_testing::renderedAsOneRun;
  using eng::render_testing::renderedText;
  const int px = 32;
  struct Case {
    const char* line;
    const char* latin;   // must show as drawn alone (brackets aside)
    const char* arabic;  // the Arabic that follows it in reading order, left of it on screen
    const char* mirrored;  // the Latin as the line showed it when laid out as one right-to-left run
  };
  const Case cases[] = {
      {"Tarnwick - سباق جماعي", "Tarnwick", "سباق جماعي", "kciwnraT"},
      {"استخدم الأحرف (A-Z) فقط", "A-Z", "فقط", "Z-A"},
      {"والأرقام (0-9) فقط", "0-9", "فقط", "9-0"},
      {"بقي 30 ثانية", "30", "ثانية", "03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto line = renderedText("ar", c.line, px);
    auto latin = renderedText("ar", c.latin, px);
    auto wrong = renderedText("ar", c.mirrored, px);
    auto arabic = renderedText("ar", c.arabic, px);
    ASSERT_TRUE(line && latin && wrong && arabic);
    const Found l = findPiece(*line, *latin), w = findPiece(*line, *wrong), a = findPiece(*line, *arabic);
    EXPECT_LT(l.diff, 2.0) << "the Latin piece isn't in the line as drawn alone";
    EXPECT_GT(w.diff, 3 * l.diff + 4) << "the mirrored piece fits the line as well";
    EXPECT_LT(a.diff, 2.0);
    EXPECT_LE(a.x + arabic->w, l.x + 2);
    // The line reads from the right: a line that starts with Latin shows it at its right end.
    if (std::string(c.line).starts_with("Tarnwick")) {
      EXPECT_GE(l.x + latin->w, line->w - 1);
    }
    if (std::string(c.line).find('(') != std::string::npos) {
      // The brackets close round it the right way: "(" just left of it, ")" just right of it
      // (each a mirrored glyph of a right-to-left run).
      auto open = renderedText("ar", "(", px), close = renderedText("ar", ")", px);
      ASSERT_TRUE(open && close);
      const int left = l.x - 2 * open->w - 4, right = l.x + latin->w;
      const Found o = findPiece(*line, *open, left, l.x), oWrong = findPiece(*line, *close, left, l.x);
      const Found k = findPiece(*line, *close, right, right + 2 * close->w + 4),
                  kWrong = findPiece(*line, *open, right, right + 2 * close->w + 4);
      // A bracket beside a run sits a few pixels off where it sits beside a letter: near enough.
      EXPECT_LT(o.diff, 15.0);
      EXPECT_LT(k.diff, 15.0);
      EXPECT_GT(oWrong.diff, 2 * o.diff + 4);
      EXPECT_GT(kWrong.diff, 2 * k.diff + 4);
    }
    // Laid out as one right-to-left run (as before), the Latin piece came out mirrored.
    auto before = renderedAsOneRun("ar", c.line, px, true);
    ASSERT_TRUE(before);
    EXPECT_GT(findPiece(*before, *latin).diff, findPiece(*before, *wrong).diff);
  }

  // A line of Arabic alone (with its spaces, marks and a bracket) draws exactly as before.
  for (const char* pure : {"الثعلب البني السريع يقفز فوق الكلب الكسول.", " انقطع الاتصال! :(", "الأول"}) {
    SCOPED_TRACE(pure);
    auto now = renderedText("ar", pure, px);
    auto before = renderedAsOneRun("ar", pure, px, true);
    ASSERT_TRUE(now && before);
    EXPECT_EQ(now->w, before->w);
    EXPECT_EQ(now->h, before->h);
    EXPECT_TRUE(now->rgba == before->rgba);
  }

  // Wrapping goes on per line: a mixed text wraps to as many lines as its words need, and each line
  // keeps its Latin in order.
  eng::Harness h(withLanguage("ar"));
  auto& m = *h.stage().textMetrics();
  const double oneLine = m.measure("Tarnwick - سباق جماعي", eng::TextStyle{"display", 20}).height;
  eng::TextStyle narrow{"display", 20};
  narrow.wrapWidth = 130;
  EXPECT_NEAR(m.measure("Tarnwick - سباق جماعي Tarnwick - سباق جماعي", narrow).height, 4 * oneLine, 1);
  EXPECT_NEAR(m.measure("Tarnwick\nسباق 30", narrow).height, 2 * oneLine, 1);
  for (int i = 0; i < 4; ++i)
    h.stage().newText(&h.stage().root(), cases[i].line, 240, 50 + 60 * i, "display", 24);
  shot(h, "render_bidi_ar.png");
}

TEST(RenderText, EmptyWrappedAndInvalidTexts) {
  eng::Harness h;
  auto& m = *h.stage().textMetrics();
  eng::TextStyle s18{"Helvetica", 18};
  auto empty = m.measure("", s18);
  EXPECT_EQ(empty.width, 0);
  EXPECT_NEAR(empty.height, 21, 1);
  EXPECT_EQ(m.measure("Some text", s18).height, empty.height);
  auto emptyObj = h.stage().newText(&h.stage().root(), "", 10, 10, "display", 18);
  EXPECT_NEAR(emptyObj->height(), 21, 1);

  eng::TextStyle wrapped{"display", 18, 100};
  auto w = m.measure("A line long enough to wrap over at least three lines of a hundred", wrapped);
  EXPECT_EQ(w.width, 100);
  EXPECT_GE(w.height, 3 * empty.height);
  EXPECT_EQ(m.measure("", wrapped).width, 100);
  EXPECT_EQ(m.measure("", wrapped).height, empty.height);
  auto lines = m.measure("one\ntwo", s18);
  EXPECT_GE(lines.height, 2 * empty.height);

  // Broken UTF-8 measures like the same text with U+FFFD in place of each bad byte, and draws.
  const std::string broken = "ab\xff\xc3(\xe2\x82 \xed\xa0\x80z";
  const std::string repaired = "ab\uFFFD\uFFFD(\uFFFD\uFFFD \uFFFD\uFFFD\uFFFDz";
  EXPECT_EQ(m.measure(broken, s18).width, m.measure(repaired, s18).width);
  EXPECT_GT(m.measure(broken, s18).width, m.measure("ab( z", s18).width);
  h.stage().newText(&h.stage().root(), broken, 240, 100, "display", 18);
  h.stage().newText(&h.stage().root(), std::string("nul\0inside", 10), 240, 140, "display", 18);
  h.stage().newText(&h.stage().root(), broken + broken, 240, 200, "display", 18, 120);
  Pixels p = shot(h, "render_invalid_utf8.png");
  EXPECT_GT(inkIn(p, 160, 90, 320, 112), 50);
}

TEST(RenderScreenshot, ShapesImagesAndTextLandWhereTheyAre) {
  auto root = makeAssets("shapes");
  eng::HarnessOptions options = withLanguage("en", {root});
  options.allowMissingImages = true;  // the placeholder is part of what this test looks at
  eng::Harness h(options);
  auto& st = h.stage();
  auto img = st.newImage(&st.root(), "img/green.png", 40, 40);
  img->x = 60;
  img->y = 60;
  EXPECT_TRUE(img->loaded());
  auto missing = st.newImage(&st.root(), "img/no-such.png", 40, 40);
  missing->x = 160;
  missing->y = 60;
  EXPECT_FALSE(missing->loaded());
  auto again = st.newImage(&st.root(), "img/no-such.png", 10, 10);  // same path: reported once
  again->x = 460;
  again->y = 300;
  auto rr = st.newRect(&st.root(), 280, 60, 80, 40);
  rr->cornerRadius = 12;
  rr->fill = eng::Color::rgb(0, 0, 255);
  rr->stroke = eng::Color::rgb(255, 255, 0);
  rr->strokeWidth = 2;
  auto line = st.newLine(&st.root(), {20, 200}, {200, 200});
  line->strokeWidth = 4;
  line->color = eng::Color::rgb(255, 0, 0);
  auto text = st.newText(&st.root(), "Hello", 360, 200, "display", 24);

  Pixels p = shot(h, "render_shapes.png");
  ASSERT_EQ(p.w, 480);
  ASSERT_EQ(p.h, 320);
  EXPECT_TRUE(near(p.at(60, 60), 0, 255, 0));
  EXPECT_TRUE(near(p.at(35, 35), 0, 0, 0));          // just outside the image
  int magenta = 0;
  for (int y = 42; y < 78; ++y)
    for (int x = 142; x < 178; ++x) magenta += near(p.at(x, y), 255, 0, 255) ? 1 : 0;
  EXPECT_GT(magenta, 300);                            // the placeholder's checker
  EXPECT_TRUE(near(p.at(280, 60), 0, 0, 255));        // rounded rect fill
  EXPECT_TRUE(near(p.at(280, 40), 255, 255, 0));      // its stroke on the top edge
  EXPECT_TRUE(near(p.at(240, 40), 0, 0, 0));          // the rounded-off corner stays empty
  EXPECT_TRUE(near(p.at(100, 200), 255, 0, 0));       // the line
  EXPECT_TRUE(near(p.at(100, 205), 0, 0, 0));
  auto b = text->contentBounds();
  EXPECT_GT(inkIn(p, int(b.xMin), int(b.yMin), int(b.xMax), int(b.yMax), 200), 40);

  h.screenshot((outputDir() / "render_shapes_again.png").string());
  ASSERT_EQ(h.missingImages().size(), 1u);
  EXPECT_EQ(h.missingImages()[0], "img/no-such.png");
}

TEST(RenderScreenshot, TransformsFlipsTintsSheetsAndBlending) {
  auto root = makeAssets("transforms");
  eng::Harness h(withLanguage("en", {root}));
  auto& st = h.stage();
  // A rotated, non-uniformly scaled group: an 80 x 10 bar turned upright at (60, 160).
  auto g = st.newGroup(&st.root());
  g->x = 60;
  g->y = 160;
  g->rotation = 90;
  g->xScale = 2;
  auto bar = st.newImage(g.get(), "img/green.png", 40, 10);
  auto flipped = st.newImage(&st.root(), "img/halves.png", 40, 20);
  flipped->x = 160;
  flipped->y = 60;
  flipped->flipX = true;
  auto tinted = st.newImage(&st.root(), "img/white.png", 20, 20);
  tinted->x = 260;
  tinted->y = 60;
  tinted->tint = eng::Color::rgb(255, 128, 0);
  auto half = std::make_shared<SheetFrame>(st, eng::SourceRect{10, 0, 10, 10});  // the blue half only
  half->x = 360;
  half->y = 60;
  st.root().insert(half);
  auto under = st.newRect(&st.root(), 160, 200, 40, 40);
  under->fill = eng::Color::rgb(255, 0, 0);
  auto add = st.newImage(&st.root(), "img/green.png", 20, 20);
  add->x = 160;
  add->y = 200;
  add->blendAdd = true;
  auto faint = st.newImage(&st.root(), "img/white.png", 20, 20);
  faint->x = 260;
  faint->y = 200;
  faint->alpha = 0.5;

  // Mirrored by a negative scale (blue left), and both mirrored and flipped (red left), turned 180.
  auto mirrored = st.newImage(&st.root(), "img/halves.png", 40, 20);
  mirrored->x = 60;
  mirrored->y = 280;
  mirrored->xScale = -1;
  auto both = st.newImage(&st.root(), "img/halves.png", 40, 20);
  both->x = 160;
  both->y = 280;
  both->xScale = -1;
  both->flipX = true;
  auto turned = st.newImage(&st.root(), "img/halves.png", 40, 20);
  turned->x = 260;
  turned->y = 280;
  turned->rotation = 180;
  // A rotated child of a stretched group is sheared: drawn as triangles.
  auto stretched = st.newGroup(&st.root());
  stretched->x = 400;
  stretched->y = 220;
  stretched->xScale = 3;
  auto diamond = st.newImage(stretched.get(), "img/green.png", 20, 20);
  diamond->rotation = 45;

  Pixels p = shot(h, "render_transforms.png");
  EXPECT_TRUE(near(p.at(50, 280), 0, 0, 255));
  EXPECT_TRUE(near(p.at(70, 280), 255, 0, 0));
  EXPECT_TRUE(near(p.at(150, 280), 255, 0, 0));
  EXPECT_TRUE(near(p.at(170, 280), 0, 0, 255));
  EXPECT_TRUE(near(p.at(250, 280), 0, 0, 255));
  EXPECT_TRUE(near(p.at(270, 280), 255, 0, 0));
  EXPECT_TRUE(near(p.at(400, 220), 0, 255, 0));
  EXPECT_TRUE(near(p.at(430, 220), 0, 255, 0));   // 3x wider than tall
  EXPECT_TRUE(near(p.at(400, 236), 0, 0, 0));
  EXPECT_TRUE(near(p.at(425, 210), 0, 0, 0));     // a sheared diamond, not a box
  EXPECT_TRUE(near(p.at(60, 130), 0, 255, 0));    // upright bar, 80 tall
  EXPECT_TRUE(near(p.at(60, 195), 0, 255, 0));
  EXPECT_TRUE(near(p.at(90, 160), 0, 0, 0));      // not where it would lie unrotated
  EXPECT_TRUE(near(p.at(150, 60), 0, 0, 255));    // flipped: blue on the left
  EXPECT_TRUE(near(p.at(170, 60), 255, 0, 0));
  EXPECT_TRUE(near(p.at(260, 60), 255, 128, 0));  // tint
  EXPECT_TRUE(near(p.at(350, 50), 0, 0, 255));    // sheet sub-rectangle
  EXPECT_TRUE(near(p.at(370, 70), 0, 0, 255));
  EXPECT_TRUE(near(p.at(160, 200), 255, 255, 0)); // additive over red
  EXPECT_TRUE(near(p.at(175, 215), 255, 0, 0));
  EXPECT_TRUE(near(p.at(260, 200), 128, 128, 128, 10));
  EXPECT_TRUE(h.missingImages().empty());
}

TEST(RenderScreenshot, UnwritableFileIsReportedAsFailure) {
  eng::Harness h;
  EXPECT_FALSE(h.screenshot((outputDir() / "no-such-dir" / "x" / "shot.png").string()));
}

TEST(RenderHeadless, NeedsNoDisplayOrVideoDriver) {
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  eng::RendererOptions o;
  o.headless = true;
  auto r = eng::makeSdlRenderer(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->windowToContent(100, 50).x, 100);
  EXPECT_GT(r->textMetrics().measure("x", {"display", 18}).width, 0);
}

TEST(RenderWindow, ContentKeepsItsShapeBetweenBarsAndMapsBackThroughThem) {
  // 900 x 380: the content is 1.1875x on both axes, 570 x 380, between bars of 165 at the sides.
  EXPECT_DOUBLE_EQ(eng::letterboxFor(900, 380).scale, 1.1875);
  EXPECT_DOUBLE_EQ(eng::letterboxFor(900, 380).offsetX, 165);
  EXPECT_DOUBLE_EQ(eng::letterboxFor(900, 380).offsetY, 0);
  // 480 x 500: bars at the top and bottom.
  EXPECT_DOUBLE_EQ(eng::letterboxFor(480, 500).scale, 1);
  EXPECT_DOUBLE_EQ(eng::letterboxFor(480, 500).offsetX, 0);
  EXPECT_DOUBLE_EQ(eng::letterboxFor(480, 500).offsetY, 90);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  eng::RendererOptions o;
  o.headless = false;
  o.windowWidth = 900;
  o.windowHeight = 380;
  std::unique_ptr<eng::Renderer> r;
  try {
    r = eng::makeSdlRenderer(o);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no window available: " << e.what();
  }
  auto c = r->windowToContent(450, 190);
  EXPECT_DOUBLE_EQ(c.x, 240);
  EXPECT_DOUBLE_EQ(c.y, 160);
  c = r->windowToContent(165, 0);
  EXPECT_DOUBLE_EQ(c.x, 0);
  EXPECT_DOUBLE_EQ(c.y, 0);
  c = r->windowToContent(735, 380);
  EXPECT_DOUBLE_EQ(c.x, 480);
  EXPECT_DOUBLE_EQ(c.y, 320);
  EXPECT_LT(r->windowToContent(100, 50).x, 0) << "a point on the left bar is left of the content";

  // A rect over the stage's top-left quarter covers the content's top-left quarter, right of the
  // bar; a rect left of the content is not drawn on the bar.
  eng::Runtime rt;
  eng::Stage stage(rt);
  stage.setTextMetrics(&r->textMetrics());
  auto q = stage.newRect(&stage.root(), 0, 0, 240, 160);
  q->anchorX = q->anchorY = 0;
  q->fill = eng::Color::rgb(255, 0, 0);
  auto outside = stage.newRect(&stage.root(), 0, 160, 120, 320);  // -60 to 60 across
  outside->fill = eng::Color::rgb(0, 255, 0);
  r->render(stage);
  std::string file = (outputDir() / "render_window.png").string();
  ASSERT_TRUE(r->savePng(file));
  auto p = eng::render_testing::readPng(file);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->w, 900);
  EXPECT_EQ(p->h, 380);
  EXPECT_TRUE(near(p->at(447, 187), 255, 0, 0));
  EXPECT_TRUE(near(p->at(453, 187), 0, 0, 0));
  EXPECT_TRUE(near(p->at(447, 193), 0, 0, 0));
  EXPECT_TRUE(near(p->at(300, 5), 255, 0, 0));
  EXPECT_TRUE(near(p->at(160, 5), 0, 0, 0)) << "the left bar";
  EXPECT_TRUE(near(p->at(100, 300), 0, 0, 0)) << "nothing of the content is drawn on the bar";
  EXPECT_TRUE(near(p->at(170, 300), 0, 255, 0)) << "the content starts right of the bar";
}

namespace {
// One region of an image, drawn at its own size from its top-left corner.
class Region : public eng::DisplayObject {
 public:
  Region(eng::Stage& s, std::string path, eng::SourceRect src) : DisplayObject(s), path_(std::move(path)), src_(src) {}
  double width() const override { return src_.w; }
  double height() const override { return src_.h; }
  void draw(eng::Canvas& c, const eng::Affine& m, const eng::DrawStyle& st) const override {
    c.image(path_, m, src_.w, src_.h, st, &src_);
  }

 private:
  std::string path_;
  eng::SourceRect src_;
};
}  // namespace

// A flipped image is drawn from a mirrored copy of its picture: every column lands where a
// mirror puts it, for the whole picture and for a sheet region off its centre, and a later
// unflipped draw of the same image is unchanged.
TEST(RenderScreenshot, FlippedImagesAndRegionsMirrorColumnForColumn) {
  fs::path root = outputDir() / "assets-mirror";
  fs::remove_all(root);
  fs::create_directories(root / "img");
  auto colour = [](int x) { return std::array<uint8_t, 4>{uint8_t(x * 15), uint8_t(255 - x * 15), 128, 255}; };
  Pixels strip{16, 4, {}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) {
      auto c = colour(x);
      strip.rgba.insert(strip.rgba.end(), c.begin(), c.end());
    }
  ASSERT_TRUE(eng::render_testing::writePng((root / "img" / "strip.png").string(), strip));
  eng::Harness h(withLanguage("en", {root}));
  auto& st = h.stage();
  struct Placed {
    std::shared_ptr<Region> obj;
    int srcX, w;
    bool flipped;
  };
  std::vector<Placed> placed;
  auto place = [&](double x, double y, int srcX, int w, bool flipped) {
    auto r = std::make_shared<Region>(st, "img/strip.png", eng::SourceRect{double(srcX), 0, double(w), 4});
    st.root().insert(r);
    r->anchorX = 0;
    r->anchorY = 0;
    r->x = x;
    r->y = y;
    r->flipX = flipped;
    placed.push_back({r, srcX, w, flipped});
  };
  place(100, 100, 0, 16, true);   // the whole picture
  place(200, 100, 3, 8, true);    // a region off the centre
  place(300, 100, 0, 16, false);  // the same image, not flipped
  Pixels p = shot(h, "render_mirror.png");
  for (const Placed& q : placed) {
    for (int i = 0; i < q.w; ++i) {
      int source = q.flipped ? q.srcX + q.w - 1 - i : q.srcX + i;
      auto want = colour(source);
      auto got = p.at(int(q.obj->x) + i, int(q.obj->y) + 1);
      EXPECT_TRUE(near(got, want[0], want[1], want[2], 2))
          << "at x " << q.obj->x << " column " << i << ": " << int(got[0]) << "," << int(got[1]) << " want source "
          << source;
    }
  }
}

// A frame is drawn only when what it shows changed: a still screen draws none after its first,
// an animated one draws every frame, and a change of one field draws one frame.
TEST(RenderOnChange, StillScreensDrawNoFramesAnimatedOnesDo) {
  eng::Harness h;
  auto& engine = h.engine();
  engine.setRenderOnChange(true);
  auto& stage = engine.stage();
  auto box = stage.newRect(&stage.root(), 100, 100, 40, 40);
  auto label = stage.newText(&stage.root(), "still", 240, 160, "display", 18);
  auto field = eng::newTextField(stage, engine.keys(), &stage.root(), 240, 250, 120, 24);
  h.frames(1);
  const uint64_t first = engine.framesDrawn();
  EXPECT_EQ(first, 1u);
  h.frames(30);
  EXPECT_EQ(engine.framesDrawn(), first) << "a still second draws nothing";

  struct Case {
    const char* what;
    std::function<void()> change;
    int frames;
    uint64_t drawn;  // frames drawn of `frames`, at least
    uint64_t atMost;
  };
  const Case cases[] = {
      {"a field of a display object", [&] { box->x = 101; }, 30, 1, 1},
      {"a text", [&] { label->setText("moved"); }, 30, 1, 1},
      {"a tween of 1 s", [&] { engine.tweens().to(*box, {.x = 300, .timeMs = 1000}); }, 30, 30, 30},
      {"a hidden object", [&] { box->isVisible = false; }, 30, 1, 1},
      // the focus, then the caret's two changes of each second
      {"a text field's caret", [&] { eng::setKeyboardFocus(engine.keys(), field.get()); }, 30, 2, 3},
  };
  for (const Case& c : cases) {
    h.frames(40);  // whatever ran before has ended
    const uint64_t before = engine.framesDrawn();
    c.change();
    h.frames(c.frames);
    EXPECT_GE(engine.framesDrawn() - before, c.drawn) << c.what;
    EXPECT_LE(engine.framesDrawn() - before, c.atMost) << c.what;
  }
}

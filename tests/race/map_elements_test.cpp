/*
 * Checks the track elements from their names up to their bodies. The first tests cover the
 * numbered name list and the shape data read from JSON, which drops fixtures it cannot use and
 * reports them by line. The later ones create elements through the controller, which turns a code
 * and a map id into an image, flags and, where the shape table has the name, a static body. The
 * console lines are counted or compared throughout, so an added or lost message also fails a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "race/map_elements.h"
#include "race/map_elements_controller.h"
#include "track_fixture.h"

using namespace game;

// The cases sit mostly at the first and last code of each run of names, so a name inserted or
// removed anywhere shifts at least one of them. Each pair is checked in both directions, from code
// to name and back.
TEST(MapElementNames, TheListHasItsRangesAndSpotCodes) {
  struct Case {
    int code;
    const char* name;
  };
  for (Case c : {Case{1, "null"},        Case{2, "1Av"},          Case{36, "1H2-2"},       Case{37, "R1Av"},
                 Case{71, "R1H2-2"},     Case{72, "2A1-1"},       Case{77, "2C"},          Case{83, "R2C"},
                 Case{84, "3A"},         Case{120, "3I2-4"},      Case{157, "R3I2-4"},     Case{158, "busk1"},
                 Case{164, "tre1"},      Case{171, "Rtre4"},      Case{180, "stone1-1-1"}, Case{187, "stone4-1-2"},
                 Case{195, "Rstone4-1-2"}, Case{196, "Stup1"},    Case{203, "RStup4"},     Case{204, "powerUp"},
                 Case{205, "Goal"},      Case{206, "stotte1"},    Case{211, "stotte2-2"},  Case{212, "Rstotte1"},
                 Case{215, "Rstotte2-2"}, Case{216, "gele1"},     Case{219, "is1"},        Case{224, "slow3"},
                 Case{225, "0Av"},       Case{226, "0A2v"},       Case{231, "0Fv"},        Case{233, "R0A2v"},
                 Case{238, "R0Fv"},      Case{239, "veg5"},       Case{242, "Rveg6"},      Case{243, "tree1-1"},
                 Case{247, "tree3"},     Case{252, "Rtree3"},     Case{253, "candyStone1-1"},
                 Case{268, "RcandyStone4-2"}, Case{269, "stottev"}, Case{270, "0stotte1-1"}, Case{287, "R0stotte3-3"},
                 Case{288, "RSlide1-1"}, Case{294, "RSlide2-3"},  Case{295, "Jump1"},       Case{296, "Jump2"},
                 Case{297, "Br_0-0"},    Case{303, "Br_3-1"},     Case{310, "RBr_3-1"},     Case{311, "Slide1-1"},
                 Case{317, "Slide2-3"}}) {
    EXPECT_EQ(mapElementName(c.code), c.name) << c.code;
    EXPECT_EQ(mapElementCode(c.name), c.code) << c.name;
  }
  // Valid codes run from 1 to 317. The numbers just outside, 0 and 318, give an empty name.
  EXPECT_EQ(mapElementName(0), "");
  EXPECT_EQ(mapElementName(318), "");
  // A set keeps equal names once, so a size of 317 proves that no two codes share a name. A shared
  // name could not be turned back into a single code.
  std::set<std::string> unique;
  for (int code = 1; code <= kElementCodeCount; ++code) unique.insert(std::string(mapElementName(code)));
  EXPECT_EQ(unique.size(), 317u);
}

TEST(MapElementNames, VariantsTwinsAndSurfaces) {
  EXPECT_EQ(variantCount("1Av"), 4);
  EXPECT_EQ(variantCount("R0Bv"), 6);
  EXPECT_EQ(variantCount("0Fv"), 2);
  EXPECT_EQ(variantCount("stottev"), 4);
  // A final "v" does not by itself mean variants: this name and its twin end in one but have none,
  // and so are used as they stand.
  EXPECT_EQ(variantCount("0A2v"), 0);
  EXPECT_EQ(variantCount("R0A2v"), 0);
  // The final names list each variant in place of its base name, so "R0Bv6" is there once and
  // "1Av" not at all.
  auto names = finalElementNames();
  EXPECT_EQ(names.size(), 356u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "R0Bv6"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "1Av"), 0);
  // Only the leading R goes; the variant number stays. A name without one comes back unchanged.
  EXPECT_EQ(unmirrored("R1Av3"), "1Av3");
  EXPECT_EQ(unmirrored("RSlide1-2"), "Slide1-2");
  EXPECT_EQ(unmirrored("Rstotte2-2"), "stotte2-2");
  EXPECT_EQ(unmirrored("1B"), "1B");
  // Every twin's element is in the list too.
  for (int code = 1; code <= kElementCodeCount; ++code) {
    std::string_view n = mapElementName(code);
    // `front` needs a name that is not empty, which the codes from 1 to `kElementCodeCount`
    // provide.
    if (n.front() == 'R') {
      EXPECT_NE(mapElementCode(n.substr(1)), 0) << n;
    }
  }
  struct Case {
    const char* name;
    ElementSurface surface;
  };
  // The surface depends on the exact kind, not on the first letters: "Jump1" bounces and "Jump2"
  // does not, while the first slides boost and the second ones have no surface.
  for (Case c : {Case{"gele2", ElementSurface::Bounce}, Case{"Jump1", ElementSurface::Bounce},
                 Case{"is3", ElementSurface::Boost}, Case{"slow1", ElementSurface::Slow},
                 Case{"Slide1-4", ElementSurface::Boost2}, Case{"RSlide1-1", ElementSurface::Boost2},
                 Case{"Slide2-1", ElementSurface::None}, Case{"RSlide2-3", ElementSurface::None},
                 Case{"Jump2", ElementSurface::None}, Case{"Goal", ElementSurface::None}})
    EXPECT_EQ(elementSurface(c.name), c.surface) << c.name;
  EXPECT_TRUE(isDecoration("busk1") && isDecoration("Rveg6") && isDecoration("tre4") && isDecoration("Goal"));
  EXPECT_FALSE(isDecoration("stotte1") || isDecoration("1B") || isDecoration("Stup1"));
}

TEST(MapElements, ShapeTableScalesAndDropsUnusableFixtures) {
  std::vector<std::string> console;
  // Each entry tests one rule. "concave" has a corner pointing inwards, "nine" has nine corners,
  // and "flat" has its three points on one line and so no area. "mixed" joins a good triangle with
  // a negative radius.
  auto elements = MapElements::fromText(R"({
    "a": [{"pe_fixture_id": "", "density": 2, "friction": 0.2, "bounce": 0,
           "filter": {"categoryBits": 2, "maskBits": 21}, "shape": [-40, -25, 40, -25, 40, 25, -40, 25]}],
    "round": [{"radius": 10}],
    "concave": [{"shape": [0, 0, 40, 0, 10, 10, 40, 40, 0, 40]}],
    "nine": [{"shape": [0,0, 10,0, 20,1, 30,3, 40,6, 40,20, 30,30, 10,30, 0,20]}],
    "flat": [{"shape": [0, 0, 10, 0, 20, 0]}],
    "mixed": [{"shape": [0, 0, 10, 0, 10, 10]}, {"radius": -1}]
  })",
                                        [&](const std::string& l) { console.push_back(l); });
  ShapeTable twice = elements.physicsData(2);
  ASSERT_NE(twice.get("a"), nullptr);
  // The factor applies to every coordinate and to the radius: -40 becomes -80, -25 becomes -50,
  // and a radius of 10 becomes 20.
  EXPECT_EQ(twice.get("a")->front().shape, (std::vector<double>{-80, -50, 80, -50, 80, 50, -80, 50}));
  EXPECT_EQ(twice.get("round")->front().radius, 20);
  EXPECT_EQ(twice.fixtures("a")->front().filter, (eng::CollisionFilter{2, 21}));
  // When its last usable fixture is dropped, the name itself leaves the table, so callers get null
  // and not an empty list.
  EXPECT_EQ(twice.get("concave"), nullptr);
  EXPECT_EQ(twice.get("nine"), nullptr);
  EXPECT_EQ(twice.get("flat"), nullptr);
  // One bad fixture does not take the good one with it; the name stays with a single fixture.
  ASSERT_NE(twice.get("mixed"), nullptr);
  EXPECT_EQ(twice.get("mixed")->size(), 1u);
  EXPECT_EQ(elements.physicsData().get("a")->front().shape[0], -40);  // the data itself is unscaled
  EXPECT_EQ(console.size(), 7u);  // three dropped fixtures, three names without one, the bad radius
}

// Filter bits are 16-bit whole numbers: anything else (a text threw, a fraction or a number too
// large for 16 bits was undefined behaviour in the conversion) drops the fixture with a line.
TEST(MapElements, FilterBitsOutsideSixteenBitsDropTheFixture) {
  struct Case {
    const char* bits;
    bool kept;
  };
  // The two ends of the range, 0 and 65535, are kept. Their neighbours, a fraction, a quoted
  // number and numbers far too large are not.
  for (Case c : {Case{"65535", true}, Case{"0", true}, Case{"65536", false}, Case{"-1", false}, Case{"2.5", false},
                 Case{"\"2\"", false}, Case{"25555555555555555551", false}, Case{"2.55e64", false}}) {
    for (const char* key : {"categoryBits", "maskBits"}) {
      std::vector<std::string> console;
      // Only one of the two filter keys is written each time, so a dropped fixture can be put down
      // to that key.
      const std::string text = std::string(R"({"a": [{"filter": {")") + key + "\": " + c.bits +
                               R"(}, "shape": [0, 0, 10, 0, 10, 10]}]})";
      const auto elements = MapElements::fromText(text, [&](const std::string& l) { console.push_back(l); });
      const ShapeTable table = elements.physicsData();
      EXPECT_EQ(table.get("a") != nullptr, c.kept) << key << " " << c.bits;
      EXPECT_EQ(console.size(), c.kept ? 0u : 2u) << key << " " << c.bits;  // the fixture, then the name
    }
  }
  // Checks the values as well: the largest number arrives whole, and a mask of 0 is kept as 0 and
  // not taken for a missing one.
  const auto kept = MapElements::fromText(R"({"a": [{"filter": {"categoryBits": 65535, "maskBits": 0}, "shape": [0, 0, 10, 0, 10, 10]}]})");
  EXPECT_EQ(kept.physicsData().fixtures("a")->front().filter, (eng::CollisionFilter{65535, 0}));
}

namespace {

struct ElementRig : twtest::TrackFixture {
  explicit ElementRig(eng::HarnessOptions o = {}) : TrackFixture(o) { build(); }
  // The defaults suit the tests that care only about the code: map 1, which uses the forest
  // images, and a fixed position.
  std::shared_ptr<MapElement> make(int code, int mapId = 1, double x = 400, double y = 300) {
    return elements->createMapElement(x, y, code, mapId);
  }
};

}  // namespace

TEST(MapElementsController, VariantsTwinsAndTreesTakeTheirImagesAndShapes) {
  ElementRig f;
  // The variant is picked anew for each element, so twenty are made to see several of them.
  // Whichever is picked, the image path must agree with the name the element reports.
  for (int i = 0; i < 20; ++i) {
    auto e = f.make(2, 7);  // "1Av" on a candy map
    ASSERT_TRUE(e);
    ASSERT_EQ(e->name.substr(0, 3), "1Av");
    // The variant number is the single digit after "1Av"; taking away '0' turns the character into
    // its value.
    int n = e->name[3] - '0';
    EXPECT_TRUE(n >= 1 && n <= 4) << e->name;
    EXPECT_EQ(e->image->path(), "images/map/element/candy/" + e->name + ".png");
    EXPECT_TRUE(e->body);
    EXPECT_EQ(e->flags, ElementFlags::kMapElement);
  }
  auto twin = f.make(37);  // "R1Av" + n: the image of "1Av" + n, flipped; the shape under the R name
  EXPECT_EQ(twin->name.substr(0, 4), "R1Av");
  EXPECT_EQ(twin->image->path(), "images/map/element/forest/" + twin->name.substr(1) + ".png");
  EXPECT_TRUE(twin->image->flipX);
  // These names end in "v" but have no variants, so no number is added to them.
  EXPECT_EQ(f.make(226)->name, "0A2v");
  EXPECT_EQ(f.make(233)->name, "R0A2v");
  auto stotte = f.make(215);
  EXPECT_EQ(stotte->image->path(), "images/map/element/forest/stotte2-2.png");
  EXPECT_TRUE(stotte->image->flipX);
  // The tree and its twin are laid out differently: the plain one is 160 x 100 and hangs from its
  // top left corner, the twin is 80 wide, flipped and anchored at its middle.
  auto tree = f.make(164, 1, 400, 300);
  EXPECT_EQ(tree->image->w, 160);
  EXPECT_EQ(tree->image->h, 100);
  EXPECT_EQ(tree->image->anchorX, 0);
  EXPECT_EQ(tree->image->anchorY, 0);
  auto treeTwin = f.make(168);
  EXPECT_EQ(treeTwin->image->w, 80);
  EXPECT_EQ(treeTwin->image->anchorX, 0.5);
  EXPECT_TRUE(treeTwin->image->flipX);
  // No lookup above may have printed anything. The message after the check is only evaluated when
  // it fails, so `front` is never called on an empty list.
  EXPECT_TRUE(f.console.empty()) << f.console.front();
}

TEST(MapElementsController, FlagsAndBodiesTagTheElement) {
  ElementRig f;
  struct Case {
    int code;
    uint32_t surface;
  };
  // Codes with a surface carry its flag on top of `kMapElement`. The cases with 0 include near
  // relatives of these, such as 296 "Jump2" beside 295 "Jump1", and must carry `kMapElement`
  // alone.
  for (Case c : {Case{216, ElementFlags::kBounce}, Case{295, ElementFlags::kBounce}, Case{220, ElementFlags::kBoost},
                 Case{223, ElementFlags::kSlow}, Case{288, ElementFlags::kBoost2}, Case{314, ElementFlags::kBoost2},
                 Case{292, 0}, Case{296, 0}, Case{317, 0}, Case{205, 0}, Case{3, 0}}) {
    auto e = f.make(c.code);
    ASSERT_TRUE(e) << c.code;
    EXPECT_EQ(e->flags, ElementFlags::kMapElement | c.surface) << c.code;
    // The body carries the element's flags and id, so a contact can be judged from the body alone
    // and `find` leads from the id back to the element.
    eng::UserData tag = f.h.engine().physics().userData(e->body);
    EXPECT_EQ(tag.flags, e->flags) << c.code;
    EXPECT_EQ(f.elements->find(tag.id), e) << c.code;
    EXPECT_EQ(f.h.engine().physics().type(e->body), eng::BodyType::Static);
  }
}

TEST(MapElementsController, PowerUpBoxIsASensorOnEveryThemeAndRecordsItsPosition) {
  ElementRig f;
  // Positions are added to a list in the shared app data. It is emptied first, so the single entry
  // checked below is this box's.
  f.app.powerUpPositions.clear();
  auto box = f.make(204, 33, 880, 350);  // a snow map
  ASSERT_TRUE(box);
  EXPECT_EQ(box->image->path(), "images/map/element/forest/crate.png");
  // The box has the power-up flag alone. Without `kMapElement` it does not count as part of the
  // track, which `mapElement` confirms.
  EXPECT_EQ(box->flags, ElementFlags::kPowerUp);
  EXPECT_FALSE(box->mapElement());
  ASSERT_EQ(f.app.powerUpPositions.size(), 1u);
  EXPECT_EQ(f.app.powerUpPositions[0].x, 880);
  EXPECT_EQ(f.app.powerUpPositions[0].y, 350);
  EXPECT_EQ(f.app.powerUpPositions[0].pickUps, (std::array<int, 4>{0, 0, 0, 0}));
  eng::Physics& p = f.h.engine().physics();
  // Category 2 with mask 21. The falling body below has category 1 and mask 10: 21 contains 1 and
  // 10 contains 2, so each accepts the other and a contact is reported.
  EXPECT_EQ(p.filter(box->body, 0), (eng::CollisionFilter{2, 21}));
  // A body dropped through it is reported and not stopped.
  eng::FixtureDef feet = eng::FixtureDef::box(20, 20);
  feet.filter = {1, 10};
  // Starts 50 above the box's centre at y 350 and falls, since y grows downwards.
  eng::BodyId racer = p.createBody(eng::BodyDef{.type = eng::BodyType::Dynamic, .positionPx = {880, 300}},
                                   std::span<const eng::FixtureDef>(&feet, 1));
  std::vector<uint32_t> touched;
  // Notes the flags of the other body, and only when a contact begins. The list must then hold
  // exactly one entry, so a second beginning would fail too.
  p.setContactListener(racer, [&](const eng::Contact& c) {
    if (c.phase == eng::ContactPhase::Began) touched.push_back(c.other.bodyData.flags);
  });
  f.h.frames(15);
  EXPECT_EQ(touched, std::vector<uint32_t>{ElementFlags::kPowerUp});
  // Being below 380 shows that the body passed the centre of the box and was not held up by it.
  EXPECT_GT(p.positionPx(racer).y, 380);
}

TEST(MapElementsController, BadCodesMakeNothingAndANameWithoutAShapeHasNoBody) {
  ElementRig f;
  // Codes 0 and 318 lie outside the list and code 1 is the entry called "null". Each gives no
  // element and prints one line, which makes three.
  EXPECT_EQ(f.make(0), nullptr);
  EXPECT_EQ(f.make(1), nullptr);
  EXPECT_EQ(f.make(318), nullptr);
  EXPECT_EQ(f.console.size(), 3u);
  // A table that lacks "is1": the element keeps its image and flag, without a body.
  auto shapes = std::make_unique<ShapeTable>(MapElements::fromText(R"({"1B": [{"shape": [-40,-25,40,-25,40,25,-40,25]}]})").physicsData());
  twtest::TrackFixture g;
  // The shape table is handed over by move, so the fixture owns it from here on. It knows only
  // "1B".
  g.build(nullptr, std::move(shapes));
  auto ice = g.elements->createMapElement(400, 300, 219, 1);
  ASSERT_TRUE(ice);
  EXPECT_FALSE(ice->body);
  // The flag comes from the name and not from the shape, so it is set even though there is no
  // body.
  EXPECT_TRUE(ice->boost());
  EXPECT_EQ(ice->image->path(), "images/map/element/forest/is1.png");
  EXPECT_EQ(g.console, std::vector<std::string>{"map elements: no shape for is1"});
}

TEST(MapElementsController, AMissingImageShowsTheThemesFirstTileAndKeepsBodyAndFlag) {
  // An asset folder holding only the fallback tile of the beach theme.
  namespace fs = std::filesystem;
  fs::path root = fs::path(TW_TEST_OUTPUT) / "element-fallback";
  fs::create_directories(root / "images/map/element/beach");
  auto generated = eng::Assets::defaults().resolve("images/map/element/beach/1Av1.png");
  ASSERT_TRUE(generated);
  // Overwriting lets the test run again in a folder left from an earlier run, where a plain copy
  // would fail.
  fs::copy_file(*generated, root / "images/map/element/beach/1Av1.png", fs::copy_options::overwrite_existing);
  eng::HarnessOptions o;
  // The missing image is intended here, so the harness has to be told to accept it.
  o.allowMissingImages = true;
  o.assetRoots = {root, TW_SOURCE_ASSETS};
  twtest::TrackFixture f(o);
  f.build();
  auto jelly = f.elements->createMapElement(400, 300, 217, 20);  // "gele2" on a beach map
  ASSERT_TRUE(jelly);
  EXPECT_EQ(jelly->image->path(), "images/map/element/beach/1Av1.png");
  EXPECT_TRUE(jelly->image->loaded());
  // The fallback tile is shown unflipped at the normal width of 80, while the bounce flag and the
  // body still belong to "gele2".
  EXPECT_FALSE(jelly->image->flipX);
  EXPECT_EQ(jelly->image->w, 80);
  EXPECT_TRUE(jelly->bounce());
  EXPECT_TRUE(jelly->body);
}

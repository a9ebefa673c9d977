// Avatar composition and the sheet cache: sheet names and timing per part, keep or remake,
// slot 0's rebuild, clean-up of slots 1 to 4, trail items, bad input and released sheets.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avatar/create_sprite.h"
#include "avatar/sheet_fixture.h"

namespace {

using game::AvatarSpritePtr;
using game::CreateSprite;
using testsheets::TempAssets;

struct CreateSpriteTest : ::testing::Test {
  TempAssets assets;
  std::unique_ptr<eng::Engine> engine;
  game::Accessories accessories;
  game::Animations animations;
  std::unique_ptr<CreateSprite> cs;

  void SetUp() override {
    for (const char* key : {"fox", "bear", "goldfox"}) {
      assets.addSheet(std::string(key) + "BodySprite", 7);
      assets.addSheet(std::string(key) + "HeadSprite", 7, 200, 250);
      assets.addSheet(std::string(key) + "Feet", 7);
    }
    assets.addSheet("lionBodySprite", 14, 250, 200);
    assets.addSheet("lionHeadSprite", 14, 250, 250);
    assets.addSheet("lionFeet", 7, 250, 200);
    for (const char* name : {"foxhat20Sprite", "foxhat1Sprite", "bearhat20Sprite"}) assets.addSheet(name, 7, 200, 250);
    for (const char* name : {"lionhat10Sprite", "lionhat20Sprite"}) assets.addSheet(name, 14, 250, 250);
    for (const char* name : {"boots12Sprite", "boots2Sprite"}) assets.addSheet(name, 8);
    for (const char* name : {"item18Sprite", "item5Sprite"}) assets.addSheet(name, 5, 60, 60);
    eng::EngineOptions options;
    options.assetRoots = {assets.root()};
    engine = std::make_unique<eng::Engine>(options);
    cs = std::make_unique<CreateSprite>(*engine, accessories, animations);
  }

  eng::Runtime& rt() { return engine->runtime(); }
  const eng::Sequence& normal(const AvatarSpritePtr& s) {
    const eng::Sequence* q = s->frameSet()->sequence("normal");
    EXPECT_NE(q, nullptr);
    static const eng::Sequence none;
    return q ? *q : none;
  }
  // The sheet cached for a kind and slot (null when none).
  static eng::SheetPtr cached(const game::SheetCache& c, int slot) {
    auto it = c.find(slot);
    return it == c.end() ? nullptr : it->second.sheet;
  }
  static std::string nameOf(const game::SheetCache& c, int slot) {
    auto it = c.find(slot);
    return it == c.end() ? std::string("(none)") : it->second.name;
  }
  // Body, head and feet of one avatar in one slot, as every screen makes them.
  std::vector<AvatarSpritePtr> compose(int animal, int hat, int boots, int slot) {
    return {cs->changeSpriteAvatar(animal, &engine->stage().root(), slot),
            cs->changeSpriteHat(hat, &engine->stage().root(), slot),
            cs->changeSpriteBoots(boots, &engine->stage().root(), slot)};
  }
};

TEST_F(CreateSpriteTest, LionWithHat10PlaysItsHeadSheetOf14FramesIn400MsForEver) {
  const std::vector<AvatarSpritePtr> parts = compose(105, 210, 1, 1);
  EXPECT_EQ(cs->currentAvatar(), 7);
  EXPECT_EQ(nameOf(animations.hat, 1), "lionhat10Sprite");
  const AvatarSpritePtr& head = parts[1];
  ASSERT_FALSE(head->frameSet()->sheet()->placeholder());
  EXPECT_EQ(head->frameSet()->sheet()->imagePath(), "images/game/accessory/hat/lion/lionhat10Sprite.png");
  EXPECT_EQ(head->frameSet()->count(), 14);
  EXPECT_EQ(normal(head).count, 14);
  EXPECT_EQ(normal(head).timeMs, 400);
  EXPECT_EQ(normal(head).loops, 0);
  EXPECT_EQ(head->type, "lion");
  EXPECT_EQ(head->sequence(), "normal");
  EXPECT_FALSE(head->isPlaying());

  // The lion's body is one of the 14-frame bodies; its feet run 7 frames in 200 ms.
  EXPECT_EQ(nameOf(animations.avatar, 1), "lionBodySprite");
  EXPECT_EQ(normal(parts[0]).count, 14);
  EXPECT_EQ(normal(parts[0]).timeMs, 400);
  EXPECT_EQ(nameOf(animations.boots, 1), "lionFeet");
  EXPECT_EQ(normal(parts[2]).count, 7);
  EXPECT_EQ(normal(parts[2]).timeMs, 200);

  // A 14-frame body runs one pass while its feet run two.
  for (auto& p : parts) p->play();
  rt().advance(200);
  EXPECT_EQ(parts[0]->frame(), 8);
  EXPECT_EQ(parts[2]->frame(), 1);
  rt().advance(200 * 50);
  EXPECT_TRUE(head->isPlaying());
}

TEST_F(CreateSpriteTest, PartsFollowTheirRules) {
  struct Case {
    int animal, hat, boots;
    const char *body, *head, *feet;
    int bodyFrames;
    double bodyMs;
    int headFrames;
  };
  for (const Case& c : {
           Case{100, 220, 412, "foxBodySprite", "foxhat20Sprite", "boots12Sprite", 7, 200, 7},
           Case{101, 1, 1, "bearBodySprite", "bearHeadSprite", "bearFeet", 7, 200, 7},
           Case{7, 1, 3, "lionBodySprite", "lionHeadSprite", "boots2Sprite", 14, 400, 14},
           Case{199, 213, 1, "goldfoxBodySprite", "goldfoxHeadSprite", "goldfoxFeet", 7, 200, 7},
           Case{150, 250, 499, "foxBodySprite", "foxHeadSprite", "foxFeet", 7, 200, 7},  // unknown ids
           Case{0, -4, 23, "foxBodySprite", "foxHeadSprite", "foxFeet", 7, 200, 7},      // bad indices
       }) {
    const std::vector<AvatarSpritePtr> parts = compose(c.animal, c.hat, c.boots, 2);
    EXPECT_EQ(nameOf(animations.avatar, 2), c.body) << c.animal;
    EXPECT_EQ(nameOf(animations.hat, 2), c.head) << c.animal;
    EXPECT_EQ(nameOf(animations.boots, 2), c.feet) << c.animal;
    EXPECT_EQ(normal(parts[0]).count, c.bodyFrames) << c.animal;
    EXPECT_EQ(normal(parts[0]).timeMs, c.bodyMs) << c.animal;
    EXPECT_EQ(normal(parts[1]).count, c.headFrames) << c.animal;
    for (auto& p : parts) {
      EXPECT_FALSE(p->frameSet()->sheet()->placeholder()) << c.animal;
      EXPECT_EQ(p->sheetFrame(), 1);
      p->removeSelf();
    }
  }
  // A boots sheet of 8 frames plays 7.
  compose(100, 1, 412, 3);
  EXPECT_EQ(cached(animations.boots, 3)->frameCount(), 8);
}

// An id stands for its position in its own list, whichever part it is given for: a caller that
// mixes up the parts gets the entry at that position, bounded to the part's list.
TEST_F(CreateSpriteTest, AnIdOfAnotherCategoryCountsByItsPositionInItsOwnList) {
  EXPECT_EQ(nameOf(animations.avatar, 1), "(none)");
  cs->changeSpriteAvatar(220, nullptr, 1);  // Mustache, 2nd hat: the 2nd animal
  EXPECT_EQ(nameOf(animations.avatar, 1), "bearBodySprite");
  cs->changeSpriteAvatar(1, nullptr, 1);
  cs->changeSpriteHat(412, nullptr, 1);  // Socks, 2nd boots: the 2nd hat
  EXPECT_EQ(nameOf(animations.hat, 1), "foxhat20Sprite");
  cs->changeSpriteBoots(301, nullptr, 1);  // Matrix, 3rd item: the 3rd boots
  EXPECT_EQ(nameOf(animations.boots, 1), "boots2Sprite");
  cs->changeSpriteHat(321, nullptr, 1);  // Diamonds, 27th item: past the 24 hats
  EXPECT_EQ(nameOf(animations.hat, 1), "foxHeadSprite");
  cs->updateAvatar({100, 412, 300, 301});
  EXPECT_EQ(nameOf(animations.hat, 0), "foxhat20Sprite");
  EXPECT_EQ(nameOf(animations.boots, 0), "boots2Sprite");
}

// The golden fox always shows its own head, but its hat list is still fetched, so the shared
// "Nothing" entry names its bare head afterwards, as after any other animal's head.
TEST_F(CreateSpriteTest, GoldenFoxHeadStillFetchesItsHatList) {
  const std::vector<game::ProductEntry>& hats = accessories.getHatList(1);
  ASSERT_EQ(hats.front().key, "foxHeadSprite");
  compose(199, 213, 1, 1);
  EXPECT_EQ(nameOf(animations.hat, 1), "goldfoxHeadSprite");
  EXPECT_EQ(hats.front().key, "goldfoxHeadSprite");

  accessories.getHatList(1);
  cs->updateAvatar({18, 5, 1, 1});
  EXPECT_EQ(nameOf(animations.hat, 0), "goldfoxHeadSprite");
  EXPECT_EQ(hats.front().key, "goldfoxHeadSprite");
}

TEST_F(CreateSpriteTest, HatsFollowTheAnimalOfTheLastBodyWhateverTheSlot) {
  cs->changeSpriteAvatar(101, nullptr, 2);
  cs->changeSpriteHat(220, nullptr, 1);
  EXPECT_EQ(nameOf(animations.hat, 1), "bearhat20Sprite");
  EXPECT_EQ(cached(animations.hat, 1)->imagePath(), "images/game/accessory/hat/bear/bearhat20Sprite.png");
}

TEST_F(CreateSpriteTest, SameAvatarReusesEverySheetAndAnotherHatRemakesOnlyTheHead) {
  compose(105, 210, 412, 1);
  const eng::SheetPtr body = cached(animations.avatar, 1), head = cached(animations.hat, 1),
                      feet = cached(animations.boots, 1);
  const long live = eng::SpriteSheet::liveCount();
  std::vector<AvatarSpritePtr> again = compose(105, 210, 412, 1);
  EXPECT_EQ(eng::SpriteSheet::liveCount(), live);
  EXPECT_EQ(cached(animations.avatar, 1), body);
  EXPECT_EQ(cached(animations.hat, 1), head);
  EXPECT_EQ(cached(animations.boots, 1), feet);
  EXPECT_EQ(again[1]->frameSet()->sheet(), head);

  compose(105, 220, 412, 1);
  EXPECT_EQ(cached(animations.avatar, 1), body);
  EXPECT_NE(cached(animations.hat, 1), head);
  EXPECT_EQ(nameOf(animations.hat, 1), "lionhat20Sprite");
  EXPECT_EQ(cached(animations.boots, 1), feet);
}

TEST_F(CreateSpriteTest, UpdateAvatarRemakesSlotZeroEveryTime) {
  cs->changeSpriteItem(318, nullptr, 0);  // an earlier slot-0 item sheet
  ASSERT_TRUE(cached(animations.item, 0));
  cs->updateAvatar({100, 220, 300, 400});
  EXPECT_EQ(cs->currentAvatar(), 1);
  EXPECT_EQ(nameOf(animations.avatar, 0), "foxBodySprite");
  EXPECT_EQ(nameOf(animations.hat, 0), "foxhat20Sprite");
  EXPECT_EQ(animations.item.count(0), 0u);  // "Nothing": released and removed
  EXPECT_EQ(nameOf(animations.boots, 0), "foxFeet");

  const eng::SheetPtr body = cached(animations.avatar, 0), head = cached(animations.hat, 0),
                      feet = cached(animations.boots, 0);
  cs->updateAvatar({100, 220, 300, 400});
  EXPECT_NE(cached(animations.avatar, 0), body);
  EXPECT_NE(cached(animations.hat, 0), head);
  EXPECT_NE(cached(animations.boots, 0), feet);
  EXPECT_EQ(nameOf(animations.hat, 0), "foxhat20Sprite");

  // Indices (decided by the first value): 220 is then past the hat list, so the head is bare.
  cs->updateAvatar({1, 220, 2, 1});
  EXPECT_EQ(nameOf(animations.hat, 0), "foxHeadSprite");
  EXPECT_EQ(nameOf(animations.item, 0), "item18Sprite");
  EXPECT_EQ(animations.item[0].itemIndex, 2);
  // Ids: a small number among them is no id.
  cs->updateAvatar({105, 3, 318, 412});
  EXPECT_EQ(nameOf(animations.avatar, 0), "lionBodySprite");
  EXPECT_EQ(nameOf(animations.hat, 0), "lionHeadSprite");
  EXPECT_EQ(nameOf(animations.boots, 0), "boots12Sprite");
  // A selection that isn't four values draws the first entries.
  cs->updateAvatar({7, 2});
  EXPECT_EQ(nameOf(animations.avatar, 0), "foxBodySprite");
  EXPECT_EQ(cs->currentAvatar(), 1);
  EXPECT_TRUE(animations.avatar.size() == 1 && animations.hat.size() == 1 && animations.boots.size() == 1);
}

TEST_F(CreateSpriteTest, CleanSuperfluousSpritesEmptiesSlotsOneToFourAndLeavesZero) {
  cs->updateAvatar({1, 2, 2, 2});
  cs->cleanSuperfluousSprites();  // only slot 0 filled: nothing changes
  EXPECT_EQ(animations.avatar.size() + animations.hat.size() + animations.item.size() + animations.boots.size(), 4u);
  for (int slot = 1; slot <= 4; ++slot) {
    compose(slot, 2, 2, slot);
    cs->changeSpriteItem(318, nullptr, slot);
  }
  cs->cleanSuperfluousSprites();
  for (const game::SheetCache* c : {&animations.avatar, &animations.hat, &animations.item, &animations.boots}) {
    ASSERT_EQ(c->size(), 1u);
    EXPECT_EQ(c->begin()->first, 0);
  }
}

TEST_F(CreateSpriteTest, ItemSpritePlaysFiveFramesOnceAndSendsOneEndEvent) {
  cs->changeSpriteAvatar(1, nullptr, 1);
  AvatarSpritePtr item = cs->changeSpriteItem(318, &engine->stage().root(), 1);
  ASSERT_TRUE(item);
  EXPECT_EQ(nameOf(animations.item, 1), "item18Sprite");
  EXPECT_EQ(animations.item[1].itemIndex, 2);
  EXPECT_EQ(normal(item).count, 5);
  EXPECT_EQ(normal(item).timeMs, 200);
  EXPECT_EQ(normal(item).loops, 1);
  int ends = 0;
  item->onEnd = [&](eng::Sprite&, const std::string&) { ++ends; };
  item->play();
  rt().advance(200);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(item->frame(), 5);
  rt().advance(1000);
  EXPECT_EQ(ends, 1);

  // "Nothing" gives none and leaves the slot's entry; the item set is still made from it.
  const eng::SheetPtr sheet = cached(animations.item, 1);
  EXPECT_EQ(cs->changeSpriteItem(1, nullptr, 1), nullptr);
  EXPECT_EQ(cs->changeSpriteItem(300, nullptr, 1), nullptr);
  EXPECT_EQ(cs->changeSpriteItem(99, nullptr, 1), nullptr);  // past the list
  EXPECT_EQ(cached(animations.item, 1), sheet);
  eng::FrameSetPtr set = cs->getSpriteItemSet(1);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->sheet(), sheet);
  EXPECT_EQ(set->count(), 5);
  ASSERT_TRUE(set->sequence("normal"));
  EXPECT_EQ(set->sequence("normal")->loops, 1);
  EXPECT_EQ(cs->getSpriteItemSet(3), nullptr);
  // Many particles, one sheet.
  const long live = eng::SpriteSheet::liveCount();
  for (int i = 0; i < 10; ++i) cs->changeSpriteItem(318, nullptr, 1);
  EXPECT_EQ(eng::SpriteSheet::liveCount(), live);
}

TEST_F(CreateSpriteTest, ParticleOfAReplacedItemSheetKeepsDrawingItsOwnSheet) {
  AvatarSpritePtr old = cs->changeSpriteItem(318, &engine->stage().root(), 1);
  std::weak_ptr<const eng::SpriteSheet> oldSheet = cached(animations.item, 1);
  old->play();
  AvatarSpritePtr fresh = cs->changeSpriteItem(301, &engine->stage().root(), 1);  // releases item18
  EXPECT_EQ(nameOf(animations.item, 1), "item5Sprite");
  ASSERT_FALSE(oldSheet.expired());  // the fading particle still holds it
  rt().step();
  testsheets::RecordingCanvas c;
  engine->stage().draw(c);
  ASSERT_EQ(c.images.size(), 2u);
  EXPECT_EQ(c.images[0].path, "images/game/accessory/item/item18Sprite.png");
  EXPECT_EQ(c.images[1].path, "images/game/accessory/item/item5Sprite.png");
  old->removeSelf();
  old.reset();
  rt().step();
  EXPECT_TRUE(oldSheet.expired());
  // Clean-up releases too: the cache's hold goes, the sprite's stays until it is gone.
  std::weak_ptr<const eng::SpriteSheet> freshSheet = cached(animations.item, 1);
  cs->cleanSuperfluousSprites();
  EXPECT_FALSE(freshSheet.expired());
  fresh->removeSelf();
  fresh.reset();
  rt().step();
  EXPECT_TRUE(freshSheet.expired());
}

TEST_F(CreateSpriteTest, BadSlotsCountAsOne) {
  testing::internal::CaptureStderr();
  cs->changeSpriteAvatar(2, nullptr, 7);
  cs->changeSpriteHat(1, nullptr, -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(nameOf(animations.avatar, 1), "bearBodySprite");
  EXPECT_EQ(nameOf(animations.hat, 1), "bearHeadSprite");
  EXPECT_EQ(animations.avatar.size() + animations.hat.size(), 2u);
  EXPECT_NE(err.find("slot 7"), std::string::npos);
}

TEST_F(CreateSpriteTest, MissingSheetShowsAPlaceholderCachedUnderItsName) {
  cs->changeSpriteAvatar(3, nullptr, 1);  // the panda: no sheets in this fixture
  testing::internal::CaptureStderr();
  AvatarSpritePtr head = cs->changeSpriteHat(5, &engine->stage().root(), 1);
  AvatarSpritePtr again = cs->changeSpriteHat(5, &engine->stage().root(), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  const std::string wanted = "panda" + accessories.getHatList(3)[4].key;
  EXPECT_EQ(nameOf(animations.hat, 1), wanted);
  ASSERT_TRUE(head->frameSet()->sheet()->placeholder());
  EXPECT_EQ(again->frameSet()->sheet(), head->frameSet()->sheet());
  EXPECT_EQ(head->frameSet()->count(), 7);
  head->play();
  rt().advance(1000);  // plays its frames like any sheet
  testsheets::RecordingCanvas c;
  engine->stage().draw(c);
  EXPECT_EQ(c.rects.size(), 2u);
}

}  // namespace

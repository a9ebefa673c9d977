/*
 * Checks a catalogue of animals, hats, items and boots: its rows, the conversions between ids and
 * 1-based list positions, and what bad input turns into. Categories 1 to 4 match the hundreds
 * digit of the ids, so 412 belongs to category 4. Each test builds its own Accessories, because
 * asking for hats or boots rewrites the first key of that catalogue's list. Corrected input is
 * expected to give a usable value plus exactly one console line, so tests capture stderr around a
 * call and count newlines. A capture has to be read back before the next one starts, as GoogleTest
 * allows only one at a time.
 */
#include "avatar/accessories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace game {
namespace {

// Picks the list by category number; anything other than 1 to 3 gives boots. Hats and boots are
// requested for animal 1, so calling this also puts the fox's keys back into their first entries.
// The reference points into `acc`, which must outlive it.
const std::vector<ProductEntry>& listOf(Accessories& acc, int category) {
  switch (category) {
    case 1: return acc.getAvatarList();
    case 2: return acc.getHatList(1);
    case 3: return acc.getItemList(1);
    default: return acc.getBootsList(1);
  }
}

// Counts newline characters, so a message counts as a line only once it ends in one.
int countLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// ---- shape of the catalogue -------------------------------------------------------------------

TEST(Accessories, ListSizesAndFirstAndLastEntries) {
  Accessories acc;
  struct Case { int category; size_t size; int firstId; const char* firstName; int lastId; const char* lastName; };
  // The last id isn't the highest, because lists run by price: the hats end with Clown, id 214,
  // although id 220 is also a hat.
  for (Case c : {Case{1, 18, 100, "Fox", 199, "Golden Fox"}, Case{2, 24, 200, "Nothing", 214, "Clown"},
                 Case{3, 27, 300, "Nothing", 321, "Diamonds"}, Case{4, 22, 400, "Nothing", 418, "Snowboard"}}) {
    const auto& list = listOf(acc, c.category);
    // Stops the test on a wrong size, so front() and back() below are never called on an empty
    // list.
    ASSERT_EQ(list.size(), c.size) << "category " << c.category;
    EXPECT_EQ(list.front().id, c.firstId);
    EXPECT_EQ(list.front().name, c.firstName);
    EXPECT_EQ(list.front().price, 0);
    EXPECT_EQ(list.back().id, c.lastId);
    EXPECT_EQ(list.back().name, c.lastName);
  }
}

// Ids unique and in their category's range, lists cheapest to dearest, and every accessory key
// numbered by its id except for the documented exceptions. A mistyped row breaks one of these.
TEST(Accessories, CatalogueRowsKeepTheirRules) {
  Accessories acc;
  std::set<int> ids;
  for (int category = 1; category <= 4; ++category) {
    const auto& list = listOf(acc, category);
    for (size_t i = 0; i < list.size(); ++i) {
      const ProductEntry& e = list[i];
      EXPECT_TRUE(ids.insert(e.id).second) << "duplicate id " << e.id;
      // Integer division gives the category: 199 / 100 is 1, so the Golden Fox still counts as an
      // animal despite the gap in the ids before it.
      EXPECT_EQ(e.id / 100, category) << e.name;
      if (i > 0) {
        // Equal prices are allowed: Nothing and Mustache both cost 0 and stand next to each other
        // among the hats.
        EXPECT_GE(e.price, list[i - 1].price) << e.name;
      }
      // Animals have keys without numbers, and the first row of the other lists is "Nothing",
      // whose key follows other rules.
      if (category == 1 || i == 0) continue;
      int number = e.id - category * 100;
      // Items 301 to 307 take their key number from this table by id: 304 gives position 3, so the
      // key is item1Sprite. The subtraction relies on id 300 being the first row, which was
      // skipped above.
      if (category == 3 && e.id <= 307) number = std::vector<int>{5, 3, 7, 1, 2, 4, 6}[e.id - 301];
      // The same for boots 401 to 403: 401 is boots2Sprite, 402 is boots3Sprite and 403 is
      // boots1Sprite. From 404 on, the number is the id minus 400.
      if (category == 4 && e.id <= 403) number = std::vector<int>{2, 3, 1}[e.id - 401];
      const char* stem = category == 2 ? "hat" : category == 3 ? "item" : "boots";
      EXPECT_EQ(e.key, stem + std::to_string(number) + "Sprite") << e.name;
    }
  }
  // 18 + 24 + 27 + 22 rows; an id used twice would leave the set smaller.
  EXPECT_EQ(ids.size(), 91u);
}

TEST(Accessories, AnimalsCarryTheirSheetNames) {
  Accessories acc;
  const auto& animals = acc.getAvatarList();
  struct Case { int index; const char* name; const char* key; };
  for (Case c : {Case{1, "Fox", "fox"}, Case{14, "Polar Bear", "polarbear"}, Case{18, "Golden Fox", "goldfox"}}) {
    // Catalogue indices start at 1 and the vector at 0, hence the minus one here and in the other
    // tests.
    const ProductEntry& a = animals[c.index - 1];
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.key, c.key);
    EXPECT_EQ(a.headSheet, std::string(c.key) + "HeadSprite");
    EXPECT_EQ(a.bodySheet, std::string(c.key) + "BodySprite");
    EXPECT_EQ(a.feetSheet, std::string(c.key) + "Feet");
    EXPECT_EQ(a.effectSheet, std::string(c.key) + "EffectSprite");
  }
  // The three samples above pin exact names; this loop holds every animal to the same head sheet
  // pattern.
  for (const ProductEntry& a : animals) EXPECT_EQ(a.headSheet, a.key + "HeadSprite") << a.name;
}

TEST(Accessories, GoldenFoxPriceNeedsSixtyFourBits) {
  Accessories acc;
  // The price is above 4294967295, the largest unsigned 32-bit value, so a narrower type anywhere
  // on the way would change it. It is read both from the list and through getItem, since either
  // path could narrow it.
  EXPECT_EQ(acc.getAvatarList().back().price, int64_t{9999999999});
  const ItemInfo info = acc.getItem(199);
  EXPECT_EQ(info.category, 1);
  EXPECT_EQ(info.price, int64_t{9999999999});
  EXPECT_EQ(info.item, 18);
}

// ---- lookups by id ----------------------------------------------------------------------------

TEST(Accessories, GetItemAcrossKeyExceptions) {
  Accessories acc;
  // `item` is the 1-based place in the price-ordered list, not the id's last digits: boots 401 is
  // third in its list, and its key number is 2.
  struct Case { int id; int category; int64_t price; int item; const char* name; const char* key; };
  const Case cases[] = {
      {220, 2, 0, 2, "Mustache", "hat20Sprite"},     {201, 2, 20, 3, "Monocle", "hat1Sprite"},
      {213, 2, 5000, 21, "Beets by Schrute", "hat13Sprite"},
      {301, 3, 50, 3, "Matrix", "item5Sprite"},      {304, 3, 300, 7, "Bubbles", "item1Sprite"},
      {307, 3, 1500, 19, "Music", "item6Sprite"},    {308, 3, 2000, 20, "Hearts", "item8Sprite"},
      {401, 4, 80, 3, "Addy", "boots2Sprite"},       {403, 4, 500, 8, "Konverte", "boots1Sprite"},
      {404, 4, 1500, 15, "Skateboard", "boots4Sprite"}, {412, 4, 40, 2, "Socks", "boots12Sprite"},
      {106, 1, 300, 3, "Panda", "panda"},            {113, 1, 18000, 14, "Polar Bear", "polarbear"},
  };
  for (const Case& c : cases) {
    const ItemInfo info = acc.getItem(c.id);
    EXPECT_EQ(info.category, c.category) << c.id;
    EXPECT_EQ(info.price, c.price) << c.id;
    // Fatal on a mismatch, because the value indexes the list just below and a wrong one could
    // read outside it.
    ASSERT_EQ(info.item, c.item) << c.id;
    const ProductEntry& e = listOf(acc, c.category)[c.item - 1];
    EXPECT_EQ(e.name, c.name) << c.id;
    EXPECT_EQ(e.key, c.key) << c.id;
    EXPECT_EQ(acc.getTableIndex(c.id), c.item) << c.id;
  }
}

TEST(Accessories, UnknownIdsReadAsTheFirstEntryOfTheirRange) {
  Accessories acc;
  struct Case { int id; int category; };
  // The category comes from the id's range, with ids below 100 counted as animals and 999 as
  // boots. Id 117 lies between valid animal ids and is still unknown, so being within the range
  // isn't enough.
  for (Case c : {Case{250, 2}, Case{99, 1}, Case{999, 4}, Case{327, 3}, Case{117, 1}, Case{0, 1}, Case{-7, 1},
                 Case{224, 2}, Case{422, 4}}) {
    testing::internal::CaptureStderr();
    const ItemInfo info = acc.getItem(c.id);
    EXPECT_EQ(countLines(testing::internal::GetCapturedStderr()), 1) << c.id;
    EXPECT_EQ(info.category, c.category) << c.id;
    EXPECT_EQ(info.price, 0) << c.id;
    EXPECT_EQ(info.item, 1) << c.id;
    // Called after the capture has ended, so anything it prints isn't part of the one line counted
    // above.
    EXPECT_EQ(acc.getTableIndex(c.id), 1) << c.id;
  }
  // getTableIndex takes ids only, so 5 is an unknown id and gives 1, whereas toItemIndex reads
  // values below 100 as indices.
  EXPECT_EQ(acc.getTableIndex(5), 1);
}

// Every entry converts id -> index -> id and index -> id -> index, first and last included.
TEST(Accessories, IdsAndIndicesConvertBothWays) {
  Accessories acc;
  for (int category = 1; category <= 4; ++category) {
    const auto& list = listOf(acc, category);
    for (int index = 1; index <= static_cast<int>(list.size()); ++index) {
      const int id = acc.getItemId(category, index);
      EXPECT_EQ(id, list[index - 1].id);
      EXPECT_EQ(acc.getTableIndex(id), index) << id;
      const ItemInfo info = acc.getItem(id);
      EXPECT_EQ(info.category, category) << id;
      EXPECT_EQ(info.item, index) << id;
      EXPECT_EQ(acc.toItemIndex(category, id), index) << id;
    }
  }
  struct Case { int category, index, id; };
  // Fixed pairs back up the loop, which compares the catalogue only with itself. Item 301 sits at
  // index 3, so an index can't be worked out from the id by subtraction.
  for (Case c : {Case{1, 1, 100}, Case{1, 18, 199}, Case{2, 1, 200}, Case{2, 24, 214}, Case{3, 1, 300},
                 Case{3, 3, 301}, Case{3, 27, 321}, Case{4, 1, 400}, Case{4, 22, 418}}) {
    EXPECT_EQ(acc.getItemId(c.category, c.index), c.id);
  }
}

TEST(Accessories, IndexPastTheListGivesTheFirstId) {
  Accessories acc;
  struct Case { int category, index, id; };
  // The first index past the end counts as wrong: there are 24 hats, so 25 gives 200, the id of
  // "Nothing", rather than the last hat.
  for (Case c : {Case{2, 25, 200}, Case{4, 23, 400}, Case{1, 19, 100}, Case{3, 28, 300}, Case{3, 1000, 300}}) {
    EXPECT_EQ(acc.getItemId(c.category, c.index), c.id) << c.category << "/" << c.index;
  }
}

// ---- the id-or-index rule ---------------------------------------------------------------------

// Below 100 a value is an index (corrected when outside the list), from 100 on it is an id. At the
// boundary 99 and 100 both give index 1 for animals, so the console line tells them apart: 99 is
// an index the list does not have, 100 is the fox's own id.
TEST(Accessories, IdOrIndexBoundaryAt100) {
  Accessories acc;
  // `corrected` says whether one console line is due. Hat value 100 gives 1 silently, because it
  // is the fox's id and the fox's position 1 fits the hats; hat value 99 also gives 1, but with a
  // line.
  struct Case { int category, value, index; bool corrected; };
  const Case cases[] = {
      {1, 18, 18, false}, {1, 99, 1, true},  {1, 100, 1, false}, {1, 101, 2, false}, {1, 199, 18, false},
      {2, 24, 24, false}, {2, 25, 1, true},  {2, 99, 1, true},   {2, 100, 1, false}, {2, 220, 2, false},
      {3, 3, 3, false},   {3, 301, 3, false}, {3, 327, 1, true}, {4, 8, 8, false},   {4, 403, 8, false},
      {4, 412, 2, false}, {1, 0, 1, true},   {4, -4, 1, true},
      // An id read for another category counts by its position in its own list, bounded to the
      // category read: Socks (2nd boots) as a hat is the 2nd hat; Diamonds (27th item) is past the
      // 24 hats.
      {2, 412, 2, false}, {1, 220, 2, false}, {2, 321, 1, true},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int index = acc.toItemIndex(c.category, c.value);
    const int lines = countLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(index, c.index) << c.category << "/" << c.value;
    EXPECT_EQ(lines, c.corrected ? 1 : 0) << c.category << "/" << c.value;
  }
}

// ---- out-of-range input ----------------------------------------------------------------------

TEST(Accessories, OutOfRangeInputIsClampedWithOneConsoleLine) {
  Accessories acc;
  // Takes the call as a lambda so that it runs between the start and end of the capture. Both the
  // result and the single line are checked, so a silent correction fails, and so does one reported
  // twice.
  auto run = [&](const char* what, auto&& call, int want) {
    testing::internal::CaptureStderr();
    const int got = call();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, want) << what;
    EXPECT_EQ(countLines(err), 1) << what << ": " << err;
  };
  // A bad category becomes 1 and the index is kept, giving the second animal, 101. Category 5 also
  // goes to 1, not to the nearest one, 4.
  run("category 0", [&] { return acc.getItemId(0, 2); }, 101);
  run("category 5", [&] { return acc.getItemId(5, 2); }, 101);
  run("category -1", [&] { return acc.getItemId(-1, 1); }, 100);
  run("index 0", [&] { return acc.getItemId(2, 0); }, 200);
  run("index -3", [&] { return acc.getItemId(4, -3); }, 400);
  run("isOldAvtar 0", [&] { return int{acc.isOldAvtar(0)}; }, 1);
  // Animal 19 reads as animal 1, the fox, which is old. Clamping to the nearest animal, 18, would
  // give 0 here.
  run("isOldAvtar 19", [&] { return int{acc.isOldAvtar(19)}; }, 1);
  run("isOldAvtar -5", [&] { return int{acc.isOldAvtar(-5)}; }, 1);
  // The list itself doesn't name its animal, so the first key serves as proof that the fox was
  // used.
  run("hat animal 0", [&] { return acc.getHatList(0).front().key == "foxHeadSprite" ? 1 : 0; }, 1);
  run("boots animal 99", [&] { return acc.getBootsList(99).front().key == "foxFeet" ? 1 : 0; }, 1);
  // Category 9 becomes 1, where 113 is the Polar Bear at index 14; the valid id adds no second
  // line.
  run("toItemIndex category 9", [&] { return acc.toItemIndex(9, 113); }, 14);

  // Valid input prints nothing.
  testing::internal::CaptureStderr();
  // These sit on the upper edge: the 27th item, the 18th animal and the id of the last boots,
  // where an off-by-one check would print.
  acc.getItemId(3, 27);
  acc.getHatList(18);
  acc.isOldAvtar(18);
  acc.getItem(418);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- animals ----------------------------------------------------------------------------------

TEST(Accessories, OldAvatarsAreFoxBearAndTurtle) {
  Accessories acc;
  struct Case { int index; bool old; };
  for (Case c : {Case{1, true}, Case{2, true}, Case{4, true}, Case{3, false}, Case{5, false}, Case{18, false}}) {
    EXPECT_EQ(acc.isOldAvtar(c.index), c.old) << c.index;
  }
  // Counting over every animal shows that the three named above are the only old ones, including
  // those the table leaves out.
  int old = 0;
  for (int i = 1; i <= Accessories::kAnimalCount; ++i) old += acc.isOldAvtar(i) ? 1 : 0;
  EXPECT_EQ(old, 3);
}

// ---- the "Nothing" keys -----------------------------------------------------------------------

TEST(Accessories, HatAndBootsListsFillTheNothingKeyForTheAnimal) {
  Accessories acc;
  struct Case { int animal; const char* head; const char* feet; };
  for (Case c : {Case{1, "foxHeadSprite", "foxFeet"}, Case{19, "foxHeadSprite", "foxFeet"},
                 Case{18, "goldfoxHeadSprite", "goldfoxFeet"}, Case{14, "polarbearHeadSprite", "polarbearFeet"},
                 Case{7, "lionHeadSprite", "lionFeet"}}) {
    testing::internal::CaptureStderr();  // animal 19 is corrected with a console line
    const auto& hats = acc.getHatList(c.animal);
    const auto& boots = acc.getBootsList(c.animal);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(hats.front().name, "Nothing");
    EXPECT_EQ(hats.front().key, c.head) << c.animal;
    EXPECT_EQ(boots.front().key, c.feet) << c.animal;
    EXPECT_EQ(hats[1].key, "hat20Sprite");  // only the first entry is rewritten
    EXPECT_EQ(boots[1].key, "boots12Sprite");
  }
}

// The lists handed out are the catalogue's own: a list kept from an earlier call shows the key of
// the latest call, for that catalogue only.
TEST(Accessories, NothingKeyFollowsTheLatestCallOfThisCatalogue) {
  Accessories acc;
  Accessories other;
  // Bound by reference on purpose; a copy would keep the fox's key and miss later changes.
  const auto& keptHats = acc.getHatList(1);
  const auto& keptBoots = acc.getBootsList(1);
  // A call on the second catalogue must leave the first one's key alone, which would fail if the
  // two shared their lists.
  other.getHatList(3);
  EXPECT_EQ(keptHats.front().key, "foxHeadSprite");
  acc.getHatList(7);
  EXPECT_EQ(keptHats.front().key, "lionHeadSprite");
  EXPECT_EQ(keptBoots.front().key, "foxFeet");  // boots untouched by a hat call
  acc.getBootsList(16);
  EXPECT_EQ(keptBoots.front().key, "mouseFeet");
  EXPECT_EQ(other.getAvatarList().size(), 18u);
  // Equal addresses show that repeated calls hand out the same list and not a new one each time.
  EXPECT_EQ(&other.getHatList(2), &other.getHatList(2));
  EXPECT_EQ(other.getHatList(2).front().key, "bearHeadSprite");
}

TEST(Accessories, ItemListIsTheSameForEveryAnimalAndNothingIsWritten) {
  Accessories acc;
  const auto& items = acc.getItemList(1);
  for (int animal = 1; animal <= Accessories::kAnimalCount; ++animal) {
    // Compares addresses, so an equal copy made per animal would fail. The hat and boots calls are
    // mixed in because they rewrite their own first entries, and the checks after the loop would
    // notice if that reached the items.
    EXPECT_EQ(&acc.getItemList(animal), &items);
    acc.getHatList(animal);
    acc.getBootsList(animal);
  }
  EXPECT_EQ(items.front().name, "Nothing");
  EXPECT_EQ(items.front().key, "");
  EXPECT_EQ(items[1].key, "item18Sprite");
}

}  // namespace
}  // namespace game

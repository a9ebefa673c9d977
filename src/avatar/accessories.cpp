/*
 * Holds the catalogue as four constant tables and answers lookups between ids, list positions and
 * prices. The constructor copies the tables into lists_ in category order, and the lookups scan
 * those copies from the front. Positions count from 1 for callers and become 0-based only at the
 * subscript. A value out of range prints a line and falls back to a usable entry, so callers get
 * no error to handle. After construction only the hat and boots getters write to the lists, and
 * only to the first row's key.
 */
#include "avatar/accessories.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace game {
namespace {

struct AnimalRow {
  std::string_view name;
  int id;
  int64_t price;
  std::string_view key;
  bool oldAvatar;
};

struct AccessoryRow {
  std::string_view name;
  int id;
  int64_t price;
  std::string_view key;  // empty for the "Nothing" entries
};

// Each list runs from cheapest to dearest; entries of equal price keep this order. Positions are
// stored on devices as item indices, so rows are never reordered, inserted or removed.
constexpr std::array<AnimalRow, Accessories::kAnimalCount> kAnimals{{
    {"Fox", 100, 0, "fox", true},
    {"Bear", 101, 100, "bear", true},
    {"Panda", 106, 300, "panda", false},
    {"Turtle", 102, 750, "turtle", true},
    {"Skunk", 109, 1000, "skunk", false},
    {"Bunny", 103, 2000, "bunny", false},
    {"Lion", 105, 3000, "lion", false},
    {"Penguin", 112, 3500, "penguin", false},
    {"Beaver", 108, 4000, "beaver", false},
    {"Parrot", 110, 4500, "parrot", false},
    {"Doe", 104, 5000, "doe", false},
    {"Dog", 115, 7500, "dog", false},
    {"Tiger", 114, 10000, "tiger", false},
    {"Polar Bear", 113, 18000, "polarbear", false},
    {"Wolf", 111, 20000, "wolf", false},
    {"Mouse", 116, 30000, "mouse", false},
    {"Monkey", 107, 50000, "monkey", false},
    {"Golden Fox", 199, 9999999999, "goldfox", false},
}};

// A hat key is the suffix of its sheet name; the animal key goes in front of it.
constexpr std::array<AccessoryRow, Accessories::kHatCount> kHats{{
    {"Nothing", 200, 0, ""},
    {"Mustache", 220, 0, "hat20Sprite"},
    {"Monocle", 201, 20, "hat1Sprite"},
    {"Pirate Patch", 202, 80, "hat2Sprite"},
    {"Bandana", 222, 150, "hat22Sprite"},
    {"Scumbag", 203, 200, "hat3Sprite"},
    {"Blonde Wig", 218, 300, "hat18Sprite"},
    {"Brown Wig", 219, 400, "hat19Sprite"},
    {"Shades", 204, 500, "hat4Sprite"},
    {"Santa hat", 212, 500, "hat12Sprite"},
    {"Halo", 207, 700, "hat7Sprite"},
    {"Pumpkin", 208, 1000, "hat8Sprite"},
    {"Shutter", 211, 1300, "hat11Sprite"},
    {"Top Hat", 216, 1500, "hat16Sprite"},
    {"Bow", 217, 1500, "hat17Sprite"},
    {"Bow Hat", 215, 1600, "hat15Sprite"},
    {"Space helmet", 205, 2000, "hat5Sprite"},
    {"Wizard hat", 209, 3000, "hat9Sprite"},
    {"Hipster", 210, 4000, "hat10Sprite"},
    {"Crown", 206, 5000, "hat6Sprite"},
    {"Beets by Schrute", 213, 5000, "hat13Sprite"},
    {"Cowboy", 223, 7500, "hat23Sprite"},
    {"F-Baller", 221, 10000, "hat21Sprite"},
    {"Clown", 214, 20000, "hat14Sprite"},
}};

// The number in a key follows neither the id nor the position: Matrix has id 301 and position 3
// but uses item5Sprite, so the sheet has to be read from the row. With a row too few the table
// still compiles and ends in an entry with id 0 and no name; a row too many does not compile.
constexpr std::array<AccessoryRow, Accessories::kItemCount> kItems{{
    {"Nothing", 300, 0, ""},
    {"Flowers", 318, 20, "item18Sprite"},
    {"Matrix", 301, 50, "item5Sprite"},
    {"Snowflakes", 302, 100, "item3Sprite"},
    {"Beach ball", 320, 150, "item20Sprite"},
    {"Leaves", 303, 200, "item7Sprite"},
    {"Bubbles", 304, 300, "item1Sprite"},
    {"Parasol", 322, 400, "item22Sprite"},
    {"Butterflies", 305, 500, "item2Sprite"},
    {"Candy", 310, 500, "item10Sprite"},
    {"Snowballs", 324, 600, "item24Sprite"},
    {"Sea stars", 319, 700, "item19Sprite"},
    {"Candy cane", 315, 800, "item15Sprite"},
    {"Gingerbread", 316, 900, "item16Sprite"},
    {"Stars", 306, 1000, "item4Sprite"},
    {"Bats", 309, 1000, "item9Sprite"},
    {"Spiders", 313, 1000, "item13Sprite"},
    {"Skulls", 311, 1250, "item11Sprite"},
    {"Music", 307, 1500, "item6Sprite"},
    {"Hearts", 308, 2000, "item8Sprite"},
    {"Clover", 326, 2500, "item26Sprite"},
    {"Tracks", 314, 3000, "item14Sprite"},
    {"Basket balls", 325, 4000, "item25Sprite"},
    {"Gifts", 323, 5000, "item23Sprite"},
    {"Dollar bills", 312, 9999, "item12Sprite"},
    {"Gold coins", 317, 30000, "item17Sprite"},
    {"Diamonds", 321, 45000, "item21Sprite"},
}};

constexpr std::array<AccessoryRow, Accessories::kBootsCount> kBoots{{
    {"Nothing", 400, 0, ""},
    {"Socks", 412, 40, "boots12Sprite"},
    {"Addy", 401, 80, "boots2Sprite"},
    {"Naik", 402, 160, "boots3Sprite"},
    {"Wellingtons", 415, 200, "boots15Sprite"},
    {"Curly shoes", 409, 300, "boots9Sprite"},
    {"Santa shoes", 408, 400, "boots8Sprite"},
    {"Konverte", 403, 500, "boots1Sprite"},
    {"Mordans", 419, 600, "boots19Sprite"},
    {"Green shoes", 420, 700, "boots20Sprite"},
    {"Sanik", 407, 850, "boots7Sprite"},
    {"Skis", 417, 900, "boots17Sprite"},
    {"Clops", 413, 1000, "boots13Sprite"},
    {"Pink heels", 421, 1200, "boots21Sprite"},
    {"Skateboard", 404, 1500, "boots4Sprite"},
    {"Hoverboard", 405, 2200, "boots5Sprite"},
    {"High heels", 411, 3000, "boots11Sprite"},
    {"Skates", 406, 4000, "boots6Sprite"},
    {"Cowboy", 414, 5000, "boots14Sprite"},
    {"Wave", 410, 20000, "boots10Sprite"},
    {"Disco", 416, 20000, "boots16Sprite"},
    {"Snowboard", 418, 40000, "boots18Sprite"},
}};

// One function serves hats, items and boots, with N taken from the table passed in. The
// animal-only sheet names stay empty and oldAvatar stays false.
template <std::size_t N>
std::vector<ProductEntry> makeList(const std::array<AccessoryRow, N>& rows) {
  std::vector<ProductEntry> list;
  list.reserve(N);
  for (const AccessoryRow& r : rows) {
    ProductEntry e;
    e.name = r.name;
    e.id = r.id;
    e.price = r.price;
    e.key = r.key;
    list.push_back(std::move(e));
  }
  return list;
}

std::vector<ProductEntry> makeAnimals() {
  std::vector<ProductEntry> list;
  list.reserve(kAnimals.size());
  for (const AnimalRow& r : kAnimals) {
    ProductEntry e;
    e.name = r.name;
    e.id = r.id;
    e.price = r.price;
    e.key = r.key;
    // Every animal's sheets are named by its key and the part.
    e.headSheet = e.key + "HeadSprite";
    e.bodySheet = e.key + "BodySprite";
    // The feet sheet has no Sprite ending, unlike the other three: polarbear gives
    // polarbearHeadSprite but polarbearFeet.
    e.feetSheet = e.key + "Feet";
    e.effectSheet = e.key + "EffectSprite";
    e.oldAvatar = r.oldAvatar;
    list.push_back(std::move(e));
  }
  return list;
}

// The category an id's range names, used for ids the catalogue does not hold.
int categoryOfRange(int id) {
  // Anything below 200 counts as an animal, zero and negative ids included, and anything from 400
  // up as boots, so 950 gives 4.
  if (id < 200) return 1;
  if (id < 300) return 2;
  if (id < 400) return 3;
  return 4;
}

}  // namespace

Accessories::Accessories()
    : lists_{makeAnimals(), makeList(kHats), makeList(kItems), makeList(kBoots)} {}

// Returns the category unchanged or 1, so the result less one is a valid subscript of lists_; op
// names the calling method in the console line.
int Accessories::checkedCategory(int category, const char* op) {
  if (category >= 1 && category <= 4) return category;
  std::fprintf(stderr, "accessories: %s: category %d out of range, using 1\n", op, category);
  return 1;
}

int Accessories::checkedAnimal(int animalIndex, const char* op) {
  if (animalIndex >= 1 && animalIndex <= kAnimalCount) return animalIndex;
  std::fprintf(stderr, "accessories: %s: animal index %d out of range, using 1\n", op, animalIndex);
  return 1;
}

bool Accessories::isOldAvtar(int animalIndex) const {
  return getAvatarList()[checkedAnimal(animalIndex, "isOldAvtar") - 1].oldAvatar;
}

// For animal 2 the first key becomes bearHeadSprite, a whole sheet name. The other 23 keys stay
// bare suffixes, so a reader of the list must treat position 1 apart when it builds a sheet name.
const std::vector<ProductEntry>& Accessories::getHatList(int animalIndex) {
  const ProductEntry& animal = getAvatarList()[checkedAnimal(animalIndex, "getHatList") - 1];
  std::vector<ProductEntry>& hats = lists_[1];
  hats.front().key = animal.headSheet;  // "Nothing" shows the bare head
  return hats;
}

const std::vector<ProductEntry>& Accessories::getItemList(int animalIndex) const {
  checkedAnimal(animalIndex, "getItemList");  // only reported: the list is the same for all
  return lists_[2];
}

// For animal 3 the first key becomes pandaFeet, a whole sheet name like the other boots keys, so
// no row needs a prefix.
const std::vector<ProductEntry>& Accessories::getBootsList(int animalIndex) {
  const ProductEntry& animal = getAvatarList()[checkedAnimal(animalIndex, "getBootsList") - 1];
  std::vector<ProductEntry>& boots = lists_[3];
  boots.front().key = animal.feetSheet;  // "Nothing" shows the bare feet
  return boots;
}

ItemInfo Accessories::getItem(int id) const {
  // The first match wins, and since ids don't repeat, the order of the lists has no effect on the
  // answer. Id 106 is found in the first list at i = 2 and gives category 1, price 300, item 3.
  for (int category = 1; category <= 4; ++category) {
    const std::vector<ProductEntry>& entries = list_(category);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].id == id) return {category, entries[i].price, static_cast<int>(i) + 1};
    }
  }
  const int category = categoryOfRange(id);
  std::fprintf(stderr, "accessories: getItem: unknown item id %d, using the first entry of category %d\n",
               id, category);
  // Price 0 is also what the first row of each list costs, so the three values agree: id 250 gives
  // category 2, price 0, item 1, which is the hat Nothing.
  return {category, 0, 1};
}

int Accessories::getItemId(int category, int index) const {
  const std::vector<ProductEntry>& entries = list_(checkedCategory(category, "getItemId"));
  if (index < 1 || index > static_cast<int>(entries.size())) {
    std::fprintf(stderr, "accessories: getItemId: index %d out of range for category %d, using 1\n",
                 index, category);
    index = 1;
  }
  return entries[index - 1].id;
}

int Accessories::getTableIndex(int id) const {
  // Only the position comes back, not the category it belongs to: 222 gives 5 among the hats and
  // 415 gives 5 among the boots. A caller that needs both must use getItem.
  for (int category = 1; category <= 4; ++category) {
    const std::vector<ProductEntry>& entries = list_(category);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].id == id) return static_cast<int>(i) + 1;
    }
  }
  std::fprintf(stderr, "accessories: getTableIndex: unknown item id %d, using 1\n", id);
  return 1;
}

int Accessories::toItemIndex(int category, int idOrIndex) const {
  category = checkedCategory(category, "toItemIndex");
  const std::vector<ProductEntry>& entries = list_(category);
  // An id counts by its position in its own list (getTableIndex, which reports an unknown id),
  // whichever category it is read for; the position is then bounded to this category's list.
  const int index = idOrIndex >= kFirstItemId ? getTableIndex(idOrIndex) : idOrIndex;
  // Read as a hat, id 321 stands at 27 among the items, past the 24 hats, and becomes 1; read as
  // boots, id 108 stands at 9 among the animals and passes as Mordans. An unknown id has already
  // become 1 in getTableIndex, so it prints one line, not two. An index of 0 or less is caught
  // here as well.
  if (index < 1 || index > static_cast<int>(entries.size())) {
    std::fprintf(stderr, "accessories: toItemIndex: %d gives index %d, out of range for category %d, using 1\n",
                 idOrIndex, index, category);
    return 1;
  }
  return index;
}

}  // namespace game

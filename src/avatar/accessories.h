#pragma once
// The item catalogue: every animal and accessory an avatar is made of, with display names,
// item ids, prices and sheet keys, and the lookups between item ids and item indices.
//
// Item ids (100 and above, hundreds digit = category) are what servers send and owned-item lists
// hold; item indices (1-based positions in a category's list) are what avatar selections hold on
// the device. The order of every list is part of the stored format and never changes.
//
// One `Accessories` lives in the app context. The catalogue data itself is constant; the only
// values that change are the keys of the hat and boots "Nothing" entries, which `getHatList` and
// `getBootsList` set to the asked animal's bare head or feet sheet before returning the list.
// Those lists are this object's own (references, not copies), so a caller that keeps one sees the
// key of the most recent call. Two `Accessories` objects never share that state.
//
// Bad input never reads outside a list: an index below 1 counts as 1, an animal index above 18
// counts as 1, a category outside 1 to 4 counts as 1 (animals); each such correction prints one
// console line.
#include <cstdint>
#include <string>
#include <vector>

#include "data/records.h"  // ItemCategory

namespace game {


// One catalogue row. The sheet fields and the old-avatar flag are set for animals only.
struct ProductEntry {
  std::string name;   // display name, as the shop shows it
  int id = 0;         // item id, unique over the catalogue
  int64_t price = 0;  // coins; the golden fox needs more than 32 bits
  // Animals: the animal key ("fox", "polarbear"), which names its hat folder and prefixes its hat
  // sheets. Hats: the sheet suffix put after the animal key ("hat20Sprite" -> "foxhat20Sprite").
  // Items and boots: the sheet name. Empty for the item "Nothing" (nothing is drawn for it).
  std::string key;
  std::string headSheet;    // e.g. "foxHeadSprite"
  std::string bodySheet;    // e.g. "foxBodySprite"
  std::string feetSheet;    // e.g. "foxFeet"
  std::string effectSheet;  // e.g. "foxEffectSprite"
  bool oldAvatar = false;   // Fox, Bear and Turtle: effect sprites placed the old way
};

// The answer of a lookup by id.
struct ItemInfo {
  int category = 1;   // 1 to 4, see ItemCategory
  int64_t price = 0;  // coins
  int item = 1;       // item index inside the category
};

class Accessories {
 public:
  static constexpr int kAnimalCount = 18;
  static constexpr int kHatCount = 24;
  static constexpr int kItemCount = 27;
  static constexpr int kBootsCount = 22;
  // Ids start here; anything smaller is an item index.
  static constexpr int kFirstItemId = 100;

  Accessories();
  Accessories(const Accessories&) = delete;
  Accessories& operator=(const Accessories&) = delete;

  const std::vector<ProductEntry>& getAvatarList() const { return lists_[0]; }
  // True for the animals that carry the old-avatar flag (Fox, Bear, Turtle).
  bool isOldAvtar(int animalIndex) const;
  // The hat list, its "Nothing" key first set to the animal's bare head sheet.
  const std::vector<ProductEntry>& getHatList(int animalIndex);
  // The trail-item list; the same for every animal, and nothing in it is rewritten.
  const std::vector<ProductEntry>& getItemList(int animalIndex) const;
  // The boots list, its "Nothing" key first set to the animal's bare feet sheet.
  const std::vector<ProductEntry>& getBootsList(int animalIndex);

  // Category, price and index of an id. An id the catalogue lacks reads as the first entry (price
  // 0) of the category its range names: below 200 animals, below 300 hats, below 400 items, else
  // boots.
  ItemInfo getItem(int id) const;
  // The id at (category, index); an index past the end of the list gives the list's first id.
  int getItemId(int category, int index) const;
  // The index of an id within its own category; 1 for an unknown id or any number below 100.
  int getTableIndex(int id) const;

  // Reads a value that may be an id (100 or more) or an index (below 100) as an index into the
  // given category. An id counts by its position in its own list, as `getTableIndex` gives it
  // (1 when the catalogue lacks it), even when that list is another category's; a position or
  // index outside the category's list gives 1.
  int toItemIndex(int category, int idOrIndex) const;

 private:
  std::vector<ProductEntry> lists_[4];  // animals, hats, items, boots

  // The list of a category already checked to be 1 to 4.
  const std::vector<ProductEntry>& list_(int category) const { return lists_[category - 1]; }

  // Corrected inputs, each printing one console line when it corrects.
  static int checkedCategory(int category, const char* op);
  static int checkedAnimal(int animalIndex, const char* op);
};

}  // namespace game

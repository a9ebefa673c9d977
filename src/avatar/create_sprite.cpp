/*
 * Turns an avatar selection into sheets and sprites, one sheet per part and slot, held in the
 * caches of the shared Animations object. Each change method converts its value to a list
 * position, works out the sheet name and frame rule, gets the sheet through keepOrRemake and wraps
 * it in a new sprite. The animal has to be chosen before the hat and boots, because their methods
 * read currentAvatar_ to pick the head and feet. updateAvatar fills slot 0 without making sprites,
 * and cleanSuperfluousSprites empties the other slots.
 */
#include "avatar/create_sprite.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace game {

namespace {

// The body sheets that run 7 frames in 200 ms; every other body runs 14 in 400 ms.
constexpr std::array<std::string_view, 6> kShortBodies{"foxBodySprite",   "bearBodySprite",
                                                       "turtleBodySprite", "bunnyBodySprite",
                                                       "doeBodySprite",   "goldfoxBodySprite"};

constexpr const char* kNormal = "normal";

}  // namespace

CreateSprite::CreateSprite(eng::Engine& engine, Accessories& accessories, Animations& animations)
    : engine_(engine), accessories_(accessories), animations_(animations), loader_(engine.assets()) {}

// ---- rules

CreateSprite::PartRule CreateSprite::bodyRule(const std::string& bodySheet) const {
  for (std::string_view s : kShortBodies)
    if (s == bodySheet) return {kShortBodyFrames, kShortPassMs, 0};
  // Both rules give the same pace, about 28.6 ms a frame: 200 / 7 and 400 / 14.
  return {kLongBodyFrames, kLongPassMs, 0};
}

CreateSprite::PartRule CreateSprite::headRule(int animalIndex) const {
  const ProductEntry& animal = accessories_.getAvatarList()[static_cast<size_t>(animalIndex - 1)];
  // Only the lion's head runs 14 frames, in step with its body. A panda's head goes through its 7
  // frames twice during one 400 ms pass of the body.
  if (animal.key == "lion") return {kLongBodyFrames, kLongPassMs, 0};
  return {kShortBodyFrames, kShortPassMs, 0};
}

// A bad slot becomes 1 and not 0, so it can't overwrite the sheets that updateAvatar keeps in slot
// 0.
int CreateSprite::checkedSlot(int slot, const char* op) {
  if (slot >= 0 && slot < kSlots) return slot;
  std::fprintf(stderr, "createSprite: %s: sheet slot %d is not 0 to 4, using 1\n", op, slot);
  return 1;
}

int CreateSprite::indexOf(ItemCategory category, int value) const {
  return accessories_.toItemIndex(static_cast<int>(category), value);
}

// With asId true, a value of 5 gives 1 instead of position 5; with asId false, 220 gives 1 instead
// of being looked up. Such a mismatch prints nothing.
int CreateSprite::indexIn(ItemCategory category, int value, bool asId) const {
  // In a selection of ids a small number is no id, and in a selection of indices a large one is
  // past every list: both count as the first entry.
  if (asId != (value >= Accessories::kFirstItemId)) return 1;
  return indexOf(category, value);
}

std::string CreateSprite::bodySheetName(int animalIndex) const {
  return accessories_.getAvatarList()[static_cast<size_t>(animalIndex - 1)].bodySheet;
}

std::string CreateSprite::headSheetName(int animalIndex, int hatIndex) {
  const ProductEntry& animal = accessories_.getAvatarList()[static_cast<size_t>(animalIndex - 1)];
  // The list is fetched for every animal, the golden fox too: fetching it writes the animal's bare
  // head into the "Nothing" entry, which later readers of the list see.
  const std::vector<ProductEntry>& hats = accessories_.getHatList(animalIndex);
  if (animal.key == "goldfox") return "goldfoxHeadSprite";  // its own head, whatever the hat
  if (hatIndex < 1 || hatIndex > static_cast<int>(hats.size())) hatIndex = 1;
  if (hatIndex == 1) return hats.front().key;  // set to the bare head by getHatList
  // The bear with hat position 2 gives bearhat20Sprite, which takes the bare head's place in the
  // hat cache instead of being kept beside it.
  return animal.key + hats[static_cast<size_t>(hatIndex - 1)].key;
}

std::string CreateSprite::bootsSheetName(int animalIndex, int bootsIndex) {
  const std::vector<ProductEntry>& boots = accessories_.getBootsList(animalIndex);
  if (bootsIndex < 1 || bootsIndex > static_cast<int>(boots.size())) bootsIndex = 1;
  return boots[static_cast<size_t>(bootsIndex - 1)].key;  // index 1: the bare feet
}

std::string CreateSprite::itemSheetName(int itemIndex) const {
  const std::vector<ProductEntry>& items = accessories_.getItemList(currentAvatar_);
  // Position 1 is turned away together with values out of range; the empty name tells callers that
  // there is nothing to draw.
  if (itemIndex <= 1 || itemIndex > static_cast<int>(items.size())) return {};
  return items[static_cast<size_t>(itemIndex - 1)].key;
}

// ---- cache

eng::SheetPtr CreateSprite::keepOrRemake(SheetCache& cache, int slot, const std::string& name, int frames,
                                         bool always) {
  auto it = cache.find(slot);
  if (it != cache.end()) {
    // The frame count isn't compared, because a sheet name goes with one count. An entry that
    // holds no sheet counts as a miss and is made again.
    if (!always && it->second.name == name && it->second.sheet) return it->second.sheet;
    eng::releaseSheet(it->second.sheet);  // sprites still showing it keep their own hold
  }
  SheetCacheEntry& entry = cache[slot];
  entry.sheet = loader_.makeSheet(name, frames);
  entry.name = name;
  // The position is cleared for every kind of part; the item methods write theirs after this call.
  // A kept entry returns earlier and skips the reset.
  entry.itemIndex = 0;
  return entry.sheet;
}

AvatarSpritePtr CreateSprite::makeSprite(const eng::SheetPtr& sheet, const PartRule& rule, eng::Group* group) {
  eng::FrameSetPtr set = eng::makeFrameSet(sheet, rule.frames, eng::Sequence{kNormal, 1, rule.frames, rule.passMs, rule.loops});
  auto sprite = std::make_shared<AvatarSprite>(engine_.stage(), engine_.sprites(), std::move(set));
  if (group) group->insert(sprite);
  sprite->prepare(kNormal);
  return sprite;
}

// ---- the per-slot operations

AvatarSpritePtr CreateSprite::changeSpriteAvatar(int animal, eng::Group* group, int slot) {
  slot = checkedSlot(slot, "changeSpriteAvatar");
  // One animal is remembered for all slots: a hat made for slot 2 gets the head of the animal
  // chosen last, even if that choice was for slot 3.
  currentAvatar_ = indexOf(ItemCategory::Avatar, animal);
  const std::string name = bodySheetName(currentAvatar_);
  const PartRule rule = bodyRule(name);
  return makeSprite(keepOrRemake(animations_.avatar, slot, name, rule.frames, false), rule, group);
}

AvatarSpritePtr CreateSprite::changeSpriteHat(int hat, eng::Group* group, int slot) {
  slot = checkedSlot(slot, "changeSpriteHat");
  const std::string name = headSheetName(currentAvatar_, indexOf(ItemCategory::Hat, hat));
  const PartRule rule = headRule(currentAvatar_);
  AvatarSpritePtr sprite = makeSprite(keepOrRemake(animations_.hat, slot, name, rule.frames, false), rule, group);
  sprite->type = accessories_.getAvatarList()[static_cast<size_t>(currentAvatar_ - 1)].key;
  return sprite;
}

AvatarSpritePtr CreateSprite::changeSpriteItem(int item, eng::Group* group, int slot) {
  slot = checkedSlot(slot, "changeSpriteItem");
  const int index = indexOf(ItemCategory::Item, item);
  const std::string name = itemSheetName(index);
  if (name.empty()) return nullptr;  // "Nothing": no sheet, no sprite, the cache as it was
  const PartRule rule{kItemFrames, kItemPassMs, 1};
  eng::SheetPtr sheet = keepOrRemake(animations_.item, slot, name, rule.frames, false);
  // Must follow keepOrRemake, which creates the entry and sets the position to 0 when it makes a
  // sheet.
  animations_.item[slot].itemIndex = index;
  return makeSprite(sheet, rule, group);
}

AvatarSpritePtr CreateSprite::changeSpriteBoots(int boots, eng::Group* group, int slot) {
  slot = checkedSlot(slot, "changeSpriteBoots");
  const std::string name = bootsSheetName(currentAvatar_, indexOf(ItemCategory::Boots, boots));
  const PartRule rule{kFeetFrames, kShortPassMs, 0};
  return makeSprite(keepOrRemake(animations_.boots, slot, name, rule.frames, false), rule, group);
}

eng::FrameSetPtr CreateSprite::getSpriteItemSet(int slot) {
  slot = checkedSlot(slot, "getSpriteItemSet");
  auto it = animations_.item.find(slot);
  if (it == animations_.item.end() || !it->second.sheet) return nullptr;
  return eng::makeFrameSet(it->second.sheet, kItemFrames, eng::Sequence{kNormal, 1, kItemFrames, kItemPassMs, 1});
}

// ---- slot 0 and clean-up

void CreateSprite::updateAvatar(const AvatarSelection& selection) {
  AvatarSelection s = selection;
  if (s.size() != 4) {
    std::fprintf(stderr, "createSprite: updateAvatar: a selection of %zu values, drawing (1, 1, 1, 1)\n",
                 s.size());
    s = {1, 1, 1, 1};
  }
  // The first value decides how all four are read. {101, 220, 302, 401} is taken as ids and gives
  // positions 2, 2, 4 and 3, so slot 0 gets bearBodySprite, bearhat20Sprite, item3Sprite and
  // boots2Sprite.
  const bool asIds = s[0] >= Accessories::kFirstItemId;
  currentAvatar_ = indexIn(ItemCategory::Avatar, s[0], asIds);
  const int hat = indexIn(ItemCategory::Hat, s[1], asIds);
  const int item = indexIn(ItemCategory::Item, s[2], asIds);
  const int boots = indexIn(ItemCategory::Boots, s[3], asIds);

  const std::string body = bodySheetName(currentAvatar_);
  keepOrRemake(animations_.avatar, 0, body, bodyRule(body).frames, true);
  keepOrRemake(animations_.hat, 0, headSheetName(currentAvatar_, hat), headRule(currentAvatar_).frames, true);
  const std::string itemName = itemSheetName(item);
  if (!itemName.empty()) {
    keepOrRemake(animations_.item, 0, itemName, kItemFrames, true);
    animations_.item[0].itemIndex = item;
  } else if (auto it = animations_.item.find(0); it != animations_.item.end()) {
    // With Nothing chosen the old item entry goes too, so getSpriteItemSet(0) then returns null.
    // changeSpriteItem leaves the entry in place in the same case.
    eng::releaseSheet(it->second.sheet);
    animations_.item.erase(it);
  }
  keepOrRemake(animations_.boots, 0, bootsSheetName(currentAvatar_, boots), kFeetFrames, true);
}

void CreateSprite::cleanSuperfluousSprites() {
  // Starts at 1, so the sheets of the selection last given to updateAvatar stay. With the entries
  // erased, the next change call for a cleaned slot makes its sheet anew.
  for (int slot = 1; slot < kSlots; ++slot) {
    for (SheetCache* cache : {&animations_.avatar, &animations_.item, &animations_.boots, &animations_.hat}) {
      auto it = cache->find(slot);
      if (it == cache->end()) continue;
      eng::releaseSheet(it->second.sheet);
      cache->erase(it);
    }
  }
}

}  // namespace game

#pragma once
// `createSprite`: turns an avatar (animal, hat, trail item, boots) into animated sprites, one per
// part, and keeps the sheets they are drawn from in a cache addressed by sheet slot (0 = the own
// avatar, 1 to 4 = the players of the screen on show), so that drawing the same avatar again, or
// spawning trail particles several times a second, makes no sheet twice.
//
// Keep or remake: a per-slot operation reuses the slot's sheet of its kind when it was made from
// the sheet name wanted; otherwise it releases that sheet and makes the new one. `updateAvatar`
// remakes all of slot 0 every time. Releasing only drops the cache's hold: sprites still showing
// a released sheet keep it alive and go on drawing it until they are gone.
//
// The current avatar (the animal index last set by `changeSpriteAvatar` or `updateAvatar`, 1
// until then) decides which hat, item and boots lists the other operations use, whatever slot
// they are asked for; callers make the body first.
#include <map>
#include <memory>
#include <string>

#include "data/records.h"  // AvatarSelection
#include "avatar/accessories.h"
#include "avatar/sprite_sheet_data.h"
#include "engine/anim/sprite.h"
#include "engine/engine.h"

namespace game {

// One cached sheet: the sheet, the name of the sheet data it was made from and, for items, the
// item index (kept for callers; nothing here reads it).
struct SheetCacheEntry {
  eng::SheetPtr sheet;
  std::string name;
  int itemIndex = 0;
};

using SheetCache = std::map<int, SheetCacheEntry>;

// `animations` of `gameDataTable`: the sheet cache by kind and slot, and the seven power-up sets
// the loading scene makes (power_up_sets.h).
struct Animations {
  SheetCache avatar, hat, item, boots;

  eng::FrameSetPtr bounceTrapSet;    // play, reset
  eng::FrameSetPtr armorSpriteSet;   // normal
  eng::FrameSetPtr magnetEffect;     // normal
  eng::FrameSetPtr shieldSpriteSet;  // shieldStart, shieldActive, shieldEnd
  eng::FrameSetPtr trapSet;          // close, open
  eng::FrameSetPtr magnetUse;        // normal
  eng::FrameSetPtr lightningBoltSet; // normal
};

// A sprite of one avatar part, prepared on its one sequence "normal". Head sprites carry the
// animal key in `type`.
class AvatarSprite : public eng::Sprite {
 public:
  using eng::Sprite::Sprite;
  std::string type;
};

using AvatarSpritePtr = std::shared_ptr<AvatarSprite>;

class CreateSprite {
 public:
  static constexpr int kSlots = 5;  // 0 to 4
  // Frames and time of one pass for each kind of part.
  static constexpr int kShortBodyFrames = 7, kLongBodyFrames = 14;
  static constexpr int kItemFrames = 5, kFeetFrames = 7;
  static constexpr double kShortPassMs = 200, kLongPassMs = 400, kItemPassMs = 200;

  CreateSprite(eng::Engine& engine, Accessories& accessories, Animations& animations);
  CreateSprite(const CreateSprite&) = delete;
  CreateSprite& operator=(const CreateSprite&) = delete;

  // Each takes an item id (100 or more) or an item index, an optional group to insert the sprite
  // into, and a sheet slot (outside 0 to 4 counts as 1, with a console line).
  AvatarSpritePtr changeSpriteAvatar(int animal, eng::Group* group, int slot);
  AvatarSpritePtr changeSpriteHat(int hat, eng::Group* group, int slot);
  // None for the item "Nothing" (and for anything that counts as it); the cache is then left alone.
  AvatarSpritePtr changeSpriteItem(int item, eng::Group* group, int slot);
  AvatarSpritePtr changeSpriteBoots(int boots, eng::Group* group, int slot);

  // A new frame set with the item sequence over the slot's cached item sheet, or none.
  eng::FrameSetPtr getSpriteItemSet(int slot);

  // Remakes slot 0's four sheets for [animal, hat, item, boots]: ids when the animal is 100 or
  // more, else indices. No sprite is made.
  void updateAvatar(const AvatarSelection& selection);

  // Releases and clears every entry of slots 1 to 4; slot 0 stays.
  void cleanSuperfluousSprites();

  int currentAvatar() const { return currentAvatar_; }
  SheetLoader& loader() { return loader_; }

  // The sheet names the rules give (for tests and tools); indices already bounded to their lists.
  std::string bodySheetName(int animalIndex) const;
  std::string headSheetName(int animalIndex, int hatIndex);
  std::string bootsSheetName(int animalIndex, int bootsIndex);
  std::string itemSheetName(int itemIndex) const;  // empty for "Nothing"

 private:
  eng::Engine& engine_;
  Accessories& accessories_;
  Animations& animations_;
  SheetLoader loader_;
  int currentAvatar_ = 1;

  struct PartRule {
    int frames;
    double passMs;
    int loops;
  };
  PartRule bodyRule(const std::string& bodySheet) const;
  PartRule headRule(int animalIndex) const;

  eng::SheetPtr keepOrRemake(SheetCache& cache, int slot, const std::string& name, int frames, bool always);
  AvatarSpritePtr makeSprite(const eng::SheetPtr& sheet, const PartRule& rule, eng::Group* group);
  static int checkedSlot(int slot, const char* op);
  // A value read as an index of `category`: ids turned into indices, anything outside the list 1.
  int indexOf(ItemCategory category, int value) const;
  int indexIn(ItemCategory category, int value, bool asId) const;
};

}  // namespace game

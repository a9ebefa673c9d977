#pragma once
// What a racer looks like: its display groups, the composed avatar sprites, the power-up icons
// over it, the effect sprites (deaths, shield, armor, magnet, speed, lightning bolt), the four
// frame sets cut from the animal's effect sheet, the head marker of the mini-map, the local
// racer's full-screen effects and the ghost's hidden image. Everything is made at once and starts
// hidden unless said otherwise; the racer shows, plays and hides the parts.
//
// Drawing order within each group is the order of the fields below.
#include <memory>
#include <string>

#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "engine/engine.h"

namespace game {

struct PlayerDisplayParts {
  // Groups. The racer group is the racer itself and is not held here.
  std::shared_ptr<eng::Group> avatarGroup;     // inside the racer group; tilted and faded as a whole
  std::shared_ptr<eng::Group> bodyPartsGroup;  // corpse parts, trail particles, bolt, jump clouds
  std::shared_ptr<eng::Group> screenGroup;     // full-screen effects (local racer only)
  std::shared_ptr<eng::Group> headMarker;      // position: the bottom centre of its place image
  std::shared_ptr<eng::Group> ghostGroup;      // holds one hidden image; never drawn

  // Avatar group, first drawn first.
  AvatarSpritePtr item;  // none for item 1 ("Nothing")
  std::shared_ptr<eng::Sprite> speed;
  AvatarSpritePtr body, boots, hat;

  // Racer group, after the avatar group.
  std::shared_ptr<eng::Image> bladeIcon, trapIcon, bounceTrapIcon, ninjaArrow;
  std::shared_ptr<eng::Sprite> lightningDeath, bladeDeath, trapDeath;
  std::shared_ptr<eng::Sprite> shield, armor, magnetEffect, magnetUse;

  // Body-parts group.
  std::shared_ptr<eng::Sprite> lightningBolt;

  // Head marker.
  std::shared_ptr<eng::Image> placeImage;
  AvatarSpritePtr headBar;
  std::shared_ptr<eng::Image> headNinjaArrow, disconnectedIcon;

  // Screen group (local racer only; empty otherwise).
  std::shared_ptr<eng::Image> lightningBackground, cloudBottom, cloudTop;
  std::shared_ptr<eng::Image> bloodBL, bloodTL, bloodTR;

  // The effect sheet and its sets; the item set of the racer's slot (trail particles).
  eng::SheetPtr effectSheet;
  eng::FrameSetPtr trapDeathSet, lightningDeathSet, bladeDeathSet, speedSet;
  eng::FrameSetPtr itemSet;

  int avatarIndex = 1, hatIndex = 1, itemIndex = 1, bootsIndex = 1;
  bool oldAvatar = false;
};

struct DisplayPartsArgs {
  int index = 1;          // racer index = sheet slot
  AvatarSelection* avatar = nullptr;  // [animal, hat, item, boots] as ids or indices; normalised in place
  bool isLocal = false;
};

// Turns every value of 100 or more into its index and bounds each to its list (1 outside).
void normaliseSelection(Accessories& accessories, AvatarSelection& selection);

// The head-bar sprite's place in the head marker by animal index.
eng::Vec2 headBarPlace(int avatarIndex);

// Makes every part and fills the avatar group, `racerGroup` and the head marker in drawing order.
PlayerDisplayParts makeDisplayParts(eng::Engine& engine, CreateSprite& createSprite, Accessories& accessories,
                                    const Animations& animations, eng::Group& racerGroup,
                                    const DisplayPartsArgs& args);

// The four sets of an effect sheet (frame numbers are the sheet's, 1-based).
eng::FrameSetPtr makeTrapDeathSet(const eng::SheetPtr& sheet);
eng::FrameSetPtr makeLightningDeathSet(const eng::SheetPtr& sheet);
eng::FrameSetPtr makeBladeDeathSet(const eng::SheetPtr& sheet);
eng::FrameSetPtr makeSpeedSet(const eng::SheetPtr& sheet);

// Image paths the parts use.
namespace racerimages {
inline constexpr const char* kBladeIcon = "images/game/powerup/blade/blade.png";
inline constexpr const char* kTrapIcon = "images/game/powerup/trap/icon.png";
inline constexpr const char* kBounceTrapIcon = "images/game/powerup/bounceTrap/icon.png";
inline constexpr const char* kNinjaArrow = "images/game/powerup/ninja/arrow.png";
inline constexpr const char* kJumpCloud = "images/game/powerup/jump/cloud.png";
inline constexpr const char* kPlaceSelf = "images/game/playerPlaceSelf.png";
inline constexpr const char* kPlaceOthers = "images/game/playerPlaceOthers.png";
inline constexpr const char* kDisconnected = "images/game/avatar/disconnected.png";
inline constexpr const char* kLightningBackground = "images/game/powerup/lightning/lightningBackground.png";
inline constexpr const char* kCloudBottom = "images/game/powerup/lightning/cloudBottom.png";
inline constexpr const char* kCloudTop = "images/game/powerup/lightning/cloudTop.png";
inline constexpr const char* kBloodBL = "images/game/powerup/bloodScreenBL.png";
inline constexpr const char* kBloodTL = "images/game/powerup/bloodScreenTL.png";
inline constexpr const char* kBloodTR = "images/game/powerup/bloodScreenTR.png";
}  // namespace racerimages

}  // namespace game

/*
 * Composes everything a racer shows and returns it as one struct of parts. The order follows the
 * data: the selection becomes indices, the body sprite picks the animal for the other avatar
 * sprites, and the avatar index picks the effect sheet from which the death and speed sets are
 * cut. The groups are filled after that, back to front. Effects, icons and screen images start
 * hidden, through isVisible or zero opacity, so later code only has to reveal them.
 */
#include "race/player_display_parts.h"

#include <utility>

namespace game {

namespace {

// Sequences start at frame numbers of the sheet, not of the set: a set with first 9 and count 4
// covers frames 9 to 12, and its sequences start at 9 and 11.
eng::FrameSetPtr makeSet(const eng::SheetPtr& sheet, int first, int count, std::initializer_list<eng::Sequence> seqs) {
  auto set = std::make_shared<eng::FrameSet>(sheet, first, count);
  for (const eng::Sequence& s : seqs) set->addSequence(s);
  return set;
}

// The sprite joins its parent at once, so the order of calls decides what is drawn over what.
std::shared_ptr<eng::Sprite> effectSprite(eng::Engine& e, eng::Group& parent, eng::FrameSetPtr set, double scale,
                                          double x, double y) {
  // A set the loading scene has not built yet: a one-frame box, so the racer still works.
  if (!set) set = eng::makeFrameSet(eng::placeholderSheet(1), 1, {"normal", 1, 1, 100, 1});
  auto s = eng::newSprite(e.stage(), e.sprites(), &parent, set);
  s->xScale = s->yScale = scale;
  s->x = x;
  s->y = y;
  s->isVisible = false;
  return s;
}

std::shared_ptr<eng::Image> hiddenImage(eng::Engine& e, eng::Group& parent, const char* path, double w, double h,
                                        double x = 0, double y = 0) {
  auto img = e.stage().newImage(&parent, path, w, h);
  img->x = x;
  img->y = y;
  img->isVisible = false;
  return img;
}

// A full-screen image at opacity 0 with its anchor corner at (x, y).
std::shared_ptr<eng::Image> screenImage(eng::Engine& e, eng::Group& parent, const char* path, double w, double h,
                                        double ax, double ay, double x, double y) {
  auto img = e.stage().newImage(&parent, path, w, h);
  img->anchorX = ax;
  img->anchorY = ay;
  img->x = x;
  img->y = y;
  img->alpha = 0;
  return img;
}

void place(const std::shared_ptr<eng::Sprite>& s, double scale, double x, double y) {
  if (!s) return;
  s->xScale = s->yScale = scale;
  s->x = x;
  s->y = y;
}

}  // namespace

// Frames 1 to 7 are the animation and frame 8 is the still "head". PlayerCorpses prepares a
// sequence of that name, so a set handed to it must have one.
eng::FrameSetPtr makeTrapDeathSet(const eng::SheetPtr& sheet) {
  return makeSet(sheet, 1, 8, {{"normal", 1, 7, 1000, 1}, {"head", 8, 1, 1000, 1}});
}
eng::FrameSetPtr makeLightningDeathSet(const eng::SheetPtr& sheet) {
  return makeSet(sheet, 9, 4, {{"normal", 9, 2, 300, 2}, {"head", 11, 1, 1000, 1}});
}
eng::FrameSetPtr makeBladeDeathSet(const eng::SheetPtr& sheet) {
  return makeSet(sheet, 12, 7, {{"normal", 12, 6, 600, 1}, {"head", 18, 1, 1000, 1}});
}
// Ends at frame 23, the last of the 23 frames the effect sheet is made with; moving a range means
// checking that count too.
eng::FrameSetPtr makeSpeedSet(const eng::SheetPtr& sheet) { return makeSet(sheet, 19, 5, {{"normal", 19, 5, 500, 8}}); }

void normaliseSelection(Accessories& accessories, AvatarSelection& selection) {
  // A short selection is padded with 1 and a long one is cut: {7} becomes {7, 1, 1, 1} before the
  // conversion.
  selection.resize(4, 1);
  static constexpr int kCategories[4] = {1, 2, 3, 4};
  for (size_t i = 0; i < 4; ++i) selection[i] = accessories.toItemIndex(kCategories[i], selection[i]);
}

// Offset of the small hat on the place image, tuned by avatar. An index not listed, such as 7,
// gets {-3, 0}.
eng::Vec2 headBarPlace(int avatarIndex) {
  switch (avatarIndex) {
    case 1: return {-3, 4};
    case 2: return {-3, 9};
    case 3: return {0, 5};
    case 4: return {-3, 9};
    case 5: return {-2, 6};
    case 6: return {-3, 6};
    case 8: return {0, 3};
    case 9: return {-4, 5};
    case 10: return {1, 2};
    case 14: return {0, 4};
    case 16: return {0, 4};
    default: return {-3, 0};
  }
}

PlayerDisplayParts makeDisplayParts(eng::Engine& engine, CreateSprite& createSprite, Accessories& accessories,
                                    const Animations& animations, eng::Group& racerGroup,
                                    const DisplayPartsArgs& args) {
  PlayerDisplayParts p;
  eng::Stage& stage = engine.stage();
  const int slot = args.index;

  // 1. The selection as indices.
  AvatarSelection local{1, 1, 1, 1};
  // With an avatar given, the indices are written back into the caller's selection; without one, a
  // local default of all ones is used.
  AvatarSelection& sel = args.avatar ? *args.avatar : local;
  normaliseSelection(accessories, sel);
  // Indices count from 1: the avatar list is read at avatarIndex - 1, so index 1 is its first
  // entry.
  p.avatarIndex = sel[0];
  p.hatIndex = sel[1];
  p.itemIndex = sel[2];
  p.bootsIndex = sel[3];
  p.oldAvatar = accessories.isOldAvtar(p.avatarIndex);

  // 2. Avatar sprites: the body first, as it selects the animal for the others.
  p.body = createSprite.changeSpriteAvatar(p.avatarIndex, nullptr, slot);
  p.hat = createSprite.changeSpriteHat(p.hatIndex, nullptr, slot);
  // A second sprite of the same hat, because a display object has one parent: the first goes on
  // the avatar, this one on the head marker.
  p.headBar = createSprite.changeSpriteHat(p.hatIndex, nullptr, slot);
  p.item = createSprite.changeSpriteItem(p.itemIndex, nullptr, slot);
  // Stays null when there is no item, so users of itemSet must check it.
  p.itemSet = p.item ? createSprite.getSpriteItemSet(slot) : nullptr;
  p.boots = createSprite.changeSpriteBoots(p.bootsIndex, nullptr, slot);
  if (p.item) {
    place(p.item, 0.24, 0, 0);
    // Hidden by opacity, unlike the effect sprites, so showing the item means raising alpha rather
    // than setting isVisible.
    p.item->alpha = 0;
  }
  place(p.body, 0.24, 0, 0);
  place(p.boots, 0.24, 0, 0);
  place(p.hat, 0.24, 0, -6);
  place(p.headBar, 0.2, 0, 0);

  // 3. The effect sheet and its sets.
  const std::string effectName = accessories.getAvatarList()[static_cast<size_t>(p.avatarIndex - 1)].effectSheet;
  p.effectSheet = createSprite.loader().makeSheet(effectName, 23);
  p.trapDeathSet = makeTrapDeathSet(p.effectSheet);
  p.lightningDeathSet = makeLightningDeathSet(p.effectSheet);
  p.bladeDeathSet = makeBladeDeathSet(p.effectSheet);
  p.speedSet = makeSpeedSet(p.effectSheet);

  // 4 and 5. Groups filled in drawing order.
  p.avatarGroup = stage.newGroup(&racerGroup);
  // This group and the next three are created without racerGroup as parent, so they do not move
  // with the racer by themselves.
  p.bodyPartsGroup = stage.newGroup();
  p.screenGroup = stage.newGroup();
  p.headMarker = stage.newGroup();
  p.ghostGroup = stage.newGroup();

  // Old avatars take the effects at their centre; the others need them a few pixels higher.
  const double deathY = p.oldAvatar ? 0 : -6;
  const double speedY = p.oldAvatar ? 0 : -5;
  if (p.item) p.avatarGroup->insert(p.item);
  // Created between the item and the body on purpose: the speed effect is drawn over the item but
  // behind body, boots and hat.
  p.speed = effectSprite(engine, *p.avatarGroup, p.speedSet, 0.6, -3, speedY);
  p.avatarGroup->insert(p.body);
  p.avatarGroup->insert(p.boots);
  p.avatarGroup->insert(p.hat);

  p.bladeIcon = hiddenImage(engine, racerGroup, racerimages::kBladeIcon, 25, 25);
  p.trapIcon = hiddenImage(engine, racerGroup, racerimages::kTrapIcon, 25, 25);
  p.bounceTrapIcon = hiddenImage(engine, racerGroup, racerimages::kBounceTrapIcon, 25, 25);
  p.ninjaArrow = hiddenImage(engine, racerGroup, racerimages::kNinjaArrow, 15, 15, 0, -43);
  // The death sprites are siblings of avatarGroup, not children, so hiding the avatar leaves them
  // visible.
  p.lightningDeath = effectSprite(engine, racerGroup, p.lightningDeathSet, 0.6, 0, deathY);
  p.bladeDeath = effectSprite(engine, racerGroup, p.bladeDeathSet, 0.6, 0, deathY);
  p.trapDeath = effectSprite(engine, racerGroup, p.trapDeathSet, 0.6, 0, deathY);
  p.shield = effectSprite(engine, racerGroup, animations.shieldSpriteSet, 0.6, 0, 0);
  p.armor = effectSprite(engine, racerGroup, animations.armorSpriteSet, 0.6, 0, 0);
  p.magnetEffect = effectSprite(engine, racerGroup, animations.magnetEffect, 0.24, 0, 0);
  p.magnetUse = effectSprite(engine, racerGroup, animations.magnetUse, 0.5, 0, -45);
  // Lives in bodyPartsGroup, outside racerGroup, so it has to be moved to the racer when used; 0,
  // 0 is only a starting value.
  p.lightningBolt = effectSprite(engine, *p.bodyPartsGroup, animations.lightningBoltSet, 0.5, 0, 0);

  // The head marker: its own position is the bottom centre of the place image.
  auto marker = stage.newGroup(p.headMarker.get());
  // Half the height of the 33 pixel place image, which is centred on the inner group: raised by
  // 16.5, its lower edge lies at the marker's y of 0. Change both numbers together.
  marker->y = -33.0 / 2;
  p.placeImage = stage.newImage(marker.get(), args.isLocal ? racerimages::kPlaceSelf : racerimages::kPlaceOthers, 28, 33);
  marker->insert(p.headBar);
  const eng::Vec2 bar = headBarPlace(p.avatarIndex);
  p.headBar->x = bar.x;
  p.headBar->y = bar.y;
  p.headNinjaArrow = hiddenImage(engine, *marker, racerimages::kNinjaArrow, 15, 15, 0, -20);
  p.disconnectedIcon = hiddenImage(engine, *marker, racerimages::kDisconnected, 18, 18, 1, 5);

  // For other racers these pointers stay null and screenGroup stays empty, so code that shows them
  // must be limited to the local racer or check first.
  if (args.isLocal) {
    const double w = eng::Stage::kWidth, h = eng::Stage::kHeight;
    auto& g = *p.screenGroup;
    p.lightningBackground = screenImage(engine, g, racerimages::kLightningBackground, 480, 320, 0.5, 0.5, w / 2, h / 2);
    // Each anchor names the image corner pinned to the same corner of the screen: 1, 0 at (w, 0)
    // is the top right, 0, 1 at (0, h) the bottom left.
    p.cloudBottom = screenImage(engine, g, racerimages::kCloudBottom, 530, 94, 1, 0, w, 0);
    p.cloudTop = screenImage(engine, g, racerimages::kCloudTop, 530, 94, 0, 0, 0, 0);
    p.bloodBL = screenImage(engine, g, racerimages::kBloodBL, 365, 88, 0, 1, 0, h);
    p.bloodTL = screenImage(engine, g, racerimages::kBloodTL, 137, 116, 0, 0, 0, 0);
    p.bloodTR = screenImage(engine, g, racerimages::kBloodTR, 216, 140, 1, 0, w, 0);
  }

  // Not kept in the returned parts; it is reached through ghostGroup.
  auto ghostImage = stage.newImage(p.ghostGroup.get(), racerimages::kPlaceSelf, 28, 33);
  ghostImage->isVisible = false;
  return p;
}

}  // namespace game

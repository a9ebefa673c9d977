/*
 * Turns a fixed table of power-up definitions into frame sets and stores them in `Animations`.
 * Each operation looks its row up in the table, asks the loader for a sheet with that row's frame
 * count, adds the row's sequences and, when building, assigns the result through the row's member
 * pointer. The table is constant, so the sets and the loader's record of reported names are what
 * change.
 */
#include "avatar/power_up_sets.h"

#include <memory>
#include <vector>

namespace game {

namespace {

struct SetDef {
  PowerUpSet which;
  std::string_view sheet;
  int frames;
  eng::FrameSetPtr Animations::*field;
  std::vector<eng::Sequence> sequences;  // first frame, count, one pass in ms, passes (0 = for ever)
};

// Built on the first call and kept for the rest of the run, so the reference `definitionOf` hands
// out stays valid.
const std::vector<SetDef>& definitions() {
  static const std::vector<SetDef> kDefinitions{
      {PowerUpSet::MagnetUse, "magnetUseSprite", 6, &Animations::magnetUse, {{"normal", 1, 6, 300, 1}}},
      {PowerUpSet::LightningBolt, "lightningBoltSprite", 2, &Animations::lightningBoltSet,
       {{"normal", 1, 2, 400, 2}}},
      {PowerUpSet::Shield, "shieldSprite", 28, &Animations::shieldSpriteSet,
       {{"shieldStart", 1, 12, 300, 1}, {"shieldActive", 13, 4, 300, 18}, {"shieldEnd", 17, 12, 300, 1}}},
      // Closing first: frames 1 to 4 snap shut, 4 to 10 open again.
      {PowerUpSet::Trap, "trapSprite", 10, &Animations::trapSet,
       {{"close", 1, 4, 70, 1}, {"open", 4, 7, 1000, 1}}},
      {PowerUpSet::BounceTrap, "bounceTrapSprite", 12, &Animations::bounceTrapSet,
       {{"play", 1, 5, 70, 1}, {"reset", 5, 8, 800, 1}}},
      {PowerUpSet::Armor, "armorSprite", 12, &Animations::armorSpriteSet, {{"normal", 1, 12, 300, 0}}},
      {PowerUpSet::MagnetEffect, "magnetHitSprite", 4, &Animations::magnetEffect, {{"normal", 1, 4, 400, 1}}},
  };
  return kDefinitions;
}

const SetDef& definitionOf(PowerUpSet which) {
  for (const SetDef& s : definitions())
    if (s.which == which) return s;
  // Reached only for a value with no row in the table; it gets the first row, `MagnetUse`.
  return definitions().front();
}

}  // namespace

std::string_view powerUpSheetName(PowerUpSet which) { return definitionOf(which).sheet; }
int powerUpSetFrames(PowerUpSet which) { return definitionOf(which).frames; }

eng::FrameSetPtr makePowerUpSet(PowerUpSet which, SheetLoader& loader) {
  const SetDef& s = definitionOf(which);
  // The loader pads a short sheet up to `s.frames`, so the sequences stay within the set:
  // `shieldEnd` starts at 17 and runs 12 frames, ending at 28, the count asked for.
  auto set = std::make_shared<eng::FrameSet>(loader.makeSheet(s.sheet, s.frames), 1, s.frames);
  for (const eng::Sequence& q : s.sequences) set->addSequence(q);
  return set;
}

void buildPowerUpSet(PowerUpSet which, SheetLoader& loader, Animations& animations) {
  animations.*(definitionOf(which).field) = makePowerUpSet(which, loader);
}

void buildPowerUpSets(SheetLoader& loader, Animations& animations) {
  for (PowerUpSet which : kPowerUpSets) buildPowerUpSet(which, loader, animations);
}

}  // namespace game

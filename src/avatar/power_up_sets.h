#pragma once
// The seven power-up animations that are the same for every racer: each is a frame set over the
// first frames of its own sheet, with named sequences, stored in `Animations`. The loading scene
// builds them (all at once, or one at a time across its stages); the racers and power-up objects
// make their sprites on them and never release the sheets.
//
// A sprite on a set that has not played yet shows the set's frame 1 (the trap open at rest, the
// bounce trap at rest), whatever sequence is listed first.
#include <array>
#include <string_view>

#include "avatar/create_sprite.h"
#include "avatar/sprite_sheet_data.h"

namespace game {

enum class PowerUpSet { MagnetUse, LightningBolt, Shield, Trap, BounceTrap, Armor, MagnetEffect };

inline constexpr std::array<PowerUpSet, 7> kPowerUpSets{
    PowerUpSet::MagnetUse, PowerUpSet::LightningBolt, PowerUpSet::Shield,      PowerUpSet::Trap,
    PowerUpSet::BounceTrap, PowerUpSet::Armor,        PowerUpSet::MagnetEffect};

// The sheet-data name a set is made from ("trapSprite"), and its frame count.
std::string_view powerUpSheetName(PowerUpSet which);
int powerUpSetFrames(PowerUpSet which);

// Makes one set from its sheet (a placeholder sheet, reported once, when the sheet is missing).
eng::FrameSetPtr makePowerUpSet(PowerUpSet which, SheetLoader& loader);

// Makes one set and stores it in its field of `animations`, replacing any earlier one.
void buildPowerUpSet(PowerUpSet which, SheetLoader& loader, Animations& animations);

// All seven, in loading order.
void buildPowerUpSets(SheetLoader& loader, Animations& animations);

}  // namespace game

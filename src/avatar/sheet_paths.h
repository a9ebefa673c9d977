#pragma once
// Where a sprite sheet's files lie, from the sheet's name alone.
//
// Every avatar, accessory and effect sheet has one name, which is both the name of its frame
// table and the stem of its atlas image. The name's pattern says which kind of sheet it is:
//
//   <key>BodySprite, <key>HeadSprite, <key>Feet   animal parts    sheets/avatar/
//   <key>EffectSprite, the seven power-up sheets   effects         sheets/effects/
//   <key>hat<N>Sprite                              head with hat   sheets/hats/
//   boots<N>Sprite                                 boots           sheets/boots/
//   item<N>Sprite                                  trail item      sheets/items/
//
// <key> is an animal key (lower-case letters, e.g. "fox", "polarbear"); N is a number written
// without leading zeros. Atlas images follow the image rules of each kind: bodies and effects in
// images/game/avatar/, bare heads and heads with hats in the animal's hat folder, bare feet and
// boots among the boots, items among the items; the power-up sheets have fixed image paths.
//
// These functions touch no file and need no engine: the sheet loader and the art generator both
// use them. A name that is not valid, or that fits no pattern, gives an empty path.
#include <string>
#include <string_view>

namespace game {

// True for a non-empty name of ASCII letters and digits only.
bool isValidSheetName(std::string_view name);

// The frame table's path relative to the asset root, e.g. "sheets/hats/foxhat1Sprite.json".
std::string sheetDataPath(std::string_view name);

// The atlas image's path relative to the asset root, e.g.
// "images/game/accessory/hat/fox/foxhat1Sprite.png".
std::string sheetImagePath(std::string_view name);

}  // namespace game

#pragma once
// The pictures an avatar is made of, drawn as shapes (nothing written on them): an animal's head,
// body and feet, a head wearing a hat, feet in boots and the trail items' particles. Every animal
// faces right (the way the racers run; the game mirrors a sprite for the other way) and is told
// apart by its colours and silhouette: ears, snout or beak, mane, shell, stripes, patches.
//
// A head is drawn in a head box: the rectangle the animal's bare head fills in its own sheet. A
// hat sheet's picture is larger (head and hat), so it draws the head in the box the bare head
// would take there and the hat on it; head, hat and bare head then line up frame for frame.
// `pose` is the picture's first frame (1-based) and `frames` the sheet's frame count: each picture
// of a sheet shows its own step of the cycle (ears, arms, mouth, feet).
#include <string>

#include "canvas.h"

namespace artgen {

struct HeadBox {
  double x = 0, y = 0, w = 0, h = 0;  // in the coordinates of the picture's rectangle
};

void drawAnimalHead(Canvas& c, const Rect& r, const HeadBox& where, const std::string& animal, int pose, int frames);
// The head wearing hat `hat` (the number in its sheet name).
void drawHatOnHead(Canvas& c, const Rect& r, const HeadBox& where, const std::string& animal, int hat, int pose,
                   int frames);
void drawAnimalBody(Canvas& c, const Rect& r, const std::string& animal, int pose, int frames);
void drawAnimalFeet(Canvas& c, const Rect& r, const std::string& animal, int pose, int frames);
void drawBoots(Canvas& c, const Rect& r, int boots, int pose, int frames);
void drawTrailItem(Canvas& c, const Rect& r, int item, int pose, int frames);

}  // namespace artgen

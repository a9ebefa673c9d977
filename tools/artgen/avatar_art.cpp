/*
 * Paints cartoon animals and what they wear or trail behind them by stacking flat-coloured shapes
 * on a canvas, back to front, so a later call covers an earlier one. A shape is an Inside: a point
 * test, mostly built with a bounding box, in coordinates that run from 0 to r.w and r.h with y
 * growing downwards. An animal's name picks a row of colours and traits, and pose and frames
 * become an angle whose sine and cosine move the ears, limbs and hats. Head and hat drawing work
 * out the same head geometry from the same arguments, which keeps a hat on a bobbing head. No call
 * leaves state behind, so the drawing functions can run in any order the picture needs.
 */
#include "avatar_art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace artgen {

namespace {

constexpr double kPi = 3.14159265358979;

// The ear kind also helps to choose the tail in drawAnimalBody: Big and Side get a thin tail drawn
// as a line instead of a bushy one.
enum class Ears { Pointed, Round, Long, None, Floppy, Big, Side, Wide };
// This value reaches beyond the face. Beak turns arms into wings and feet orange, Teeth gives a
// broad brown tail, and Long adds a pale jaw and a pale tail tip.
enum class Snout { Long, Muzzle, Beak, Flat, Teeth, Small };
// Each animal has one mark, and its place in the paint order differs: Mane and Crest go behind the
// skull, face marks go over it, and Shell and Spots appear on the body alone.
enum class Mark { None, Stripes, Patches, BackStripe, Mane, Shell, Spots, Crest, Sparkle, Tuxedo };

// Fur is the base coat, light serves muzzles and bellies, and dark serves noses, stripes and
// patches. Outlines are not stored; edgeOf derives them from the fill.
struct Species {
  Rgba fur, light, dark;
  Ears ears;
  Snout snout;
  Mark mark;
  // Says whether drawAnimalBody paints a tail at all. Its shape is worked out there from the
  // snout, mark and ears.
  bool tail;
};

// The returned reference points into static data, so it stays valid after the call and callers can
// keep it without copying. Names must match exactly, lower case included; any other name gets the
// grey animal rather than an error.
const Species& speciesOf(const std::string& animal) {
  // Rows are filled by position: fur, light, dark, ears, snout, mark, tail. The three colours have
  // the same type, so swapping two still compiles and only shows in the picture.
  static const std::map<std::string, Species> table = {
      {"fox", {{232, 112, 36, 255}, {250, 240, 228, 255}, {70, 36, 20, 255}, Ears::Pointed, Snout::Long, Mark::None, true}},
      {"bear", {{150, 96, 48, 255}, {220, 180, 130, 255}, {60, 36, 18, 255}, Ears::Round, Snout::Muzzle, Mark::None, false}},
      {"panda", {{244, 244, 240, 255}, {255, 255, 255, 255}, {30, 30, 34, 255}, Ears::Round, Snout::Muzzle, Mark::Patches, false}},
      {"turtle", {{110, 180, 70, 255}, {220, 230, 150, 255}, {40, 70, 30, 255}, Ears::None, Snout::Flat, Mark::Shell, false}},
      {"skunk", {{52, 52, 64, 255}, {245, 245, 245, 255}, {20, 20, 26, 255}, Ears::Round, Snout::Small, Mark::BackStripe, true}},
      {"bunny", {{246, 200, 220, 255}, {255, 245, 250, 255}, {150, 70, 100, 255}, Ears::Long, Snout::Small, Mark::None, false}},
      {"lion", {{232, 180, 72, 255}, {250, 228, 170, 255}, {110, 60, 20, 255}, Ears::Round, Snout::Muzzle, Mark::Mane, true}},
      {"penguin", {{36, 44, 70, 255}, {250, 250, 250, 255}, {10, 12, 24, 255}, Ears::None, Snout::Beak, Mark::Tuxedo, false}},
      {"beaver", {{96, 62, 50, 255}, {190, 150, 120, 255}, {40, 24, 16, 255}, Ears::Round, Snout::Teeth, Mark::None, true}},
      {"parrot", {{222, 44, 40, 255}, {250, 210, 60, 255}, {60, 20, 20, 255}, Ears::None, Snout::Beak, Mark::Crest, true}},
      {"doe", {{196, 140, 84, 255}, {245, 225, 200, 255}, {80, 50, 25, 255}, Ears::Wide, Snout::Muzzle, Mark::Spots, false}},
      {"dog", {{214, 170, 110, 255}, {250, 236, 210, 255}, {90, 55, 25, 255}, Ears::Floppy, Snout::Long, Mark::None, true}},
      {"tiger", {{244, 130, 30, 255}, {252, 238, 220, 255}, {30, 20, 16, 255}, Ears::Round, Snout::Muzzle, Mark::Stripes, true}},
      {"polarbear", {{236, 240, 236, 255}, {255, 255, 255, 255}, {40, 44, 52, 255}, Ears::Round, Snout::Muzzle, Mark::None, false}},
      {"wolf", {{130, 136, 150, 255}, {215, 220, 228, 255}, {40, 44, 54, 255}, Ears::Pointed, Snout::Long, Mark::None, true}},
      {"mouse", {{170, 166, 162, 255}, {250, 200, 210, 255}, {60, 56, 56, 255}, Ears::Big, Snout::Small, Mark::None, true}},
      {"monkey", {{130, 84, 46, 255}, {236, 200, 160, 255}, {50, 30, 14, 255}, Ears::Side, Snout::Flat, Mark::None, true}},
      {"goldfox", {{255, 200, 20, 255}, {255, 246, 200, 255}, {130, 80, 0, 255}, Ears::Pointed, Snout::Long, Mark::Sparkle, true}}};
  // A plain grey, round-eared animal without a mark or tail, so an unlisted name still gives a
  // complete drawing.
  static const Species unknown{{150, 150, 160, 255}, {230, 230, 230, 255}, {40, 40, 40, 255}, Ears::Round, Snout::Muzzle,
                               Mark::None, false};
  auto it = table.find(animal);
  return it != table.end() ? it->second : unknown;
}

// Poses count from 1. With 4 frames, poses 1 to 4 give 0, a quarter, a half and three quarters of
// a turn, and pose 5 would land on pose 1 again, so the cycle closes. Zero or negative frames
// count as 1, which avoids a division by zero.
double phaseOf(int pose, int frames) { return 2 * kPi * (pose - 1) / std::max(1, frames); }

// Points within `rad` of the segment from (x0, y0) to (x1, y1).
Inside capsule(double x0, double y0, double x1, double y1, double rad) {
  // The lambda copies its numbers, so the shape outlives this call. The four values after it bound
  // the shape: the segment's own extent widened by the radius on each side.
  return {[=](double x, double y) {
            const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
            // Finds how far along the segment the nearest point lies, 0 at the start and 1 at the
            // end. When both ends coincide the length is 0, so t is set to 0 and the capsule
            // becomes a plain disc.
            double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
            // Holding t within the ends is what rounds them. For a segment from (0,0) to (10,0)
            // with radius 2, the point (11,1) gives t = 1.1, held to 1, and squared distance 2,
            // inside; (13,0) gives 9 against 4, outside.
            t = std::clamp(t, 0.0, 1.0);
            const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
            // Comparing squares gives the same answer as comparing distances and saves a square
            // root per point.
            return ex * ex + ey * ey <= rad * rad;
          },
          std::min(x0, x1) - rad, std::min(y0, y1) - rad, std::max(x0, x1) + rad, std::max(y0, y1) + rad};
}

// An ellipse turned by `turn` radians (clockwise on screen).
Inside tilted(double cx, double cy, double rx, double ry, double turn) {
  // At no angle does the ellipse reach further than its longer radius, so a square of that
  // half-width holds it whatever the turn. For radii 2 and 5 the box is 10 by 10, looser than
  // needed for most angles.
  const double c = std::cos(turn), s = std::sin(turn), reach = std::max(rx, ry);
  return {[=](double x, double y) {
            // A flat or negative radius gives an empty shape, and the test must come before the
            // divisions below.
            if (rx <= 0 || ry <= 0) return false;
            const double px = x - cx, py = y - cy;
            // Turns the point back by the angle instead of turning the ellipse, then scales by the
            // radii so the test becomes a unit circle. With a quarter turn c is 0 and s is 1, so u
            // becomes py / rx: the rx axis now lies vertically.
            const double u = (px * c + py * s) / rx, v = (-px * s + py * c) / ry;
            return u * u + v * v <= 1;
          },
          cx - reach, cy - reach, cx + reach, cy + reach};
}

// Builds the outline by alternating outer and inner corners, starting with an outer one. With turn
// 0 that first corner is straight above the centre.
Inside starShape(double cx, double cy, double outer, double inner, int points, double turn = 0) {
  std::vector<std::pair<double, double>> pts;
  // Two corners per point: a five-pointed star has ten, 36 degrees apart, even ones on the outer
  // radius and odd ones on the inner.
  for (int i = 0; i < points * 2; ++i) {
    const double a = turn + i * kPi / points;
    const double rad = (i % 2 == 0) ? outer : inner;
    // Sine goes with x and minus cosine with y because y grows downwards; this makes angle 0 point
    // up and larger angles go clockwise.
    pts.emplace_back(cx + rad * std::sin(a), cy - rad * std::cos(a));
  }
  return polygon(std::move(pts));
}

// Here s is a size rather than a radius. The heart spans about 1.06 s across and 0.9 s down, from
// 0.4 s above the centre to 0.5 s below it.
Inside heart(double cx, double cy, double s) {
  // Two round lobes and a triangle pointing down. The triangle's top edge sits at -0.04 s while
  // the lobes reach down to 0.16 s, so they overlap and no gap shows between them.
  return unite({ellipse(cx - s * 0.25, cy - s * 0.12, s * 0.28, s * 0.28), ellipse(cx + s * 0.25, cy - s * 0.12, s * 0.28, s * 0.28),
                polygon({{cx - s * 0.5, cy - s * 0.04}, {cx + s * 0.5, cy - s * 0.04}, {cx, cy + s * 0.5}})});
}

// One factor ties outlines to fills, so changing a fill colour brings its outline along in most of
// the drawing.
Rgba edgeOf(Rgba c) { return shade(c, 0.4); }

// Where the parts of a head lie in its box.
struct Head {
  double cx, cy, r;    // the round of the skull
  double eyeX, eyeY;   // the eye (the head is seen from the side, facing right)
  double noseX, noseY; // the tip of the snout or beak
  double top;          // the top of the skull
};

// Turns a box and a pose into the points that the head and hat code measure from, with lengths in
// units of r. For a 100 by 100 box at the origin and pose 1, r is 31, the centre is (42, 68.38),
// the snout tip is at x 86.95 and the top of the skull at y 37.38. The space above is left for
// ears and hats.
Head headIn(const HeadBox& b, int pose, int frames) {
  // The head rises and sinks by at most 1.5 percent of the box height. Since the eye, nose and top
  // come from cy, they move with it.
  const double bob = std::sin(phaseOf(pose, frames)) * 0.015 * b.h;
  Head h;
  // Taking the shorter side keeps the skull's proportions in a box that is not square.
  h.r = 0.31 * std::min(b.w, b.h);
  // The centre sits left of the middle to make room for the snout: in a square box the tip at 1.45
  // r ends at about 0.87 of the width.
  h.cx = b.x + 0.42 * b.w;
  h.cy = b.y + b.h - 1.02 * h.r + bob;  // the chin at the bottom of the box, where the body begins
  h.eyeX = h.cx + 0.42 * h.r;
  h.eyeY = h.cy - 0.22 * h.r;
  h.noseX = h.cx + 1.45 * h.r;
  h.noseY = h.cy + 0.18 * h.r;
  h.top = h.cy - h.r;
  return h;
}

// Must run before the skull is painted, since the skull then hides the ears' lower ends. Wiggle is
// expected between -1 and 1, which limits t to 0.18 either way.
void drawEars(Canvas& c, const Rect& r, const Head& h, const Species& sp, double wiggle) {
  const Rgba fur = sp.fur, edge = edgeOf(sp.fur);
  // Big ears get a fixed pink lining; the other kinds that use this colour take a shade of the
  // fur.
  const Rgba inner = sp.ears == Ears::Big ? Rgba{240, 160, 180, 255} : shade(sp.fur, 0.7);
  const double R = h.r, t = wiggle * 0.18;
  switch (sp.ears) {
    case Ears::Pointed:
      for (double side : {-0.55, 0.25}) {
        const double bx = h.cx + side * R;
        // Only the tip moves with t while both base corners stay put, so the ear bends instead of
        // sliding. The dark lining below shifts its tip by the same amount to stay centred.
        c.shape(r, polygon({{bx - 0.32 * R, h.top + 0.35 * R}, {bx + (0.05 + t) * R, h.top - 0.75 * R}, {bx + 0.4 * R, h.top + 0.3 * R}}), fur, edge);
        c.paint(r, polygon({{bx - 0.15 * R, h.top + 0.25 * R}, {bx + (0.05 + t) * R, h.top - 0.45 * R}, {bx + 0.22 * R, h.top + 0.22 * R}}), sp.dark);
      }
      break;
    case Ears::Round:
      for (double side : {-0.6, 0.3}) {
        // The whole ear moves up and down by up to 0.054 R. The lining repeats the same t term, so
        // the two discs keep their spacing.
        c.shape(r, ellipse(h.cx + side * R, h.top + (0.1 - t * 0.3) * R, 0.34 * R, 0.34 * R), fur, edge);
        c.paint(r, ellipse(h.cx + side * R, h.top + (0.12 - t * 0.3) * R, 0.18 * R, 0.18 * R),
                sp.mark == Mark::Patches ? sp.dark : inner);
      }
      break;
    case Ears::Big:
      for (double side : {-0.55, 0.35}) {
        // Outer ear and lining share one centre expression; a change to one needs the same change
        // in the other.
        c.shape(r, ellipse(h.cx + side * R, h.top - (0.05 + t * 0.3) * R, 0.5 * R, 0.5 * R), fur, edge);
        c.paint(r, ellipse(h.cx + side * R, h.top - (0.05 + t * 0.3) * R, 0.32 * R, 0.32 * R), inner);
      }
      break;
    case Ears::Long:
      for (double side : {-0.45, 0.15}) {
        // The signs of t differ, so the ears part and close. At t = 0.18 they lean -0.43 and 0.28;
        // at t = -0.18 they lean -0.07 and -0.08 and stand almost parallel.
        const double turn = side < 0 ? -0.25 - t : 0.1 + t;
        c.shape(r, tilted(h.cx + side * R, h.top - 0.75 * R, 0.22 * R, 0.85 * R, turn), fur, edge);
        c.paint(r, tilted(h.cx + side * R, h.top - 0.7 * R, 0.1 * R, 0.6 * R, turn), Rgba{240, 150, 180, 255});
      }
      break;
    case Ears::Floppy:  // hanging down at the back of the head
      c.shape(r, tilted(h.cx - 0.6 * R, h.cy - 0.05 * R, 0.3 * R, 0.7 * R, 0.35 + t), sp.dark, edgeOf(sp.dark));
      break;
    case Ears::Wide:  // a deer's ears, out to the sides
      // The two ears turn in opposite directions as t changes, so they flick rather than rotate
      // together.
      c.shape(r, tilted(h.cx - 0.85 * R, h.top + 0.05 * R, 0.55 * R, 0.22 * R, -0.5 - t), fur, edge);
      c.shape(r, tilted(h.cx + 0.3 * R, h.top - 0.25 * R, 0.5 * R, 0.2 * R, -1.1 + t), fur, edge);
      break;
    case Ears::Side:  // a monkey's round ears at the sides
      // One ear at the back of the head, the part of the pair a side view shows. It ignores the
      // wiggle.
      c.shape(r, ellipse(h.cx - 0.95 * R, h.cy - 0.05 * R, 0.32 * R, 0.36 * R), fur, edge);
      c.paint(r, ellipse(h.cx - 0.95 * R, h.cy - 0.05 * R, 0.18 * R, 0.22 * R), sp.light);
      break;
    case Ears::None: break;
  }
}

}  // namespace

// Works from the back to the front: mane, ears, crest, skull with snout, face marks, jaw, nose,
// mouth, teeth, eye. Moving a step changes what it hides. The where box places the head within r,
// and ears or mane may reach outside that box.
void drawAnimalHead(Canvas& c, const Rect& r, const HeadBox& where, const std::string& animal, int pose, int frames) {
  const Species& sp = speciesOf(animal);
  const Head h = headIn(where, pose, frames);
  const double R = h.r, wiggle = std::sin(phaseOf(pose, frames));
  // With 8 frames the cosine falls below -0.3 at poses 4, 5 and 6, so the mouth is open for three
  // frames and shut for five. With a single frame the angle is 0 at pose 1 and the mouth stays
  // shut.
  const bool open = std::cos(phaseOf(pose, frames)) < -0.3;  // mouth open on part of the cycle
  const Rgba edge = edgeOf(sp.fur);

  // Painted first to lie behind the ears and skull. Both star radii, 1.25 R and 1.55 R, exceed the
  // skull's, so a fringe remains visible all round.
  if (sp.mark == Mark::Mane)
    c.shape(r, starShape(h.cx + 0.05 * R, h.cy, 1.55 * R, 1.25 * R, 14, wiggle * 0.1), Rgba{190, 100, 30, 255},
            Rgba{110, 55, 15, 255});
  drawEars(c, r, h, sp, wiggle);
  // The skull, painted next, covers the feathers' lower ends so that they seem to grow out of it.
  // They stand at -0.35, -0.05 and 0.25 R, fanning from back to front, the middle one yellow and
  // the others blue.
  if (sp.mark == Mark::Crest)  // a parrot's crest feathers
    for (int i = 0; i < 3; ++i)
      c.shape(r, tilted(h.cx - (0.35 - 0.3 * i) * R, h.top - 0.3 * R, 0.13 * R, 0.45 * R, -0.5 + 0.3 * i + wiggle * 0.1),
              i == 1 ? Rgba{250, 200, 40, 255} : Rgba{40, 120, 220, 255}, Rgba{30, 40, 90, 255});

  // Skull, and a snout or beak pointing right.
  Inside skull = ellipse(h.cx, h.cy, R, R * 0.95);
  Rgba snoutColour = sp.light;
  Inside snout;
  // Chooses the outline and, for two kinds, the colour. There is no default branch, so a new Snout
  // value needs its own case here or the snout stays as it was default-constructed.
  switch (sp.snout) {
    case Snout::Long:
      snout = polygon({{h.cx + 0.3 * R, h.cy - 0.25 * R}, {h.noseX, h.noseY - 0.05 * R}, {h.noseX - 0.05 * R, h.noseY + 0.2 * R},
                       {h.cx + 0.2 * R, h.cy + 0.75 * R}});
      // Matching the fur makes the later test skip painting the snout separately, since the joined
      // outline already filled it.
      snoutColour = sp.fur;
      break;
    case Snout::Muzzle:
    // Shares the muzzle's outline; the teeth themselves are added after the mouth.
    case Snout::Teeth: snout = ellipse(h.cx + 0.8 * R, h.cy + 0.3 * R, 0.5 * R, 0.36 * R); break;
    case Snout::Flat: snout = ellipse(h.cx + 0.55 * R, h.cy + 0.2 * R, 0.5 * R, 0.55 * R); break;
    case Snout::Small: snout = ellipse(h.cx + 0.8 * R, h.cy + 0.25 * R, 0.32 * R, 0.28 * R); break;
    case Snout::Beak:
      snout = polygon({{h.cx + 0.6 * R, h.cy - 0.15 * R}, {h.noseX + 0.1 * R, h.noseY + 0.05 * R}, {h.cx + 0.6 * R, h.cy + 0.45 * R}});
      // The crest is what tells the two beaked animals apart: a yellow beak with it, an orange one
      // without.
      snoutColour = sp.snout == Snout::Beak && sp.mark == Mark::Crest ? Rgba{250, 210, 60, 255} : Rgba{250, 150, 30, 255};
      break;
  }
  // A beak is a hard part of another colour, so it gets its own outline over the skull.
  if (sp.snout == Snout::Beak) {
    c.shape(r, skull, sp.fur, edge);
    c.shape(r, snout, snoutColour, edgeOf(snoutColour));
    // An open beak is shown by a dark line along it; a closed beak has no line.
    if (open) c.paint(r, capsule(h.cx + 0.7 * R, h.cy + 0.15 * R, h.noseX - 0.1 * R, h.noseY + 0.05 * R, 0.04 * R), edgeOf(snoutColour));
  } else {
    // Joining skull and snout before drawing gives one outline round both. Drawn separately, an
    // edge line would cross the cheek where they meet.
    c.shape(r, unite({skull, snout}), sp.fur, edge);
    if (snoutColour != sp.fur) c.paint(r, snout, snoutColour);
  }
  // Face marks.
  switch (sp.mark) {
    case Mark::Tuxedo: c.paint(r, ellipse(h.cx + 0.35 * R, h.cy + 0.2 * R, 0.55 * R, 0.6 * R), sp.light); break;
    // Centred almost on the eye and painted before it, so the white of the eye stands out against
    // the dark patch.
    case Mark::Patches: c.paint(r, tilted(h.eyeX, h.eyeY + 0.05 * R, 0.26 * R, 0.2 * R, 0.5), sp.dark); break;
    // Three stripes fan out over the top of the head, tilted -0.2, 0 and 0.2 from back to front,
    // and one more lies across the cheek.
    case Mark::Stripes:
      for (int i = 0; i < 3; ++i)
        c.paint(r, tilted(h.cx - (0.5 - 0.35 * i) * R, h.top + 0.18 * R, 0.07 * R, 0.28 * R, 0.2 * (i - 1)), sp.dark);
      c.paint(r, tilted(h.cx - 0.75 * R, h.cy + 0.2 * R, 0.28 * R, 0.07 * R, 0.3), sp.dark);
      break;
    case Mark::BackStripe: c.paint(r, tilted(h.cx - 0.15 * R, h.top + 0.2 * R, 0.7 * R, 0.16 * R, 0.25), sp.light); break;
    case Mark::Sparkle: c.paint(r, starShape(h.cx - 0.4 * R, h.cy + 0.2 * R, 0.3 * R, 0.1 * R, 4, wiggle * 0.4), Rgba{255, 255, 255, 255}); break;
    // Mane and Crest are already painted, Shell and Spots belong to the body, and None has nothing
    // to add.
    default: break;
  }
  if (sp.snout == Snout::Long) {  // a fox's white cheek, a dog's or wolf's light jaw
    // Subtracting a larger, higher ellipse leaves a pale crescent low on the head, which follows
    // the jaw without touching the eye.
    c.paint(r, cut(ellipse(h.cx + 0.45 * R, h.cy + 0.55 * R, 0.75 * R, 0.35 * R), ellipse(h.cx + 0.1 * R, h.cy - 0.1 * R, 1.1 * R, 0.7 * R)),
            sp.light);
  }
  // Nose, mouth, teeth, whiskers.
  const double dot = std::max(1.0, 0.13 * R);
  // The dot radius has a floor of 1, so the nose survives on small heads: at R = 5 the formula
  // gives 0.65 and 1 is used.
  switch (sp.snout) {
    case Snout::Long: c.paint(r, ellipse(h.noseX - 0.05 * R, h.noseY, dot, dot), sp.dark); break;
    case Snout::Muzzle:
    case Snout::Teeth:
      c.paint(r, ellipse(h.cx + 1.15 * R, h.cy + 0.15 * R, dot * 1.2, dot), sp.dark);
      break;
    case Snout::Flat:
      // A flat face gets two small nostrils side by side instead of a single nose.
      c.paint(r, unite({ellipse(h.cx + 0.85 * R, h.cy + 0.1 * R, dot * 0.5, dot * 0.5), ellipse(h.cx + 0.68 * R, h.cy + 0.1 * R, dot * 0.5, dot * 0.5)}),
              sp.dark);
      break;
    case Snout::Small:
      c.paint(r, ellipse(h.cx + 1.08 * R, h.cy + 0.18 * R, dot, dot * 0.8), Rgba{230, 110, 140, 255});
      // Two whiskers whose far ends fan apart: the one starting at 0.15 R ends at 0.14 R, nearly
      // level, and the one at 0.35 R ends lower, at 0.46 R.
      for (double dy : {0.15, 0.35})
        c.paint(r, capsule(h.cx + 0.95 * R, h.cy + dy * R, h.cx + 1.5 * R, h.cy + (dy * 1.6 - 0.1) * R, std::max(0.5, 0.025 * R)), sp.dark);
      break;
    case Snout::Beak: break;
  }
  // Beaks are left out because their opening was drawn along with the beak.
  if (sp.snout != Snout::Beak) {
    const double my = h.cy + 0.52 * R;
    // Open is a filled dark red oval; closed is a thin line at the same height, at least 0.6 in
    // radius so it does not vanish on small heads.
    if (open) c.paint(r, ellipse(h.cx + 0.75 * R, my, 0.2 * R, 0.12 * R), Rgba{120, 30, 40, 255});
    else c.paint(r, capsule(h.cx + 0.55 * R, my, h.cx + 0.95 * R, my - 0.05 * R, std::max(0.6, 0.04 * R)), sp.dark);
  }
  // Comes after the mouth so the teeth hang over it, from 0.5 R to 0.8 R below the centre.
  if (sp.snout == Snout::Teeth)
    c.shape(r, box(h.cx + 0.85 * R, h.cy + 0.5 * R, h.cx + 1.08 * R, h.cy + 0.8 * R), Rgba{255, 255, 240, 255}, Rgba{120, 100, 80, 255});
  // The eye: white, a pupil looking ahead, blinking on one step of the cycle.
  const double eye = std::max(1.5, 0.2 * R);
  // Tied to the pose number rather than the phase: poses 4, 9, 14 and so on blink. A cycle of 8
  // frames blinks once, and one of fewer than 4 never does.
  if (pose % 5 == 4) {
    // The closed lid is a line as long as the eye is tall, using the same minimum size, so the
    // blink stays visible at small scales.
    c.paint(r, capsule(h.eyeX - eye, h.eyeY, h.eyeX + eye, h.eyeY, std::max(0.6, 0.05 * R)), Rgba{20, 20, 20, 255});
  } else {
    c.shape(r, ellipse(h.eyeX, h.eyeY, eye * 0.85, eye), Rgba{255, 255, 255, 255}, Rgba{30, 30, 30, 255});
    // The shift to the right makes the animal look ahead. The pupil ends 0.75 of an eye from the
    // centre and the white at 0.85, so a rim remains in front.
    c.paint(r, ellipse(h.eyeX + eye * 0.3, h.eyeY, eye * 0.45, eye * 0.55), Rgba{20, 20, 24, 255});
  }
}

// Draws the head first and then the hat, so callers need not draw the head themselves. A number
// without a case, 0 included, still gets a plain cap; a bare head calls for drawAnimalHead
// instead. Several hats reach beyond the where box, so r needs room round it.
void drawHatOnHead(Canvas& c, const Rect& r, const HeadBox& where, const std::string& animal, int hat, int pose,
                   int frames) {
  drawAnimalHead(c, r, where, animal, pose, frames);
  // Must receive the same box, pose and frames as the head above; otherwise the hat would bob out
  // of step with it.
  const Head h = headIn(where, pose, frames);
  // Sway is a length of at most 0.12 R either way, not an angle. It is added to loose parts only,
  // while the edges that grip the head stay fixed.
  const double R = h.r, sway = std::sin(phaseOf(pose, frames)) * 0.12 * R;
  const double brimY = h.top + 0.3 * R;  // a hat sits down over the top of the skull
  // Outlines a part in a darker shade of its own colour. It holds the canvas and rectangle by
  // reference, which is fine because it is used only within this call.
  auto hatShape = [&](const Inside& in, Rgba col) { c.shape(r, in, col, edgeOf(col)); };
  switch (hat) {
    case 1: {  // Monocle
      // The ring's inner radius of 0.26 R is wider than the eye's usual 0.2 R, so the eye, or the
      // blink, shows through the lens.
      c.shape(r, ring(h.eyeX, h.eyeY, 0.26 * R, 0.36 * R), Rgba{230, 190, 60, 255}, Rgba{120, 90, 20, 255});
      // The chain's upper end is fixed to the rim and only the lower end carries the sway, so it
      // swings like a pendulum.
      c.paint(r, capsule(h.eyeX - 0.1 * R, h.eyeY + 0.35 * R, h.eyeX - 0.3 * R + sway, h.cy + 0.95 * R, std::max(0.5, 0.03 * R)),
              Rgba{230, 190, 60, 255});
      break;
    }
    case 2:  // Pirate patch
      // The strap goes down first, and the patch then covers the eye and the stretch of strap that
      // crosses it.
      c.paint(r, capsule(h.cx - 0.9 * R, h.cy - 0.55 * R, h.eyeX + 0.5 * R, h.eyeY - 0.1 * R, std::max(0.6, 0.06 * R)), Rgba{20, 20, 20, 255});
      hatShape(ellipse(h.eyeX, h.eyeY, 0.3 * R, 0.32 * R), Rgba{24, 24, 24, 255});
      break;
    case 3:  // Scumbag beanie, slouching back
      // Cutting away a box that starts at brimY leaves the upper half of the ellipse. The 1e4
      // limits stand for no limit: they need only exceed any picture size. The band drawn next
      // hides the straight cut.
      hatShape(unite({cut(ellipse(h.cx - 0.05 * R, brimY, 1.02 * R, 0.95 * R), box(-1e4, brimY, 1e4, 1e4)),
                      tilted(h.cx - 0.7 * R + sway, h.top - 0.35 * R, 0.5 * R, 0.35 * R, -0.5)}),
               Rgba{96, 110, 130, 255});
      hatShape(roundBox(h.cx - 1.05 * R, brimY - 0.1 * R, h.cx + 0.95 * R, brimY + 0.18 * R, 0.1 * R), Rgba{70, 80, 100, 255});
      break;
    case 4:  // Shades
      c.paint(r, capsule(h.cx - 0.7 * R, h.eyeY - 0.1 * R, h.eyeX, h.eyeY - 0.05 * R, std::max(0.6, 0.06 * R)), Rgba{20, 20, 20, 255});
      hatShape(roundBox(h.eyeX - 0.35 * R, h.eyeY - 0.25 * R, h.eyeX + 0.45 * R, h.eyeY + 0.22 * R, 0.15 * R), Rgba{24, 24, 30, 255});
      c.paint(r, box(h.eyeX - 0.2 * R, h.eyeY - 0.18 * R, h.eyeX, h.eyeY - 0.08 * R), Rgba{120, 120, 150, 255});
      break;
    case 5:  // Space helmet: a clear bubble round the head and a collar
      // The glass has a low alpha so the finished head shows through. Its radius equals the ring's
      // inner radius, leaving no gap between glass and rim.
      c.shape(r, ring(h.cx + 0.2 * R, h.cy - 0.1 * R, 1.45 * R, 1.6 * R), Rgba{220, 230, 240, 200}, Rgba{120, 130, 150, 255});
      c.paint(r, ellipse(h.cx + 0.2 * R, h.cy - 0.1 * R, 1.45 * R, 1.45 * R), Rgba{170, 220, 255, 60});
      c.paint(r, tilted(h.cx - 0.4 * R, h.cy - 0.95 * R, 0.4 * R, 0.15 * R, -0.6), Rgba{255, 255, 255, 170});
      // Starts at 1.1 R below the head's centre, while the head box ends at about 1.02 R, so this
      // part lies on the body below the head.
      hatShape(roundBox(h.cx - 0.9 * R, h.cy + 1.1 * R, h.cx + 1.3 * R, h.cy + 1.5 * R, 0.15 * R), Rgba{200, 205, 215, 255});
      break;
    case 6:  // Crown
      hatShape(polygon({{h.cx - 0.75 * R, brimY}, {h.cx - 0.8 * R, h.top - 0.65 * R}, {h.cx - 0.4 * R, h.top - 0.2 * R},
                        {h.cx, h.top - 0.8 * R}, {h.cx + 0.4 * R, h.top - 0.2 * R}, {h.cx + 0.8 * R, h.top - 0.65 * R},
                        {h.cx + 0.75 * R, brimY}}),
               Rgba{250, 200, 30, 255});
      // The middle jewel is picked by an exact comparison, which works because dx is the literal
      // 0.0 and not a computed value.
      for (double dx : {-0.45, 0.0, 0.45})
        c.paint(r, ellipse(h.cx + dx * R, h.top + 0.05 * R, 0.1 * R, 0.1 * R), dx == 0 ? Rgba{220, 30, 60, 255} : Rgba{40, 120, 230, 255});
      break;
    case 7:  // Halo, floating up and down
      // Both ellipses carry the same sway, so the ring keeps its thickness as it floats. At its
      // lowest its outer edge is still 0.21 R above the skull.
      c.shape(r, cut(ellipse(h.cx, h.top - 0.55 * R + sway, 0.75 * R, 0.22 * R), ellipse(h.cx, h.top - 0.55 * R + sway, 0.5 * R, 0.1 * R)),
              Rgba{255, 230, 80, 255}, Rgba{200, 160, 20, 255});
      break;
    case 8: {  // Pumpkin over the head, with a face cut in it
      const Rgba orange{240, 130, 20, 255};
      // Three overlapping lobes joined into one outline cover the animal's own eye, so a new eye
      // and mouth are painted on top.
      hatShape(unite({ellipse(h.cx + 0.1 * R, h.cy - 0.05 * R, 1.25 * R, 1.1 * R), ellipse(h.cx - 0.5 * R, h.cy - 0.05 * R, 0.8 * R, 1.05 * R),
                      ellipse(h.cx + 0.7 * R, h.cy - 0.05 * R, 0.8 * R, 1.05 * R)}),
               orange);
      // Two grooves suggest the ribs. The added 0.5 keeps them from thinning to nothing when R is
      // small.
      for (double dx : {-0.5, 0.7}) c.paint(r, box(h.cx + dx * R - 0.02 * R, h.cy - 1.0 * R, h.cx + dx * R + 0.02 * R + 0.5, h.cy + 0.9 * R), shade(orange, 0.75));
      const Rgba dark{60, 30, 0, 255};
      c.paint(r, polygon({{h.eyeX - 0.25 * R, h.eyeY + 0.1 * R}, {h.eyeX, h.eyeY - 0.3 * R}, {h.eyeX + 0.25 * R, h.eyeY + 0.1 * R}}), dark);
      c.paint(r, polygon({{h.cx + 0.1 * R, h.cy + 0.4 * R}, {h.cx + 1.0 * R, h.cy + 0.4 * R}, {h.cx + 0.55 * R, h.cy + 0.7 * R}}), dark);
      hatShape(box(h.cx - 0.08 * R, h.cy - 1.45 * R, h.cx + 0.12 * R, h.cy - 1.0 * R), Rgba{70, 140, 40, 255});
      break;
    }
    case 9: {  // Wizard hat: a tall blue cone with stars
      const Rgba blue{60, 60, 180, 255};
      // Only the tip sways, so the cone bends while its base stays on the head. The brim follows
      // to cover the straight lower edge.
      hatShape(polygon({{h.cx - 0.8 * R, brimY}, {h.cx - 0.2 * R + sway, h.top - 1.9 * R}, {h.cx + 0.8 * R, brimY}}), blue);
      hatShape(tilted(h.cx, brimY, 1.25 * R, 0.2 * R, 0), blue);
      c.paint(r, starShape(h.cx - 0.1 * R, h.top - 0.5 * R, 0.22 * R, 0.09 * R, 5), Rgba{255, 230, 60, 255});
      c.paint(r, starShape(h.cx + 0.25 * R, h.top - 0.05 * R, 0.14 * R, 0.06 * R, 5), Rgba{255, 230, 60, 255});
      break;
    }
    case 10:  // Hipster: a small-brimmed trilby and thick glasses
      hatShape(roundBox(h.cx - 0.65 * R, h.top - 0.5 * R, h.cx + 0.6 * R, brimY, 0.2 * R), Rgba{150, 110, 70, 255});
      hatShape(roundBox(h.cx - 1.0 * R, brimY - 0.12 * R, h.cx + 0.95 * R, brimY + 0.05 * R, 0.06 * R), Rgba{120, 85, 50, 255});
      c.paint(r, box(h.cx - 0.65 * R, brimY - 0.3 * R, h.cx + 0.6 * R, brimY - 0.15 * R), Rgba{40, 30, 20, 255});
      c.shape(r, ring(h.eyeX, h.eyeY, 0.22 * R, 0.34 * R), Rgba{30, 30, 30, 255}, Rgba{30, 30, 30, 255});
      break;
    case 11:  // Shutter shades: white frames with slats
      hatShape(roundBox(h.eyeX - 0.55 * R, h.eyeY - 0.38 * R, h.eyeX + 0.6 * R, h.eyeY + 0.35 * R, 0.12 * R), Rgba{250, 250, 250, 255});
      // Four slats, 0.07 R high and spaced 0.17 R apart, run from -0.28 R to 0.30 R around the eye
      // and so stay within the frame.
      for (int i = 0; i < 4; ++i)
        c.paint(r, box(h.eyeX - 0.48 * R, h.eyeY - 0.28 * R + i * 0.17 * R, h.eyeX + 0.53 * R, h.eyeY - 0.21 * R + i * 0.17 * R), Rgba{40, 40, 40, 255});
      c.paint(r, capsule(h.cx - 0.7 * R, h.eyeY - 0.1 * R, h.eyeX - 0.35 * R, h.eyeY - 0.1 * R, std::max(0.6, 0.05 * R)), Rgba{240, 240, 240, 255});
      break;
    case 12: {  // Santa hat: red, flopping back, white trim and bobble
      const Rgba red{210, 30, 40, 255};
      // The outline goes up from the back, out to the flopped tip, back over the peak and down the
      // front. The tip and the bobble below use the same position, sway included, and must be
      // changed together.
      hatShape(polygon({{h.cx - 0.85 * R, brimY}, {h.cx - 0.2 * R, h.top - 0.9 * R}, {h.cx - 1.25 * R + sway, h.top - 0.3 * R},
                        {h.cx - 0.3 * R, h.top - 1.2 * R}, {h.cx + 0.85 * R, brimY}}),
               red);
      hatShape(roundBox(h.cx - 1.0 * R, brimY - 0.15 * R, h.cx + 0.95 * R, brimY + 0.18 * R, 0.15 * R), Rgba{250, 250, 250, 255});
      hatShape(ellipse(h.cx - 1.25 * R + sway, h.top - 0.3 * R, 0.22 * R, 0.22 * R), Rgba{250, 250, 250, 255});
      break;
    }
    case 13: {  // Headphones
      const Rgba red{200, 30, 40, 255};
      // The smaller ellipse cut from the larger leaves a band 0.13 R thick round the head, with
      // the ear cup laid over it.
      c.shape(r, cut(ellipse(h.cx - 0.15 * R, h.cy - 0.1 * R, 1.05 * R, 1.1 * R), ellipse(h.cx - 0.15 * R, h.cy - 0.1 * R, 0.92 * R, 0.97 * R)),
              Rgba{50, 50, 50, 255}, Rgba{20, 20, 20, 255});
      hatShape(roundBox(h.cx - 0.55 * R, h.cy - 0.3 * R, h.cx - 0.05 * R, h.cy + 0.45 * R, 0.2 * R), red);
      c.paint(r, ellipse(h.cx - 0.3 * R, h.cy + 0.07 * R, 0.12 * R, 0.12 * R), Rgba{250, 250, 250, 255});
      break;
    }
    case 14:  // Clown: rainbow hair tufts and a red nose
      // Five tufts run over the head from the back, at 171 degrees, to the front, at 315.
      // Odd-numbered ones alone take the sway, so neighbours move against each other, and each
      // steps the hue by 70.
      for (int i = 0; i < 5; ++i) {
        const double a = kPi * (0.95 + 0.2 * i);
        hatShape(ellipse(h.cx + 0.95 * R * std::cos(a), h.cy + 0.95 * R * std::sin(a) + sway * (i % 2), 0.38 * R, 0.38 * R),
                 hsv(i * 70.0, 0.8, 0.95));
      }
      hatShape(ellipse(h.noseX - 0.1 * R, h.noseY, 0.24 * R, 0.24 * R), Rgba{230, 20, 30, 255});
      break;
    case 15:  // Bow hat: a bowler with a bow on its band
      hatShape(unite({cut(ellipse(h.cx, brimY, 0.8 * R, 0.85 * R), box(-1e4, brimY, 1e4, 1e4)),
                      tilted(h.cx, brimY, 1.15 * R, 0.14 * R, 0)}),
               Rgba{120, 60, 150, 255});
      // Two triangles meet in a point at 0.2 R to form the bow. One upper corner of the front loop
      // flutters at half the sway.
      hatShape(unite({polygon({{h.cx + 0.2 * R, brimY - 0.25 * R}, {h.cx + 0.65 * R, brimY - 0.5 * R + sway * 0.5}, {h.cx + 0.65 * R, brimY}}),
                      polygon({{h.cx + 0.2 * R, brimY - 0.25 * R}, {h.cx - 0.25 * R, brimY - 0.5 * R}, {h.cx - 0.25 * R, brimY}})}),
               Rgba{250, 120, 180, 255});
      break;
    case 16:  // Top hat: tall, black, a red band
      hatShape(box(h.cx - 0.6 * R, h.top - 1.25 * R, h.cx + 0.6 * R, brimY), Rgba{30, 30, 36, 255});
      // Inset by one unit at each side so that the hat's dark outline is not painted over.
      c.paint(r, box(h.cx - 0.6 * R + 1, brimY - 0.4 * R, h.cx + 0.6 * R - 1, brimY - 0.2 * R), Rgba{200, 30, 40, 255});
      hatShape(roundBox(h.cx - 1.05 * R, brimY - 0.1 * R, h.cx + 1.05 * R, brimY + 0.1 * R, 0.08 * R), Rgba{30, 30, 36, 255});
      break;
    case 17:  // Bow
      // The upper corners take the sway with opposite signs, so one loop rises as the other drops.
      // The knot is drawn last over the point where they meet.
      hatShape(unite({polygon({{h.cx, h.top}, {h.cx + 0.7 * R, h.top - 0.45 * R - sway}, {h.cx + 0.7 * R, h.top + 0.35 * R}}),
                      polygon({{h.cx, h.top}, {h.cx - 0.7 * R, h.top - 0.45 * R + sway}, {h.cx - 0.7 * R, h.top + 0.35 * R}})}),
               Rgba{250, 90, 170, 255});
      hatShape(ellipse(h.cx, h.top, 0.18 * R, 0.18 * R), Rgba{220, 50, 140, 255});
      break;
    case 18:
    case 19: {  // Wigs: blonde and brown curls over the top and back
      // The two wigs differ in colour alone and share the curls below.
      const Rgba hair = hat == 18 ? Rgba{250, 220, 90, 255} : Rgba{110, 64, 30, 255};
      std::vector<Inside> curls;
      // Seven curls from about 99 degrees, near the chin, round the back to about 272 degrees, the
      // top of the head. The front is left out to keep the face clear.
      for (int i = 0; i < 7; ++i) {
        const double a = kPi * (0.55 + 0.16 * i);
        curls.push_back(ellipse(h.cx - 0.1 * R + 0.95 * R * std::cos(a), h.cy - 0.1 * R + 0.95 * R * std::sin(a), 0.36 * R, 0.36 * R));
      }
      curls.push_back(ellipse(h.cx - 0.9 * R, h.cy + 0.5 * R + sway, 0.35 * R, 0.45 * R));
      // Joining the curls first gives the wig one outline; drawn one by one, each would show its
      // full circle.
      hatShape(unite(std::move(curls)), hair);
      break;
    }
    case 20:  // Mustache
      // Dividing the sway by R turns it back into a small angle, at most 0.12 radians, so the tips
      // lift and droop equally at any head size.
      hatShape(unite({tilted(h.cx + 0.95 * R, h.cy + 0.42 * R, 0.32 * R, 0.12 * R, -0.35 - sway / R),
                      tilted(h.cx + 1.3 * R, h.cy + 0.42 * R, 0.3 * R, 0.12 * R, 0.35 + sway / R)}),
               Rgba{40, 26, 16, 255});
      break;
    case 21: {  // F-Baller: a football helmet with a face guard
      const Rgba shell{40, 80, 200, 255};
      // The box removes everything ahead of 0.3 R and below -0.3 R, which opens the face but keeps
      // the forehead covered. The bars of the guard then span that opening out to the snout.
      hatShape(cut(ellipse(h.cx - 0.05 * R, h.cy - 0.05 * R, 1.12 * R, 1.1 * R), box(h.cx + 0.3 * R, h.cy - 0.3 * R, 1e4, 1e4)), shell);
      c.paint(r, box(h.cx - 0.1 * R, h.cy - 1.15 * R, h.cx + 0.1 * R, h.cy - 0.2 * R), Rgba{250, 250, 250, 255});
      c.paint(r, unite({capsule(h.cx + 0.3 * R, h.cy + 0.05 * R, h.noseX, h.cy + 0.05 * R, std::max(0.6, 0.05 * R)),
                        capsule(h.cx + 0.3 * R, h.cy + 0.45 * R, h.noseX - 0.1 * R, h.cy + 0.45 * R, std::max(0.6, 0.05 * R)),
                        capsule(h.noseX - 0.05 * R, h.cy + 0.05 * R, h.noseX - 0.1 * R, h.cy + 0.45 * R, std::max(0.6, 0.05 * R))}),
              Rgba{200, 200, 210, 255});
      break;
    }
    case 22:  // Bandana: a red band with the knot's ends at the back
      // The band is fixed and the two loose ends share one sway, so they flap together.
      hatShape(unite({tilted(h.cx, h.top + 0.35 * R, 1.0 * R, 0.22 * R, 0.05),
                      tilted(h.cx - 1.1 * R, h.top + 0.55 * R + sway, 0.3 * R, 0.1 * R, 0.6),
                      tilted(h.cx - 1.05 * R, h.top + 0.75 * R + sway, 0.28 * R, 0.09 * R, 1.0)}),
               Rgba{210, 40, 40, 255});
      for (double dx : {-0.5, 0.0, 0.5}) c.paint(r, ellipse(h.cx + dx * R, h.top + 0.35 * R, 0.05 * R + 0.5, 0.05 * R + 0.5), Rgba{255, 255, 255, 255});
      break;
    case 23:  // Cowboy: a wide brim and a dented crown
      // The dent comes from the middle corner, which is 0.2 R lower than the two beside it.
      hatShape(polygon({{h.cx - 0.6 * R, brimY}, {h.cx - 0.55 * R, h.top - 0.55 * R}, {h.cx, h.top - 0.35 * R},
                        {h.cx + 0.55 * R, h.top - 0.55 * R}, {h.cx + 0.6 * R, brimY}}),
               Rgba{150, 95, 45, 255});
      c.paint(r, box(h.cx - 0.58 * R, brimY - 0.28 * R, h.cx + 0.58 * R, brimY - 0.12 * R), Rgba{70, 40, 20, 255});
      hatShape(unite({tilted(h.cx, brimY, 1.45 * R, 0.16 * R, 0), ellipse(h.cx - 1.35 * R, brimY - 0.12 * R, 0.18 * R, 0.12 * R),
                      ellipse(h.cx + 1.35 * R, brimY - 0.12 * R, 0.18 * R, 0.12 * R)}),
               Rgba{130, 80, 35, 255});
      break;
    // Gives unlisted numbers a half-round cap. The hue advances by 53 per number, so neighbouring
    // ones look different without a table.
    default: hatShape(cut(ellipse(h.cx, brimY, 0.9 * R, 0.8 * R), box(-1e4, brimY, 1e4, 1e4)), hsv(hat * 53.0, 0.7, 0.85)); break;
  }
}

// Fills r from the tail behind to the near arm in front; the head and feet are left to their own
// functions. The torso covers the tops of the legs and part of the far arm and tail, so it has to
// come after them.
void drawAnimalBody(Canvas& c, const Rect& r, const std::string& animal, int pose, int frames) {
  const Species& sp = speciesOf(animal);
  const double w = r.w, h = r.h, ph = phaseOf(pose, frames), swing = std::sin(ph);
  const Rgba edge = edgeOf(sp.fur);
  const bool winged = sp.snout == Snout::Beak;  // penguin and parrot: wings for arms
  // Patched animals have dark limbs; others use a slightly changed fur colour so that an arm
  // stands out against the torso.
  const Rgba limb = sp.mark == Mark::Patches ? sp.dark : shade(sp.fur, 0.85);
  // One shoulder point serves both arms. For a 60 by 80 rectangle it is at (33, 25.6), the arm is
  // 33.6 long and 6 in radius; the floor of 1.5 keeps arms visible in tiny pictures.
  const double armR = std::max(1.5, 0.1 * w), sx = 0.55 * w, sy = 0.32 * h, armLen = 0.42 * h;
  // The angle is measured from straight down, positive towards the front: 0 hangs, and 0.9 reaches
  // forward by about 52 degrees. The wing's turn is -a because tilted turns clockwise, which would
  // otherwise point it away from the arm's direction.
  auto arm = [&](double a) {
    return winged ? tilted(sx + std::sin(a) * armLen * 0.45, sy + std::cos(a) * armLen * 0.45, armR * 1.2, armLen * 0.55, -a)
                  : capsule(sx, sy, sx + std::sin(a) * armLen, sy + std::cos(a) * armLen, armR);
  };
  // Tail behind, wagging with the run.
  if (sp.tail) {
    const double tx = 0.16 * w, ty = 0.62 * h;
    Rgba tailColour = sp.fur;
    Inside tail;
    // The first match wins, so an animal that fits two tests gets the earlier tail. In the first
    // two branches a comma joins shape and colour into one statement; a semicolon there would
    // break the else chain.
    if (sp.snout == Snout::Teeth)
      tail = tilted(tx, ty + 0.1 * h, 0.16 * w, 0.26 * h, 0.3 + swing * 0.1), tailColour = Rgba{90, 60, 40, 255};
    else if (sp.mark == Mark::Crest)
      tail = tilted(tx, ty + 0.12 * h, 0.1 * w, 0.3 * h, 0.4 + swing * 0.1), tailColour = Rgba{40, 120, 220, 255};
    else if (sp.ears == Ears::Big || sp.mark == Mark::Mane || sp.ears == Ears::Side)
      tail = capsule(tx + 0.1 * w, ty, tx - 0.08 * w, ty - (0.35 + 0.08 * swing) * h, std::max(1.0, 0.04 * w));
    else
      tail = tilted(tx, ty - 0.05 * h, 0.14 * w, 0.3 * h, -0.6 + swing * 0.2);
    c.shape(r, tail, tailColour, edgeOf(tailColour));
    if (sp.snout == Snout::Long) c.paint(r, ellipse(tx - 0.08 * w * std::cos(0.6), ty - 0.3 * h, 0.08 * w, 0.09 * h), sp.light);
    // The tuft repeats the end point of the thin tail above, swing included, so both must change
    // together for it to stay attached.
    if (sp.mark == Mark::Mane)
      c.paint(r, ellipse(tx - 0.08 * w, ty - (0.35 + 0.08 * swing) * h, 0.06 * w, 0.06 * w), Rgba{190, 100, 30, 255});
    // Uses the bushy tail's centre and turn with a narrower width, so the stripe lies along its
    // middle as it wags.
    if (sp.mark == Mark::BackStripe) c.paint(r, tilted(tx, ty - 0.05 * h, 0.05 * w, 0.25 * h, -0.6 + swing * 0.2), sp.light);
  }
  // Swings opposite to the near arm, and is shaded and painted before the torso so that it reads
  // as the far side.
  c.shape(r, arm(-swing * 0.9), shade(limb, 0.8), edgeOf(limb));  // the far arm
  // Legs reaching the feet, stepping with the run.
  for (double side : {-1.0, 1.0}) {
    // The side's sign makes the legs step in opposite directions: at full swing one lower end is
    // 0.08 w forward and the other as far back. The hip ends do not move.
    const double lx = (0.5 + 0.12 * side) * w, step = side * swing * 0.08 * w;
    c.shape(r, capsule(lx, 0.75 * h, lx + step, h - armR, armR * 1.05), shade(limb, side < 0 ? 0.8 : 1.0), edgeOf(limb));
  }
  const Inside torso = ellipse(0.5 * w, 0.52 * h, 0.4 * w, 0.47 * h);  // up to the top: the head sits on it
  c.shape(r, torso, sp.fur, edge);
  switch (sp.mark) {
    case Mark::Shell:
      // The cut at 0.62 w keeps the shell on the back and leaves the front free for the belly.
      c.shape(r, cut(ellipse(0.42 * w, 0.48 * h, 0.4 * w, 0.38 * h), box(0.62 * w, 0, w, h)), Rgba{150, 100, 40, 255}, Rgba{80, 50, 20, 255});
      for (int i = 0; i < 3; ++i)
        c.paint(r, ring(0.36 * w, (0.32 + 0.16 * i) * h, 0.08 * w, 0.08 * w + 1), Rgba{90, 60, 25, 255});
      break;
    case Mark::Stripes:
      // The ellipse cut from each stripe roughly matches the belly, so the stripes end at its
      // edge.
      for (int i = 0; i < 4; ++i)
        c.paint(r, cut(tilted((0.22 + 0.13 * i) * w, 0.38 * h, 0.035 * w, 0.2 * h, 0.2), ellipse(0.62 * w, 0.6 * h, 0.2 * w, 0.25 * h)), sp.dark);
      break;
    case Mark::BackStripe: c.paint(r, tilted(0.2 * w, 0.45 * h, 0.07 * w, 0.36 * h, 0.15), sp.light); break;
    case Mark::Spots:
      // The remainder staggers the spots: going down, x is 0.25, 0.33, 0.41, 0.25 and 0.33 of the
      // width, which avoids a straight column.
      for (int i = 0; i < 5; ++i)
        c.paint(r, ellipse((0.25 + 0.08 * (i % 3)) * w, (0.3 + 0.12 * i) * h, 0.035 * w + 0.5, 0.03 * h + 0.5), sp.light);
      break;
    // Reuses the torso with its lower part cut away, so the dark shoulder band follows the body's
    // curve.
    case Mark::Patches: c.paint(r, cut(torso, box(0, 0.36 * h, w, h)), sp.dark); break;
    case Mark::Sparkle: c.paint(r, starShape(0.4 * w, 0.4 * h, 0.12 * w, 0.04 * w, 4, swing * 0.5), Rgba{255, 255, 255, 255}); break;
    default: break;
  }
  // Painted after the marks and so covers those that reach the front. A shelled animal gets a
  // narrower belly further forward, since the shell fills the back.
  if (sp.mark != Mark::Shell)  // the belly, towards the front
    c.paint(r, ellipse(0.6 * w, 0.58 * h, (sp.mark == Mark::Tuxedo ? 0.26 : 0.2) * w, 0.28 * h), sp.light);
  else
    c.paint(r, ellipse(0.7 * w, 0.58 * h, 0.12 * w, 0.3 * h), sp.light);
  c.shape(r, arm(swing * 0.9), limb, edgeOf(limb));  // the near arm
  // The hand sits at the arm's end and must use the same angle of 0.9 times the swing. Wings have
  // no hand.
  if (!winged) c.paint(r, ellipse(sx + std::sin(swing * 0.9) * armLen, sy + std::cos(swing * 0.9) * armLen, armR * 1.1, armR * 1.1), shade(limb, 1.15));
}

// Draws the bare feet in a rectangle of their own. With the same pose and frames as the body, the
// steps stay in phase with it.
void drawAnimalFeet(Canvas& c, const Rect& r, const std::string& animal, int pose, int frames) {
  const Species& sp = speciesOf(animal);
  const double w = r.w, h = r.h, swing = std::sin(phaseOf(pose, frames));
  // The beak is tested first, giving orange feet whatever the mark; then come dark feet for
  // patched animals, and fur colour for the rest.
  const Rgba col = sp.snout == Snout::Beak ? Rgba{250, 150, 30, 255} : sp.mark == Mark::Patches ? sp.dark : shade(sp.fur, 0.8);
  // The height limit stops feet from stretching in a wide, shallow rectangle. Two feet take at
  // most 0.8 of the width, which leaves a gap between them in all but the tiniest pictures.
  const double fw = std::min(0.2 * w, 0.9 * h), fh = 0.34 * h;
  for (double side : {-1.0, 1.0}) {
    // The feet get opposite signs, so one lifts while the other's lift is negative and is held at
    // 0 below.
    const double fx = side < 0 ? fw + 0.5 : w - fw - 0.5, lift = (side < 0 ? swing : -swing) * 0.15 * h;
    // For a height of 20 and full swing, fh is 6.8: the lifted foot is centred at 9.2 and the
    // planted one at 12.2. Without the floor at 0 the planted foot would sink.
    const double fy = h - fh - 1 - std::max(0.0, lift);
    const Rgba c1 = side < 0 ? shade(col, 0.85) : col;
    c.shape(r, ellipse(fx, fy, fw, fh), c1, edgeOf(col));
    c.paint(r, ellipse(fx + 0.3 * fw, fy + 0.2 * fh, 0.35 * fw, 0.4 * fh), shade(c1, 1.2));
  }
}

// Works in three stages: a wave behind, then a shoe for each foot, then boards or skis over the
// front. A ride needs an entry in onBoard, a shoe case and usually a case in the last switch.
// Unlisted numbers get a plain coloured shoe.
void drawBoots(Canvas& c, const Rect& r, int boots, int pose, int frames) {
  const double w = r.w, h = r.h, swing = std::sin(phaseOf(pose, frames));
  const double fw = std::min(0.2 * w, 1.0 * h), fh = 0.34 * h;
  // Boards carry both feet: drawn once, under them.
  auto board = [&](Rgba col, double over, double thick) {
    // The over argument extends the board past both sides as a fraction of the width; 0.0 keeps it
    // within them. Half the thickness as corner radius rounds the ends fully.
    c.shape(r, roundBox(-over * w + 0.5, h - thick - 2, w + over * w - 0.5, h - 2, thick / 2), col, edgeOf(col));
  };
  // Positions are fractions of the width, so 0.18 and 0.82 put the wheels near the two ends at any
  // size.
  auto wheels = [&](Rgba col, std::vector<double> xs) {
    for (double x : xs) c.shape(r, ellipse(x * w, h - 2.5, std::max(1.5, 0.08 * h), std::max(1.5, 0.08 * h)), col, edgeOf(col));
  };
  // These numbers raise the feet and stop them from stepping, as someone riding stands still.
  const bool onBoard = boots == 4 || boots == 5 || boots == 10 || boots == 17 || boots == 18;
  if (boots == 10) {  // Wave: a curling blue wave under the feet
    // Must precede the shoes, which are meant to stand in front of the water.
    c.shape(r, unite({box(0, h * 0.72, w, h), ellipse(w * 0.85, h * 0.62, w * 0.16, h * 0.3)}), Rgba{40, 120, 220, 200}, Rgba{20, 60, 140, 255});
    c.paint(r, unite({ellipse(w * 0.2, h * 0.74, w * 0.08, h * 0.06), ellipse(w * 0.55, h * 0.76, w * 0.1, h * 0.06)}), Rgba{240, 250, 255, 220});
  }
  for (double side : {-1.0, 1.0}) {
    const double cx = side < 0 ? fw + 0.5 : w - fw - 0.5;
    const double lift = onBoard ? 0 : std::max(0.0, (side < 0 ? swing : -swing) * 0.15 * h);
    // For a height of 40 a rider's sole is at 28, leaving room for the board, while a walker's is
    // at 39 less the lift.
    const double base = (onBoard ? h - 0.25 * h - 2 : h - 1) - lift;  // the sole's bottom
    const double x0 = cx - fw, x1 = cx + fw, top = base - 2 * fh;
    const double shade1 = side < 0 ? 0.85 : 1.0;
    // Built anew for each foot, because it captures that foot's position and shading. The shaft is
    // a fraction of the height above the shoe; 0 gives a low shoe. The far foot darkens only the
    // upper, not the sole or toe.
    auto shoe = [&](Rgba upper, Rgba sole, Rgba toe, double shaft) {
      const Rgba u = shade(upper, shade1);
      // The shaft stands over the rear half, as the toe points right, and reaches fh down into the
      // shoe so the two join into one outline.
      Inside body = unite({roundBox(x0, top, x1, base - 0.5, fh * 0.8), box(x0 + 0.1 * fw, top - shaft * h, x0 + 1.0 * fw, top + fh)});
      c.shape(r, body, u, edgeOf(upper));
      // Kept one unit inside the shoe so the outline round the sole survives.
      c.paint(r, box(x0 + 1, base - 0.35 * fh - 1, x1 - 1, base - 1), sole);
      c.paint(r, ellipse(x1 - 0.35 * fw, base - 0.9 * fh, 0.32 * fw, 0.5 * fh), toe);
    };
    switch (boots) {
      case 1: shoe({40, 60, 140, 255}, {250, 250, 250, 255}, {250, 250, 250, 255}, 0.15); break;  // Konverte
      case 2:  // Addy: white with three black stripes
        shoe({245, 245, 245, 255}, {40, 40, 40, 255}, {230, 230, 230, 255}, 0.05);
        for (int i = 0; i < 3; ++i)
          c.paint(r, tilted(cx - 0.35 * fw + i * 0.3 * fw, base - 1.1 * fh, 0.06 * fw + 0.4, 0.55 * fh, 0.5), Rgba{20, 20, 20, 255});
        break;
      case 3:  // Naik: red with a white swoosh
        shoe({220, 40, 40, 255}, {250, 250, 250, 255}, {200, 30, 30, 255}, 0.05);
        // An ellipse with a slightly higher one cut from it leaves a thin curved stroke.
        c.paint(r, cut(ellipse(cx, base - 1.3 * fh, 0.8 * fw, 0.45 * fh), ellipse(cx + 0.1 * fw, base - 1.5 * fh, 0.8 * fw, 0.4 * fh)), Rgba{250, 250, 250, 255});
        break;
      case 4: shoe({90, 90, 100, 255}, {40, 40, 40, 255}, {120, 120, 130, 255}, 0); break;   // Skateboard
      case 5: shoe({240, 240, 250, 255}, {80, 200, 250, 255}, {200, 230, 250, 255}, 0); break;  // Hoverboard
      case 6:  // Skates: boots on four wheels
        shoe({240, 240, 240, 255}, {200, 40, 60, 255}, {230, 230, 230, 255}, 0.25);
        for (double x : {x0 + 0.3 * fw, x1 - 0.3 * fw})
          c.shape(r, ellipse(x, base, std::max(1.5, 0.12 * h), std::max(1.5, 0.12 * h)), Rgba{250, 200, 40, 255}, Rgba{120, 90, 10, 255});
        break;
      case 7: shoe({220, 30, 30, 255}, {250, 250, 250, 255}, {250, 200, 40, 255}, 0.05); break;  // Sanik
      case 8:  // Santa shoes: red with white fur
        shoe({200, 30, 40, 255}, {40, 30, 20, 255}, {200, 30, 40, 255}, 0.25);
        c.paint(r, ellipse(x0 + 0.55 * fw, top - 0.25 * h, 0.55 * fw, 0.12 * h + 0.5), Rgba{250, 250, 250, 255});
        break;
      case 9:  // Curly shoes: a toe curling up
        shoe({120, 60, 170, 255}, {60, 30, 90, 255}, {150, 80, 200, 255}, 0);
        // The curl is a ring at the toe's end and the bobble sits on its upper part; both hang on
        // x1 and base, so they follow the lifting foot.
        c.shape(r, ring(x1, base - 1.6 * fh, 0.3 * fh, 0.55 * fh), Rgba{150, 80, 200, 255}, Rgba{60, 30, 90, 255});
        c.paint(r, ellipse(x1, base - 2.1 * fh, 0.2 * fh + 0.5, 0.2 * fh + 0.5), Rgba{250, 220, 60, 255});
        break;
      case 10: shoe({250, 220, 120, 255}, {200, 160, 60, 255}, {250, 230, 150, 255}, 0); break;  // Wave: bare-ish sandals
      case 11:
      case 21: {  // High heels, pink heels: a pointed shoe on a thin heel
        // The two numbers differ in colour alone. This shape does not go through shoe, so the far
        // foot's darkening is applied by hand, as it is for the clogs.
        const Rgba col = boots == 11 ? Rgba{30, 30, 36, 255} : Rgba{250, 110, 180, 255};
        c.shape(r, unite({polygon({{x0, top + 0.3 * fh}, {x1 + 0.2 * fw, base - 0.4 * fh}, {x1, base - 0.5}, {x0 + 0.4 * fw, base - 0.9 * fh}}),
                          box(x0, top + 0.3 * fh, x0 + 0.2 * fw, base - 0.5)}),
                shade(col, shade1), edgeOf(col));
        break;
      }
      case 12:  // Socks: striped
        shoe({250, 250, 250, 255}, {230, 230, 230, 255}, {250, 250, 250, 255}, 0.35);
        for (int i = 0; i < 3; ++i)
          c.paint(r, box(x0 + 0.1 * fw, top - 0.35 * h + i * 0.15 * h, x0 + fw, top - 0.3 * h + i * 0.15 * h + 0.08 * h), Rgba{220, 40, 60, 255});
        break;
      case 13:  // Clops: round clogs
        c.shape(r, ellipse(cx, base - fh, fw, fh), shade(Rgba{80, 190, 90, 255}, shade1), Rgba{30, 90, 40, 255});
        for (int i = 0; i < 3; ++i) c.paint(r, ellipse(cx - 0.4 * fw + i * 0.4 * fw, base - 1.3 * fh, 0.08 * fw + 0.4, 0.08 * fw + 0.4), Rgba{40, 110, 50, 255});
        break;
      case 14:  // Cowboy boots: tall, brown, with a heel
        shoe({140, 85, 40, 255}, {60, 35, 15, 255}, {160, 100, 50, 255}, 0.45);
        c.paint(r, box(x0 + 0.1 * fw, top - 0.1 * h, x0 + fw, top - 0.02 * h), Rgba{250, 200, 80, 255});
        break;
      case 15: shoe({40, 140, 60, 255}, {30, 60, 30, 255}, {50, 160, 70, 255}, 0.5); break;  // Wellingtons
      case 16:  // Disco: silver platforms with sparkles
        shoe({200, 200, 215, 255}, {250, 60, 200, 255}, {230, 230, 245, 255}, 0.1);
        c.paint(r, box(x0 + 1, base - 0.7 * fh, x1 - 1, base - 1), Rgba{250, 60, 200, 255});
        // The sparkle turns with the swing, so it rocks to and fro over the cycle.
        c.paint(r, starShape(cx, base - 1.3 * fh, 0.3 * fh + 0.5, 0.12 * fh + 0.3, 4, swing), Rgba{255, 255, 255, 255});
        break;
      case 17: shoe({240, 80, 40, 255}, {40, 40, 40, 255}, {250, 120, 60, 255}, 0.2); break;  // Skis
      case 18: shoe({60, 60, 80, 255}, {30, 30, 30, 255}, {90, 90, 110, 255}, 0.2); break;    // Snowboard
      case 19:  // Mordans: high tops in red, black and white
        shoe({200, 30, 40, 255}, {250, 250, 250, 255}, {30, 30, 30, 255}, 0.3);
        c.paint(r, box(x0 + 0.1 * fw, top - 0.3 * h, x0 + fw, top - 0.12 * h), Rgba{30, 30, 30, 255});
        break;
      case 20: shoe({110, 200, 60, 255}, {50, 90, 30, 255}, {140, 220, 90, 255}, 0.05); break;  // Green shoes
      // The hue steps by 37 per number, and the toe uses the same hue paler and brighter so it
      // still matches.
      default: shoe(hsv(boots * 37.0, 0.6, 0.7), {40, 40, 40, 255}, hsv(boots * 37.0, 0.4, 0.9), 0.1); break;
    }
  }
  // Comes after both shoes so that one board lies in front of the pair instead of being drawn once
  // per foot.
  switch (boots) {
    case 4:
      board({200, 120, 60, 255}, 0.0, std::max(2.0, 0.16 * h));
      wheels({60, 60, 60, 255}, {0.18, 0.82});
      break;
    case 5:
      // A translucent glow under the board, painted first so the board stays crisp on top of it.
      c.paint(r, ellipse(w / 2, h - 1, w * 0.5, 0.14 * h + 1), Rgba{80, 220, 255, 110});
      board({40, 200, 230, 255}, 0.0, std::max(2.0, 0.16 * h));
      break;
    case 17:
      // One ski per foot, longer than the shoe. With a width of 100 and fw of 20 they cover -12 to
      // 52 and 48 to 112, so they overlap slightly in the middle and pass both edges of the
      // rectangle.
      for (double side : {-1.0, 1.0}) {
        const double cx = side < 0 ? fw : w - fw;
        c.shape(r, roundBox(cx - fw * 1.6, h - std::max(2.0, 0.12 * h) - 2, cx + fw * 1.6, h - 2, 2), Rgba{250, 250, 250, 255}, Rgba{40, 80, 200, 255});
      }
      break;
    case 18: board({60, 160, 230, 255}, 0.0, std::max(2.0, 0.18 * h)); break;
    // The wave was painted before the shoes and needs nothing more here.
    case 10: break;
    default: break;
  }
}

// Draws one small item centred in r. Most sizes come from the shorter side, so items keep their
// proportions in an oblong rectangle. Spin is the pose's angle, which each moving item scales to
// its own speed.
void drawTrailItem(Canvas& c, const Rect& r, int item, int pose, int frames) {
  const double w = r.w, h = r.h, s = std::min(w, h), cx = w / 2, cy = h / 2, spin = phaseOf(pose, frames);
  auto shape = [&](const Inside& in, Rgba col) { c.shape(r, in, col, edgeOf(col)); };
  const Rgba white{255, 255, 255, 255};
  switch (item) {
    case 1:  // Bubbles
      c.shape(r, ellipse(cx, cy, s * 0.45, s * 0.45), Rgba{170, 220, 255, 90}, Rgba{120, 180, 230, 220});
      c.paint(r, ellipse(cx - s * 0.15, cy - s * 0.15, s * 0.1, s * 0.08), Rgba{255, 255, 255, 220});
      break;
    case 2:  // Butterflies: two wings beating
      // The wings narrow from full width to 0.6 of it and back. The absolute value makes this
      // happen twice per cycle: narrowest at a quarter and again at three quarters of the turn.
      shape(unite({tilted(cx - s * 0.22, cy, s * 0.24 * (0.6 + 0.4 * std::abs(std::cos(spin))), s * 0.4, -0.3),
                   tilted(cx + s * 0.22, cy, s * 0.24 * (0.6 + 0.4 * std::abs(std::cos(spin))), s * 0.4, 0.3)}),
            Rgba{240, 120, 220, 255});
      c.paint(r, box(cx - 0.6, cy - s * 0.35, cx + 0.6, cy + s * 0.35), Rgba{40, 30, 40, 255});
      break;
    case 3:  // Snowflakes: six arms
      // Three lines through the centre, 60 degrees apart, make the six arms.
      for (int i = 0; i < 3; ++i) {
        const double a = spin * 0.3 + i * kPi / 3;
        c.paint(r, capsule(cx - std::cos(a) * s * 0.45, cy - std::sin(a) * s * 0.45, cx + std::cos(a) * s * 0.45, cy + std::sin(a) * s * 0.45, 0.8),
                Rgba{230, 245, 255, 255});
      }
      c.paint(r, ellipse(cx, cy, s * 0.12, s * 0.12), Rgba{160, 210, 250, 255});
      break;
    case 4: shape(starShape(cx, cy, s * 0.48, s * 0.2, 5, spin * 0.2), Rgba{255, 220, 40, 255}); break;  // Stars
    case 5:  // Matrix: falling green bars
      // The bars take turns at three heights: at pose 1 their tops are at 0.25, 0.40 and 0.10 of
      // the height, and the pattern repeats after three poses. The alpha drops from 255 to 195 to
      // 135 across them.
      for (int i = 0; i < 3; ++i)
        c.paint(r, box(w * (0.15 + 0.3 * i), h * (0.1 + 0.15 * ((i + pose) % 3)), w * (0.15 + 0.3 * i) + std::max(1.0, w * 0.15), h * 0.9),
                Rgba{40, 230, 80, static_cast<uint8_t>(255 - 60 * i)});
      break;
    case 6:  // Music: a note
      shape(unite({tilted(cx - s * 0.15, cy + s * 0.25, s * 0.2, s * 0.15, -0.4), box(cx, cy - s * 0.45, cx + std::max(1.0, s * 0.09), cy + s * 0.22),
                   polygon({{cx, cy - s * 0.45}, {cx + s * 0.4, cy - s * 0.2}, {cx + s * 0.4, cy - s * 0.05}, {cx, cy - s * 0.28}})}),
            Rgba{40, 40, 60, 255});
      break;
    case 7:  // Leaves
      // The hue also follows the pose, 45 at pose 1 and 90 at pose 4, so the leaf changes colour
      // as it turns.
      shape(tilted(cx, cy, s * 0.45, s * 0.25, 0.6 + spin * 0.2), hsv(30 + pose * 15, 0.85, 0.85));
      c.paint(r, capsule(cx - s * 0.3, cy - s * 0.25, cx + s * 0.3, cy + s * 0.25, 0.5), Rgba{120, 60, 20, 255});
      break;
    case 8: shape(heart(cx, cy, s * 0.9), Rgba{230, 40, 70, 255}); break;  // Hearts
    case 9: {  // Bats
      // Moves only the outer corner of each wing, and both by the same amount, so the wings beat
      // together.
      const double flap = std::cos(spin) * s * 0.15;
      shape(unite({ellipse(cx, cy, s * 0.14, s * 0.2),
                   polygon({{cx, cy - s * 0.05}, {cx - s * 0.5, cy - s * 0.2 - flap}, {cx - s * 0.35, cy + s * 0.1}, {cx - s * 0.2, cy + s * 0.02}}),
                   polygon({{cx, cy - s * 0.05}, {cx + s * 0.5, cy - s * 0.2 - flap}, {cx + s * 0.35, cy + s * 0.1}, {cx + s * 0.2, cy + s * 0.02}})}),
            Rgba{50, 30, 70, 255});
      break;
    }
    case 10:  // Candy: a wrapped sweet
      shape(unite({ellipse(cx, cy, s * 0.25, s * 0.22), polygon({{cx - s * 0.2, cy}, {cx - s * 0.5, cy - s * 0.25}, {cx - s * 0.5, cy + s * 0.25}}),
                   polygon({{cx + s * 0.2, cy}, {cx + s * 0.5, cy - s * 0.25}, {cx + s * 0.5, cy + s * 0.25}})}),
            Rgba{240, 80, 160, 255});
      break;
    case 11:  // Skulls
      shape(unite({ellipse(cx, cy - s * 0.08, s * 0.4, s * 0.34), box(cx - s * 0.22, cy, cx + s * 0.22, cy + s * 0.42)}), Rgba{245, 240, 225, 255});
      c.paint(r, unite({ellipse(cx - s * 0.16, cy - s * 0.06, s * 0.11, s * 0.12), ellipse(cx + s * 0.16, cy - s * 0.06, s * 0.11, s * 0.12)}), Rgba{30, 30, 30, 255});
      break;
    case 12:  // Dollar bills
      shape(box(0.5, h * 0.2, w - 0.5, h * 0.8), Rgba{120, 190, 100, 255});
      c.paint(r, ring(cx, cy, s * 0.12, s * 0.2), Rgba{40, 100, 40, 255});
      break;
    case 13: {  // Spiders
      std::vector<Inside> legs;
      for (int i = 0; i < 4; ++i) {
        // Each line runs from one side to the other through the centre's height and slopes the
        // opposite way on leaving, so four lines give eight legs. Adding i to the angle sets them
        // moving out of step.
        const double dy = (i - 1.5) * s * 0.18 + std::sin(spin + i) * s * 0.04;
        legs.push_back(capsule(cx - s * 0.48, cy + dy, cx + s * 0.48, cy - dy, 0.5));
      }
      c.paint(r, unite(std::move(legs)), Rgba{30, 30, 30, 255});
      shape(ellipse(cx, cy, s * 0.22, s * 0.26), Rgba{40, 36, 40, 255});
      break;
    }
    case 14:  // Tracks: a paw print
      shape(ellipse(cx, cy + s * 0.15, s * 0.22, s * 0.18), Rgba{90, 60, 40, 255});
      // The middle toe is raised by a further 0.08 s, which sets the three in an arc.
      for (int i = 0; i < 3; ++i)
        shape(ellipse(cx + (i - 1) * s * 0.25, cy - s * 0.22 + (i == 1 ? -s * 0.08 : 0), s * 0.1, s * 0.12), Rgba{90, 60, 40, 255});
      break;
    case 15: {  // Candy cane
      // The upper half of a ring forms the hook. Its right arm spans cx to cx + 0.18 s, exactly
      // the stem's width, so the two meet without a step.
      Inside cane = unite({box(cx, cy - s * 0.15, cx + s * 0.18, cy + s * 0.48), cut(ring(cx - s * 0.12, cy - s * 0.15, s * 0.12, s * 0.3), box(-1e4, cy - s * 0.15, 1e4, 1e4))});
      shape(cane, Rgba{250, 250, 250, 255});
      // Draws diagonal stripes clipped to the cane by testing the cane first. With s = 40 a band
      // is 7.2 wide: x + y = 15 falls in band 2 and is red, 10 falls in band 1 and stays white.
      // The floor of 2 keeps bands apart on tiny canes.
      c.paint(r, [&](double x, double y) { return cane(x, y) && static_cast<int>(std::floor((x + y) / std::max(2.0, s * 0.18))) % 2 == 0; },
              Rgba{220, 30, 40, 255});
      break;
    }
    case 16:  // Gingerbread man
      shape(unite({ellipse(cx, cy - s * 0.3, s * 0.16, s * 0.16), ellipse(cx, cy + s * 0.05, s * 0.18, s * 0.22),
                   capsule(cx - s * 0.4, cy - s * 0.05, cx + s * 0.4, cy - s * 0.05, s * 0.08), capsule(cx, cy + s * 0.1, cx - s * 0.3, cy + s * 0.45, s * 0.09),
                   capsule(cx, cy + s * 0.1, cx + s * 0.3, cy + s * 0.45, s * 0.09)}),
            Rgba{190, 110, 50, 255});
      c.paint(r, ellipse(cx, cy + s * 0.02, s * 0.04 + 0.4, s * 0.04 + 0.4), white);
      break;
    case 17:  // Gold coins: a disc turning
      // Half the angle takes the width from full to 0.4 and back exactly once per cycle, like a
      // disc turning edge-on, and it ends where it began.
      shape(ellipse(cx, cy, s * 0.45 * (0.4 + 0.6 * std::abs(std::cos(spin * 0.5))), s * 0.45), Rgba{250, 200, 30, 255});
      c.paint(r, ellipse(cx, cy, s * 0.15 * (0.4 + 0.6 * std::abs(std::cos(spin * 0.5))), s * 0.2), Rgba{255, 235, 120, 255});
      break;
    case 18: {  // Flowers
      std::vector<Inside> petals;
      for (int i = 0; i < 5; ++i) {
        // Five petals, 72 degrees apart, turning slowly. They are joined before drawing, and the
        // centre then hides where they meet.
        const double a = spin * 0.2 + i * 2 * kPi / 5;
        petals.push_back(ellipse(cx + std::cos(a) * s * 0.28, cy + std::sin(a) * s * 0.28, s * 0.18, s * 0.18));
      }
      shape(unite(std::move(petals)), Rgba{250, 140, 190, 255});
      c.paint(r, ellipse(cx, cy, s * 0.15, s * 0.15), Rgba{250, 210, 40, 255});
      break;
    }
    case 19: shape(starShape(cx, cy, s * 0.48, s * 0.26, 5, spin * 0.2), Rgba{250, 130, 60, 255}); break;  // Sea stars
    case 20: {  // Beach ball
      shape(ellipse(cx, cy, s * 0.45, s * 0.45), white);
      for (int i = 0; i < 3; ++i) {
        const double a = spin * 0.3 + i * 2 * kPi / 3;
        // Three coloured wedges of 60 degrees, 120 degrees apart, leave the white ball showing
        // between them.
        c.paint(r, [=](double x, double y) {
          const double dx = x - cx, dy = y - cy;
          // The limit is a radius of about 0.424 s against the ball's 0.45 s, so a white rim and
          // the outline stay visible.
          if (dx * dx + dy * dy > s * s * 0.18) return false;
          double d = std::atan2(dy, dx) - a;
          // Brings the difference back to between minus and plus half a turn. An angle of -5.5
          // becomes about 0.78 and counts as inside the wedge; without this, a wedge crossing the
          // point where atan2 jumps would be cut off.
          d = std::remainder(d, 2 * kPi);
          return d > 0 && d < kPi / 3;
        }, hsv(i * 120.0, 0.8, 0.95));
      }
      break;
    }
    case 21:  // Diamonds
      shape(polygon({{cx - s * 0.45, cy - s * 0.15}, {cx - s * 0.25, cy - s * 0.4}, {cx + s * 0.25, cy - s * 0.4}, {cx + s * 0.45, cy - s * 0.15}, {cx, cy + s * 0.45}}),
            Rgba{120, 220, 250, 255});
      c.paint(r, polygon({{cx - s * 0.2, cy - s * 0.15}, {cx + s * 0.2, cy - s * 0.15}, {cx, cy + s * 0.3}}), Rgba{200, 245, 255, 255});
      break;
    case 22:  // Parasol
      // Cutting at the centre line leaves the upper half as the canopy; the pole and its small
      // hook are painted below it.
      shape(cut(ellipse(cx, cy, s * 0.48, s * 0.4), box(-1e4, cy, 1e4, 1e4)), Rgba{240, 90, 60, 255});
      c.paint(r, unite({box(cx - 0.5, cy, cx + 0.5, cy + s * 0.45), box(cx - s * 0.1, cy + s * 0.4, cx, cy + s * 0.47)}), Rgba{80, 60, 40, 255});
      break;
    case 23:  // Gifts
      shape(box(cx - s * 0.4, cy - s * 0.25, cx + s * 0.4, cy + s * 0.45), Rgba{60, 140, 230, 255});
      c.paint(r, unite({box(cx - s * 0.07, cy - s * 0.25, cx + s * 0.07, cy + s * 0.45), box(cx - s * 0.4, cy + s * 0.04, cx + s * 0.4, cy + s * 0.16)}),
              Rgba{250, 210, 40, 255});
      shape(unite({ellipse(cx - s * 0.15, cy - s * 0.35, s * 0.14, s * 0.1), ellipse(cx + s * 0.15, cy - s * 0.35, s * 0.14, s * 0.1)}), Rgba{250, 210, 40, 255});
      break;
    case 24:  // Snowballs
      shape(ellipse(cx, cy, s * 0.42, s * 0.42), Rgba{245, 250, 255, 255});
      c.paint(r, ellipse(cx + s * 0.1, cy + s * 0.12, s * 0.2, s * 0.16), Rgba{200, 220, 240, 255});
      break;
    case 25:  // Basket balls
      shape(ellipse(cx, cy, s * 0.45, s * 0.45), Rgba{240, 120, 30, 255});
      // The seams have a fixed half-width of 0.5, so they stay thin lines at any ball size.
      c.paint(r, unite({box(cx - 0.5, cy - s * 0.45, cx + 0.5, cy + s * 0.45), box(cx - s * 0.45, cy - 0.5, cx + s * 0.45, cy + 0.5)}), Rgba{60, 30, 10, 255});
      break;
    case 26: {  // Clover
      std::vector<Inside> leaves;
      // Four hearts placed a quarter turn apart round the centre. The angle moves their positions
      // but does not turn the hearts themselves, and they overlap enough to merge into one
      // outline.
      for (int i = 0; i < 4; ++i) leaves.push_back(heart(cx + std::cos(i * kPi / 2 + spin * 0.1) * s * 0.2, cy + std::sin(i * kPi / 2 + spin * 0.1) * s * 0.2, s * 0.45));
      shape(unite(std::move(leaves)), Rgba{60, 170, 70, 255});
      break;
    }
    // Unlisted numbers, 0 included, become a four-pointed star whose hue steps by 41 per number.
    default: shape(starShape(cx, cy, s * 0.45, s * 0.16, 4), hsv(item * 41.0, 0.7, 0.95)); break;
  }
}

}  // namespace artgen

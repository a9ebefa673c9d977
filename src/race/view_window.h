#pragma once
// The in-view window of a race: from 400 px behind to 580 px ahead of the local racer. Racers in
// it are pulled toward their ghosts and tilted every frame; racers outside it follow their ghosts.
namespace game {

inline constexpr double kViewBehind = 400;
inline constexpr double kViewAhead = 580;

inline bool inViewWindow(double x, double localX) {
  return x >= localX - kViewBehind && x <= localX + kViewAhead;
}

}  // namespace game

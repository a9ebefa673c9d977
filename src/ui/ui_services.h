#pragma once
// What the UI kit takes from the app, and the event its release actions receive.
//
// The app fills UiServices once, after start-up has filled the app context:
//   soundOn         = [&] { return app.database.getSound() == 1; }
//   playButtonSound = [&] { engine.audio().play(app.gameDataTable.sounds.buttonSound); }
//   font            = app.gameDataTable.font
//   fontSize        = [&] { return app.localized.getFontSize(); }
//   language        = [&] { return app.localized.language(); }
// Absent functions read as: sound off, no sound, base size 18, language "en".
#include <functional>
#include <memory>
#include <string>

#include "engine/display/display_object.h"

namespace game {

struct UiServices {
  std::function<bool()> soundOn;          // the sound setting is on (getSound gives 1)
  std::function<void()> playButtonSound;  // plays the press sound once
  std::string font;                       // the game's display font
  std::function<int()> fontSize;          // the language's base text size
  std::function<std::string()> language;  // two-letter code of the current language
};

// The touch event handed to a release action: the release itself (screen position in content
// units, phase, time) and the object that was touched (the button, the row, the item).
template <class Target>
struct ReleaseEvent {
  eng::TouchEvent touch;
  std::shared_ptr<Target> target;
};

// Content-area measures the controls are laid out against.
inline constexpr double kContentHeight = 320;
inline constexpr double kVisibleContentWidth = 480;

}  // namespace game

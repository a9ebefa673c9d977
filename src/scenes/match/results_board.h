#pragma once
// The part both results screens share: the background of the map's group, the placings with
// their times (or "ErrorNoPlayers"), the racers on the four podium spots, Home and Retry, the
// interstitial decided at entry, the 200 ms arming and the back key, acted on at the next frame
// (an interstitial on screen is closed first). The screens add what is theirs around it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "ui/back_key.h"

namespace game {

class Button;

class ResultsBoard {
 public:
  static constexpr int kArmMs = 200;
  static constexpr int64_t kLeftTime = 9999999999;
  static constexpr size_t kNameCodePoints = 11;
  // The result lines: the screen's text size, starting far enough left that a line of a name
  // and a time ends on the screen.
  static constexpr double kLineSize = 25;
  static constexpr double kRetryX = 480 - 48, kRetryWidth = 80;  // Retry's centre and width
  static constexpr double kLinesLeft = 205;
  struct Spot { double x, y; };
  static constexpr Spot kSpots[4] = {{119, 115}, {46, 145}, {191, 158}, {278, 198}};

  struct Hooks {
    std::function<void()> home;     // Home tapped (armed)
    std::function<void()> retry;    // Retry tapped (armed)
    std::function<void()> backOut;  // a back key acted on with no interstitial on screen
  };

  ResultsBoard(AppContext& app, std::string sceneName);
  ~ResultsBoard();

  // seconds(ms): whole seconds and exactly two decimals, the rest cut off (integer arithmetic).
  static std::string seconds(int64_t ms);
  // The shown name: plain text, cut to 11 code points followed by "..".
  static std::string shownName(const std::string& username);
  // One result line; `winnerMs` is place 1's time.
  static std::string resultLine(int place, const std::string& username, int64_t ms, int64_t winnerMs,
                                const std::string& disconnected);

  // Creation: background, Home, Retry (inert), then the results. Returns false for "ErrorNoPlayers".
  bool create(eng::Group& view, Hooks hooks);
  // The place names in sorted order, each with its podium spot.
  const std::vector<std::string>& placeNames() const { return placeNames_; }

  // Entry: the interstitial (skipped when `skipAd`), the arming timer and the back key.
  // `armed` runs when the arming timer arms the board.
  void enter(eng::Owner& visit, bool skipAd, std::function<void()> armed);
  void exit();
  bool armed() const { return armed_; }
  void disarm();

 private:
  AppContext& app_;
  std::string sceneName_;
  Hooks hooks_;
  std::shared_ptr<Button> home_, retry_;
  std::vector<std::string> placeNames_;
  std::vector<std::shared_ptr<eng::DisplayObject>> avatars_;
  bool armed_ = false;
  BackKey backKey_;
};

}  // namespace game

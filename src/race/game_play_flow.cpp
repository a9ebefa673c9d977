// The race's course over time: the countdown, the start, the race tick with places and the
// mini-map, the local finish, the kill feed, the ranking and the results hand-over.
#include <cctype>

#include "net/tcp_client.h"
#include "race/game_play.h"
#include "race/map.h"
#include "race/view_window.h"

namespace game {

// Carries the race from the countdown to the results screen. A countdown tick or a received "GO!"
// reaches `startRace`, whose `started` flag lets `raceTick` work; the tick drives the racers,
// works out the local place and calls `finishRace` once the local racer is in the goal. Goal times
// stored on the racers then feed `updateRanking`, which schedules `resultsHandOver` when each
// racer has a result. The delayed steps go through `later` and check `stopped` again, since the
// race may end while they wait.
void GamePlay::showCountdownImage(const std::string& text, bool go) {
  if (countdownImage_) countdownImage_->removeSelf();
  countdownImage_.reset();
  if (!visit_ || !view_) return;
  std::string path;
  if (go || text == "GO!") {
    path = "images/game/countdownGo.png";
  } else if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    path = std::string("images/game/countdown") + text[0] + ".png";
  } else {
    say("no countdown image for that text");
    return;
  }
  countdownImage_ = hudImage(path, 129, 70, 240, 96, "countdownImage");
  countdownImage_->alpha = 0;
  countdownImage_->toFront();
  // The next countdown step can replace this image in mid-fade, so the fade-out holds it weakly
  // and starts only if it still exists. Fade-in 400 ms, pause 100 ms and fade-out 400 ms make 900
  // ms, within the 1000 ms of `kCountdownMs`.
  std::weak_ptr<eng::Image> image = countdownImage_;
  eng::TweenSpec in;
  in.alpha = 1;
  in.timeMs = 400;
  in.onComplete = [this, image] {
    auto shown = image.lock();
    if (!shown || !visit_) return;
    eng::TweenSpec out;
    out.alpha = 0;
    out.timeMs = 400;
    out.delayMs = 100;
    visit_->tween(*shown, out);
  };
  visit_->tween(*countdownImage_, in);
}

void GamePlay::countdownTick() {
  if (state_.stopped) return;
  const std::string goText = app_.localized ? app_.localized->get("Go") : std::string("GO!");
  // The step after "1" is the Go text; its image is always the Go image.
  const bool go = state_.countdownStep == goText || state_.countdownStep.empty();
  showCountdownImage(state_.countdownStep, go);
  if (go) {
    startRace();
    visit_->cancel(countdownTimer_);
    return;
  }
  playRaceSound("countdown");
  // "3" gives next = 2 and so on; "1" gives 0, which is replaced by the Go text, so the following
  // tick starts the race.
  const int next = std::atoi(state_.countdownStep.c_str()) - 1;
  state_.countdownStep = next <= 0 ? goText : std::to_string(next);
  if (state_.countdownStep.empty()) state_.countdownStep = "GO!";
}

void GamePlay::startRace() {
  state_.started = true;
  // Race times are measured from here, so it is set before the bots receive it below.
  state_.startTime = engine_.runtime().now();
  if (!state_.online) {
    std::weak_ptr<int> token = visitToken_;
    // Bots report through the same handler as the link. The weak token drops reports that arrive
    // after the visit has ended.
    RaceMessageHandler handler = [this, token](const nlohmann::json& message) {
      if (!token.expired()) onRacePacket(message);
    };
    for (int i = 1; i <= kMaxRacers; ++i)
      if (Player* r = racers_.at(i)) r->setBotModuleFunction(handler, state_.startTime);
  } else {
    // The idle watch belongs to online races; `raceTick` cancels it after the local finish, when
    // standing still is expected.
    idleTimer_ = later(kIdleMs, [this] { idleCheck(); }, 0);
  }
  playRaceSound("start");
}

void GamePlay::raceTick() {
  if (!state_.started || state_.stopped || !local_) return;
  Map& map = mapOf(app_);
  const double localX = local_->position().x;
  // At least 1, because the head positions below divide by it.
  const double length = std::max(1.0, map.getLength() - 10);
  int place = 1;
  for (int i = 1; i <= kMaxRacers; ++i) {
    auto racer = racers_.get(i);
    if (!racer) continue;
    const double x = racer->position().x;
    // Online, a racer outside the view window only has its sprite paused; offline each racer is
    // driven wherever it is, since the bots run on this device.
    if (!state_.online || inViewWindow(x, localX)) {
      if (map.isInGoal(x)) {
        racer->stopPlayer();
        // `finishPending` makes the local finish happen once, although later ticks still find the
        // racer in the goal.
        if (state_.finishPending && map.isInGoal(localX)) {
          state_.finishPending = false;
          finishRace();
          if (visit_) visit_->cancel(idleTimer_);
        }
      } else {
        racer->accelerate();
      }
    } else {
      racer->pauseSprite();
    }
    if (state_.stopped || !local_) return;  // a step above may have ended the race
    // Only racers strictly ahead count. With the local racer at 900 and others at 1200 and 700,
    // the place is 2; a tie costs nothing.
    if (x > localX) ++place;
    // The mini-map runs from 80 to 420: a racer halfway along the length has its head at 250.
    if (auto head = racer->getPlayerHead()) head->x = x / length * 340 + 80;
  }
  ninjaArrow_->isVisible = local_->ninjaMark;
  // Inside the goal the place is no longer taken from positions; `updateRanking` sets it from the
  // times.
  if (!map.isInGoal(local_->position().x)) {
    state_.place = place;
    placeLabel_->setText(placeText(place));
    local_->setPlayerPosition(place, racerCount_ - state_.leftCount);
  }
}

// Online this only sends the finish: the goal time, kill line and ranking follow when a Finish
// message naming this racer comes back. Offline there is no such message, so they are done here.
void GamePlay::finishRace() {
  local_->setCurrentGameTime(static_cast<int64_t>(engine_.runtime().now() - state_.startTime));
  if (state_.started && state_.online && app_.tcpClient)
    app_.tcpClient->sendPacketFinish(local_->getPlayerFinish(), local_->id);
  jumpArea_->onTouch = powerUpArea_->onTouch = nullptr;
  if (!state_.online) {
    local_->setPlayerGoalTime(local_->getCurrentGameTime());
    killMessage(local_->id, 99, local_->id);
    updateRanking(local_->id);
  }
}

void GamePlay::killMessage(int killer, int code, int victim) {
  if (!killFeed_ || state_.stopped) return;
  // The group moves down 16 and the new line is drawn 16 higher inside it, so the newest line
  // stays at the top. For the second line the group has moved 32 and the line sits at -32, while
  // the first, at -16, now shows 16 lower.
  killFeed_->y += 16;
  later(200, [this, killer, code, victim] {
    if (state_.stopped || racers_.size() == 0) return;
    drawKillLine(killer, code, victim);
  });
}

void GamePlay::drawKillLine(int killer, int code, int victim) {
  auto nameOf = [this](int index) {
    Player* r = (index >= 1 && index <= kMaxRacers) ? racers_.at(index) : nullptr;
    return r ? r->getUsername() : std::string();
  };
  // Codes 7 and 99 have no victim to show, so only the killer and the icon are named.
  const std::string victimName = (code == 7 || code == 99) ? std::string() : nameOf(victim);
  const double y = -(state_.killLines + 1) * 16.0;
  const double right = 0.99 * 480;
  auto victimText = raceText(killFeed_.get(), victimName, 42);
  victimText->anchorX = 1;
  victimText->anchorY = 0;
  victimText->x = right;
  victimText->y = y;
  // The line is laid out from right to left. A victim name 60 wide puts the icon's right edge at
  // 475.2 - 60 = 415.2 and the killer's at 389.2.
  const double iconRight = right - victimText->width() * victimText->xScale;
  auto icon = engine_.stage().newImage(killFeed_.get(), powerUpIconImage(code), 26, 26);
  icon->anchorX = 1;
  icon->anchorY = 0;
  icon->x = iconRight;
  icon->y = y;
  auto killerText = raceText(killFeed_.get(), nameOf(killer), 42);
  killerText->anchorX = 1;
  killerText->anchorY = 0;
  killerText->x = iconRight - 26;
  killerText->y = y;
  victimText->name = "killVictim";
  icon->name = "killIcon";
  killerText->name = "killKiller";
  std::vector<std::weak_ptr<eng::DisplayObject>> line{victimText, icon, killerText};
  later(6000, [this, line] {
    if (state_.stopped) return;  // a stopped race keeps its feed until the scene goes
    for (const auto& weak : line)
      if (auto o = weak.lock()) o->removeSelf();
  });
  // Counts lines drawn, not lines visible: it does not drop when a line is removed, because the
  // group's shift is not undone either.
  ++state_.killLines;
  killFeed_->toFront();
}

void GamePlay::updateRanking(int index) {
  if (state_.stopped || state_.resultsScheduled || !local_) return;
  constexpr int64_t kLeftTime = 9999999999;
  // -2 marks a racer who left. The huge time ranks it behind real finishes yet still counts as a
  // result, so the others need not wait for it.
  auto written = [](int64_t t) { return t == -2 ? kLeftTime : t; };
  const int64_t localTime = written(local_->getPlayerGoalTime());
  std::vector<RaceResult> table;
  int results = 0, better = 0;
  for (int i = 1; i <= kMaxRacers; ++i) {
    Player* r = racers_.at(i);
    if (!r) continue;
    const int64_t t = written(r->getPlayerGoalTime());
    table.push_back({r->getUsername(), t, i});
    if (t > 0) ++results;
    if (t > 0 && t < localTime) ++better;
  }
  app_.gameDataTable.quickPlayerRankingTable = std::move(table);
  // With times of 41000 (local), 39500, -2 and 0, one is better, so the place is 2; three results
  // out of four racers do not yet schedule the hand-over.
  if (index == local_->id) {
    state_.place = 1 + better;
    placeLabel_->setText(placeText(state_.place));
  }
  if (results == racerCount_) {
    // From here the guard at the top refuses further updates, which freezes the table and keeps
    // the hand-over single.
    state_.resultsScheduled = true;
    later(kResultsMs, [this] { resultsHandOver(); });
  }
}

void GamePlay::resultsHandOver() {
  if (state_.stopped || state_.left) return;
  state_.left = true;
  engine_.scenes().goTo(app_.gameType == GameType::Practice ? "postLobbySingle" : "postLobby");
  engine_.scenes().discard("gamePlay");
}

}  // namespace game

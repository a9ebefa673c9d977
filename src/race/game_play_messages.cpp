// The race's side of the game link and of the bots' reports: the one handler of race messages,
// the status sending, the hit reporter and the watchdogs.
#include <cmath>

#include "net/tcp_client.h"
#include "race/game_play.h"
#include "race/power_ups.h"

namespace game {

// Takes in race messages, sends this device's status and ends races whose link or opponents are
// gone. `onRacePacket` settles countdowns, stats, pick-ups and leavers itself and passes the other
// racer messages to `handleRacerMessage`. It also refreshes `lastHeard`, which
// `connectionWatchdog` reads each time `sendStatus` calls it. The connection and silent-racer
// checks meet in `endRaceDisconnected`, which stops the race before the alert, while `idleCheck`
// opens the alert directly; its Ok button leads to `leaveRace`.
void GamePlay::onRacePacket(const nlohmann::json& message) {
  if (!visit_ || cleanedUp_) return;
  // Done before the message is examined, so even a null or unreadable one proves that the link is
  // alive.
  state_.lastHeard = engine_.runtime().now();
  if (networkIcon_ && networkIcon_->isVisible) networkIcon_->isVisible = false;
  if (state_.stopped || message.is_null()) return;
  std::string why;
  auto parsed = parseRaceMessage(message, state_.online, why);
  if (!parsed) {
    say("race message ignored: " + why);
    return;
  }
  using K = RaceMessage::Kind;
  switch (parsed->kind) {
    case K::Empty:
    case K::Other: return;
    case K::Countdown:
      showCountdownImage(parsed->countdown);
      if (parsed->countdown == "GO!") {
        if (!state_.started) startRace();  // a second "GO!" only shows the image
      } else {
        playRaceSound("countdown");
      }
      return;
    case K::Stats:
      // This also ends status sending: `sendStatus` returns early once it is set.
      state_.statsReceived = true;
      app_.gameDataTable.gameStats = parsed->whole;
      return;
    default: break;
  }
  auto racer = racers_.get(parsed->index);
  if (!racer) {
    say("race message ignored: it names no racer of this race");
    return;
  }
  const bool aboutLocal = racer.get() == local_.get();
  // Finish and Status are let through for the local racer, because online its goal time arrives
  // only by a Finish message. Offline the test is skipped, so bots can report hits on the local
  // racer.
  if (state_.online && aboutLocal &&
      (parsed->kind == K::PickUp || parsed->kind == K::PowerUp || parsed->kind == K::Hit || parsed->kind == K::Left)) {
    say("race message ignored: another device reports on this device's racer");
    return;
  }
  switch (parsed->kind) {
    case K::PickUp: racer->setPowerUp(parsed->x, parsed->y, parsed->powerUp); return;
    case K::Left:
      // Kept apart from the goal time: a racer who finished and then left keeps its time, yet must
      // still count as gone in `connectionWatchdog`.
      leftRace_[parsed->index] = true;
      if (racer->getPlayerGoalTime() <= 0) racer->setPlayerGoalTime(-2);  // a finish time stays
      racer->setDisconnected();
      // A leaver counts as a result, so this may be the one that completes the table.
      updateRanking(parsed->index);
      return;
    default: handleRacerMessage(*parsed, *racer); return;
  }
}

void GamePlay::handleRacerMessage(const RaceMessage& message, Player& racer) {
  using K = RaceMessage::Kind;
  // Checked before anything is changed, so a repeated finish has no effect. Only a positive time
  // blocks: a racer marked -2 can still finish.
  if (message.kind == K::Finish && racer.getPlayerGoalTime() > 0) {
    say("race message ignored: that racer has already finished");
    return;
  }
  const RacerStatus& s = message.status;
  // Only remote racers are corrected from messages; bots are moved on this device by `raceTick`.
  // The sequence number is passed for Status messages alone.
  if (racer.id != local_->id && state_.online)
    racer.corrigateOtherPlayers(s.x, s.y, s.vX, s.vY, message.m,
                                message.kind == K::Status ? message.sequence : std::nullopt);
  // Spares this racer from `silentRacerCheck`, which marks those not heard from.
  racer.connected = true;
  racer.setSoundVolume(volumeByDistance(local_->position().x, s.x));
  switch (message.kind) {
    case K::PowerUp:
      if (racer.canOtherPlayerUsePU()) {
        powerUps_->usePowerUp(message.use.t, racer.id, local_->getUsername(), nullptr, message.use.x, message.use.y,
                              gameLayer_.get(), view_, &racers_);
        // Codes above 50 take effect without being counted as a use of the racer's held power-up.
        if (message.use.t <= 50) racer.usedPowerUp();
      } else {
        if (state_.online && app_.tcpClient) app_.tcpClient->sendPacketReportPlayer(racer.id, 1);
        say("possible cheat, do not create pu");
      }
      return;
    case K::Hit: racer.playHitAnimation(message.hit.p, message.hit.h, message.hit.k); return;
    case K::Finish:
      // Must precede `updateRanking`, which reads the goal times back from the racers.
      racer.setPlayerGoalTime(message.finishTime);
      killMessage(racer.id, 99, racer.id);
      updateRanking(racer.id);
      return;
    default: return;
  }
}

void GamePlay::sendStatus(const std::optional<PowerUpUse>& use) {
  if (!state_.online || state_.stopped || state_.statsReceived || !local_) return;
  // Runs before the `started` test so that silence during the countdown is noticed too. It may
  // stop the race, which is why the state is tested again afterwards.
  connectionWatchdog();
  if (state_.stopped || !state_.started || !local_) return;
  local_->setCurrentGameTime(static_cast<int64_t>(engine_.runtime().now() - state_.startTime));
  if (app_.tcpClient) app_.tcpClient->sendPacket(local_->getPlayerStatus(), use, local_->id);
}

void GamePlay::hitReporter(const RacerStatus& status, const HitReport& report) {
  if (state_.online && app_.tcpClient && local_) app_.tcpClient->sendPacketHit(status, report, local_->id);
}

void GamePlay::connectionWatchdog() {
  const double silence = engine_.runtime().now() - state_.lastHeard;
  // The network icon appears after 12000 / 5 = 2400 ms of silence and is hidden by the next
  // message; after 12000 ms the link is given up. Neither happens once the results are scheduled.
  if (silence > kSilenceMs / 5 && !state_.resultsScheduled && !networkIcon_->isVisible) networkIcon_->isVisible = true;
  if (silence > kSilenceMs && !state_.resultsScheduled) {
    if (app_.tcpClient) app_.tcpClient->stopTCPClient();
    endRaceDisconnected(false);
    if (state_.stopped) return;
  }
  // Recounted from scratch on each call, and a racer counts once even if both marks are set.
  // `raceTick` subtracts the count from the number of racers. With four racers, three gone end the
  // race.
  int left = 0;
  for (int i = 1; i <= kMaxRacers; ++i)
    if (Player* r = racers_.at(i); r && (r->getPlayerGoalTime() == -2 || leftRace_[i])) ++left;
  state_.leftCount = left;
  if (left == racerCount_ - 1) endRaceDisconnected(true);
}

void GamePlay::silentRacerCheck() {
  if (state_.stopped) return;
  int marked = 0;
  for (int i = 1; i <= kMaxRacers; ++i) {
    Player* r = racers_.at(i);
    // A racer is marked as gone if no message has set `connected`, unless it is a `mobileUser`.
    if (!r || r->connected || r->mobileUser) continue;
    r->setPlayerGoalTime(-2);
    r->setDisconnected();
    ++marked;
  }
  // Ends the race at once only if this check alone marked all the others; otherwise the marks are
  // counted by `connectionWatchdog`.
  if (marked == racerCount_ - 1) endRaceDisconnected(true);
}

void GamePlay::idleCheck() {
  if (state_.stopped || !local_) return;
  const double x = local_->position().x;
  // Movement is measured between successive checks, `kIdleMs` apart. Positions 1200, 1230, 1240,
  // 1245 give steps of 30, 10 and 5, so the last is the third strike; a step of 50 or more resets
  // the count.
  if (std::fabs(x - state_.idleReferenceX) < 50)
    ++state_.idleStrikes;
  else
    state_.idleStrikes = 0;
  // Equality rather than "at least" keeps a racer who stays still from reopening the alert at each
  // later check.
  if (state_.idleStrikes == 3) {
    if (app_.tcpClient) app_.tcpClient->stopTCPClient();
    openDisconnectAlert("DidNotMove", "");
  }
  state_.idleReferenceX = x;
}

void GamePlay::endRaceDisconnected(bool allOthersLeft) {
  // A lone racer has no opponents to lose, and an alert already open, the idle one included, is
  // not followed by a second.
  if (racerCount_ <= 1 || state_.disconnectAlertShown) return;
  // Once every racer has a result the results screen comes, whoever leaves meanwhile.
  if (allOthersLeft && state_.resultsScheduled) return;
  stopGame();
  if (allOthersLeft)
    openDisconnectAlert("EndingGameOtherPlayersLeft", "gamePlay - all other players lost connection");
  else
    openDisconnectAlert("LostConnection", "gamePlay - lost connection");
}

void GamePlay::openDisconnectAlert(const std::string& textKey, const std::string& event) {
  if (!visit_) return;
  auto get = [this](const std::string& key) { return app_.localized ? app_.localized->get(key) : key; };
  state_.disconnectAlertShown = true;
  std::weak_ptr<int> token = visitToken_;
  disconnectAlert_ = visit_->alert(get("Disconnected"), get(textKey), {get("Ok")},
                                   [this, token](const eng::AlertResult& r) {
                                     // An expired visit or a cancelled alert must not leave the
                                     // race; only a real answer does.
                                     if (token.expired() || r.cancelled) return;
                                     // Needed for the idle alert, which opens while the race is
                                     // still running.
                                     stopGame();
                                     later(kLeaveDelayMs, [this] { leaveRace(); });
                                   });
  if (!event.empty() && app_.analytics) app_.analytics->logEvent(event);
}

}  // namespace game

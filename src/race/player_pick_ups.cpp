// The racer's power-ups up to their use: boxes and the pick-up guard, the roll, the held value and
// its wind-up codes, another device's announcements, the ninja roulette and mark, and the user's
// wind-up visuals.
#include <cmath>

#include "race/player.h"

namespace game {

namespace {

// Turns a box contact into a held power-up and looks after it until it is used. boxContact asks
// pickUpGuard, then rollPowerUp draws a number and looks it up in the list for the racer's place;
// the outcome lands in heldPowerUp_, which the rest of the code reads. A ninja also starts the
// roulette, a chain of timed turns that ends itself once heldPowerUp_ changes. Pick-ups announced
// by other devices enter through setPowerUp, which records that something is held but not what.
struct Range {
  int upTo;
  int powerUp;
};

// Each list: the power-up whose range holds r (1..100).
constexpr Range kLast[] = {{5, 5}, {10, 10}, {20, 9}, {45, 4}, {75, 7}, {100, 3}};
// An entry's chance is its upTo minus the one before it: 23 - 10 gives power-up 4 thirteen chances
// in 100. Each list must rise and end at 100. The leader cannot roll 3, 6 or 7.
constexpr Range kFirst[] = {{10, 5}, {23, 4}, {33, 10}, {46, 9}, {64, 2}, {82, 8}, {100, 1}};
// The one list that holds all ten power-ups.
constexpr Range kMiddle[] = {{10, 6}, {20, 5}, {30, 4}, {40, 3}, {50, 8}, {60, 2}, {70, 7}, {82, 9}, {89, 10}, {100, 1}};
// For a race with a single racer; it leaves out 10.
constexpr Range kAlone[] = {{5, 9}, {12, 8}, {25, 7}, {38, 6}, {50, 5}, {62, 4}, {75, 3}, {87, 2}, {100, 1}};

// The first entry whose upTo reaches r wins, so r = 46 in kLast passes 45 and gives 7. The array
// reference lets N follow the length of each list.
template <size_t N>
int pick(const Range (&list)[N], int64_t r) {
  for (const Range& range : list)
    if (r <= range.upTo) return range.powerUp;
  return list[N - 1].powerUp;
}

}  // namespace

// --- boxes ---

bool Player::pickUpGuard() {
  // Allows two pick-ups around one spot. After a roll at x = 1000 with the counter at 1, a contact
  // at 1050 raises it to 2 and passes, and the next one there is refused; beyond 1100 the counter
  // starts again at 1. The 500 ms gap runs from lastPickUpTime_, which boxContact sets for the
  // local racer.
  const double now = engine_.runtime().now();
  if (lastPickUpTime_ + 500 > now) return false;
  if (position().x > lastRollX_ + 100) {
    powerUpAtTimes_ = 1;
    return true;
  }
  if (powerUpAtTimes_ < 2) {
    ++powerUpAtTimes_;
    return true;
  }
  return false;
}

void Player::boxContact(const eng::Contact& contact) {
  if (role_ == Role::Remote) return;
  // The guard runs on every contact (its counter moves even while something is held); the three
  // fixtures may each report the same box, and only the first that takes it gives a power-up.
  if (!pickUpGuard() || heldPowerUp_ != 0) return;
  const bool local = isLocal();
  const bool practice = services_.app.gameType == GameType::Practice;
  // The box's record: its image and its place (the centre of its grid cell).
  const uint64_t boxId = contact.other.bodyData.id;
  std::shared_ptr<MapElement> element;
  if (services_.findElement)
    element = services_.findElement(boxId);
  else if (services_.app.mapElementsController)
    element = services_.app.mapElementsController->find(boxId);
  std::shared_ptr<eng::DisplayObject> box = element ? element->image : nullptr;
  const eng::Vec2 boxAt = element ? eng::Vec2{element->x, element->y} : engine_.physics().positionPx(contact.other.body);
  if (local) {
    if (box) {
      box->blendAdd = true;
      // Held weakly because the box may be gone before the 200 ms are over.
      std::weak_ptr<eng::DisplayObject> wb = box;
      later(200, [wb](Player&) {
        if (auto b = wb.lock()) b->blendAdd = false;
      });
    }
    playSound("pickup");
    lastPickUpTime_ = engine_.runtime().now();
  }
  // In practice no other device rolls for the opponents, so this one does. Elsewhere only the
  // local racer rolls, and the result is sent below, after heldPowerUp_ has been filled.
  if (local || practice) rollPowerUp();
  // A counter of 2 means the second pick-up near this spot, after which the guard refuses more;
  // the box is greyed to show it.
  if (local && powerUpAtTimes_ == 2 && box) {
    box->tint = eng::Color::rgb(139, 131, 120);
    box->alpha = 1;
  }
  if (local && !practice && services_.sendPickUp)
    services_.sendPickUp(static_cast<int>(std::lround(boxAt.x)), static_cast<int>(std::lround(boxAt.y)), id,
                         heldPowerUp_);
}

void Player::rollPowerUp() {
  const int64_t r = services_.random.between(1, 100);
  lastRollX_ = position().x;
  // The single racer must be tested first, since place 1 of 1 would also match the last place.
  // With two racers kMiddle is never reached.
  if (racerCount_ == 1)
    heldPowerUp_ = pick(kAlone, r);
  else if (place_ == racerCount_)
    heldPowerUp_ = pick(kLast, r);
  else if (place_ == 1)
    heldPowerUp_ = pick(kFirst, r);
  else
    heldPowerUp_ = pick(kMiddle, r);
  if (tutorialRace_) heldPowerUp_ = kSpeed;
  if (!isLocal()) return;
  if (powerUpImageFn_) powerUpImageFn_(heldPowerUp_);
  if (heldPowerUp_ == kNinja) startRoulette(true);
}

// --- the held power-up ---

int Player::getPowerUp() {
  // Reading changes the state: the first call moves one of these four kinds to its wind-up code,
  // 50 higher, and later calls return that code unchanged. A dead racer reads 0, although the held
  // value still moves.
  if (heldPowerUp_ == kBlade || heldPowerUp_ == kTrap || heldPowerUp_ == kMagnet || heldPowerUp_ == kBounceTrap)
    heldPowerUp_ += 50;
  return playerDead_ ? 0 : heldPowerUp_;
}

void Player::setPlayerPosition(int place, int racerCount) {
  place_ = place;
  racerCount_ = racerCount;
}

void Player::setPowerUp(double x, double y, int powerUp) {
  if (startedClean_ || id < 1 || id > 4) return;
  // The sender rounds the box's place to whole pixels, hence the tolerance of 2 px. The stored 1
  // only says that something is held, which is what canOtherPlayerUsePU tests. Codes of 50 and
  // more are wind-ups, not new pick-ups, and leave the count alone.
  for (PowerUpPosition& box : services_.app.powerUpPositions) {
    int& count = box.pickUps[static_cast<size_t>(id - 1)];
    if (std::abs(box.x - x) < 2 && std::abs(box.y - y) < 2 && count < 2) {
      heldPowerUp_ = 1;
      if (powerUp < 50) ++count;
    }
  }
}

// --- the ninja roulette and mark ---

void Player::startRoulette(bool fresh) {
  // Drops a pending turn so that two chains never run side by side.
  owner_.cancel(rouletteTimer_);
  rouletteTurn(fresh);
}

void Player::rouletteTurn(bool fresh) {
  rouletteTimer_ = {};
  if (heldPowerUp_ != kNinja || startedClean_ || goalTime_ >= 1) return;
  Racers& racers = services_.racers;
  const int n = racers.size();
  if (n < 1) return;
  if (fresh) {
    ninjaTarget_ = static_cast<int>(services_.random.between(1, n));
    // May give n + 1, as may the step at the end of each turn. The search below wraps it to 1,
    // provided racers.at returns null for that index.
    if (ninjaTarget_ == id) ++ninjaTarget_;
  }
  auto usable = [&](int index) {
    Player* r = racers.at(index);
    return r && !r->startedClean_ && !r->disconnected_;
  };
  int steps = 0;
  while (!usable(ninjaTarget_)) {
    ninjaTarget_ = ninjaTarget_ + 1 > n ? 1 : ninjaTarget_ + 1;
    // Ends the search when no racer is usable; the mark then falls on the user itself.
    if (++steps >= 8) {
      ninjaTarget_ = id;
      break;
    }
  }
  if (Player* target = racers.at(ninjaTarget_)) target->addNinjaMark();
  ++ninjaTarget_;
  // One millisecond longer than a mark lasts, so one arrow goes out before the next appears.
  rouletteTimer_ = later(501, [](Player& p) { p.rouletteTurn(false); });
}

void Player::addNinjaMark() {
  if (startedClean_) return;
  if (!isLocal()) parts_.ninjaArrow->isVisible = true;
  parts_.headNinjaArrow->isVisible = true;
  // A racer marked again keeps its arrows for a full 500 ms from the new mark.
  owner_.cancel(ninjaMarkTimer_);
  ninjaMarkTimer_ = later(500, [](Player& p) {
    p.ninjaMarkTimer_ = {};
    p.parts_.ninjaArrow->isVisible = false;
    p.parts_.headNinjaArrow->isVisible = false;
    p.ninjaMark = false;
  });
  ninjaMark = true;
}

// --- the user's visuals ---

void Player::createBladeAnimation() {
  if (startedClean_) return;
  parts_.bladeIcon->isVisible = true;
  eng::TweenSpec turn;
  turn.rotation = 355;
  turn.timeMs = 200;
  owner_.tween(*parts_.bladeIcon, std::move(turn));
}

void Player::removeBladeAnimation() { parts_.bladeIcon->isVisible = false; }
void Player::createTrapAnimation() {
  if (!startedClean_) parts_.trapIcon->isVisible = true;
}
void Player::removeTrapAnimation() { parts_.trapIcon->isVisible = false; }
void Player::createBounceTrapAnimation() {
  if (!startedClean_) parts_.bounceTrapIcon->isVisible = true;
}
void Player::removeBounceTrapAnimation() { parts_.bounceTrapIcon->isVisible = false; }

void Player::createMagnetAnimation() {
  if (startedClean_) return;
  auto& use = *parts_.magnetUse;
  use.isVisible = true;
  use.alpha = 1;
  use.prepare("normal");
  use.play();
  // Announced at use, with the user in both roles, because a magnet's hit sends no message of its
  // own.
  if (killMessageFn_) killMessageFn_(id, kMagnet, id);
}

void Player::playPowerUpJumpEffect() {
  if (startedClean_) return;
  const eng::Vec2 at = position();
  // Placed in the body-parts group so that the cloud stays where the jump began while the racer
  // moves on.
  auto cloud = engine_.stage().newImage(parts_.bodyPartsGroup.get(), racerimages::kJumpCloud, 45, 20);
  cloud->x = at.x;
  cloud->y = at.y + 20;
  fadeAway(*cloud, 1000);
}

}  // namespace game

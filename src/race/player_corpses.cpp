/*
 * Builds each piece as a sprite paired with a small circular body and moves it from waiting at
 * opacity 0 to shown. The kind's enum value indexes the radii, the frame sets and the lists alike,
 * so all three must keep the same order. A drop uses up the waiting piece without making its
 * successor: the caller readies the next one, or the following drop builds it on the spot.
 */
#include "race/player_corpses.h"

namespace game {

namespace {
constexpr double kRadius[3] = {10, 9, 6};  // skull, head, brain
}

PlayerCorpses::PlayerCorpses(eng::Engine& engine, std::shared_ptr<eng::Group> bodyParts,
                             std::weak_ptr<eng::DisplayObject> racer, eng::CollisionFilter filter, RaceRandom& random)
    : engine_(engine), bodyParts_(std::move(bodyParts)), racer_(std::move(racer)), filter_(filter), random_(random),
      owner_(engine) {}

// Cleaning here also takes the sprites out of the body parts group, which is shared and may
// outlive the store.
PlayerCorpses::~PlayerCorpses() { startedCleanNow(); }

void PlayerCorpses::addSpriteSet(eng::FrameSetPtr skull, eng::FrameSetPtr head, eng::FrameSetPtr brain) {
  sets_[0] = std::move(skull);
  sets_[1] = std::move(head);
  sets_[2] = std::move(brain);
}

eng::Vec2 PlayerCorpses::racerPosition() const {
  if (auto r = racer_.lock()) return {r->x, r->y};
  return {};
}

void PlayerCorpses::ready(Kind kind) {
  const int k = static_cast<int>(kind);
  // Without a frame set nothing is added, so addSpriteSet has to run before the first piece is
  // readied.
  if (cleaned_ || !sets_[k] || !bodyParts_) return;
  auto sprite = eng::newSprite(engine_.stage(), engine_.sprites(), nullptr, sets_[k]);
  sprite->xScale = sprite->yScale = kScale;
  sprite->prepare("head");
  const eng::Vec2 at = racerPosition();
  sprite->x = at.x;
  sprite->y = at.y;
  sprite->alpha = 0;

  eng::BodyDef def;
  def.type = eng::BodyType::Dynamic;
  def.positionPx = at;
  eng::FixtureDef f = eng::FixtureDef::circle(kRadius[k]);
  f.densityKgPerM2 = 0.6;
  f.friction = 1;
  f.bounce = 0.2;
  f.filter = filter_;
  const eng::BodyId body = owner_.createBody(def, std::span<const eng::FixtureDef>(&f, 1));
  bodyParts_->insert(sprite);
  if (body) engine_.physics().bind(body, sprite);
  lists_[k].push_back({sprite, body, false});
}

void PlayerCorpses::drop(Kind kind) {
  const int k = static_cast<int>(kind);
  if (cleaned_) return;
  // The newest piece not yet shown; one is made when none is waiting.
  if (lists_[k].empty() || lists_[k].back().shown) ready(kind);
  // Checked again because ready() may have returned without adding a piece.
  if (lists_[k].empty() || lists_[k].back().shown) return;
  Piece& piece = lists_[k].back();
  eng::Vec2 at = racerPosition();
  if (kind == Kind::Head) at = {at.x, at.y - 15};
  if (kind == Kind::Brain) at = {at.x + 8, at.y - 15};
  auto& physics = engine_.physics();
  piece.shown = true;
  piece.sprite->alpha = 1;
  piece.sprite->x = at.x;
  piece.sprite->y = at.y;
  if (piece.body) {
    // The hidden body has been moving on its own since it was readied, so both place and speed are
    // reset.
    physics.setPositionPx(piece.body, at);
    physics.setVelocityPxPerS(piece.body, {0, 0});
    physics.setSleepingAllowed(piece.body, false);  // wakes it
    physics.setSleepingAllowed(piece.body, true);
    if (kind == Kind::Head) {
      // Only a head is thrown: sideways between -15 and 15, and upwards between 15 and 60, as
      // negative y points up.
      const double across = static_cast<double>(random_.between(-kThrowStrength / 2, kThrowStrength / 2));
      const double up = static_cast<double>(random_.between(-2 * kThrowStrength, -15));
      physics.applyForceAtCentreN(piece.body, {across, up});
    }
  }
}

void PlayerCorpses::startedCleanNow() {
  if (cleaned_) return;
  cleaned_ = true;
  owner_.cancelAll();  // every piece's body
  for (auto& list : lists_) {
    for (Piece& p : list)
      if (p.sprite) p.sprite->removeSelf();
    list.clear();
  }
}

}  // namespace game

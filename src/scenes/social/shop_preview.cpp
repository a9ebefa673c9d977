/*
 * Draws the shop's figure part by part and sends trail particles out behind it. drawPart replaces
 * one sprite and restores the stacking; showItem and showSelection are built on it. A trail item
 * draws nothing at once: its index is stored, and trailRule starts or stops the timer that calls
 * emit.
 */
#include "scenes/social/shop_preview.h"

#include <algorithm>

namespace game {

ShopPreview::ShopPreview(eng::Engine& engine, CreateSprite& createSprite, eng::Group& view)
    : engine_(engine), createSprite_(createSprite), view_(view), owner_(engine) {}

// The flag expires before the members go, so a tween callback that still runs knows not to touch
// this object.
ShopPreview::~ShopPreview() { alive_.reset(); }

void ShopPreview::place(AvatarSprite& sprite, double y) const {
  sprite.x = kX;
  sprite.y = y;
  sprite.xScale = sprite.yScale = kScale;
  sprite.setTimeScale(kTimeScale);
  sprite.name = "shopPreview";
}

// The last part lifted ends on top: boots over hat over body, with the particles behind them all.
void ShopPreview::stack() {
  for (const AvatarSpritePtr* part : {&body_, &hat_, &boots_})
    if (*part) (*part)->toFront();
}

void ShopPreview::drawPart(int category, int index) {
  switch (category) {
    case 1:
      if (body_) body_->removeSelf();
      body_ = createSprite_.changeSpriteAvatar(index, &view_, kSlot);
      place(*body_, kBodyY);
      body_->play();
      break;
    case 2:
      if (hat_) hat_->removeSelf();
      hat_ = createSprite_.changeSpriteHat(index, &view_, kSlot);
      place(*hat_, kHatY);
      for (const AvatarSpritePtr& s : {body_, hat_})  // the two start their cycles together
        if (s) {
          s->prepare("normal");
          s->play();
        }
      break;
    case 3:
      trail_ = index;
      trailRule();
      break;
    case 4:
      if (boots_) boots_->removeSelf();
      boots_ = createSprite_.changeSpriteBoots(index, &view_, kSlot);
      place(*boots_, kBodyY);
      boots_->play();
      break;
    default: break;
  }
  stack();
}

// The chosen category is not drawn again from the selection, which would replace the item being
// shown. The hat comes last because drawing it restarts the body's cycle together with its own.
void ShopPreview::showItem(int category, int index, const AvatarSelection& selection) {
  drawPart(category, index);
  if (selection.size() != 4) return;
  if (category != 4) drawPart(4, selection[3]);
  if (category != 2) drawPart(2, selection[1]);
}

void ShopPreview::showSelection(const AvatarSelection& selection) {
  if (selection.size() != 4) return;
  showItem(1, selection[0], selection);
  drawPart(2, selection[1]);
  drawPart(3, selection[2]);
  drawPart(4, selection[3]);
}

// Particles already in flight finish their way; only new ones stop.
void ShopPreview::stop() {
  trail_ = 0;
  owner_.cancel(emitter_);
}

void ShopPreview::trailRule() {
  if (trail_ == lastTrail_) return;  // an unchanged trail keeps its rhythm
  lastTrail_ = trail_;
  owner_.cancel(emitter_);
  dropParticles();  // they show the sheet the next particle's sheet replaces
  // Index 1 or less means no trail, so no timer starts.
  if (trail_ > 1) emitter_ = owner_.after(kParticleMs, [this] { emit(); }, 0);
}

void ShopPreview::emit() {
  AvatarSpritePtr p = createSprite_.changeSpriteItem(trail_, &view_, kSlot);
  if (!p) return;
  eng::Random& random = engine_.runtime().cosmetic();
  p->setFrame(static_cast<int>(random.between(1, 5)));
  p->x = kX;
  p->y = kBodyY + static_cast<double>(random.between(-20, 20));
  p->xScale = p->yScale = kParticleScale;
  p->name = "shopParticle";
  stack();
  // The fade starts where the first move ends (a tween reads its start values when it is made).
  std::weak_ptr<AvatarSprite> weak = p;
  eng::TweenSpec first;
  // Particles drift from x 290 to 236 in 200 ms, then to 180 in 500 ms while fading, so they slow
  // down.
  first.x = 236;
  first.timeMs = 200;
  std::weak_ptr<bool> alive = alive_;
  first.onComplete = [this, weak, alive] {
    auto s = weak.lock();
    if (alive.expired() || !s || s->removed()) return;
    eng::TweenSpec fade;
    fade.x = 180;
    fade.alpha = 0;
    fade.timeMs = 500;
    fade.onComplete = [weak] {
      if (auto f = weak.lock(); f && !f->removed()) f->removeSelf();
    };
    owner_.tween(*s, fade);
  };
  owner_.tween(*p, first);
  particles_.push_back(p);
}

size_t ShopPreview::particles() {
  // The list only holds weak pointers, so finished particles are cleared out before counting.
  std::erase_if(particles_, [](const std::weak_ptr<AvatarSprite>& w) {
    auto s = w.lock();
    return !s || s->removed();
  });
  return particles_.size();
}

// Removed sprites are also recognised by the tween callbacks, which then do nothing.
void ShopPreview::dropParticles() {
  for (const auto& w : particles_)
    if (auto s = w.lock(); s && !s->removed()) s->removeSelf();
  particles_.clear();
}

}  // namespace game

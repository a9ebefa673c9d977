#include "scenes/social/avatar_preview.h"

#include <algorithm>

#include "avatar/accessories.h"

namespace game {

AvatarPreview::AvatarPreview(eng::Engine& engine, CreateSprite& createSprite, const Accessories& accessories,
                             eng::Group& view, PreviewPlacement placement)
    : engine_(engine),
      createSprite_(createSprite),
      accessories_(accessories),
      view_(view),
      placement_(placement),
      owner_(engine) {}

AvatarPreview::~AvatarPreview() {
  // The view may already be gone: only the trail's timer ends here; particles in flight finish
  // their glide and fade on their own.
  owner_.cancel(particleTimer_);
}

int AvatarPreview::indexOf(int value) const {
  return value >= 100 ? accessories_.getItem(value).item : std::max(value, 1);
}

void AvatarPreview::place(AvatarSprite& sprite, double y) const {
  sprite.x = placement_.x;
  sprite.y = y;
  sprite.xScale = sprite.yScale = placement_.scale;
  sprite.setTimeScale(placement_.timeScale);
}

void AvatarPreview::replace(AvatarSpritePtr& slot, AvatarSpritePtr made, double y) {
  slot = std::move(made);
  if (slot) place(*slot, y);
}

void AvatarPreview::drawPart(ItemCategory category, int index) {
  const int slot = placement_.slot;
  switch (category) {
    case ItemCategory::Avatar:
      // The old sprite goes first, so the cache may release its sheet.
      if (body_) body_->removeSelf();
      replace(body_, createSprite_.changeSpriteAvatar(index, &view_, slot), placement_.y);
      if (body_) body_->play();
      break;
    case ItemCategory::Hat:
      if (hat_) hat_->removeSelf();
      replace(hat_, createSprite_.changeSpriteHat(index, &view_, slot), placement_.y - placement_.hatRise);
      // Body and hat start their cycles together.
      for (AvatarSprite* s : {body_.get(), hat_.get()}) {
        if (!s) continue;
        s->prepare("normal");
        s->play();
      }
      break;
    case ItemCategory::Item:
      trailIndex_ = indexOf(index);
      trailRule();
      break;
    case ItemCategory::Boots:
      if (boots_) boots_->removeSelf();
      replace(boots_, createSprite_.changeSpriteBoots(index, &view_, slot), placement_.y);
      if (boots_) boots_->play();
      break;
  }
  stack();
}

void AvatarPreview::showItem(ItemCategory category, int index, const AvatarSelection& selection) {
  drawPart(category, index);
  const bool whole = selection.size() == 4;
  if (category != ItemCategory::Boots) drawPart(ItemCategory::Boots, whole ? selection[3] : 1);
  if (category != ItemCategory::Hat) drawPart(ItemCategory::Hat, whole ? selection[1] : 1);
}

void AvatarPreview::showSelection(const AvatarSelection& selection) {
  // A selection that isn't four entries is drawn as the first of each list.
  const AvatarSelection s = selection.size() == 4 ? selection : AvatarSelection{1, 1, 1, 1};
  showItem(ItemCategory::Avatar, s[0], s);
  drawPart(ItemCategory::Hat, s[1]);
  drawPart(ItemCategory::Item, s[2]);
  drawPart(ItemCategory::Boots, s[3]);
}

void AvatarPreview::showEntry(const AvatarSelection& selection) {
  const AvatarSelection s = selection.size() == 4 ? selection : AvatarSelection{1, 1, 1, 1};
  drawPart(ItemCategory::Avatar, s[0]);
  drawPart(ItemCategory::Hat, s[1]);
  drawPart(ItemCategory::Item, s[2]);
  drawPart(ItemCategory::Boots, s[3]);
}

void AvatarPreview::trailRule() {
  if (trailIndex_ == lastTrailIndex_) return;  // an unchanged trail keeps its rhythm
  lastTrailIndex_ = trailIndex_;
  owner_.cancel(particleTimer_);
  if (trailIndex_ > 1) particleTimer_ = owner_.after(kEmitMs, [this] { emit(); }, 0);
}

void AvatarPreview::emit() {
  prune();
  AvatarSpritePtr p = createSprite_.changeSpriteItem(trailIndex_, &view_, placement_.slot);
  if (!p) return;  // nothing was made for this index: nothing to draw
  auto& random = engine_.runtime().cosmetic();
  p->setFrame(static_cast<int>(random.between(1, kItemFrames)));
  const auto spread = static_cast<int64_t>(placement_.particleSpread);
  p->x = placement_.particleX;
  p->y = placement_.y + static_cast<double>(random.between(-spread, spread));
  p->xScale = p->yScale = placement_.particleScale;
  stack();

  // The fading glide starts where the first one ends (a tween reads its start values when it is
  // made). Both completions touch only the particle and the engine's tween set, so they are safe
  // whenever they run, also after the preview is gone; a removed particle's tweens are dropped.
  eng::TweenSpec glide;
  glide.x = placement_.particleX + placement_.particleFirstDx;
  glide.timeMs = kFirstGlideMs;
  glide.onComplete = [&tweens = engine_.tweens(), dx = placement_.particleSecondDx,
                      weak = std::weak_ptr<AvatarSprite>(p)] {
    auto s = weak.lock();
    if (!s || s->removed()) return;
    eng::TweenSpec fade;
    fade.x = s->x + dx;
    fade.alpha = 0;
    fade.timeMs = kFadeMs;
    fade.onComplete = [weak] {
      if (auto f = weak.lock(); f && !f->removed()) f->removeSelf();
    };
    tweens.to(*s, fade);
  };
  owner_.tween(*p, glide);
  particles_.push_back(p);
}

void AvatarPreview::stack() {
  for (AvatarSprite* s : {body_.get(), hat_.get(), boots_.get()})
    if (s && !s->removed() && s->parent() == &view_) s->toFront();
}

void AvatarPreview::prune() {
  std::erase_if(particles_, [](const std::weak_ptr<AvatarSprite>& w) {
    auto s = w.lock();
    return !s || s->removed();
  });
}

bool AvatarPreview::emitting() const { return static_cast<bool>(particleTimer_) && engine_.runtime().alive(particleTimer_); }

size_t AvatarPreview::liveParticles() const {
  return static_cast<size_t>(std::count_if(particles_.begin(), particles_.end(), [](const auto& w) {
    auto s = w.lock();
    return s && !s->removed();
  }));
}

void AvatarPreview::stop() {
  trailIndex_ = 0;
  lastTrailIndex_ = 0;
  owner_.cancel(particleTimer_);
}

void AvatarPreview::removeAll() {
  stop();
  owner_.cancelAll();
  for (auto& w : particles_)
    if (auto s = w.lock(); s && !s->removed()) s->removeSelf();
  particles_.clear();
  for (AvatarSpritePtr* s : {&body_, &hat_, &boots_}) {
    if (*s && !(*s)->removed()) (*s)->removeSelf();
    s->reset();
  }
}

}  // namespace game

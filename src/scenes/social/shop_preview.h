#pragma once
// The shop's figure: the animal's body, its head wearing the hat, its boots, and a trail of item
// particles drifting out behind it, all on sheet slot 0. Every redraw replaces its sprite, so the
// figure holds exactly three sprites besides the particles (at most four: one every 200 ms, each
// living 700 ms). Particles of a trail that is replaced go with it, so none draws a sheet the
// cache has let go.
#include <functional>
#include <memory>
#include <vector>

#include "avatar/create_sprite.h"
#include "engine/core/owner.h"

namespace game {

class ShopPreview {
 public:
  static constexpr double kX = 290, kBodyY = 120, kHatY = 108, kScale = 0.5, kTimeScale = 0.4;
  static constexpr double kParticleScale = 0.98;
  static constexpr int kParticleMs = 200, kSlot = 0;

  ShopPreview(eng::Engine& engine, CreateSprite& createSprite, eng::Group& view);
  ~ShopPreview();

  // One part for a category (1 animal, 2 hat, 3 trail item, 4 boots) and item index.
  void drawPart(int category, int index);
  // A part resting on the strip, shown with the selection's boots and hat.
  void showItem(int category, int index, const AvatarSelection& selection);
  void showSelection(const AvatarSelection& selection);
  void stop();

  const AvatarSpritePtr& body() const { return body_; }
  const AvatarSpritePtr& hat() const { return hat_; }
  const AvatarSpritePtr& boots() const { return boots_; }
  size_t particles();  // still in flight
  int trailIndex() const { return trail_; }

 private:
  eng::Engine& engine_;
  CreateSprite& createSprite_;
  eng::Group& view_;
  eng::Owner owner_;
  AvatarSpritePtr body_, hat_, boots_;
  int trail_ = 1, lastTrail_ = 1;
  eng::TimerId emitter_;
  std::vector<std::weak_ptr<AvatarSprite>> particles_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  void place(AvatarSprite& sprite, double y) const;
  void stack();
  void trailRule();
  void emit();
  void dropParticles();
};

}  // namespace game

#pragma once
// The avatar preview: one figure (body, head wearing the hat, boots) with a trail of item
// particles drifting out behind it, drawn into a scene's view from one sheet slot. The rankings
// show it in slot 1 beside the details of an entry; the shop shows it in slot 0 while the player
// tries items on. The two differ only in their placement.
//
// Trail rule: when the trail index changes, the particle timer (if any) is cancelled and, for an
// index above 1 ("Nothing" is 1), a new repeating 200 ms timer emits one particle per tick; the
// same index again leaves the running timer alone, so an unchanged trail keeps its rhythm. A
// particle shows one random frame of the item sheet (not animated), glides left along the
// placement's path and fades out; it is removed when the fade ends. Particles still in flight
// when the trail changes keep drawing the sheet they were made from (a sprite holds its sheet).
//
// Every redraw replaces its sprite (the old one is removed first, so the cache may release its
// sheet), and the parts are then raised body, hat, boots above everything in the view, so every
// particle lies beneath the figure. Timers and tweens belong to the preview and end with it.
#include <memory>
#include <vector>

#include "avatar/create_sprite.h"
#include "data/records.h"
#include "engine/core/owner.h"
#include "engine/engine.h"

namespace game {

struct PreviewPlacement {
  int slot = 1;                  // sheet slot of the sheet cache
  double x = 100, y = 178;       // body and boots
  double hatRise = 12;           // the hat stands this far above the point
  double scale = 0.5;            // body, hat and boots
  double timeScale = 0.4;        // their animation speed
  double particleX = 100;        // where particles start
  double particleFirstDx = -54;  // first glide: this far in 200 ms
  double particleSecondDx = -56; // then, 200 ms after emission, this far in 500 ms while fading
  double particleSpread = 20;    // random whole offset from -spread to spread on y
  double particleScale = 0.98;

  static PreviewPlacement ranking() { return {}; }
  static PreviewPlacement shop() {
    PreviewPlacement p;
    p.slot = 0;
    p.x = p.particleX = 290;
    p.y = 120;
    return p;
  }
};

class AvatarPreview {
 public:
  static constexpr int kEmitMs = 200;
  static constexpr int kFirstGlideMs = 200;
  static constexpr int kFadeMs = 500;  // starts when the first glide ends, 200 ms after emission
  static constexpr int kItemFrames = 5;

  AvatarPreview(eng::Engine& engine, CreateSprite& createSprite, const Accessories& accessories, eng::Group& view,
                PreviewPlacement placement);
  ~AvatarPreview();  // stops the trail; call removeAll() first to take the figure off the view
  AvatarPreview(const AvatarPreview&) = delete;
  AvatarPreview& operator=(const AvatarPreview&) = delete;

  // Draws one part for a category and item index (an id of 100 or more is read as its index):
  // Avatar replaces the body (and makes its animal the one the other parts dress); Hat replaces
  // the hat and restarts body and hat together; Item sets the trail index and runs the trail
  // rule; Boots replaces the boots. Then the parts are stacked body, hat, boots.
  void drawPart(ItemCategory category, int index);
  // The shop's resting item: drawPart(category, index), then the selection's boots unless the
  // category is Boots, then the selection's hat unless it is Hat.
  void showItem(ItemCategory category, int index, const AvatarSelection& selection);
  // showItem(Avatar, animal), then hat, item and boots of the selection.
  void showSelection(const AvatarSelection& selection);
  // Avatar, hat, item and boots of the selection, in that order (the rankings' details).
  void showEntry(const AvatarSelection& selection);
  // The trail index becomes 0 and the particle timer is cancelled; particles in flight finish.
  void stop();
  // stop(), then the figure and every particle are removed at once (before the sheet cache
  // releases the slot's sheets).
  void removeAll();

  // Read by tests and by the scenes.
  int trailIndex() const { return trailIndex_; }
  bool emitting() const;
  size_t liveParticles() const;
  const AvatarSpritePtr& body() const { return body_; }
  const AvatarSpritePtr& hat() const { return hat_; }
  const AvatarSpritePtr& boots() const { return boots_; }
  const PreviewPlacement& placement() const { return placement_; }

 private:
  eng::Engine& engine_;
  CreateSprite& createSprite_;
  const Accessories& accessories_;
  eng::Group& view_;
  PreviewPlacement placement_;
  eng::Owner owner_;
  AvatarSpritePtr body_, hat_, boots_;
  std::vector<std::weak_ptr<AvatarSprite>> particles_;
  int trailIndex_ = 1, lastTrailIndex_ = 1;
  eng::TimerId particleTimer_;

  int indexOf(int value) const;
  void place(AvatarSprite& sprite, double y) const;
  void replace(AvatarSpritePtr& slot, AvatarSpritePtr made, double y);
  void trailRule();
  void emit();
  void stack();
  void prune();
};

}  // namespace game

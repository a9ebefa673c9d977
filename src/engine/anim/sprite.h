#pragma once
// Sprites: display objects that show one frame of a frame set at a time and play its sequences.
//
// A sprite holds only playback state; its frame set (and through it the sheet) is shared.
// Drawing a frame: the frame's box is placed by the sprite's anchor (by default its middle lies
// at the sprite's position, so odd sizes give half pixels) and the picture is drawn at its own
// size at the frame's colour-rectangle corner inside the box; the rest of the box is empty. A
// change of frame keeps the anchor point where it is, whatever the new box's size.
//
// Playback: `prepare` shows a sequence's first frame without playing; `play` resumes, or
// restarts a sequence that has ended; when the last pass ends the sprite stays on the
// sequence's last frame, stops, and its `onEnd` is called once after every sprite of the frame
// has stepped (the listener may remove the sprite or start another sequence). A sprite that has
// never been prepared shows frame 1 of its set. Time is the frame clock's, scaled per sprite.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/sprite_sheet.h"
#include "engine/core/runtime.h"
#include "engine/display/display_object.h"

namespace eng {

class SpriteClock;

class Sprite : public DisplayObject {
 public:
  static constexpr double kMinTimeScale = 0.05, kMaxTimeScale = 20;

  Sprite(Stage& stage, SpriteClock& clock, FrameSetPtr set);

  // The current frame's box.
  double width() const override;
  double height() const override;
  void draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const override;

  // False (with a console line, nothing changed) when the set has no such sequence.
  bool prepare(std::string_view sequence);
  // Without a prepared sequence: plays the set's first sequence.
  void play();
  void pause();
  // The k-th frame of the current sequence (of the set when none is prepared), bounded to it;
  // also while paused. Playing goes on from there.
  void setFrame(int k);

  bool isPlaying() const { return playing_; }
  const std::string& sequence() const { return seq_.name; }  // empty before any prepare
  // The 1-based frame within the current sequence (within the set before any prepare).
  int frame() const { return index_ + 1; }
  // The sheet frame shown.
  int sheetFrame() const;
  const SheetFrame& currentFrame() const { return set_->sheet()->frame(sheetFrame()); }

  // Clamped to [0.05, 20]; a value that isn't finite is ignored.
  void setTimeScale(double scale);
  double timeScale() const { return timeScale_; }

  const FrameSetPtr& frameSet() const { return set_; }

  // Called once each time a sequence has played its passes.
  std::function<void(Sprite& sprite, const std::string& sequence)> onEnd;

 private:
  friend class SpriteClock;
  SpriteClock& clock_;
  FrameSetPtr set_;
  Sequence seq_;             // a copy; `hasSeq_` says whether one is prepared
  bool hasSeq_ = false;
  int index_ = 0;            // 0-based frame within the sequence (or the set)
  double t_ = 0;             // scaled ms into the sequence
  double last_ = 0;          // clock time of the last step
  double timeScale_ = 1;
  bool playing_ = false;
  bool ended_ = false;
  bool watched_ = false;

  // Advances to `nowMs`; true when the sequence ended in this step.
  bool step(double nowMs);
  void updateIndex();
};

// Steps every playing sprite once a frame, in the engine's animation phase. Sprites sign up when
// they start playing and are held weakly: a sprite that is gone, removed or stopped drops out.
class SpriteClock {
 public:
  explicit SpriteClock(Runtime& rt) : rt_(rt) {}
  SpriteClock(const SpriteClock&) = delete;
  SpriteClock& operator=(const SpriteClock&) = delete;

  void update();
  double now() const { return rt_.now(); }
  size_t watchedCount() const { return sprites_.size(); }

 private:
  friend class Sprite;
  Runtime& rt_;
  std::vector<std::weak_ptr<DisplayObject>> sprites_;
  void watch(Sprite& sprite);
};

// Makes a sprite over `set`, inserted on top of `parent` when one is given.
std::shared_ptr<Sprite> newSprite(Stage& stage, SpriteClock& clock, Group* parent, FrameSetPtr set);

}  // namespace eng

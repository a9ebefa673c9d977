/*
 * Turns elapsed clock time into a frame index and draws that frame from a shared sheet. Starting
 * playback stamps the clock time and signs the sprite up with the clock; each clock update then
 * adds the scaled time since the last stamp and derives the index from the total. Width, height
 * and drawing read the index afresh, so a frame change needs no further step. Pausing only clears
 * a flag, and the next clock update drops the sprite from the list.
 */
#include "engine/anim/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/display/stage.h"

namespace eng {

namespace {
// Frame times are sums of 1000/30 ms steps; this keeps an exact boundary from landing a hair short.
constexpr double kEpsilonMs = 1e-6;
}  // namespace

Sprite::Sprite(Stage& stage, SpriteClock& clock, FrameSetPtr set)
    : DisplayObject(stage), clock_(clock), set_(std::move(set)) {
  // Drawing and sizing dereference the set and its sheet without a check, so both must exist from
  // here on.
  if (!set_ || !set_->sheet()) {
    std::fprintf(stderr, "sprite: made without a frame set; showing a placeholder box\n");
    set_ = std::make_shared<FrameSet>(placeholderSheet(1), 1, 1);
  }
}

double Sprite::width() const { return currentFrame().spriteSourceSize.width; }
double Sprite::height() const { return currentFrame().spriteSourceSize.height; }

// The index is relative: with a sequence starting at sheet frame 5, index 2 shows sheet frame 7.
int Sprite::sheetFrame() const { return (hasSeq_ ? seq_.first : set_->first()) + index_; }

void Sprite::draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const {
  const SpriteSheet& sheet = *set_->sheet();
  const SheetFrame& f = currentFrame();
  if (sheet.placeholder()) {
    canvas.rect(world, f.spriteSourceSize.width, f.spriteSourceSize.height, 0, Color{1, 0, 1, 0.35}, Color{1, 0, 1, 1}, 2, style);
    return;
  }
  // Mirroring example: in a box 100 wide, a picture 30 wide at x 10 moves to 100 - 10 - 30 = 60.
  const SheetRect& t = f.textureRect;
  // A mirrored sprite mirrors the picture's place in the box too; the picture itself is mirrored
  // by the style.
  const double px = style.flipX ? f.spriteSourceSize.width - f.spriteColorRect.x - t.width : f.spriteColorRect.x;
  const SourceRect src{double(t.x), double(t.y), double(t.width), double(t.height)};
  canvas.image(sheet.imagePath(), world * Affine::translate(px, f.spriteColorRect.y), t.width, t.height, style,
               &src);
}

bool Sprite::prepare(std::string_view name) {
  const Sequence* s = set_->sequence(name);
  if (!s) {
    std::fprintf(stderr, "sprite: no sequence \"%.*s\" in the frame set\n", int(name.size()), name.data());
    return false;
  }
  seq_ = *s;
  hasSeq_ = true;
  t_ = 0;
  index_ = 0;
  ended_ = false;
  // Stopping here makes a later play() take a new time stamp, so time before it isn't charged to
  // the new sequence.
  playing_ = false;
  return true;
}

void Sprite::play() {
  if (!hasSeq_) {
    if (set_->sequences().empty()) {
      std::fprintf(stderr, "sprite: play without any sequence in the frame set\n");
      return;
    }
    prepare(set_->sequences().front().name);
  }
  if (ended_) {
    t_ = 0;
    ended_ = false;
    updateIndex();
  }
  // Stamping again while playing would lose the time since the last step.
  if (playing_) return;
  playing_ = true;
  // Without this stamp the first step would also count the time spent paused.
  last_ = clock_.now();
  clock_.watch(*this);
}

void Sprite::pause() { playing_ = false; }

void Sprite::setFrame(int k) {
  if (!hasSeq_) {
    index_ = std::clamp(k, 1, set_->count()) - 1;
    return;
  }
  index_ = std::clamp(k, 1, seq_.count) - 1;
  // Puts the time at the frame's start: frame 3 of 4 in 1000 ms gives 500 ms. It lies in the first
  // pass, so a sequence with a loop count has its passes counted afresh.
  t_ = index_ * seq_.timeMs / seq_.count;
  ended_ = false;
  last_ = clock_.now();
}

void Sprite::setTimeScale(double scale) {
  if (!std::isfinite(scale)) return;
  timeScale_ = std::clamp(scale, kMinTimeScale, kMaxTimeScale);
}

void Sprite::updateIndex() {
  if (!hasSeq_) return;
  const double time = seq_.timeMs;
  // Time within the current pass: with 4 frames in 1000 ms, 1250 ms leaves 250 ms, which is index
  // 1. The result can be a hair below zero at a boundary; the epsilon below and the clamp absorb
  // that.
  const double within = t_ - std::floor((t_ + kEpsilonMs) / time) * time;
  const int i = static_cast<int>(std::floor((within + kEpsilonMs) * seq_.count / time));
  index_ = std::clamp(i, 0, seq_.count - 1);
}

bool Sprite::step(double nowMs) {
  if (!playing_ || !hasSeq_) return false;
  // A clock reading earlier than the last one counts as no time, so playback can't run backwards.
  const double dt = std::max(0.0, nowMs - last_);
  last_ = nowMs;
  t_ += dt * timeScale_;
  const double time = seq_.timeMs;
  // With a loop count the time runs on across passes: two passes of 1000 ms end at 2000. The last
  // index is set directly because updateIndex() would wrap that time to the first frame.
  if (seq_.loops > 0 && t_ + kEpsilonMs >= seq_.loops * time) {
    t_ = seq_.loops * time;
    index_ = seq_.count - 1;
    playing_ = false;
    ended_ = true;
    return true;
  }
  if (seq_.loops == 0 && t_ >= time) t_ = std::fmod(t_, time);  // keeps the time small for ever
  updateIndex();
  return false;
}

// ---- SpriteClock

void SpriteClock::watch(Sprite& sprite) {
  // A sprite paused and resumed between two updates is still listed; a second entry would step it
  // twice.
  if (sprite.watched_) return;
  std::weak_ptr<DisplayObject> w = sprite.weak_from_this();
  if (w.expired()) {
    std::fprintf(stderr, "sprite: a sprite not held by a shared pointer can't play\n");
    sprite.playing_ = false;
    return;
  }
  sprite.watched_ = true;
  sprites_.push_back(std::move(w));
}

void SpriteClock::update() {
  const double now = rt_.now();
  std::vector<std::shared_ptr<DisplayObject>> ended;
  const size_t n = sprites_.size();
  std::vector<std::weak_ptr<DisplayObject>> keep;
  keep.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::shared_ptr<DisplayObject> o = sprites_[i].lock();
    if (!o) continue;
    auto& s = static_cast<Sprite&>(*o);
    if (o->removed()) s.playing_ = false;
    if (s.step(now)) ended.push_back(o);
    // The flag must be cleared together with the entry, or a later play() would not sign the
    // sprite up again.
    if (s.playing_) keep.push_back(sprites_[i]);
    else s.watched_ = false;
  }
  // The new list is in place before listeners run, so a sprite they start is added to it and not
  // overwritten.
  sprites_ = std::move(keep);
  // End events after every sprite has stepped; each sprite is held for its listener's call, so
  // the listener may remove it, drop it or start another sequence.
  for (auto& o : ended) {
    auto& s = static_cast<Sprite&>(*o);
    if (!s.onEnd) continue;
    auto listener = s.onEnd;  // the listener may replace itself
    listener(s, s.seq_.name);
  }
}

// The shared pointer made here is what lets the clock hold the sprite weakly.
std::shared_ptr<Sprite> newSprite(Stage& stage, SpriteClock& clock, Group* parent, FrameSetPtr set) {
  auto s = std::make_shared<Sprite>(stage, clock, std::move(set));
  if (parent) parent->insert(s);
  return s;
}

}  // namespace eng

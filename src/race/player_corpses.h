#pragma once
// `playerCorpses`: the pieces a killed racer leaves on the track (a brain after a blade, a head
// after a trap or a ninja, a skull after lightning). Each kind always has a hidden piece made in
// advance: a small loose body that falls and rests on the track, invisible. A drop moves the
// newest hidden piece of its kind to the racer and shows it, so a drop never waits for a body to
// be built. Pieces stay for the rest of the race.
//
// One store a racer, made with it. After `startedCleanNow` every operation does nothing, so a
// drop or readying still scheduled by a timer touches nothing that was removed. The pieces'
// bodies belong to the store's Owner: they go with the store, cleaned or not.
#include <memory>
#include <vector>

#include "engine/core/owner.h"
#include "engine/engine.h"
#include "race/race_random.h"

namespace game {

class PlayerCorpses {
 public:
  enum class Kind { Skull, Head, Brain };
  static constexpr double kScale = 0.24;
  static constexpr int kThrowStrength = 30;

  // `newCorpsParts`: pieces go into `bodyParts` and are placed at `racer`'s position. `filter` is
  // the power-up filter: pieces rest on track elements and racers pass through them.
  PlayerCorpses(eng::Engine& engine, std::shared_ptr<eng::Group> bodyParts, std::weak_ptr<eng::DisplayObject> racer,
                eng::CollisionFilter filter, RaceRandom& random);
  ~PlayerCorpses();
  PlayerCorpses(const PlayerCorpses&) = delete;
  PlayerCorpses& operator=(const PlayerCorpses&) = delete;

  // The skull, head and brain frame sets; each shows its one-frame sequence "head".
  void addSpriteSet(eng::FrameSetPtr skull, eng::FrameSetPtr head, eng::FrameSetPtr brain);

  void readySkull() { ready(Kind::Skull); }
  void readyHead() { ready(Kind::Head); }
  void readyBrain() { ready(Kind::Brain); }
  void dropSkull() { drop(Kind::Skull); }
  void dropHead() { drop(Kind::Head); }
  void dropBrain() { drop(Kind::Brain); }

  // Marks the store cleaned and removes every piece with its body.
  void startedCleanNow();
  bool cleaned() const { return cleaned_; }

  struct Piece {
    std::shared_ptr<eng::Sprite> sprite;
    eng::BodyId body;
    bool shown = false;
  };
  // In the order readied; the newest is the last.
  const std::vector<Piece>& pieces(Kind kind) const { return lists_[static_cast<int>(kind)]; }

 private:
  eng::Engine& engine_;
  std::shared_ptr<eng::Group> bodyParts_;
  std::weak_ptr<eng::DisplayObject> racer_;
  eng::CollisionFilter filter_;
  RaceRandom& random_;
  eng::FrameSetPtr sets_[3];
  std::vector<Piece> lists_[3];
  bool cleaned_ = false;
  eng::Owner owner_;

  void ready(Kind kind);
  void drop(Kind kind);
  eng::Vec2 racerPosition() const;
};

}  // namespace game

#pragma once
// `impactModule`: the wrapper of the second rewarded-video package (network B). It starts the
// package once with the running platform's game id, keeps the availability the package reports,
// follows each video through its phases (show requested, playing, closed), reports a video
// watched to its end to the server and can hide a video that is still playing.
#include <memory>

#include "ads/video_network.h"
#include "engine/services/rewarded_video.h"

namespace game {

class ImpactModule final : public VideoWrapper {
 public:
  static constexpr int kId = 2;
  enum Phase { Idle = 0, ShowRequested = 1, Playing = 2, Closed = 3 };

  // `loaded` is the app context's `impactLoaded`: set at the first init (in the simulator too).
  ImpactModule(VideoServices services, eng::IVideoNetworkB& package, bool& loaded);
  ~ImpactModule() override;

  void init(double chance) override;
  void setCallback(VideoCallback callback) override { callback_ = std::move(callback); }
  void show(bool mute) override;
  bool checkIfVideoAvailable() override { return loaded_ && available_; }
  void disableVideo() override { available_ = false; }
  void closeVideo() override;
  int getId() const override { return kId; }
  double getChanceForVideo() const override { return chance_; }

  Phase phase() const { return phase_; }

 private:
  VideoServices services_;
  eng::IVideoNetworkB& package_;
  bool& loaded_;
  double chance_ = 0;
  bool available_ = false;
  bool watched_ = false;
  Phase phase_ = Idle;
  VideoCallback callback_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  void onStatus(eng::VideoBStatus status);
  void emit(const char* event);
};

}  // namespace game

#pragma once
// `vungleModule`: the wrapper of the first rewarded-video package (network A). It starts the
// package with the running platform's app id, keeps the availability the package reports, plays
// a video with or without sound, and reports a video watched to its end to the server. The
// package reports by platform: on Android the full play is reported as it happens, on iOS only
// once the video view has closed.
#include <memory>

#include "ads/video_network.h"
#include "engine/services/rewarded_video.h"

namespace game {

class VungleModule final : public VideoWrapper {
 public:
  static constexpr int kId = 1;

  // `loaded` is the app context's `vungleLoaded`: set once the package reports its start.
  VungleModule(VideoServices services, eng::IVideoNetworkA& package, bool& loaded);
  ~VungleModule() override;

  // Until the package reports its start, every init starts it again (never in the simulator).
  void init(double chance) override;
  void setCallback(VideoCallback callback) override { callback_ = std::move(callback); }
  void show(bool mute) override;
  bool checkIfVideoAvailable() override;
  void disableVideo() override { available_ = false; }
  void closeVideo() override {}  // the package offers no way to close its video
  int getId() const override { return kId; }
  double getChanceForVideo() const override { return chance_; }

  bool watchedInFull() const { return watched_; }

 private:
  VideoServices services_;
  eng::IVideoNetworkA& package_;
  bool& loaded_;
  double chance_ = 0;
  bool available_ = false;
  bool watched_ = false;
  VideoCallback callback_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  void onStatus(eng::VideoAStatus status);
  void emit(const char* event);
};

}  // namespace game

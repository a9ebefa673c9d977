#pragma once
// `videoModule`: the rewarded-video chooser. It tells whether either network has a video, picks
// one network and starts its video, cuts off a video view that never closes, and passes the
// networks' events on to the one screen that listens.
//
// A network whose chance is exactly 1 is preferred whenever it has a video, for the rest of the
// run; otherwise two available networks are drawn between by the first network's chance, from
// the game's random generator. Shows less than 2 s apart (by whole wall-clock seconds, counted
// from the chooser's creation too) are ignored. A video view that closes within 12 s of its show
// counts as a failed video: its network is offered again only once its package reports a video.
#include <memory>

#include "ads/video_network.h"
#include "engine/core/owner.h"

namespace game {

class VideoModule {
 public:
  static constexpr int kDebounceSeconds = 2;
  static constexpr int kCloseTimerMs = 70000;
  static constexpr int kFailedCloseSeconds = 12;

  // Gives its event handler to both wrappers. `videoLoaded` is the app context's field.
  VideoModule(eng::Engine& engine, VideoWrapper& first, VideoWrapper& second, bool& videoLoaded);
  ~VideoModule();
  VideoModule(const VideoModule&) = delete;
  VideoModule& operator=(const VideoModule&) = delete;

  void showVideo(bool mute);
  bool isVideoAvailable();
  // The screen's handler, or none.
  void setCallback(VideoCallback callback) { callback_ = std::move(callback); }
  bool hasCallback() const { return static_cast<bool>(callback_); }

  int currentNetwork() const { return current_; }  // 0 until a video was started

 private:
  eng::Engine& engine_;
  VideoWrapper& first_;
  VideoWrapper& second_;
  bool& videoLoaded_;
  eng::Owner owner_;
  VideoCallback callback_;
  bool preferFirst_ = false, preferSecond_ = false;
  bool firstAvailable_ = false, secondAvailable_ = false;
  eng::TimerId closeTimer_;
  int64_t lastShow_ = 0;
  int current_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  int64_t wallSeconds() const;
  VideoWrapper* network(int id);
  void onEvent(const std::string& event);
};

}  // namespace game

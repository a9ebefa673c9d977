#pragma once
// What the rewarded-video chooser asks of each network wrapper, and what the wrappers need from
// the app. Events travel as short texts: "videoClose" (a video view closed), "abortedVideo" (a
// video was closed before its end) and, from the chooser, "noVideo" (nothing to show).
#include <functional>
#include <string>

#include "data/config.h"
#include "engine/engine.h"

namespace game {

using VideoCallback = std::function<void(const std::string& event)>;

// What the wrappers use of the app. All outlive them.
struct VideoServices {
  eng::Engine& engine;
  const Config& config;        // the networks' app and game ids
  const bool& isAndroid;
  const bool& isSimulator;     // no package is started in the simulator
  std::function<void()> viewedWholeVideo;  // reports a video watched to its end to the server
};

class VideoWrapper {
 public:
  virtual ~VideoWrapper() = default;
  // Stores the chance (a value that is not a finite number counts as 0) and starts the package.
  virtual void init(double chance) = 0;
  virtual void setCallback(VideoCallback callback) = 0;
  virtual void show(bool mute) = 0;
  virtual bool checkIfVideoAvailable() = 0;
  virtual void disableVideo() = 0;
  virtual void closeVideo() = 0;
  virtual int getId() const = 0;
  virtual double getChanceForVideo() const = 0;  // 0 until init
};

// A chance as the login reply's video configuration carries it: a finite number, else 0.
double videoChance(double value);

}  // namespace game

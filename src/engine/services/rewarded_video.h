#pragma once
// The two rewarded-video packages, as the game uses them, each with a local stand-in that behaves
// like the package (everything it reports arrives later, on the loop, at the handler given to
// start) and that tests script and read back. No app or game id is ever printed.
//
// Network A: started with an app id; reports that it has started and whether a video is ready;
// answers an availability query; plays a video with or without sound and reports whether it was
// played to its end, then that the view closed.
//
// Network B: started with a game id and options; reports whether videos are available; shows a
// video with or without sound (optionally without its offer screen), reports its start, its
// completion or skip, and its close; hides a video that is playing.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/owner.h"

namespace eng {

// What the next shows of a stand-in do. Unscripted shows play for the default time to their end.
struct VideoShowScript {
  bool full = true;   // played to its end (else stopped part-way by the player)
  bool hold = false;  // keeps playing until finishShow() (or a hide, network B)
  int playMs = -1;    // how long it plays; -1: the stand-in's default
};

struct VideoShowRecord {
  bool mute = false;
  bool offerScreen = false;  // network B only
  bool played = false;       // the package actually started a video for this request
};

// ---- Network A -------------------------------------------------------------------------------

enum class VideoAStatus {
  Started,       // the package is running
  VideoReady,    // a video can be played
  NoVideo,       // no video can be played
  PlayedToEnd,   // the video just played ran to its end
  PlayedInPart,  // the video just played was stopped before its end
  ViewClosed,    // the video view closed (after PlayedToEnd or PlayedInPart)
};
using VideoAHandler = std::function<void(VideoAStatus)>;

class IVideoNetworkA {
 public:
  virtual ~IVideoNetworkA() = default;
  // Reports Started once it runs (a start while starting or started only replaces the handler).
  virtual void start(std::string_view appId, VideoAHandler handler) = 0;
  // Whether a video can be played now; false before the package has started.
  virtual bool isVideoAvailable() = 0;
  // Plays a video, muted when `mute`; nothing happens when none is available or one is playing.
  virtual void playVideo(bool mute) = 0;
};

class LocalVideoNetworkA final : public IVideoNetworkA {
 public:
  explicit LocalVideoNetworkA(Runtime& rt);

  void start(std::string_view appId, VideoAHandler handler) override;
  bool isVideoAvailable() override;
  void playVideo(bool mute) override;

  // --- scripting ---
  void setLatencyMs(int ms) { latencyMs_ = ms; }   // start and availability reports
  void setPlayMs(int ms) { playMs_ = ms; }         // default length of a video (30000 ms)
  void setStartFails(bool fails) { startFails_ = fails; }  // starts never report Started
  // A video is ready (true) or not; a running package reports the change.
  void setAvailable(bool available);
  void completeNextShow(bool full) { scripts_.push_back({full, false, -1}); }
  void scriptNextShow(VideoShowScript script) { scripts_.push_back(script); }
  // Ends the video playing now: to its end (true) or stopped by the player (false).
  void finishShow(bool full);

  // --- reading back ---
  bool started() const { return started_; }
  const std::string& appId() const { return appId_; }
  int startCalls() const { return startCalls_; }
  bool playing() const { return playing_; }
  const std::vector<VideoShowRecord>& shows() const { return shows_; }
  size_t pendingEvents() const { return deliveries_.liveTimers(); }

 private:
  std::string appId_;
  VideoAHandler handler_;
  bool starting_ = false, started_ = false, startFails_ = false, available_ = false, playing_ = false;
  int latencyMs_ = 0, playMs_ = 30000, startCalls_ = 0;
  std::deque<VideoShowScript> scripts_;
  std::vector<VideoShowRecord> shows_;
  TimerId end_;
  Owner deliveries_;

  void tell(std::vector<VideoAStatus> statuses);  // from inside a delivery
  void end(bool full);
};

// ---- Network B -------------------------------------------------------------------------------

enum class VideoBStatus {
  CampaignsAvailable,  // videos can be shown
  FetchFailed,         // no videos could be fetched
  VideoStarted,
  VideoCompleted,      // the video ran to its end
  VideoSkipped,        // the player skipped it
  Closed,              // the video view closed (also after a hide)
};
using VideoBHandler = std::function<void(VideoBStatus)>;

struct VideoBOptions {
  bool debugMode = false;
  bool testMode = false;
  bool allowWebViews = true;
};

class IVideoNetworkB {
 public:
  virtual ~IVideoNetworkB() = default;
  virtual void start(std::string_view gameId, const VideoBOptions& options, VideoBHandler handler) = 0;
  // Shows a video, muted when `mute`; a request while no video is available or one is playing
  // starts nothing (and reports nothing).
  virtual void show(bool mute, bool offerScreen) = 0;
  // Takes a playing video away: Closed, without VideoCompleted.
  virtual void hide() = 0;
};

class LocalVideoNetworkB final : public IVideoNetworkB {
 public:
  explicit LocalVideoNetworkB(Runtime& rt);

  void start(std::string_view gameId, const VideoBOptions& options, VideoBHandler handler) override;
  void show(bool mute, bool offerScreen) override;
  void hide() override;

  // --- scripting ---
  void setLatencyMs(int ms) { latencyMs_ = ms; }  // start, availability and video start
  void setPlayMs(int ms) { playMs_ = ms; }        // default length of a video (30000 ms)
  void setAvailable(bool available);
  void completeNextShow(bool full) { scripts_.push_back({full, false, -1}); }
  void scriptNextShow(VideoShowScript script) { scripts_.push_back(script); }
  void finishShow(bool full);

  // --- reading back ---
  bool started() const { return started_; }
  const std::string& gameId() const { return gameId_; }
  const VideoBOptions& options() const { return options_; }
  bool playing() const { return playing_; }
  int hideCalls() const { return hideCalls_; }
  const std::vector<VideoShowRecord>& shows() const { return shows_; }
  size_t pendingEvents() const { return deliveries_.liveTimers(); }

 private:
  std::string gameId_;
  VideoBOptions options_;
  VideoBHandler handler_;
  bool started_ = false, available_ = false, playing_ = false;
  int latencyMs_ = 0, playMs_ = 30000, hideCalls_ = 0;
  std::deque<VideoShowScript> scripts_;
  std::vector<VideoShowRecord> shows_;
  TimerId begin_, end_;
  Owner deliveries_;

  void tell(std::vector<VideoBStatus> statuses);  // from inside a delivery
  void stop(std::vector<VideoBStatus> statuses);  // the playing video ends with these reports
};

}  // namespace eng

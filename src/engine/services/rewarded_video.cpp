/*
 * Plays two video packages on timers: calls change state or queue a delivery, and the handler is
 * told from inside deliveries, through tell() and tellEach(). started_, available_ and playing_
 * decide whether a request starts a video, and a script decides its length and ending. Network A
 * keeps playing_ set until the end is delivered; network B clears it as soon as a video is hidden
 * or finished by hand.
 */
#include "engine/services/rewarded_video.h"

namespace eng {

namespace {

// Scripts are used in the order they were queued, one per show that starts.
// completeNextShow(false) leaves playMs at -1, so with the default length its partial end comes
// after 30000 ms.
VideoShowScript nextScript(std::deque<VideoShowScript>& scripts, int defaultPlayMs) {
  VideoShowScript s;
  if (!scripts.empty()) {
    s = scripts.front();
    scripts.pop_front();
  }
  if (s.playMs < 0) s.playMs = defaultPlayMs;
  return s;
}

// Calls the handler once for each status, in order, stopping when a call destroyed the package.
template <class Handler, class Status>
void tellEach(const Handler& handler, const std::vector<Status>& statuses, const Owner& deliveries) {
  // handler refers to a member of the package, so once a call has destroyed the package the loop
  // must leave before reading it again.
  auto life = deliveries.life();
  for (Status s : statuses) {
    Handler h = handler;  // the handler may replace itself (a new start) while it runs
    if (h) h(s);
    if (life.expired()) return;
  }
}

}  // namespace

// ---- Network A -------------------------------------------------------------------------------

LocalVideoNetworkA::LocalVideoNetworkA(Runtime& rt) : deliveries_(rt) {}

void LocalVideoNetworkA::start(std::string_view appId, VideoAHandler handler) {
  ++startCalls_;
  appId_ = appId;
  handler_ = std::move(handler);
  if (started_ || starting_) return;
  if (startFails_ || appId.empty()) return;  // never reports its start; the caller may try again
  starting_ = true;
  deliveries_.after(latencyMs_, [this] {
    starting_ = false;
    started_ = true;
    std::vector<VideoAStatus> out{VideoAStatus::Started};
    // available_ is read at delivery, so a setAvailable(true) made during the latency yields one
    // VideoReady, right after Started.
    if (available_) out.push_back(VideoAStatus::VideoReady);
    tell(out);
  });
}

void LocalVideoNetworkA::setAvailable(bool available) {
  if (available == available_) return;
  available_ = available;
  if (!started_) return;  // reported with the start
  deliveries_.after(latencyMs_, [this, available] {
    tell({available ? VideoAStatus::VideoReady : VideoAStatus::NoVideo});
  });
}

bool LocalVideoNetworkA::isVideoAvailable() { return started_ && available_ && !playing_; }

void LocalVideoNetworkA::playVideo(bool mute) {
  // Recorded before the checks, so a refused request stays in shows_ with played false and uses up
  // no script.
  shows_.push_back({mute, false, false});
  if (!started_ || !available_ || playing_) return;
  shows_.back().played = true;
  playing_ = true;
  VideoShowScript s = nextScript(scripts_, playMs_);
  if (s.hold) return;
  end_ = deliveries_.after(s.playMs, [this, full = s.full] {
    // Cleared before end(), because the handler may call playVideo() and store a new timer here,
    // which a later reset would lose.
    end_ = {};
    end(full);
  });
}

void LocalVideoNetworkA::finishShow(bool full) {
  if (!playing_) return;
  deliveries_.cancel(end_);
  end_ = deliveries_.after(0, [this, full] {
    end_ = {};
    end(full);
  });
}

void LocalVideoNetworkA::end(bool full) {
  // Cleared before the reports, so a handler can play the next video on PlayedToEnd; ViewClosed
  // for the old one still follows.
  playing_ = false;
  tell({full ? VideoAStatus::PlayedToEnd : VideoAStatus::PlayedInPart, VideoAStatus::ViewClosed});
}

void LocalVideoNetworkA::tell(std::vector<VideoAStatus> statuses) { tellEach(handler_, statuses, deliveries_); }

// ---- Network B -------------------------------------------------------------------------------

LocalVideoNetworkB::LocalVideoNetworkB(Runtime& rt) : deliveries_(rt) {}

void LocalVideoNetworkB::start(std::string_view gameId, const VideoBOptions& options, VideoBHandler handler) {
  gameId_ = gameId;
  options_ = options;
  handler_ = std::move(handler);
  if (started_) return;
  if (gameId.empty()) {
    // Without a game id the package can't fetch anything.
    deliveries_.after(latencyMs_, [this] { tell({VideoBStatus::FetchFailed}); });
    return;
  }
  // Set at once, unlike in network A, so show() works during the latency if videos are available.
  started_ = true;
  deliveries_.after(latencyMs_, [this] {
    tell({available_ ? VideoBStatus::CampaignsAvailable : VideoBStatus::FetchFailed});
  });
}

void LocalVideoNetworkB::setAvailable(bool available) {
  if (available == available_) return;
  available_ = available;
  if (!started_) return;
  deliveries_.after(latencyMs_, [this, available] {
    tell({available ? VideoBStatus::CampaignsAvailable : VideoBStatus::FetchFailed});
  });
}

void LocalVideoNetworkB::show(bool mute, bool offerScreen) {
  shows_.push_back({mute, offerScreen, false});
  if (!started_ || !available_ || playing_) return;
  shows_.back().played = true;
  playing_ = true;
  VideoShowScript s = nextScript(scripts_, playMs_);
  begin_ = deliveries_.after(latencyMs_, [this] {
    begin_ = {};
    tell({VideoBStatus::VideoStarted});
  });
  if (s.hold) return;
  // Counted from the same moment as begin_: with latency 50 and playMs 1000, the start is reported
  // at 50 ms and the end at 1050 ms.
  end_ = deliveries_.after(latencyMs_ + s.playMs, [this, full = s.full] {
    end_ = {};
    playing_ = false;
    tell({full ? VideoBStatus::VideoCompleted : VideoBStatus::VideoSkipped, VideoBStatus::Closed});
  });
}

void LocalVideoNetworkB::hide() {
  ++hideCalls_;
  if (!playing_) return;
  // Taken away before it began, the video never reports its start.
  deliveries_.cancel(begin_);
  stop({VideoBStatus::Closed});
}

void LocalVideoNetworkB::finishShow(bool full) {
  if (!playing_) return;
  std::vector<VideoBStatus> out;
  // A begin_ timer still alive means the start has not been reported, so finishShow(false) then
  // sends VideoStarted, VideoSkipped and Closed in one delivery.
  if (deliveries_.alive(begin_)) out.push_back(VideoBStatus::VideoStarted);
  deliveries_.cancel(begin_);
  out.push_back(full ? VideoBStatus::VideoCompleted : VideoBStatus::VideoSkipped);
  out.push_back(VideoBStatus::Closed);
  stop(std::move(out));
}

void LocalVideoNetworkB::stop(std::vector<VideoBStatus> statuses) {
  deliveries_.cancel(end_);
  playing_ = false;
  deliveries_.after(0, [this, statuses = std::move(statuses)] { tell(statuses); });
}

void LocalVideoNetworkB::tell(std::vector<VideoBStatus> statuses) { tellEach(handler_, statuses, deliveries_); }

}  // namespace eng

#pragma once
// `networkStatus`: records whether the device is on a mobile-data link (`wifiOn` false), which
// decides whether rewarded videos are set up and offered. The social link asks it on every
// connect attempt.
#include "engine/net/net.h"

namespace game {

class NetworkStatus {
 public:
  // `wifiOn` is the app context's flag; both outlive this module.
  NetworkStatus(eng::Net& net, bool& wifiOn) : net_(net), wifiOn_(wifiOn) {}

  // Reads the connection type now: false on mobile data, true otherwise.
  void checkStatus() { wifiOn_ = !net_.isMobile(); }

 private:
  eng::Net& net_;
  bool& wifiOn_;
};

}  // namespace game

#pragma once
// When the social link reads what the server sends. A probe line is a friend list of one friend
// with a name of its own: the messaging layer stores it and hands it to no screen, so the store
// shows, frame by frame, which line the link has read last. The link reads one line a poll tick,
// so the read times are the tick times of its receive interval.
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/database.h"
#include "engine/testing/harness.h"
#include "support/social_server.h"

namespace twtest {

// Sends `count` probe lines on connection `conn` now, then runs frames until all are read or `ms`
// have passed. Gives the time of the first frame that shows each line read, counted from `fromMs`
// and rounded to a tenth of a millisecond. The answer ends at the first line not seen: one still
// unread when the time is up, or one read in the same frame as the line after it.
inline std::vector<double> probeReadTimes(eng::Harness& h, SocialServer& server, const game::Database& db,
                                          double fromMs, int count, double ms, size_t conn = 0) {
  static int serial = 0;  // no probe shares a name with one sent before it
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) {
    names.push_back("probe" + std::to_string(++serial));
    server.sendLine(conn, {{"m", "c"}, {"f", {{std::to_string(9000 + k), names.back()}}}});
  }
  std::vector<double> reads;
  const double end = h.now() + ms;
  while (h.now() + 1e-6 < end && reads.size() < names.size()) {
    h.frames(1);
    const auto friends = db.getFriends();
    if (friends.size() == 1 && friends[0].username == names[reads.size()])
      reads.push_back(std::round((h.now() - fromMs) * 10) / 10);
  }
  return reads;
}

}  // namespace twtest

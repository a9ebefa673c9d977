#pragma once
// `puLightning`: the storm darkens this device's screen at once (whoever used it); 500 ms later the
// strike reaches every racer ahead of the user, however far, and every racer less than 480 px
// behind it, never the user, among the racers whose hits this device decides.
#include <memory>
#include <string>
#include <vector>

#include "race/power_up_object.h"

namespace game {

class PuLightning final : public PowerUpObject {
 public:
  static constexpr int kStrikeMs = 500;
  static constexpr double kReachBehind = 480;

  // `new` (user, this device's user name, racers).
  static std::shared_ptr<PuLightning> create(const PowerUpEnv& env, int user,
                                             const std::string& username, Racers& racers);

  bool struck() const { return struck_; }

 private:
  int user_ = 0;
  std::string username_;
  bool practice_ = false;
  bool struck_ = false;
  // The racers as they were at the use, by racer index; each is held weakly, so a strike after
  // the race was torn down finds them gone.
  struct Entry {
    std::weak_ptr<Player> racer;
    bool present = false;  // false: a hole in the list
  };
  std::vector<Entry> racers_;

  void strike();
};

}  // namespace game

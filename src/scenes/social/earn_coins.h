#pragma once
// `earnCoins`, the daily challenges: the player's challenges with their rewards and progress, the
// coin balance and the time left until new challenges come. One row may be a sponsored video,
// offered only on Wi-Fi and only while a network has a video (at the reply, or at the checks two
// and three seconds after it); the video layer itself reports a video watched to its end. The
// scene is discarded whenever it is left; every event, check or timer that comes after reaches
// nobody.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/social/social_kit.h"
#include "ui/back_key.h"
#include "engine/native/alerts.h"

namespace game {

class Button;
class ListView;
struct CommReply;

class EarnCoins final : public eng::Scene {
 public:
  static constexpr int kCheckMs = 1000, kChecks = 3, kFallbackMs = 1000, kCountdownMs = 1000;

  explicit EarnCoins(AppContext& app);
  ~EarnCoins() override;

  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // The countdown text for a number of minutes ("2h 4m").
  static std::string countdownText(int64_t minutes);
  // One row's content, as the list draws it (for tests too).
  std::shared_ptr<eng::Group> drawRow(const nlohmann::json& row);

 private:
  AppContext& app_;
  eng::Owner sceneOwner_;
  eng::Owner visitOwner_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::vector<nlohmann::json> shown_, full_;
  std::optional<int64_t> minutesLeft_;
  double lastStep_ = 0;
  bool builtSinceReply_ = false;
  bool leaving_ = false;

  std::shared_ptr<ListView> list_;
  std::vector<std::shared_ptr<Button>> videoButtons_;
  eng::TimerId checks_, fallback_, countdown_;
  eng::AlertId alert_;

  std::shared_ptr<eng::Rect> cream_;
  std::shared_ptr<eng::Image> background_, coinIcon_;
  std::shared_ptr<eng::Text> title_, loading_, coinText_, newChallenges_, timeText_;
  std::shared_ptr<Button> home_;
  BackKey backKey_;

  void onSocialReply(const CommReply& reply);
  void offerVideo();
  void availabilityCheck();
  void onFallback();
  void onVideoEvent(const std::string& event);
  void onVideoTap();
  bool holdsVideoRow() const;
  void dropVideoRow();
  void buildList();
  void disarmList();
  void countdownStep();
  void showAlert(const std::string& key);
  void leave();
};

}  // namespace game

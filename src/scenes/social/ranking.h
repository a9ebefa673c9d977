#pragma once
// `ranking`: the three high-score lists of the social server (weekly, among friends, top), each
// with the player's own entry pinned as its first row, and a details panel with the statistics
// and an animated avatar preview of the entry last chosen. The weekly tab also shows the week's
// prizes and the time left. The friends and top tabs open with the first weekly own entry.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "engine/scene/scene.h"
#include "scenes/social/social_kit.h"
#include "ui/back_key.h"

namespace game {

class Accessories;
class AvatarPreview;
class Button;
class ListView;
class LoadingAnimation;
struct CommReply;

// One entry of a list as the screen reads it. Wrong types read as absent: the name "", the
// statistics 0, an avatar not of four whole numbers 1, 1, 1, 1 (ids become indices).
struct RankingRow {
  std::string username;              // plain text
  std::string rating;                // as shown at the row's right end
  std::array<int64_t, 5> stats{};    // wins, games, kills, deaths, suicides
  AvatarSelection avatar{1, 1, 1, 1};
};

namespace ranking {
// Reads one entry; none when it is not an object.
std::optional<RankingRow> readEntry(const nlohmann::json& entry, const Accessories& accessories);
// wins x 10000 / max(games, 1) in whole numbers, written with at most two decimals, trailing
// zeros and a bare point dropped: 2 of 3 -> "66.66", 29 of 100 -> "29", 0 of 0 -> "0".
std::string winPercentage(int64_t wins, int64_t games);
// Minutes left as "Dd Hh Mm" of their absolute value (a fraction cut off).
std::optional<std::string> timeLeft(const nlohmann::json& t);
// A prize line: none for a tier without a type; else the text and the image beside it ("" for
// none). Type and value may be numbers or their texts.
struct PrizeLine {
  std::string text, image;
};
std::optional<PrizeLine> prizeLine(const nlohmann::json& tier);
// The star tier of a numbered position on the weekly tab (0: none).
int starTier(size_t position);
}  // namespace ranking

class Ranking final : public eng::Scene {
 public:
  enum class Tab { Weekly = 0, Friends = 1, Top = 2 };
  static constexpr int kArmMs = 200, kPollMs = 50, kRetries = 3;
  static constexpr double kListX = 230;
  static constexpr double kTabSlack = 2;     // the tab's touch area reaches this far below its label
  static constexpr double kTimeLeftY = 20;   // the time left, on the weekly tab's plate

  explicit Ranking(AppContext& app);
  ~Ranking() override;
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // Read by tests.
  Tab tab() const { return tab_; }
  const std::shared_ptr<ListView>& list() const { return list_; }
  const AvatarPreview* preview() const { return preview_.get(); }
  std::vector<std::string> prizeTexts() const;
  std::string timeLeftText() const;
  std::string detailsName() const;
  std::vector<std::string> statLines() const;  // games, wins, kills, deaths, suicides as shown
  std::vector<eng::Vec2> statPositions() const;
  std::string messageText() const;
  bool tabsOpen() const { return tabsOpen_; }
  int retriesLeft() const { return retries_; }

 private:
  struct Board {
    std::vector<RankingRow> rows;  // the reply's list, the own entry at its head when pinned
    bool pinned = false;
    std::optional<RankingRow> own;
  };

  AppContext& app_;
  eng::Owner visit_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<eng::Group> details_, weeklyBox_, prizes_;
  std::shared_ptr<eng::Image> listFrame_;
  std::array<std::shared_ptr<eng::Image>, 3> markers_;
  std::array<std::shared_ptr<eng::Text>, 3> tabLabels_;
  std::array<std::shared_ptr<eng::Rect>, 3> tabAreas_;  // each tab's touch area: marker and label
  std::shared_ptr<eng::Text> timeLeft_, name_;
  std::array<std::shared_ptr<eng::Text>, 5> stats_;
  std::shared_ptr<eng::Group> message_;
  std::shared_ptr<LoadingAnimation> spinner_;
  std::shared_ptr<Button> home_;
  std::shared_ptr<ListView> list_;
  std::unique_ptr<AvatarPreview> preview_;

  std::array<Board, 3> boards_;
  std::optional<RankingRow> current_;
  Tab tab_ = Tab::Weekly;
  int retries_ = kRetries;
  bool tabsOpen_ = false;
  bool leaving_ = false;
  std::weak_ptr<eng::Group> pressed_;
  BackKey backKey_;

  void buttonSound();
  void onSocialReply(const CommReply& reply);
  void onList(Tab tab, const nlohmann::json& r);
  void onTab(Tab tab);
  void setMarkers();
  // A tab's tap, on its marker and on its touch area alike.
  void setTabTap(Tab t, eng::TouchListener onTap);
  void buildList();
  std::shared_ptr<eng::Group> row(const nlohmann::json& data);
  void showDetails(const RankingRow& entry);
  void showMessage(const std::string& text);
  void drawWeeklyBox(const nlohmann::json& prizes, const nlohmann::json& t);
  void raise();
  void leave();
};

}  // namespace game

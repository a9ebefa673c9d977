#pragma once
// `marketplace`: the accessory shop and avatar editor. The player browses the four categories of
// the catalogue on a snapping strip, tries every item on the preview, equips an owned item by
// letting the strip rest on it, and buys the others with coins. Each visit asks for the owned
// items and the balance; leaving sends the new avatar when it changed and always rebuilds the own
// avatar's sheets. The scene is discarded whenever it is left.
//
// Coins are 64-bit end to end. The shop edits the app's cached selection in place; when a login
// reply replaces that record during the visit, the shop keeps editing its own and at exit writes
// it into the record the store then holds, so every reader ends up with one avatar.
#include <array>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "avatar/accessories.h"
#include "engine/core/owner.h"
#include "scenes/social/social_kit.h"
#include "ui/back_key.h"

namespace game {

class Button;
class Carousel;
struct CommReply;
class AvatarPreview;

class Marketplace final : public eng::Scene {
 public:
  explicit Marketplace(AppContext& app);
  ~Marketplace() override;

  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // The strip records of a category, for the given owned lists (both picture forms; the golden
  // fox only when owned).
  static std::vector<nlohmann::json> stripRecords(Accessories& accessories, int category, int animal,
                                                  const OwnedItems& owned, bool goldenFoxOwned);

 private:
  AppContext& app_;
  eng::Owner sceneOwner_;
  eng::Owner visitOwner_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::shared_ptr<AvatarSelection> selection_;  // the record being edited
  AvatarSelection entry_;                       // the selection at build time
  int category_ = 1;
  int anchored_ = 1;
  OwnedItems owned_{};
  int64_t coins_ = 0;
  bool goldenFox_ = false;
  bool itemsShown_ = false;  // the owned-items reply of this visit has arrived
  bool armed_ = false;       // Buy and the tabs
  bool leaving_ = false;

  std::shared_ptr<Carousel> strip_;
  std::shared_ptr<eng::Image> leftBar_;
  std::array<std::shared_ptr<eng::Image>, 4> markers_{};
  std::array<std::shared_ptr<eng::Rect>, 4> tabs_{};
  std::shared_ptr<eng::Image> coinIcon_;
  std::shared_ptr<eng::Text> coinText_, nameText_, messageText_;
  std::shared_ptr<Button> buy_, home_;
  BackKey backKey_;
  std::unique_ptr<AvatarPreview> preview_;

  void installReplyHandler();
  void onSocialReply(const CommReply& reply);
  void onOwnedItems();
  void onBuyReply(const nlohmann::json& body);
  void readCaches();
  bool owns(int category, int index) const;
  void setBuyEnabled(bool enabled);
  void setBuyFromAnchored() { setBuyEnabled(!owns(category_, anchored_)); }
  void buildStrip();
  void onSettle(int index);
  void onTab(int category);
  void highlightTab(int category);
  void onBuy();
  void showMessage(const std::string& key);
  void showCoins();
  void showName(int category, int index);
  const std::vector<ProductEntry>& categoryList(int category);
  void leave();
};

}  // namespace game

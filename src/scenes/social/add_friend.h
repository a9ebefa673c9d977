#pragma once
// `addFriend`: sends a friend request to another player by user name and shows the server's
// answer. It is opened from the friends scene and from the host's lobby and always goes back to
// the scene it came from.
#include <memory>
#include <string>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "engine/native/text_field.h"
#include "engine/scene/scene.h"
#include "scenes/social/social_kit.h"
#include "ui/back_key.h"

namespace game {

class Button;
class LoadingAnimation;
struct CommReply;

class AddFriend final : public eng::Scene {
 public:
  static constexpr size_t kMaxNameBytes = 15;
  static constexpr int kArmMs = 200, kPollMs = 50;

  explicit AddFriend(AppContext& app);
  ~AddFriend() override;
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // The name as it is checked and sent: the field's text without white space.
  static std::string cleanName(const std::string& typed);

  // Read by tests.
  bool armed() const { return armed_; }
  const std::shared_ptr<eng::TextField>& field() const { return field_; }
  std::string message() const;
  bool busy() const;

 private:
  AppContext& app_;
  eng::Owner visit_;
  std::shared_ptr<eng::Image> background_;
  std::shared_ptr<eng::TextField> field_;
  std::shared_ptr<eng::Text> message_;
  std::shared_ptr<LoadingAnimation> spinner_;
  std::shared_ptr<Button> back_, add_;
  bool armed_ = false;
  bool leaving_ = false;
  BackKey backKey_;

  void installCallback();
  void onAdd();
  void onSocialReply(const CommReply& reply);
  void onFieldEvent(const eng::TextFieldEvent& e);
  void show(const std::string& key);
  void logEvent(const std::string& text);
  void goBack();
};

}  // namespace game

#pragma once
// `chatScene`: the chat of a custom-game lobby, opened over the lobby by its Chat button. Draws
// the chat line store's lines grouped by speaker in a scrolling area, newest in view, and sends a
// typed line of up to 100 bytes to the game server; a sent line shows when the server echoes it
// and the lobby stores it. The lobby behind keeps its link, receiver and watchdog. Back returns to
// the lobby; every visit is built anew from the store.
#include <memory>
#include <string>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/entry/menu_kit.h"
#include "engine/native/text_field.h"
#include "scenes/match/chat_data.h"

namespace game {

class Button;
class ScrollView;

class ChatScene final : public eng::Scene {
 public:
  static constexpr int kFieldBytes = 100;
  static constexpr size_t kLineBytes = 500;  // a longer line is shown cut, on a character boundary
  static constexpr int kColumns = 68;
  static constexpr double kTextSize = 18;
  // Where the first block goes. A block's first line is empty and its text hangs from the next
  // line step, so a start at -21 would put the first line above the area.
  static constexpr double kFirstOffset = 0;

  explicit ChatScene(AppContext& app);
  ~ChatScene() override;
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // For tests.
  bool keyboardLayout() const { return raised_; }
  size_t linesDrawn() const { return nextLine_ - 1; }
  ScrollView* area() const { return scroll_.get(); }
  double offset() const { return offset_; }

 private:
  AppContext& app_;
  eng::Owner visit_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<ScrollView> scroll_;
  std::shared_ptr<eng::Rect> behind_;
  std::shared_ptr<eng::Image> bar_, backdrop_;
  std::shared_ptr<eng::TextField> field_;
  std::shared_ptr<Button> back_, send_;
  std::shared_ptr<int> visitToken_;
  BackKey backKey_;
  size_t nextLine_ = 1;
  std::string lastSpeaker_;
  double offset_ = kFirstOffset;
  bool ready_ = false, raised_ = false, armed_ = false, leaving_ = false;

  void drawLines(const ChatLines& lines);
  void clearLines();
  void drawBlock(const std::string& text, double x, const eng::Color& colour);
  void setLayout(bool raised);
  void onInput(const eng::TextFieldEvent& e);
  void onSend();
  void leave();
  void arm(bool on);
};

}  // namespace game

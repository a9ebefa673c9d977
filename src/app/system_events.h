#pragma once
// The handler of system events (suspend, resume, exit), acting by the current scene's name, with
// the resume alert of the lobbies and the chat; and, on Android, the unhandled-error handler.
#include "context/app_context.h"

namespace game {

class SystemEvents {
 public:
  explicit SystemEvents(AppContext& app);
  ~SystemEvents();
  SystemEvents(const SystemEvents&) = delete;
  SystemEvents& operator=(const SystemEvents&) = delete;

  void install();  // the system-event handler, and on Android the unhandled-error handler
  bool installed() const { return static_cast<bool>(listener_); }
  void onSystemEvent(eng::SystemEvent e);

 private:
  AppContext& app_;
  eng::ListenerId listener_;
  bool errorHandler_ = false;
  eng::AlertId resumeAlert_;

  void suspend();
  void resume();
  void exit();
  void closeBothLinks();
  void closeSocialLink();
  void raiseResumeAlert();
  void answerResumeAlert();
  void uninstall();
};

}  // namespace game

#pragma once
// Leaving the scene on screen for another one and discarding it, with the custom-game lobby kept
// alive under the chat (or under add-friend over the host's lobby), which lives only for the way
// back to it.
#include <string>

#include "engine/scene/scene.h"

namespace game {

inline void goToDiscarding(eng::Scenes& scenes, const std::string& target, int fadeMs = 0) {
  const std::string left = scenes.current();
  const std::string under = scenes.previous();
  scenes.goTo(target, fadeMs);
  if (left.empty() || left == target) return;
  scenes.discard(left);
  const bool lobbyUnder = (left == "chatScene" && (under == "customplay" || under == "lobbyCustomPlay")) ||
                          (left == "addFriend" && under == "customplay");
  if (lobbyUnder && under != target) scenes.discard(under);
}

}  // namespace game

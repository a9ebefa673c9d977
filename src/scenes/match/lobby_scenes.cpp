/*
 * Registers the match lobbies and the chat under the names that scene changes use, each with a
 * factory that builds a new object.
 */
#include "scenes/match/lobby_scenes.h"

#include "scenes/match/chat_scene.h"
#include "scenes/match/customplay.h"
#include "scenes/match/lobby_custom_play.h"
#include "scenes/match/lobby_quick_play.h"
#include "scenes/match/lobby_singleplayer.h"

namespace game {

// The factories keep a reference to app, so it must outlive their use by the scene list.
void registerLobbyScenes(AppContext& app, eng::Scenes& scenes) {
  scenes.add("lobbyQuickPlay", [&app] { return std::make_unique<LobbyQuickPlay>(app); });
  scenes.add("chatScene", [&app] { return std::make_unique<ChatScene>(app); });
  scenes.add("customplay", [&app] { return std::make_unique<Customplay>(app); });
  scenes.add("lobbyCustomPlay", [&app] { return std::make_unique<LobbyCustomPlay>(app); });
  scenes.add("lobbySingleplayer", [&app] { return std::make_unique<LobbySingleplayer>(app); });
}

}  // namespace game

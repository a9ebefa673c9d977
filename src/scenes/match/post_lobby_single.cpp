/*
 * Routes the shared board's Home and back key to the main menu and Retry to the single-player
 * lobby through one leave path; an owner made at each entry holds the arming timer until exit.
 */
#include "scenes/match/post_lobby_single.h"

#include "ads/ad_module.h"
#include "avatar/create_sprite.h"

namespace game {

PostLobbySingle::PostLobbySingle(AppContext& app) : app_(app), board_(app, "postLobbySingle") {}

void PostLobbySingle::createScene(eng::Group& view) {
  board_.create(view, {[this] { leave("mainMenu"); }, [this] { leave("lobbySingleplayer"); },
                       [this] { leave("mainMenu"); }});
}

void PostLobbySingle::enterScene() {
  visit_ = std::make_unique<eng::Owner>(app_.engine);
  board_.enter(*visit_, false, {});  // the challenge banner is not consulted here
}

// The board is disarmed first, so a second tap can't start another change.
void PostLobbySingle::leave(const std::string& target) {
  board_.disarm();
  app_.engine.scenes().goTo(target);
  app_.engine.scenes().discard("postLobbySingle");
}

void PostLobbySingle::exitScene() {
  app_.adModule->hideAds();
  app_.createSprite->cleanSuperfluousSprites();
  board_.exit();
  visit_.reset();
}

}  // namespace game

/*
 * Runs the shop around three pieces of state: the open category, the anchored position on the
 * strip and the four-part selection. enterScene asks for the owned items, and the tabs and Buy
 * stay dead until that reply has filled the local copies, built the strip and armed them. After
 * that, a tab tap or the strip coming to rest moves the anchor and redraws the preview. A purchase
 * changes nothing on screen until its reply is handled. exitScene then brings the selection and
 * the store's record together.
 */
#include "scenes/social/marketplace.h"

#include <algorithm>

#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "net/comm.h"
#include "net/message_fields.h"
#include "net/tcp_social.h"
#include "scenes/social/avatar_preview.h"
#include "ui/gui.h"
#include "ui/table_view_horizontal.h"

namespace game {

namespace {

constexpr int kStripBottom = 264;
constexpr int kItemSize = 80;
const eng::Color kBuyDark = eng::Color::rgb(36, 20, 16);
const eng::Color kBuyPale = eng::Color::rgb(201, 180, 140);
// The centres are 60 apart, the height of a tab, so the tabs meet without gaps: the first covers
// 15 to 75, the second 75 to 135.
constexpr double kTabY[4] = {45, 105, 165, 225};

std::string pictureName(const ProductEntry& entry, int category, int index) {
  // In categories 2 to 4 the first entry is drawn as an empty picture whatever its key; the first
  // animal is a real picture.
  if (category != 1 && index == 1) return "transparent";
  return entry.key;  // animals: the short name; hats, items, boots: the sheet name
}

}  // namespace

Marketplace::Marketplace(AppContext& app)
    : app_(app), sceneOwner_(app.engine), visitOwner_(app.engine), backKey_(app.engine) {}

Marketplace::~Marketplace() { *alive_ = false; }

std::vector<nlohmann::json> Marketplace::stripRecords(Accessories& accessories, int category, int animal,
                                                      const OwnedItems& owned, bool goldenFoxOwned) {
  // Any category outside 2 to 4 gets the animals. Only the other three lists depend on the animal.
  const std::vector<ProductEntry>* list = &accessories.getAvatarList();
  if (category == 2) list = &accessories.getHatList(animal);
  if (category == 3) list = &accessories.getItemList(animal);
  if (category == 4) list = &accessories.getBootsList(animal);
  const auto& mine = owned[static_cast<size_t>(std::clamp(category, 1, 4) - 1)];
  std::vector<nlohmann::json> records;
  for (size_t k = 0; k < list->size(); ++k) {
    const ProductEntry& e = (*list)[k];
    const int index = static_cast<int>(k) + 1;
    // Only the entry at kAnimalCount can be left out, so the positions before it still equal the
    // catalogue indexes, which startAt in buildStrip counts on.
    if (category == 1 && index == Accessories::kAnimalCount && !goldenFoxOwned) continue;
    const bool bought = std::find(mine.begin(), mine.end(), e.id) != mine.end();
    // The suffix tells the two picture forms apart: for a key "crown", an owned entry loads
    // crown.png and an unowned one crownS.png.
    records.push_back({{"image", "images/gui/market/accessories/" + pictureName(e, category, index) +
                                     (bought ? ".png" : "S.png")},
                       {"price", e.price},
                       {"bought", bought},
                       {"index", index}});
  }
  return records;
}

void Marketplace::createScene(eng::Group& view) {
  view_ = &view;
  eng::Stage& stage = app_.engine.stage();
  const std::string& font = app_.gameDataTable.font;
  const double size = app_.localized->getFontSize();

  selection_ = app_.database->getAvatarData();
  // Later code indexes slots 0 to 3 without a check, so a record of any other size is reset here.
  // The write goes through the shared pointer and so reaches the cached record too.
  if (selection_->size() != 4) *selection_ = {1, 1, 1, 1};
  // A copy, not a second pointer: exitScene compares against it to detect a change, and onSettle
  // falls back to it when the strip rests on an unowned item.
  entry_ = *selection_;
  category_ = 1;
  anchored_ = app_.accessories->toItemIndex(1, (*selection_)[0]);

  auto background = stage.newImage(&view, "images/gui/background/marketPlace.png", 380, 320);
  background->x = 290;
  background->y = 160;
  background->name = "marketBackground";
  leftBar_ = stage.newImage(&view, "images/gui/background/marketLeftBar.png", 100, 320);
  leftBar_->x = 50;
  leftBar_->y = 160;
  leftBar_->name = "marketLeftBar";

  for (int k = 0; k < 4; ++k) {
    markers_[k] = stage.newImage(&view, k < 2 ? "images/gui/market/categorySelected.png"
                                              : "images/gui/market/categorySelected_.png",
                                 100, 60);
    markers_[k]->x = 50;
    markers_[k]->y = kTabY[k];
    markers_[k]->name = "marketTabMarker" + std::to_string(k + 1);
    tabs_[k] = stage.newRect(&view, 50, kTabY[k], 100, 60);
    tabs_[k]->alpha = 0;
    // The rectangle is fully transparent and would not take taps without this flag.
    tabs_[k]->isHitTestable = true;
    tabs_[k]->name = "marketTab" + std::to_string(k + 1);
    std::weak_ptr<bool> alive = alive_;
    const int category = k + 1;
    tabs_[k]->onTap = [this, alive, category](const eng::TouchEvent&) {
      if (alive.expired()) return false;
      onTab(category);
      return true;
    };
  }
  highlightTab(1);

  coinIcon_ = stage.newImage(&view, "images/gui/extra/coin.png", 24, 24);
  coinIcon_->x = 122;
  coinIcon_->y = 18;
  coinIcon_->name = "marketCoinIcon";
  coinText_ = stage.newText(&view, "", 138, 18, font, size);
  coinText_->anchorX = 0;
  coinText_->name = "marketCoins";

  nameText_ = stage.newText(&view, "", 290, 276, font, size);
  nameText_->name = "marketItemName";
  messageText_ = stage.newText(&view, app_.localized->get("Loading"), 230, 302, font, size);
  messageText_->name = "marketMessage";

  std::weak_ptr<bool> alive = alive_;
  ButtonOptions buy;
  buy.image = "images/gui/button/buy.png";
  buy.over = "images/gui/button/buyOver.png";
  buy.width = 110;
  buy.height = 50;
  buy.x = 420;
  buy.y = app_.gameDataTable.backButton.y;
  buy.displayGroup = &view;
  ButtonLabel label(app_.localized->get("Buy"));
  label.size = 35;
  label.languageSizes = {{"fr", 23}, {"es", 22}, {"ja", 25}, {"de", 25}};
  label.color[0] = 36;
  label.color[1] = 20;
  label.color[2] = 16;
  buy.text = label;
  buy.onRelease = [this, alive](const ButtonEvent&) {
    if (!alive.expired()) onBuy();
    return true;
  };
  buy_ = app_.gui->newButton(buy);
  buy_->name = "buyButton";
  // Ownership is unknown until the first reply, so Buy starts hidden; onOwnedItems decides whether
  // it appears.
  setBuyEnabled(false);

  ButtonOptions home = bottomLeftButton(app_, view, "images/gui/button/home.png", "images/gui/button/homeOver.png");
  home.onRelease = [this, alive](const ButtonEvent&) {
    if (!alive.expired()) leave();
    return true;
  };
  home_ = app_.gui->newButton(home);
  home_->name = "homeButton";

  preview_ = std::make_unique<AvatarPreview>(app_.engine, *app_.createSprite, *app_.accessories, view,
                                             PreviewPlacement::shop());
  // Installed before enterScene sends its request, so the owned-items reply finds the handler in
  // place.
  installReplyHandler();
}

void Marketplace::enterScene() {
  leaving_ = false;
  // Polls at 50 during the visit; exitScene calls this without an argument to return to the
  // default.
  app_.tcpSocial->setReceiveInterval(50);
  app_.comm->getMyItems();
  std::weak_ptr<bool> alive = alive_;
  backKey_.install([this] { leave(); });
  visitOwner_.after(200, [this] {
    // The player may have left within the 200 ms, and Home and the back key must not come alive
    // for another scene.
    if (app_.engine.scenes().current() != "marketplace") return;
    home_->addListener();
    backKey_.arm();
  });
}

void Marketplace::exitScene() {
  // The record the store holds now: a login reply during the visit may have replaced it.
  std::shared_ptr<AvatarSelection> cached = app_.database->getAvatarData();
  // Worked out before the store's record is overwritten below, since the two would be equal
  // afterwards.
  const bool replaced = cached && cached.get() != selection_.get() && *cached != *selection_;
  // Resting on owned hat 3 turns {1,1,1,1} into {1,3,1,1}, which is sent. With no change by the
  // player, a replacement record of {2,1,1,1} also causes a send, because it disagrees with the
  // selection kept here.
  if (*selection_ != entry_ || replaced) app_.comm->setAvatarData(*selection_);
  if (cached && cached.get() != selection_.get()) *cached = *selection_;
  app_.createSprite->updateAvatar(*selection_);

  app_.tcpSocial->setReceiveInterval();
  preview_->stop();
  if (strip_) strip_->cleanUp();

  armed_ = false;
  buy_->removeListener();
  home_->removeListener();
  backKey_.remove();
  visitOwner_.cancelAll();
  app_.comm->setCallback([](const CommReply&) {});
}

void Marketplace::destroyScene() {
  *alive_ = false;
  strip_.reset();
  if (preview_) preview_->removeAll();
  preview_.reset();
  sceneOwner_.cancelAll();
}

void Marketplace::installReplyHandler() {
  std::weak_ptr<bool> alive = alive_;
  app_.comm->setCallback([this, alive](const CommReply& reply) {
    // Both tests matter: the lock fails once the scene object is gone, and the value is false once
    // destroyScene has run on an object that still exists.
    if (auto a = alive.lock(); a && *a) onSocialReply(reply);
  });
}

void Marketplace::onSocialReply(const CommReply& reply) {
  // The handler can be called while another scene is current; such replies are dropped here.
  if (!reply.social() || app_.engine.scenes().current() != "marketplace") return;
  const auto code = fields::text(reply.body, "m");
  if (code == "n" && fields::list(reply.body, "p")) onOwnedItems();
  else if (code == "o" && (fields::member(reply.body, "a") != nullptr)) onBuyReply(reply.body);
}

void Marketplace::readCaches() {
  owned_ = app_.database->getItems();
  coins_ = app_.database->getMoney();
  const auto& animals = owned_[0];
  goldenFox_ = std::find(animals.begin(), animals.end(), 199) != animals.end();
}

bool Marketplace::owns(int category, int index) const {
  // The owned lists hold item ids while the strip works in positions, so the position is
  // translated before the search.
  const int id = app_.accessories->getItemId(category, index);
  const auto& list = owned_[static_cast<size_t>(std::clamp(category, 1, 4) - 1)];
  return std::find(list.begin(), list.end(), id) != list.end();
}

void Marketplace::onOwnedItems() {
  // Comes first because the Buy state and the strip records below are both computed from owned_.
  readCaches();
  setBuyFromAnchored();
  buildStrip();
  preview_->showSelection(*selection_);
  showName(1, app_.accessories->toItemIndex(1, (*selection_)[0]));
  showCoins();
  messageText_->isVisible = false;
  itemsShown_ = true;
  // A repeated owned-items reply refreshes the screen but must not add the Buy listener a second
  // time.
  if (app_.engine.scenes().current() == "marketplace" && !armed_) {
    armed_ = true;
    buy_->addListener();
  }
}

void Marketplace::onBuyReply(const nlohmann::json& body) {
  if (!itemsShown_) return;  // the caches have it; the screen waits for the owned items
  readCaches();
  showCoins();
  const auto result = fields::integer(body, "a");
  if (result == 1) {
    if (auto id = fields::integer(body, "itemId")) {
      // The item is equipped in its own category, whatever the tab and the strip show now.
      const ItemInfo info = app_.accessories->getItem(static_cast<int>(*id));
      (*selection_)[static_cast<size_t>(info.category - 1)] = info.item;
      // The player may have changed tabs while the purchase was under way. If a hat is bought and
      // tab 3 tapped before the reply, onTab has already put the old hat back on the preview, so
      // the new one is drawn here while the strip stays on tab 3.
      if (info.category != category_) preview_->drawPart(static_cast<ItemCategory>(info.category), info.item);
      // owned_ now includes the purchase, so Buy disappears if the anchor is still on it, and the
      // rebuilt strip shows it without a price.
      setBuyFromAnchored();
      buildStrip();
      messageText_->setText("");
      app_.analytics->logEvent("marketPlace - bought item");
    }
  } else if (result == 2) {
    showMessage("CantAffordItem");
  } else if (result == 3) {
    showMessage("AlreadyOwnItem");
  } else if (result == 4) {
    showMessage("ErrorCantBuyItem");
  }
}

void Marketplace::setBuyEnabled(bool enabled) {
  buy_->isVisible = enabled;
  if (buy_->text) buy_->text->color = enabled ? kBuyDark : kBuyPale;
}

const std::vector<ProductEntry>& Marketplace::categoryList(int category) {
  // Hats, items and boots are listed per animal, so the same position can mean another entry after
  // the animal changes.
  const int animal = app_.accessories->toItemIndex(1, (*selection_)[0]);
  if (category == 2) return app_.accessories->getHatList(animal);
  if (category == 3) return app_.accessories->getItemList(animal);
  if (category == 4) return app_.accessories->getBootsList(animal);
  return app_.accessories->getAvatarList();
}

void Marketplace::buildStrip() {
  // The old strip is shut down and taken off the screen before its replacement is built; otherwise
  // both would be in the view.
  if (strip_) {
    strip_->cleanUp();
    strip_->removeSelf();
  }
  const int animal = app_.accessories->toItemIndex(1, (*selection_)[0]);
  CarouselOptions o;
  o.data = stripRecords(*app_.accessories, category_, animal, owned_, goldenFox_);
  std::weak_ptr<bool> alive = alive_;
  o.onScrollEnd = [this, alive](int index) {
    if (!alive.expired()) onSettle(index);
  };
  o.onRelease = [](const CarouselEvent&) { return true; };
  o.left = 250;
  o.right = 0;
  o.width = o.height = kItemSize;
  eng::Stage& stage = app_.engine.stage();
  const std::string font = app_.gameDataTable.font;
  // The list calls this after buildStrip has returned, so the font is captured by value.
  o.callback = [&stage, font](const nlohmann::json& record) {
    auto tag = stage.newGroup();
    if (record.value("bought", false)) {
      stage.newText(tag.get(), "", 40, 70, font, 12);
      return tag;
    }
    auto background = stage.newImage(tag.get(), "images/gui/market/priceBackground.png", 64, 18);
    background->x = 40;
    background->y = 70;
    auto price = stage.newText(tag.get(), std::to_string(record.value("price", int64_t{0})), 40, 70, font, 12);
    price->name = "marketPrice";
    return tag;
  };
  // Counted before the move below, which may leave o.data empty.
  const int count = static_cast<int>(o.data.size());
  strip_ = app_.tableViewHorizontal->newList(std::move(o));
  strip_->name = "marketStrip";
  view_->insert(strip_);
  strip_->y = kStripBottom - kItemSize;
  // The newly inserted strip lies on top of everything. The bar is raised first, then the markers
  // and tabs, so that they end up above the bar.
  leftBar_->toFront();
  for (int k = 0; k < 4; ++k) {
    markers_[k]->toFront();
    tabs_[k]->toFront();
  }
  home_->updateDisplay(*view_);  // the bar would cover it
  // The anchor can exceed the count when the last animal is left out. An empty strip is skipped
  // because clamping between 1 and 0 is undefined.
  if (count > 0) strip_->startAt(std::clamp(anchored_, 1, count));
}

void Marketplace::onSettle(int index) {
  // Set before the Buy state is computed, which reads the anchor.
  anchored_ = index;
  showName(category_, index);
  preview_->showItem(static_cast<ItemCategory>(category_), index, *selection_);
  setBuyFromAnchored();
  // Resting on an item equips it only if it is owned. With hat 2 at build time, resting on owned
  // hat 4 stores 4, and moving on to unowned hat 6 stores 2 again while the preview shows 6.
  const size_t k = static_cast<size_t>(category_ - 1);
  (*selection_)[k] = owns(category_, index) ? index : entry_[k];
}

void Marketplace::highlightTab(int category) {
  for (int k = 0; k < 4; ++k) markers_[k]->alpha = k + 1 == category ? 1 : 0.05;
}

void Marketplace::onTab(int category) {
  if (!armed_ || category == category_) return;
  // Buy still reflects the old tab's item, so it is hidden until ownership is worked out for the
  // new anchor.
  setBuyEnabled(false);
  highlightTab(category);
  if (app_.database->getSound() == 1) {
    auto it = app_.gameDataTable.sounds.find("buttonSound");
    if (it != app_.gameDataTable.sounds.end()) app_.engine.audio().play(it->second);
  }
  // The part of the category being left shows the selection again (a try-on disappears).
  preview_->drawPart(static_cast<ItemCategory>(category_), (*selection_)[static_cast<size_t>(category_ - 1)]);
  // From here on category_ means the new tab; the redraw above needed the old value, and
  // buildStrip below needs the new one.
  category_ = category;
  anchored_ = app_.accessories->toItemIndex(category, (*selection_)[static_cast<size_t>(category - 1)]);
  showName(category_, anchored_);
  preview_->showItem(static_cast<ItemCategory>(category_), anchored_, *selection_);
  buildStrip();
}

void Marketplace::onBuy() {
  if (!armed_) return;
  const int id = app_.accessories->getItemId(category_, anchored_);
  const int64_t price = app_.accessories->getItem(id).price;
  // Checked against the last balance read from the cache, so a hopeless request is never sent.
  // Exactly enough passes: 50 coins buy an item priced 50. Nothing is deducted here; the balance
  // shown changes with the reply.
  if (coins_ < price) {
    showMessage("NotEnoughCoins");
    return;
  }
  // Set again so that the purchase reply comes here even if another callback has been installed
  // since the scene was built.
  installReplyHandler();
  app_.comm->buyItem(id);
}

void Marketplace::showMessage(const std::string& key) {
  messageText_->setText(app_.localized->get(key));
  messageText_->isVisible = true;
}

void Marketplace::showCoins() { coinText_->setText(std::to_string(coins_)); }

void Marketplace::showName(int category, int index) {
  const auto& list = categoryList(category);
  const size_t k = static_cast<size_t>(std::clamp(index, 1, static_cast<int>(list.size())) - 1);
  nameText_->setText(list.empty() ? "" : list[k].name);
}

void Marketplace::leave() {
  // Home and the back key both end here, and only the first of them may navigate.
  if (leaving_) return;
  leaving_ = true;
  eng::Scenes& scenes = app_.engine.scenes();
  // Without a usable previous scene, or when that is the shop itself, the way out is the main
  // menu.
  const std::string back = scenes.previous().empty() || scenes.previous() == "marketplace" ? "mainMenu" : scenes.previous();
  scenes.goTo(back);
  // enterScene resets only leaving_ and does not install the reply handler, so each visit relies
  // on a newly built scene.
  scenes.discard("marketplace");
}

}  // namespace game

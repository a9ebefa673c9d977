#pragma once
// The app in the harness, signed in to the stand-in social server on the test's own loopback
// address, with helpers to read what the server received and to tap rows of the list on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "net/app_link.h"
#include "ui/table_view.h"

namespace twtest {

struct SocialScene : AppLink {
  SocialScene(const std::string& name, const std::string& address) : AppLink(name, address) {}

  // Signs in with `login`, then opens `scene` from the main menu.
  void open(const std::string& scene, const nlohmann::json& login = {{"m", "l"}, {"a", 1}}) {
    signIn(login);
    scenes().goTo("mainMenu");
    scenes().goTo(scene);
  }
  // The `n`-th line (0-based) the server received after the login, parsed; null when none came.
  nlohmann::json line(size_t n) {
    h.advance(2 * eng::Runtime::kFrameMs);
    if (!server.waitForLines(0, n + 2, 2000)) return nullptr;
    return nlohmann::json::parse(server.lines(0)[n + 1], nullptr, false);
  }
  // True when nothing went out since line `n`: a marker request sent now is line `n` itself.
  bool nothingSentSince(size_t n) {
    comm().getTopList();
    const auto l = line(n);
    return l.is_object() && l.value("m", "") == "h";
  }
  // The screen centre of row `k` (1-based, current order) of the list on screen.
  eng::Vec2 rowCentre(const game::ListView& list, size_t k) {
    auto cells = list.getCells();
    if (k == 0 || k > cells.size()) return {0, 0};
    auto b = cells[k - 1]->contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
  }
  void tapRow(const game::ListView& list, size_t k, double x) { h.tap(x, rowCentre(list, k).y); }
  // Saves the screen under test-output/scenes/.
  void shot(const std::string& file) {
    const auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(h.screenshot((dir / file).string())) << file;
  }
};

}  // namespace twtest

#pragma once
// The stage: the 480 x 320 content area with the scene layer and the overlay above it (alerts,
// banners), touch routing with per-touch focus, and the factories of display objects.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/display/display_object.h"

namespace eng {

class Stage {
 public:
  static constexpr double kWidth = 480, kHeight = 320;

  explicit Stage(Runtime& rt);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  Runtime& runtime() { return rt_; }
  Group& root() { return *root_; }        // scenes draw here
  Group& overlay() { return *overlay_; }  // drawn above the scenes, touched first

  // Factories: the object is inserted on top of `parent` when one is given.
  std::shared_ptr<Group> newGroup(Group* parent = nullptr);
  std::shared_ptr<Image> newImage(Group* parent, const std::string& path, double w, double h);
  std::shared_ptr<Rect> newRect(Group* parent, double x, double y, double w, double h);
  std::shared_ptr<Line> newLine(Group* parent, Vec2 from, Vec2 to);
  std::shared_ptr<Text> newText(Group* parent, const std::string& text, double x, double y,
                                const std::string& font, double size, double wrapWidth = 0);

  // Touch focus: while set, every later event of that touch goes to `holder` only.
  void setFocus(DisplayObject* holder, int64_t touchId);
  DisplayObject* focusOf(int64_t touchId) const;
  void setMultitouch(bool on) { multitouch_ = on; }
  bool multitouch() const { return multitouch_; }

  // Delivers one touch event (already in content units) through the focus or by hit testing.
  void deliverTouch(const TouchEvent& e);

  // Objects that were removed wait here until the current dispatch ends.
  void retire(std::shared_ptr<DisplayObject> obj);
  void retire(std::vector<std::shared_ptr<DisplayObject>> objs);  // in this order
  size_t retiredCount() const { return graveyard_.size(); }

  void setTextMetrics(TextMetrics* m) { metrics_ = m; }
  void setImageProbe(ImageProbe* p) { probe_ = p; }
  TextMetrics* textMetrics() const { return metrics_; }
  ImageProbe* imageProbe() const { return probe_; }

  // Depth-first search by name, the overlay included.
  DisplayObject* find(const std::string& name) const;
  std::vector<DisplayObject*> findAll(const std::string& name) const;

  // Draws the overlay over the scene layer.
  void draw(Canvas& canvas) const;

 private:
  Runtime& rt_;
  std::shared_ptr<Group> root_, overlay_;
  std::map<int64_t, std::weak_ptr<DisplayObject>> focus_;
  std::vector<std::shared_ptr<DisplayObject>> graveyard_;
  bool multitouch_ = false;
  int64_t activeTouch_ = -1;  // without multitouch, the one touch that is followed
  TextMetrics* metrics_ = nullptr;
  ImageProbe* probe_ = nullptr;
  struct TapStart {
    std::vector<std::weak_ptr<DisplayObject>> chain;
  };
  std::map<int64_t, TapStart> taps_;
  std::vector<DisplayObject*> hitChain(Vec2 p) const;
};

}  // namespace eng

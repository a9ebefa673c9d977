#pragma once
// The display list: groups and the drawable objects in them. Objects are shared: a parent holds its
// children, callers may hold them too. Removing an object takes effect at once (it no longer draws
// or takes touches, and its tweens and touch focus end); it is destroyed when the last holder lets
// go, never inside the dispatch that removed it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/canvas.h"
#include "engine/display/geometry.h"

namespace eng {

class Stage;
class Group;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct TouchEvent {
  int64_t id = 0;
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;            // content units
  double xStart = 0, yStart = 0;  // where the touch began
  double time = 0;                // the frame's time in ms
};

// Returns true when it consumed the event.
using TouchListener = std::function<bool(const TouchEvent&)>;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  explicit DisplayObject(Stage& stage) : stage_(&stage) {}
  virtual ~DisplayObject() = default;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  // Transform and look. Anchors are fractions of the object's own size (0.5 = centre).
  double x = 0, y = 0;
  double anchorX = 0.5, anchorY = 0.5;
  double xScale = 1, yScale = 1;
  double rotation = 0;  // degrees, clockwise
  double alpha = 1;
  bool isVisible = true;
  bool blendAdd = false;
  bool flipX = false;
  bool isHitTestable = false;  // hit even while alpha is 0 (a group: its own alpha doesn't stop hits)
  Color tint{};
  std::string name;            // for finding objects in tests and tools

  TouchListener onTouch;
  TouchListener onTap;

  // The object's own size in local units (groups: their children's extent).
  virtual double width() const { return 0; }
  virtual double height() const { return 0; }
  virtual bool isGroup() const { return false; }
  // Whether the anchor moves the object's box (groups and lines have no anchor of their own).
  virtual bool anchored() const { return !isGroup(); }

  Group* parent() const { return parent_; }
  Stage& stage() const { return *stage_; }
  bool removed() const { return removed_; }

  // Local transform: parent units from the object's [0,w]x[0,h] box.
  Affine localTransform() const;
  Affine worldTransform() const;
  // Bounds on screen through every parent; also for hidden objects.
  virtual Bounds contentBounds() const;
  // Visible through every parent.
  bool visibleOnStage() const;

  void removeSelf();
  void toFront();
  void toBack();

  // Called by the renderer for visible objects.
  virtual void draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const {}
  // Whether a content-unit point lies on this object (edges included). Groups: on a child.
  virtual bool hits(Vec2 contentPoint) const;

  std::shared_ptr<DisplayObject> self() { return shared_from_this(); }

 protected:
  Stage* stage_;

 private:
  friend class Group;
  Group* parent_ = nullptr;
  bool removed_ = false;
  void markRemoved();
};

class Group : public DisplayObject {
 public:
  using DisplayObject::DisplayObject;
  bool isGroup() const override { return true; }
  double width() const override { return contentBounds().width(); }
  double height() const override { return contentBounds().height(); }
  Bounds contentBounds() const override;
  bool hits(Vec2 contentPoint) const override;

  // On top; an object that has another parent leaves it.
  void insert(std::shared_ptr<DisplayObject> child);
  void insertAt(size_t index, std::shared_ptr<DisplayObject> child);  // 0 = bottom
  void insertBottom(std::shared_ptr<DisplayObject> child) { insertAt(0, std::move(child)); }
  // Detaches without destroying (the caller may insert it elsewhere).
  std::shared_ptr<DisplayObject> detach(DisplayObject& child);
  size_t numChildren() const { return children_.size(); }
  DisplayObject* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
  void removeAll();

 private:
  friend class DisplayObject;
  std::vector<std::shared_ptr<DisplayObject>> children_;
};

class Image : public DisplayObject {
 public:
  Image(Stage& stage, std::string path, double w, double h);
  double width() const override { return w; }
  double height() const override { return h; }
  const std::string& path() const { return path_; }
  // False when the file couldn't be loaded: a placeholder of the same size is drawn instead.
  bool loaded() const { return loaded_; }
  void draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const override;
  double w, h;

 private:
  std::string path_;
  bool loaded_ = false;
};

class Rect : public DisplayObject {
 public:
  Rect(Stage& stage, double w_, double h_) : DisplayObject(stage), w(w_), h(h_) {}
  double width() const override { return w; }
  double height() const override { return h; }
  void draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const override;
  double w, h;
  double cornerRadius = 0;
  Color fill{1, 1, 1, 1};
  Color stroke{0, 0, 0, 0};
  double strokeWidth = 0;
};

class Line : public DisplayObject {
 public:
  Line(Stage& stage, std::vector<Vec2> points);
  // A line's position is its first point; its box runs over all points.
  double width() const override;
  double height() const override;
  Bounds contentBounds() const override;
  bool hits(Vec2) const override { return false; }
  bool anchored() const override { return false; }
  void append(Vec2 p) { points_.push_back(p); }
  void draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const override;
  double strokeWidth = 1;
  Color color{1, 1, 1, 1};

 private:
  std::vector<Vec2> points_;  // relative to the first point
};

class Text : public DisplayObject {
 public:
  Text(Stage& stage, std::string text, std::string font, double size, double wrapWidth = 0);
  const std::string& text() const { return text_; }
  void setText(std::string t);
  double size() const { return style_.size; }
  void setSize(double s);
  // Draws the text smaller until it is at most `maxWidth` wide, never below `minFraction` of its
  // size; true when it fits. For texts whose size no rule fixes.
  bool fitWidth(double maxWidth, double minFraction = 0.6);
  const TextStyle& style() const { return style_; }
  void setAlign(int align) { style_.align = align; }
  // Measured: an empty text still has the line height.
  double width() const override;
  double height() const override;
  void draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const override;
  Color color{1, 1, 1, 1};

 private:
  std::string text_;
  TextStyle style_;
  mutable bool measured_ = false;
  mutable TextSize size_;
  void measure() const;
};

}  // namespace eng

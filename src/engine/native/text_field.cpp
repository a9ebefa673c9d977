#include "engine/native/text_field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/display/stage.h"

namespace eng {

// The one focus of a Keys, kept by the Keys and shared by its fields and keyboards.
struct FocusState {
  Keys* keys = nullptr;
  std::weak_ptr<TextField> field;
  const TextField* raw = nullptr;  // identity of the holder, also while it is being destroyed

  void lapse() {  // drops the keyboard without telling anyone
    field.reset();
    raw = nullptr;
    keys->clearTextSink();
  }
  // The holder, or nullptr; a holder that was removed loses the keyboard quietly.
  std::shared_ptr<TextField> holder() {
    auto f = field.lock();
    if (f && f->removed()) {
      lapse();
      return nullptr;
    }
    return f;
  }
};

namespace {

constexpr const char* kBullet = "\xE2\x80\xA2";  // U+2022
constexpr double kPad = 6;

// One record per Keys, kept by the Keys itself.
std::shared_ptr<FocusState> focusStateOf(Keys& keys) {
  auto& slot = keys.focusRecord();
  if (!slot) {
    auto s = std::make_shared<FocusState>();
    s->keys = &keys;
    slot = s;
  }
  return std::static_pointer_cast<FocusState>(slot);
}

// Byte length of the character starting at s[i]: a complete sequence, a truncated one (lead byte
// and the continuation bytes present), or a lone stray byte.
size_t unitAt(const std::string& s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC0 && b <= 0xDF ? 2 : 1;
  size_t n = 1;
  while (n < len && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

std::string dropFront(const std::string& s) { return s.empty() ? s : s.substr(unitAt(s, 0)); }
std::string dropBack(const std::string& s) { return s.substr(0, s.size() - lastCharacterBytes(s)); }

}  // namespace

size_t lastCharacterBytes(const std::string& s) {
  size_t last = 0;
  for (size_t i = 0; i < s.size(); i += last) last = unitAt(s, i);
  return last;
}

size_t characterCount(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += unitAt(s, i)) ++n;
  return n;
}

// The text sink a focused field installs: it holds the field weakly, so a field that is gone or
// removed never gets text (its focus lapses instead).
struct FocusSink {
  std::weak_ptr<TextField> field;
  std::weak_ptr<FocusState> state;
  void operator()(const std::string& text, bool submit, bool backspace) const {
    auto s = state.lock();
    if (!s) return;
    auto f = field.lock();
    if (!f || f.get() != s->raw) return;  // a stale sink
    if (f->removed()) {
      s->lapse();
      return;
    }
    if (submit) {
      f->fire({TextFieldPhase::Submitted, f.get(), f->text_});
    } else if (backspace) {
      f->backspace();
    } else {
      f->type(text);
    }
  }
};

TextField::TextField(Stage& stage, Keys& keys, double w, double h)
    : DisplayObject(stage), keys_(keys), focus_(focusStateOf(keys)), w_(w), h_(h) {
  // Like a native field: it takes the touches on it, and a tap raises the keyboard.
  onTouch = [](const TouchEvent&) { return true; };
  onTap = [this](const TouchEvent&) {
    Keyboard(keys_).setFocus(this);
    return true;
  };
}

TextField::~TextField() {
  if (focus_->raw == this) focus_->lapse();
}

void TextField::setFontSize(double size) {
  if (std::isfinite(size) && size > 0) fontSize_ = size;
}

bool TextField::hasKeyboardFocus() const { return focus_->raw == this && !removed(); }

std::string TextField::displayedText() const {
  if (text_.empty()) return placeholder_;
  if (!secure_) return text_;
  std::string bullets;
  for (size_t i = 0, n = characterCount(text_); i < n; ++i) bullets += kBullet;
  return bullets;
}

void TextField::fire(TextFieldEvent e) {
  if (!listener_) return;
  auto keep = self();                 // the listener may remove the field
  TextFieldListener fn = listener_;   // or replace itself
  fn(e);
}

void TextField::type(const std::string& chars) {
  if (chars.empty()) return;
  TextFieldEvent e{TextFieldPhase::Editing, this, {}, chars, text_, text_.size()};
  text_ += chars;
  e.text = text_;
  fire(std::move(e));
}

void TextField::backspace() {
  if (text_.empty()) return;
  size_t n = lastCharacterBytes(text_);
  TextFieldEvent e{TextFieldPhase::Editing, this, {}, {}, text_, text_.size() - n};
  text_.erase(text_.size() - n);
  e.text = text_;
  fire(std::move(e));
}

void TextField::draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const {
  const bool focused = hasKeyboardFocus();
  const Color stroke = focused ? Color{0.25, 0.5, 0.95, 1} : Color{0.55, 0.55, 0.58, 1};
  canvas.rect(world, w_, h_, std::min(6.0, h_ / 2), boxColor, stroke, focused ? 2 : 1, style);

  TextStyle ts;
  ts.font = font;
  ts.size = fontSize_;
  auto measure = [&](const std::string& s) {
    if (auto* m = stage_->textMetrics()) return m->measure(s, ts);
    return TextSize{s.empty() ? 0 : 0.55 * ts.size * static_cast<double>(s.size()), std::ceil(ts.size * 1.17)};
  };
  // No clipping on the canvas: a text wider than the box shows the part that fits, its end while
  // the caret is there, its start otherwise.
  std::string shown = displayedText();
  const double room = std::max(0.0, w_ - 2 * kPad);
  TextSize size = measure(shown);
  while (!shown.empty() && size.width > room) {
    shown = focused && !showsPlaceholder() ? dropFront(shown) : dropBack(shown);
    size = measure(shown);
  }
  double tx = align_ == TextFieldAlign::Left    ? kPad
              : align_ == TextFieldAlign::Right ? w_ - kPad - size.width
                                                : (w_ - size.width) / 2;
  double ty = (h_ - size.height) / 2;
  if (!shown.empty())
    canvas.text(shown, ts, showsPlaceholder() ? placeholderColor : textColor, world * Affine::translate(tx, ty), style);

  // The caret blinks at the end of the text, twice a second.
  if (focused && std::fmod(stage_->runtime().now(), 1000.0) < 500) {
    double cx = showsPlaceholder() ? (align_ == TextFieldAlign::Left    ? kPad
                                      : align_ == TextFieldAlign::Right ? w_ - kPad
                                                                        : w_ / 2)
                                   : tx + size.width + 1;
    double ch = std::min(h_ - 4, size.height);
    canvas.rect(world * Affine::translate(cx, (h_ - ch) / 2), 1.5, ch, 0, textColor, Color{0, 0, 0, 0}, 0, style);
  }
}

std::shared_ptr<TextField> newTextField(Stage& stage, Keys& keys, Group* parent, double x, double y, double w,
                                        double h) {
  auto f = std::make_shared<TextField>(stage, keys, w, h);
  f->x = x;
  f->y = y;
  if (parent) parent->insert(f);
  return f;
}

// ---- Keyboard

Keyboard::Keyboard(Keys& keys) : state_(focusStateOf(keys)) {}

TextField* Keyboard::focused() const { return state_->holder().get(); }

void Keyboard::setFocus(TextField* field) {
  if (field && field->focus_ != state_) {
    std::fprintf(stderr, "keyboard: refusing to focus a text field of another keyboard\n");
    return;
  }
  if (field && field->removed()) field = nullptr;
  std::shared_ptr<TextField> old = state_->holder();
  if (old.get() == field) return;
  if (field) {
    auto target = std::static_pointer_cast<TextField>(field->self());
    state_->field = target;
    state_->raw = field;
    state_->keys->setTextSink(FocusSink{target, state_});
  } else {
    state_->lapse();
  }
  // The listeners may move the focus again; each event goes out only while it is still true.
  if (old && !old->removed() && state_->raw != old.get())
    old->fire({TextFieldPhase::Ended, old.get(), old->text_});
  if (field && state_->raw == field) {
    auto keep = field->self();
    field->fire({TextFieldPhase::Began, field, field->text_});
  }
}

namespace {
void collectFields(const Group& g, std::vector<TextField*>& out) {
  for (const auto& c : g.children()) {
    if (!c->isVisible || c->removed()) continue;
    if (auto* f = dynamic_cast<TextField*>(c.get())) {
      if (f->visibleOnStage()) out.push_back(f);
    } else if (c->isGroup()) {
      collectFields(static_cast<const Group&>(*c), out);
    }
  }
}
}  // namespace

bool moveKeyboardFocus(Stage& stage, Keys& keys, bool backwards) {
  std::vector<TextField*> fields;
  collectFields(stage.root(), fields);
  collectFields(stage.overlay(), fields);
  if (fields.empty()) return false;
  Keyboard keyboard(keys);
  const TextField* now = keyboard.focused();
  auto at = std::find(fields.begin(), fields.end(), now);
  const size_t n = fields.size();
  size_t next;
  if (at == fields.end()) {
    next = backwards ? n - 1 : 0;
  } else {
    const size_t i = static_cast<size_t>(at - fields.begin());
    next = backwards ? (i + n - 1) % n : (i + 1) % n;
  }
  keyboard.setFocus(fields[next]);
  return true;
}

}  // namespace eng

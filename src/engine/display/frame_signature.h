#pragma once
// What a frame would show, as one number: the stage drawn into a canvas that only hashes each
// drawing call (image path and region, text and style, shapes, colours, transforms, alpha). Two
// frames with the same signature put the same picture on the screen, whatever changed it (a
// display object's field, a tween, a sprite's frame, a text field's caret, an alert), so the
// window draws a frame only when the signature moves and shows the last one otherwise.
#include <cstdint>

#include "engine/display/canvas.h"

namespace eng {

class Stage;

class SignatureCanvas final : public Canvas {
 public:
  void image(const std::string& path, const Affine& m, double w, double h, const DrawStyle& s,
             const SourceRect* src = nullptr) override;
  void text(const std::string& utf8, const TextStyle& t, const Color& color, const Affine& m,
            const DrawStyle& s) override;
  void rect(const Affine& m, double w, double h, double radius, const Color& fill, const Color& stroke,
            double strokeWidth, const DrawStyle& s) override;
  void polyline(const Affine& m, const std::vector<Vec2>& points, double width, const Color& color,
                const DrawStyle& s) override;
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 14695981039346656037ull;  // FNV-1a, 64 bits
  void bytes(const void* p, size_t n);
  void number(double v);
  void word(const std::string& s);
  void color(const Color& c);
  void affine(const Affine& m);
  void style(const DrawStyle& s);
};

// The signature of the frame the stage would draw now.
uint64_t frameSignature(const Stage& stage);

}  // namespace eng

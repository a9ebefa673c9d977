/*
 * Folds each drawing call into one running 64-bit hash instead of painting it. The canvas methods
 * break their arguments into numbers, strings and flags, and all of these end up in bytes(), which
 * updates the shared hash_. Order counts, so the same shapes drawn in another order normally give
 * another value.
 */
#include "engine/display/frame_signature.h"

#include "engine/display/stage.h"

namespace eng {

void SignatureCanvas::bytes(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    // FNV-1a order: xor the byte in first, then multiply, with the product wrapping modulo 2^64.
    hash_ ^= b[i];
    hash_ *= 1099511628211ull;
  }
}

void SignatureCanvas::number(double v) {
  // The two zeros compare equal but differ in their sign bit, and the hash sees raw bits.
  if (v == 0) v = 0;  // -0 and 0 draw alike
  bytes(&v, sizeof v);
}

void SignatureCanvas::word(const std::string& s) {
  const size_t n = s.size();
  bytes(&n, sizeof n);  // the length first, so "ab"+"c" differs from "a"+"bc"
  bytes(s.data(), n);
}

void SignatureCanvas::color(const Color& c) {
  number(c.r);
  number(c.g);
  number(c.b);
  number(c.a);
}

void SignatureCanvas::affine(const Affine& m) {
  number(m.a);
  number(m.b);
  number(m.c);
  number(m.d);
  number(m.tx);
  number(m.ty);
}

void SignatureCanvas::style(const DrawStyle& s) {
  number(s.alpha);
  color(s.tint);
  // Packed into one byte: additive alone is 1, flipped alone 2, both 3.
  const unsigned char flags = (s.additive ? 1 : 0) | (s.flipX ? 2 : 0);
  bytes(&flags, 1);
}

void SignatureCanvas::image(const std::string& path, const Affine& m, double w, double h, const DrawStyle& s,
                            const SourceRect* src) {
  // Each kind of call starts with its own letter, so that calls of different kinds with similar
  // arguments hash differently.
  const char kind = 'i';
  bytes(&kind, 1);
  word(path);
  affine(m);
  number(w);
  number(h);
  style(s);
  if (src) {
    number(src->x);
    number(src->y);
    number(src->w);
    number(src->h);
  }
}

void SignatureCanvas::text(const std::string& utf8, const TextStyle& t, const Color& c, const Affine& m,
                           const DrawStyle& s) {
  const char kind = 't';
  bytes(&kind, 1);
  word(utf8);
  word(t.font);
  number(t.size);
  number(t.wrapWidth);
  bytes(&t.align, sizeof t.align);
  color(c);
  affine(m);
  style(s);
}

void SignatureCanvas::rect(const Affine& m, double w, double h, double radius, const Color& fill,
                           const Color& stroke, double strokeWidth, const DrawStyle& s) {
  const char kind = 'r';
  bytes(&kind, 1);
  affine(m);
  number(w);
  number(h);
  number(radius);
  color(fill);
  color(stroke);
  number(strokeWidth);
  style(s);
}

void SignatureCanvas::polyline(const Affine& m, const std::vector<Vec2>& points, double width, const Color& c,
                               const DrawStyle& s) {
  const char kind = 'l';
  bytes(&kind, 1);
  affine(m);
  const size_t n = points.size();
  // The count goes first, as in word(), to mark where the points end and the width begins.
  bytes(&n, sizeof n);
  for (const Vec2& p : points) {
    number(p.x);
    number(p.y);
  }
  number(width);
  color(c);
  style(s);
}

// A new canvas each time starts from the same initial hash, so the result depends on this one
// drawing alone and can be compared with an earlier frame's.
uint64_t frameSignature(const Stage& stage) {
  SignatureCanvas canvas;
  stage.draw(canvas);
  return canvas.value();
}

}  // namespace eng

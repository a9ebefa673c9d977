#pragma once
// Triangulation of the vector shapes the canvas draws: (rounded) rectangles, their strokes and
// polylines with a width. Everything is in the shape's local units; the renderer transforms the
// points afterwards, so any affine transform (rotation, non-uniform scale) applies to the shape.
#include <vector>

#include "engine/display/geometry.h"

namespace eng::shapes {

struct Mesh {
  std::vector<Vec2> points;
  std::vector<int> indices;  // triangles
  void clear() { points.clear(); indices.clear(); }
};

// Clockwise outline from the top-left corner. Each corner gets `segments` + 1 points (one point when
// `segments` is 0), whatever the radius, so two outlines with the same count pair up point by point.
void roundedRectOutline(double x, double y, double w, double h, double radius, int segments,
                        std::vector<Vec2>& out);
// How many segments a quarter circle needs to look round at this on-screen radius (pixels).
int cornerSegments(double radiusPixels);

// Triangle fan over a convex outline.
void fillConvex(const std::vector<Vec2>& outline, Mesh& out);
// The band between two closed outlines of the same point count.
void fillBand(const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, Mesh& out);
// A filled rectangle (fill) and its stroke, centred on the edge; either may be skipped.
void rect(double w, double h, double radius, int segments, Mesh* fill, Mesh* stroke, double strokeWidth);
// A polyline of the given width with mitred joins (limited to 4 half-widths) and butt ends.
void polyline(const std::vector<Vec2>& points, double width, Mesh& out);

}  // namespace eng::shapes

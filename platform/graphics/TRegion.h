#pragma once

#include <vector>

#include "Types.h"

// A set of pixels, kept as sorted, non-overlapping horizontal spans per row.
class TRegion {
 public:
  struct Span {
    int Y;
    int Left;   // first pixel inside
    int Right;  // first pixel past the span
  };

  void AddSpan(int y, int left, int right);
  bool Contains(int x, int y) const;
  const std::vector<Span>& Spans() const { return spans_; }
  TRect BoundingBox() const;

 private:
  std::vector<Span> spans_;
};

// The rounded rectangle from (left, top) to (right, bottom), right and bottom
// edges excluded, with corner ellipses of ellipseWidth x ellipseHeight. A
// pixel belongs to it when its centre lies inside the outline.
TRegion RoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);

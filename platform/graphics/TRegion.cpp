/*
 * Builds pixel regions from horizontal spans and answers point and bounding-box queries by
 * scanning them. RoundRectRegion walks the rows downwards and adds at most one span for each,
 * which keeps them sorted and apart; AddSpan drops empty spans but neither sorts nor merges.
 */
#include "TRegion.h"

#include <algorithm>
#include <cmath>

void TRegion::AddSpan(int y, int left, int right) {
  if (right > left) spans_.push_back({y, left, right});
}

bool TRegion::Contains(int x, int y) const {
  return std::any_of(spans_.begin(), spans_.end(),
                     [x, y](const Span& s) { return s.Y == y && x >= s.Left && x < s.Right; });
}

TRect TRegion::BoundingBox() const {
  if (spans_.empty()) return {};
  TRect box{spans_.front().Left, spans_.front().Y, spans_.front().Right, spans_.front().Y + 1};
  for (const Span& s : spans_) {
    box.Left = std::min(box.Left, s.Left);
    box.Right = std::max(box.Right, s.Right);
    box.Top = std::min(box.Top, s.Y);
    box.Bottom = std::max(box.Bottom, s.Y + 1);
  }
  return box;
}

TRegion RoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  TRegion region;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // Capped at half the side, so that opposite corners never overlap: an ellipse 20 wide in a width
  // of 10 gives rx = 5.
  const double rx = std::min(ellipseWidth, right - left) / 2.0;
  const double ry = std::min(ellipseHeight, bottom - top) / 2.0;
  const double leftCentre = left + rx;
  const double rightCentre = right - rx;
  const double topCentre = top + ry;
  const double bottomCentre = bottom - ry;
  for (int y = top; y < bottom; ++y) {
    const double cy = y + 0.5;
    double dy = 0;
    if (cy < topCentre) dy = topCentre - cy;
    if (cy > bottomCentre) dy = cy - bottomCentre;
    double dx = rx;
    if (dy > 0 && ry > 0) {
      const double t = dy / ry;
      dx = t >= 1 ? -1 : rx * std::sqrt(1 - t * t);
    }
    if (dx < 0) continue;
    // A pixel is inside when its centre lies within [leftCentre - dx, rightCentre + dx].
    const int x0 = static_cast<int>(std::ceil(leftCentre - dx - 0.5));
    // The + 1 makes the bound exclusive. For 10 x 10 with 4 x 4 ellipses, row 0 has dy = 1.5 and
    // dx of about 1.32, so its span runs from 1 to 9.
    const int x1 = static_cast<int>(std::floor(rightCentre + dx - 0.5)) + 1;
    region.AddSpan(y, std::max(x0, left), std::min(x1, right));
  }
  return region;
}

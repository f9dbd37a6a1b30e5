/*
 * Draws shapes, bitmaps and text into a TBitmap in units of scale_ target pixels. Callers'
 * coordinates are shifted by origin_ and then limited to clip_, which is itself in unscaled target
 * coordinates without the origin. Plot and FillRect check the clip before writing, and Fill
 * multiplies by the scale last. The pen position links MoveTo to the following LineTo calls.
 */
#include "TCanvas.h"

#include <algorithm>
#include <cstdlib>

#include "TBitmap.h"
#include "TextRenderer.h"

TCanvas::TCanvas(TBitmap& target, int scale)
    : target_(target), scale_(std::max(scale, 1)), clip_{0, 0, target.Width() / scale_, target.Height() / scale_} {}

void TCanvas::SetClip(const TRect& clipOnTarget) {
  // Limiting the clip to the target keeps later writes inside the pixel data. A target 300 pixels
  // wide at scale 2 allows 150 units.
  clip_ = clipOnTarget.Intersect({0, 0, target_.Width() / scale_, target_.Height() / scale_});
}

void TCanvas::Fill(const TRect& area, std::uint32_t pixel) {
  // The area must already be shifted and clipped, as nothing is checked here. At scale 2, columns
  // 1 to 3 (3 excluded) become pixels 2 to 5.
  const TRect device{area.Left * scale_, area.Top * scale_, area.Right * scale_, area.Bottom * scale_};
  for (int y = device.Top; y < device.Bottom; ++y) {
    std::uint32_t* row = target_.Data() + static_cast<size_t>(y) * target_.Width();
    std::fill(row + device.Left, row + device.Right, pixel);
  }
}

void TCanvas::Plot(int x, int y, std::uint32_t pixel) {
  const int tx = x + origin_.X;
  const int ty = y + origin_.Y;
  if (!clip_.Contains(tx, ty)) return;
  if (scale_ == 1) {
    target_.Data()[static_cast<size_t>(ty) * target_.Width() + tx] = pixel;
    return;
  }
  Fill({tx, ty, tx + 1, ty + 1}, pixel);
}

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == TBrushStyle::bsClear) return;
  const TRect area = rect.Offset(origin_.X, origin_.Y).Intersect(clip_);
  if (area.IsEmpty()) return;
  Fill(area, ToPixel(Brush.Color));
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
  // Bresenham's line from the pen position; the end point is left out, so
  // lines drawn end to end never paint their shared point twice.
  const std::uint32_t pixel = ToPixel(Pen.Color);
  int cx = penPos_.X;
  int cy = penPos_.Y;
  const int dx = std::abs(x - cx);
  const int dy = -std::abs(y - cy);
  const int sx = cx < x ? 1 : -1;
  const int sy = cy < y ? 1 : -1;
  // The error term decides which axis steps next, and both may step at once. From (0,0) to (3,1)
  // it starts at 3 - 1 = 2 and the points painted are (0,0), (1,0) and (2,1).
  int err = dx + dy;
  while (cx != x || cy != y) {
    Plot(cx, cy, pixel);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      cx += sx;
    }
    if (e2 <= dx) {
      err += dx;
      cy += sy;
    }
  }
  penPos_ = {x, y};
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  const TRect dest = Bounds(x + origin_.X, y + origin_.Y, bitmap.Width(), bitmap.Height()).Intersect(clip_);
  if (scale_ != 1) {
    // Each pixel of the bitmap becomes a block: no smoothing.
    for (int ty = dest.Top; ty < dest.Bottom; ++ty) {
      // Taking the position and origin off again turns a target row into a bitmap row, so clipping
      // at the top skips source rows.
      const std::uint32_t* src = bitmap.Data() + static_cast<size_t>(ty - y - origin_.Y) * bitmap.Width();
      for (int tx = dest.Left; tx < dest.Right; ++tx) Fill({tx, ty, tx + 1, ty + 1}, src[tx - x - origin_.X]);
    }
    return;
  }
  // Without overlap Intersect gives an empty rectangle at zero, and neither loop runs.
  for (int ty = dest.Top; ty < dest.Bottom; ++ty) {
    // The source starts at the first visible column: a bitmap placed at -5 and clipped at 0 is
    // read from column 5.
    const std::uint32_t* src = bitmap.Data() +
                               static_cast<size_t>(ty - y - origin_.Y) * bitmap.Width() +
                               (dest.Left - x - origin_.X);
    std::uint32_t* row = target_.Data() + static_cast<size_t>(ty) * target_.Width();
    std::copy(src, src + dest.Width(), row + dest.Left);
  }
}

void TCanvas::DrawTransparent(int x, int y, const TBitmap& bitmap, TColor transparent) {
  const std::uint32_t skip = ToPixel(transparent);
  for (int by = 0; by < bitmap.Height(); ++by) {
    for (int bx = 0; bx < bitmap.Width(); ++bx) {
      const std::uint32_t p = bitmap.Data()[static_cast<size_t>(by) * bitmap.Width() + bx];
      // Packed pixels are compared exactly, so a nearly matching colour is drawn. Plot applies the
      // origin, clip and scale.
      if (p != skip) Plot(x + bx, y + by, p);
    }
  }
}

void TCanvas::TextOut(int x, int y, const std::string& utf8) {
  RenderText(target_.Pixels(), clip_, x + origin_.X, y + origin_.Y, Font, utf8, scale_);
}

// Measured without the scale, so the result is in the same units as the coordinates passed to
// TextOut.
int TCanvas::TextWidth(const std::string& utf8) const { return MeasureText(Font, utf8).Width; }
int TCanvas::TextHeight(const std::string& utf8) const { return MeasureText(Font, utf8).Height; }

// Reads the top-left target pixel of the scaled block. The clip does not apply to reading, while
// SetPixel obeys it through Plot.
TColor TCanvas::Pixel(int x, int y) const { return target_.Pixel((x + origin_.X) * scale_, (y + origin_.Y) * scale_); }
void TCanvas::SetPixel(int x, int y, TColor color) { Plot(x, y, ToPixel(color)); }

#pragma once

#include <string>

#include "TFont.h"
#include "Types.h"

class TBitmap;

struct TPen {
  TColor Color = clBlack;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

// A drawing surface over a bitmap's pixels. Coordinates are relative to the
// canvas origin (a control draws with its own top-left as origin); everything
// outside the clip rectangle is left untouched. Lines are one pixel wide,
// aliased, and leave out their end point.
//
// A canvas may draw at a device scale: its coordinates stay the window's,
// and each of its pixels is a block of scale x scale pixels of the target,
// except text, which is drawn at the target's full resolution.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& target, int scale = 1);

  TPen Pen;
  TBrush Brush;
  TFont Font;

  void FillRect(const TRect& rect);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  TPoint PenPos() const { return penPos_; }
  // A plain unscaled copy of the bitmap with its top-left at (x, y).
  void Draw(int x, int y, const TBitmap& bitmap);
  // The same copy, leaving out every pixel of the transparent colour.
  void DrawTransparent(int x, int y, const TBitmap& bitmap, TColor transparent);
  // Single-line text in Font with a clear background; (x, y) is the top-left
  // of the text's box.
  void TextOut(int x, int y, const std::string& utf8);
  int TextWidth(const std::string& utf8) const;
  int TextHeight(const std::string& utf8) const;

  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);

  // Framework use: where the canvas's origin lies on its target, and the
  // target area (in target coordinates) that drawing may touch.
  void SetOrigin(int x, int y) { origin_ = {x, y}; }
  TPoint Origin() const { return origin_; }
  void SetClip(const TRect& clipOnTarget);
  TRect Clip() const { return clip_; }
  TBitmap& Target() { return target_; }
  int Scale() const { return scale_; }

 private:
  void Plot(int x, int y, std::uint32_t pixel);
  // Fills the target area that covers the canvas rectangle, clipped.
  void Fill(const TRect& onTarget, std::uint32_t pixel);

  TBitmap& target_;
  int scale_ = 1;
  TPoint origin_;
  TRect clip_;
  TPoint penPos_;
};

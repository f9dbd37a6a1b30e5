#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TObject.h"
#include "Types.h"

class TCanvas;

// An off-screen image of 0x00RRGGBB pixels, white where it has never been
// drawn. The pixel layout is the toolkit's 24-bit image format, so text and
// the window's surface can share it without conversion.
class TBitmap : public TObject {
 public:
  TBitmap();
  ~TBitmap() override;
  std::string ClassName() const override { return "TBitmap"; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Resizing keeps what was drawn in the area that remains; new area is white.
  void SetWidth(int width) { Resize(width, height_); }
  void SetHeight(int height) { Resize(width_, height); }
  void SetSize(int width, int height) { Resize(width, height); }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  TCanvas& Canvas();

  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);

  // Raw access for the toolkit: rows of Width() 32-bit pixels, 0x00RRGGBB.
  std::uint32_t* Data() { return pixels_.data(); }
  const std::uint32_t* Data() const { return pixels_.data(); }
  int Stride() const { return width_ * 4; }
  PixelView Pixels() { return {pixels_.data(), width_, height_, Stride()}; }

  // Loads an image from the program's compiled-in resources ("/path/name.png").
  void LoadFromResourceName(const std::string& path);

 private:
  void Resize(int width, int height);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::unique_ptr<TCanvas> canvas_;
};

inline std::uint32_t ToPixel(TColor c) {
  return (static_cast<std::uint32_t>(RedOf(c)) << 16) | (static_cast<std::uint32_t>(GreenOf(c)) << 8) |
         static_cast<std::uint32_t>(BlueOf(c));
}
inline TColor FromPixel(std::uint32_t p) {
  return RGBColor(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                  static_cast<int>(p & 0xFF));
}

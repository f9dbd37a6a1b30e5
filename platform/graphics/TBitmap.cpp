/*
 * Stores an image as tightly packed rows, pixel (x, y) being at y * width + x. Resizing and
 * loading replace the pixel vector, so pointers from Data() or Pixels() must not be kept across
 * them.
 */
#include "TBitmap.h"

#include <algorithm>

#include "Exceptions.h"
#include "TCanvas.h"
#include "TextRenderer.h"

namespace {
constexpr std::uint32_t kWhite = 0x00FFFFFFu;
}

// Defined here, where TCanvas is a complete type, as the unique_ptr to it requires.
TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

TCanvas& TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
  // Each call resets the clip to the current size, so a clip set earlier must be set again.
  canvas_->SetClip({0, 0, width_, height_});
  return *canvas_;
}

void TBitmap::Resize(int width, int height) {
  if (width < 0 || height < 0) throw Exception("invalid bitmap size");
  if (width == width_ && height == height_) return;
  std::vector<std::uint32_t> resized(static_cast<size_t>(width) * static_cast<size_t>(height), kWhite);
  const int keepW = std::min(width, width_);
  const int keepH = std::min(height, height_);
  for (int y = 0; y < keepH; ++y) {
    // Rows are copied one by one because the old and new row lengths can differ.
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_, keepW,
                resized.begin() + static_cast<std::ptrdiff_t>(y) * width);
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}

TColor TBitmap::Pixel(int x, int y) const {
  // No packed colour is negative, so -1 marks a point outside the image.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  return FromPixel(pixels_[static_cast<size_t>(y) * width_ + x]);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = ToPixel(color);
}

void TBitmap::LoadFromResourceName(const std::string& path) {
  DecodedImage image = LoadResourceImage(path);
  width_ = image.Width;
  height_ = image.Height;
  pixels_ = std::move(image.Pixels);
}

// The background lattice worked out here from its description alone, without
// the program's code: 81 passes; pass i puts the pen colour
// red = trunc(64 i / 80), green = trunc(31 sin(i / 5) + 64),
// blue = trunc(31 cos(i / 6) + 64), and draws a near-vertical line from
// (x, 0) to (x + slant, H) and then a near-horizontal one from (0, y) to
// (W, y + slant), with x = i W / 80, y = i H / 80 and slant = 15 sin(i / 5)
// each rounded to the nearest integer, halves to the even one. A line is one
// pixel a row (a column for the near-horizontal ones): the pixel nearest the
// true line, a half going on toward the line's end; its end point is left
// out. Later lines cover earlier ones.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace expected {

inline constexpr std::uint32_t kWindowGrey = 0x676767;  // 0xRRGGBB

// A value rounded to the nearest integer, halves to the even one.
inline int NearestEven(double v) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const int out = static_cast<int>(std::nearbyint(v));
  std::fesetround(mode);
  return out;
}

struct Pass {
  int x, y, slant;
  std::uint32_t rgb;  // 0xRRGGBB
};

inline Pass PassOf(int i, int width, int height) {
  const int red = static_cast<int>(64.0 * i / 80.0);
  const int green = static_cast<int>(31.0 * std::sin(i / 5.0) + 64.0);
  const int blue = static_cast<int>(31.0 * std::cos(i / 6.0) + 64.0);
  return {NearestEven(i * width / 80.0), NearestEven(i * height / 80.0), NearestEven(15.0 * std::sin(i / 5.0)),
          static_cast<std::uint32_t>(red << 16 | green << 8 | blue)};
}

// How far across a line of the given run and rise has moved after `along`
// steps: the nearest integer to rise * along / run, a half away from 0. The run
// is positive, the rise of either sign.
inline int Across(int rise, int along, int run) {
  const long twice = 2L * std::abs(rise) * along;  // twice |rise| * along, over run
  const long whole = twice / (2L * run);
  const long rest = twice - whole * 2L * run;       // in units of 1 / (2 run)
  const long n = whole + (rest >= run ? 1 : 0);
  return static_cast<int>(rise < 0 ? -n : n);
}

// The lattice on the window's grey, row by row, 0xRRGGBB.
class Lattice {
 public:
  Lattice(int width, int height) : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, kWindowGrey) {
    for (int i = 0; i <= 80; ++i) {
      const Pass p = PassOf(i, width, height);
      for (int row = 0; row < height; ++row) Put(p.x + Across(p.slant, row, height), row, p.rgb);
      for (int column = 0; column < width; ++column) Put(column, p.y + Across(p.slant, column, width), p.rgb);
    }
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

 private:
  void Put(int x, int y, std::uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[static_cast<size_t>(y) * width_ + x] = rgb;
  }
  int width_, height_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace expected

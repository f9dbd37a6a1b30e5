/*
 * Computes and draws a background of paired lines whose positions advance evenly over the canvas,
 * while red rises steadily and slant, green and blue swing on sine waves of the pass number.
 */
#include "Lattice.h"

#include <cmath>

int RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction > 0.5) return static_cast<int>(floor) + 1;
  if (fraction < 0.5) return static_cast<int>(floor);
  // Exactly halfway: 2.5 has the even floor 2 and stays 2, 3.5 has the odd floor 3 and becomes 4.
  return std::fmod(floor, 2.0) == 0 ? static_cast<int>(floor) : static_cast<int>(floor) + 1;
}

LatticePass LatticePassFor(int i, int width, int height) {
  const double angle = i / 5.0;
  LatticePass pass{};
  pass.X = RoundHalfEven(static_cast<double>(i * width) / 80.0);
  pass.Y = RoundHalfEven(static_cast<double>(i * height) / 80.0);
  // The colours are truncated, not rounded: pass 1 gives 0.8 and so 0, pass 80 gives 64.
  pass.Red = static_cast<int>(64.0 * i / 80.0);
  pass.Green = static_cast<int>(31.0 * std::sin(angle) + 64.0);
  pass.Blue = static_cast<int>(31.0 * std::cos(i / 6.0) + 64.0);
  pass.Slant = RoundHalfEven(15.0 * std::sin(angle));
  return pass;
}

void DrawLattice(TCanvas& canvas, int width, int height) {
  for (int i = 0; i <= kLatticeLastPass; ++i) {
    const LatticePass pass = LatticePassFor(i, width, height);
    canvas.Pen.Color = pass.Color();
    canvas.MoveTo(pass.X, 0);
    canvas.LineTo(pass.X + pass.Slant, height);
    canvas.MoveTo(0, pass.Y);
    canvas.LineTo(width, pass.Y + pass.Slant);
  }
}

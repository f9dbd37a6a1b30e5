#pragma once

#include "TCanvas.h"

// One pass of the background lattice: a near-vertical line from (X, 0) to
// (X + Slant, height) and a near-horizontal one from (0, Y) to (width, Y + Slant),
// both in Color.
struct LatticePass {
  int X;
  int Y;
  int Slant;
  int Red;
  int Green;
  int Blue;
  TColor Color() const { return RGBColor(Red, Green, Blue); }
};

inline constexpr int kLatticeLastPass = 80;

// Rounds to the nearest integer, a value exactly halfway going to the even one.
int RoundHalfEven(double value);

LatticePass LatticePassFor(int i, int width, int height);

// Draws all passes, 0 to 80, over whatever the canvas holds.
void DrawLattice(TCanvas& canvas, int width, int height);

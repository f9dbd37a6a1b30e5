// How long the background step takes: size a 528 x 332 bitmap, fill it with
// the window colour and draw the 162 lines. Prints the median of many runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "../main_window/Lattice.h"
#include "TBitmap.h"
#include "TCanvas.h"

int main() {
  constexpr int kRuns = 2001;
  std::vector<double> micros;
  micros.reserve(kRuns);
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    TBitmap bitmap;
    bitmap.SetWidth(528);
    bitmap.SetHeight(332);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush.Color = 6776679;
    canvas.FillRect({0, 0, 528, 332});
    DrawLattice(canvas, 528, 332);
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::nth_element(micros.begin(), micros.begin() + kRuns / 2, micros.end());
  std::printf("background step (528 x 332, 81 passes): median %.1f us over %d runs\n", micros[kRuns / 2], kRuns);
  return 0;
}

// What the screen tests share about the reader itself.
#pragma once

#include <optional>

#include "../../platform/TBitmap.h"
#include "Harness.h"

namespace screen {

inline constexpr std::uint32_t kSamplePageColour = 0xF4ECD8;  // the sample page's background
inline constexpr const char* kTitle = "Сведения о Marvo";

// The reader's main window once it is mapped.
std::optional<Window> WaitForMainWindow(XServer& x, pid_t pid, std::chrono::milliseconds timeout = 30s);
// True once the pixel at (vx, vy) of the view, in window coordinates, has the colour.
bool WaitForColourAt(XServer& x, const Window& w, int wx, int wy, std::uint32_t colour,
                     std::chrono::milliseconds timeout = 30s);
// The lattice as the program draws it, computed here on its own.
const TBitmap& ExpectedBackground();
std::uint32_t Rgb(TColor colour);
// Whether a window point is bare surface: inside the shape, on no control.
bool OnBareSurface(int x, int y);
// Pixels of the bare surface (or of the given area of it) that differ from the lattice.
int Mismatches(XServer& x, const Window& w, const TBitmap& expected, const TRect& area = {0, 0, 528, 332},
               bool bareOnly = true);

// Pixels of the Back button's edge, in and around its ring, that differ from
// the lattice: none while the button is not hovered.
int BackEdgeMismatches(XServer& x, const Window& w);
// Whether Back shows its hover edge (light at its top left corner).
bool BackEdgeRaised(XServer& x, const Window& w);

// Presses at the window point, drags by (dx, dy) in steps and releases, and
// expects the pointer to be free once the button is up. When the window
// should follow, the button is held until it has arrived, as a person holds
// it while watching the window come along.
void Drag(XServer& x, const Window& w, int px, int py, int dx, int dy, unsigned button, bool shift,
          bool follows = false);

// A page of one colour, for tests that watch the view.
std::string ColouredPage(const char* css, const std::string& body = "");

}  // namespace screen

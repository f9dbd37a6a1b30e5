// The window services the program calls by their system names.
#pragma once

#include <cstdint>

class TRegion;
class TWinControl;

using HWND = TWinControl*;
using HRGN = TRegion*;
using BOOL = int;

// A new rounded-rectangle region; the caller hands it to SetWindowRgn.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
// Gives the window its shape: only the region's pixels are drawn and take
// input. The window owns the region from then on; an empty handle restores
// the rectangle. Returns nonzero on success.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);
// Releases the mouse capture that a press has given a window.
BOOL ReleaseCapture();

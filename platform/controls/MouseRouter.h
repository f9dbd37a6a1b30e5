// Routes a window's mouse input to its graphic controls through one hit
// test: a press goes to the topmost visible control under the pointer, which
// then holds the capture until no button is down on it; the pointer's
// arrival and departure over controls give them hover notices. A press on
// bare surface goes to the surface handler.
#pragma once

#include <functional>

#include "Types.h"

class TControl;
class TGraphicControl;
class TRegion;
class TWinControl;

class MouseRouter {
 public:
  using SurfacePress = std::function<void(TMouseButton, TShiftState, int, int)>;
  MouseRouter(TWinControl& window, SurfacePress surfacePress)
      : window_(window), surfacePress_(std::move(surfacePress)) {}

  // Presses outside the shape, if there is one, are not the window's.
  void Down(TMouseButton button, TShiftState shift, int x, int y, const TRegion* shape);
  void Move(TShiftState shift, int x, int y);
  void Up(TMouseButton button, TShiftState shift, int x, int y);
  void Leave();
  // Drops the capture that a press has taken.
  void ReleaseCapture();
  // Forgets every control it refers to (their windows are going).
  void Reset();

  // The topmost visible graphic control that covers the point, if any.
  TGraphicControl* GraphicControlAt(int x, int y) const;

 private:
  void UpdateHover(int x, int y);

  TWinControl& window_;
  SurfacePress surfacePress_;
  TGraphicControl* capture_ = nullptr;
  TGraphicControl* hover_ = nullptr;
  bool surfaceCapture_ = false;
};

#include "MouseRouter.h"

#include "TControl.h"
#include "TRegion.h"

TGraphicControl* MouseRouter::GraphicControlAt(int x, int y) const {
  const auto& controls = window_.Controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    auto* graphic = dynamic_cast<TGraphicControl*>(*it);
    if (graphic && graphic->Visible() && graphic->BoundsRect().Contains(x, y)) return graphic;
  }
  return nullptr;
}

void MouseRouter::UpdateHover(int x, int y) {
  TGraphicControl* now = GraphicControlAt(x, y);
  if (now == hover_) return;
  if (hover_) hover_->MouseLeave();
  hover_ = now;
  if (hover_) hover_->MouseEnter();
}

void MouseRouter::Down(TMouseButton button, TShiftState shift, int x, int y, const TRegion* shape) {
  // Outside the shape the window takes no input.
  if (shape && !shape->Contains(x, y) && !capture_) return;
  if (capture_) {
    capture_->MouseDown(button, shift, x - capture_->Left(), y - capture_->Top());
    return;
  }
  // A child window takes its own input; whatever reaches the window there is
  // not the window's.
  for (TControl* child : window_.Controls()) {
    if (dynamic_cast<TWinControl*>(child) && child->Visible() && child->BoundsRect().Contains(x, y)) return;
  }
  UpdateHover(x, y);
  if (TGraphicControl* control = GraphicControlAt(x, y)) {
    capture_ = control;
    control->MouseDown(button, shift, x - control->Left(), y - control->Top());
    return;
  }
  // A press of the primary button on the surface captures the mouse for the
  // window until released.
  surfaceCapture_ = button == TMouseButton::mbLeft;
  if (surfacePress_) surfacePress_(button, shift, x, y);
}

void MouseRouter::Move(TShiftState shift, int x, int y) {
  if (capture_) {
    capture_->MouseMove(shift, x - capture_->Left(), y - capture_->Top());
    return;
  }
  if (surfaceCapture_) return;
  UpdateHover(x, y);
  if (hover_) hover_->MouseMove(shift, x - hover_->Left(), y - hover_->Top());
}

void MouseRouter::Up(TMouseButton button, TShiftState shift, int x, int y) {
  if (TGraphicControl* control = capture_) {
    // The capture lasts while any other button is still held on the control.
    if ((shift & kButtonsHeld & ~ShiftOfButton(button)) == 0) capture_ = nullptr;
    control->MouseUp(button, shift, x - control->Left(), y - control->Top());
    if (!capture_) UpdateHover(x, y);
    return;
  }
  surfaceCapture_ = false;
  UpdateHover(x, y);
}

void MouseRouter::Leave() {
  if (capture_ || surfaceCapture_) return;
  if (hover_) hover_->MouseLeave();
  hover_ = nullptr;
}

void MouseRouter::ReleaseCapture() {
  surfaceCapture_ = false;
  capture_ = nullptr;
}

void MouseRouter::Reset() {
  capture_ = hover_ = nullptr;
  surfaceCapture_ = false;
}

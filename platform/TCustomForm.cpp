/*
 * Runs a top-level window: it applies the stored description, owns the native peer, paints into an
 * off-screen surface and routes mouse input. Caption, bounds and shape are kept in the form, so
 * they can be set before the peer exists, and CreateHandle hands them over. Mouse routing depends
 * on three fields: the control holding the capture, the control under the pointer, and whether a
 * press on bare surface is in progress. Close requests from the program, from window messages and
 * from the backend meet in Close.
 */
#include "TCustomForm.h"

#include <algorithm>

#include "Exceptions.h"
#include "FormReader.h"
#include "TApplication.h"
#include "Text.h"

namespace {

TFormBorderStyle BorderStyleFromName(const std::string& name) {
  static const std::pair<const char*, TFormBorderStyle> names[] = {
      {"bsNone", TFormBorderStyle::bsNone},         {"bsSingle", TFormBorderStyle::bsSingle},
      {"bsSizeable", TFormBorderStyle::bsSizeable}, {"bsDialog", TFormBorderStyle::bsDialog},
      {"bsToolWindow", TFormBorderStyle::bsToolWindow}, {"bsSizeToolWin", TFormBorderStyle::bsSizeToolWin}};
  for (const auto& [n, v] : names) {
    if (name == n) return v;
  }
  // An unknown name stops the read with an error; there is no fallback style.
  throw EReadError("unknown border style " + name);
}

TPosition PositionFromName(const std::string& name) {
  static const std::pair<const char*, TPosition> names[] = {
      {"poDesigned", TPosition::poDesigned},         {"poDefault", TPosition::poDefault},
      {"poScreenCenter", TPosition::poScreenCenter}, {"poDesktopCenter", TPosition::poDesktopCenter},
      {"poMainFormCenter", TPosition::poMainFormCenter}};
  for (const auto& [n, v] : names) {
    if (name == n) return v;
  }
  throw EReadError("unknown position " + name);
}


}  // namespace

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {}

// The handle is released here because, once this destructor has finished, a virtual DestroyHandle
// call would no longer reach this class. Child windows go first, while they are still attached.
TCustomForm::~TCustomForm() { ReleaseHandle(); }

void TCustomForm::InitFromDescription(std::string_view description) {
  TReader reader(*this);
  reader.ReadRoot(ParseFormDescription(description));
  // OnCreate comes once the whole description, children included, is applied.
  if (OnCreate) {
    try {
      OnCreate(this);
    } catch (const std::exception& error) {
      Application->ShowException(error);
    }
  }
}

void TCustomForm::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  if (peer_) peer_->SetCaption(DisplayText(caption_));
}

int TCustomForm::ClientWidth() {
  HandleNeeded();
  return Width();
}

int TCustomForm::ClientHeight() {
  HandleNeeded();
  return Height();
}

TRect TCustomForm::ClientRect() {
  HandleNeeded();
  return {0, 0, Width(), Height()};
}

void TCustomForm::CreateHandle() {
  peer_ = CurrentBackend().CreateWindowPeer(*this);
  peer_->SetCaption(DisplayText(caption_));
  peer_->SetBounds(BoundsRect());
  // The peer gets a plain pointer; region_ stays the owner.
  if (region_) peer_->SetShape(region_.get());
}

void TCustomForm::SetWindowRegion(std::unique_ptr<TRegion> region, bool redraw) {
  region_ = std::move(region);
  if (peer_) {
    peer_->SetShape(region_.get());
    if (redraw) peer_->InvalidateRect({0, 0, Width(), Height()});
  }
}

void TCustomForm::DestroyHandle() {
  // Both pointers are dropped with the window, without a MouseLeave call, so input to a later
  // window does not start from an old capture or hover.
  captureControl_ = hoverControl_ = nullptr;
  peer_.reset();
}

TPoint TCustomForm::CenteredPosition(const TRect& screen, int width, int height) {
  // On a 1920x1080 area at the origin, an 800x600 window lands at (560, 240). A window 2000 wide
  // gives -40, which is raised to 0, so its left edge and title stay on the area and the excess
  // runs off to the right.
  const int left = (screen.Width() - width) / 2;
  const int top = (screen.Height() - height) / 2;
  return {screen.Left + std::max(left, 0), screen.Top + std::max(top, 0)};
}

void TCustomForm::Show() {
  HandleNeeded();
  // Centring is done on the first show, so a window that was moved, hidden and shown again keeps
  // its place. Other position values leave the stored bounds as they are.
  if (!shownOnce_) {
    shownOnce_ = true;
    if (position_ == TPosition::poScreenCenter) {
      const TPoint at = CenteredPosition(CurrentBackend().PrimaryMonitorArea(), Width(), Height());
      // The qualified call changes the stored bounds without going through an override, so the
      // peer, which got the designed bounds in CreateHandle, is told separately.
      TControl::SetBounds(at.X, at.Y, Width(), Height());
      peer_->SetBounds(BoundsRect());
    }
  }
  showing_ = true;
  peer_->Show();
}

void TCustomForm::Hide() {
  if (!showing_) return;
  showing_ = false;
  if (peer_) peer_->Hide();
}

void TCustomForm::Minimize() {
  if (peer_) peer_->Iconify();
}

void TCustomForm::Close() {
  if (!CloseQuery()) return;
  // Hiding is the proposal when no OnClose is set. The handler receives the action by reference
  // and can replace it; caNone cancels the close, for the main form too.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  // For the main form the remaining actions are not told apart: caHide, caMinimize and caFree
  // alike end the application.
  if (Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case TCloseAction::caHide:
      Hide();
      break;
    case TCloseAction::caMinimize:
      Minimize();
      break;
    case TCloseAction::caFree:
      Hide();
      DestroyHandle();
      break;
    case TCloseAction::caNone:
      break;
  }
}

void TCustomForm::InvalidateRect(const TRect& rect) {
  if (peer_) peer_->InvalidateRect(rect);
}

const TBitmap& TCustomForm::PaintSurface(const TRect& clip) {
  // The surface is resized when the form's size differs from it. Otherwise it is reused, and
  // pixels outside the clip keep what earlier paints left there.
  if (surface_.Width() != Width() || surface_.Height() != Height()) surface_.SetSize(Width(), Height());
  TCanvas canvas(surface_);
  canvas.SetClip(clip);
  // The surface is erased with the window colour before each paint.
  canvas.Brush.Color = color_;
  canvas.FillRect(canvas.Clip());
  canvas.Font = Font;
  // Points at a local canvas, so it has to be cleared on the normal path and on the exception
  // path; otherwise Canvas() would return a dangling pointer after the paint.
  paintCanvas_ = &canvas;
  try {
    if (OnPaint) OnPaint(this);
  } catch (...) {
    paintCanvas_ = nullptr;
    throw;
  }
  paintCanvas_ = nullptr;
  // Later controls paint over earlier ones. GraphicControlAt walks the same list backwards, so the
  // control seen on top is also the one that gets the press.
  for (TControl* control : Controls()) {
    auto* graphic = dynamic_cast<TGraphicControl*>(control);
    if (!graphic || !graphic->Visible()) continue;
    // A control spanning 10 to 60 with a clip from 40 to 100 paints just 40 to 60; one with no
    // overlap is skipped.
    const TRect area = graphic->BoundsRect().Intersect(clip);
    if (area.IsEmpty()) continue;
    // A fresh canvas per control keeps the brush, font and clip set by OnPaint or by an earlier
    // control from carrying over.
    TCanvas controlCanvas(surface_);
    controlCanvas.SetClip(area);
    // Lets Paint draw from its own (0, 0): in a control at (10, 20), the point (5, 5) lands at
    // (15, 25) on the surface.
    controlCanvas.SetOrigin(graphic->Left(), graphic->Top());
    graphic->Paint(controlCanvas);
  }
  return surface_;
}

TGraphicControl* TCustomForm::GraphicControlAt(int x, int y) const {
  const auto& controls = Controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    auto* graphic = dynamic_cast<TGraphicControl*>(*it);
    if (graphic && graphic->Visible() && graphic->BoundsRect().Contains(x, y)) return graphic;
  }
  return nullptr;
}

void TCustomForm::UpdateHover(int x, int y) {
  TGraphicControl* now = GraphicControlAt(x, y);
  // Moving within one control raises no enter or leave. On a change, the old control hears
  // MouseLeave before the new one hears MouseEnter, and null stands for bare surface.
  if (now == hoverControl_) return;
  if (hoverControl_) hoverControl_->MouseLeave();
  hoverControl_ = now;
  if (hoverControl_) hoverControl_->MouseEnter();
}

void TCustomForm::NativeMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Outside the shape the window takes no input.
  if (region_ && !region_->Contains(x, y) && !captureControl_) return;
  if (captureControl_) {
    // Controls receive coordinates relative to themselves: form x 120 on a control with Left 100
    // arrives as 20.
    captureControl_->MouseDown(button, shift, x - captureControl_->Left(), y - captureControl_->Top());
    return;
  }
  // A child window takes its own input; whatever reaches the form there is not
  // the form's.
  for (TControl* child : Controls()) {
    if (dynamic_cast<TWinControl*>(child) && child->Visible() && child->BoundsRect().Contains(x, y)) return;
  }
  UpdateHover(x, y);
  if (TGraphicControl* control = GraphicControlAt(x, y)) {
    // Set before MouseDown, so a handler that calls ReleaseMouseCapture is not overruled when it
    // returns.
    captureControl_ = control;
    control->MouseDown(button, shift, x - control->Left(), y - control->Top());
    return;
  }
  // A press of the primary button on the surface captures the mouse for the
  // form until released.
  surfaceCapture_ = button == TMouseButton::mbLeft;
  MouseDownOnSurface(button, shift, x, y);
}

void TCustomForm::MouseDownOnSurface(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomForm::NativeMouseMove(TShiftState shift, int x, int y) {
  if (captureControl_) {
    captureControl_->MouseMove(shift, x - captureControl_->Left(), y - captureControl_->Top());
    return;
  }
  // While a surface press lasts, the hover stays frozen; NativeMouseUp brings it up to date.
  if (surfaceCapture_) return;
  UpdateHover(x, y);
  if (hoverControl_) hoverControl_->MouseMove(shift, x - hoverControl_->Left(), y - hoverControl_->Top());
}

void TCustomForm::NativeMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (TGraphicControl* control = captureControl_) {
    // The capture lasts while any button is still held on the control.
    const TShiftState held = shift & (ssLeft | ssRight | ssMiddle);
    // The released button's bit is masked out, so the test works whether or not shift still
    // contains it. With left and right held, releasing left leaves ssRight and the capture stays;
    // releasing right then leaves 0 and ends it.
    const TShiftState released = button == TMouseButton::mbLeft    ? ssLeft
                                 : button == TMouseButton::mbRight ? ssRight
                                                                   : ssMiddle;
    if ((held & ~released) == 0) captureControl_ = nullptr;
    // The local pointer still delivers the release after captureControl_ has been cleared.
    control->MouseUp(button, shift, x - control->Left(), y - control->Top());
    // Hover was not tracked during the capture, and the pointer may now be over another control or
    // none.
    if (!captureControl_) UpdateHover(x, y);
    return;
  }
  surfaceCapture_ = false;
  UpdateHover(x, y);
}

void TCustomForm::NativeMouseLeave() {
  // During a press, leaving the window is not a leave for the control; the hover is settled on
  // release.
  if (captureControl_ || surfaceCapture_) return;
  if (hoverControl_) hoverControl_->MouseLeave();
  hoverControl_ = nullptr;
}

void TCustomForm::ReleaseMouseCapture() {
  // Ends both kinds of capture, so later moves are routed by pointer position again, and then
  // gives up the native grab.
  surfaceCapture_ = false;
  captureControl_ = nullptr;
  if (peer_) peer_->ReleasePointerGrab();
}

void TCustomForm::WndProc(TMessage& message) {
  if (message.Msg == WM_SYSCOMMAND) {
    // The low four bits of a system command are not part of the command: 0xF012 masks to 0xF010,
    // which is SC_MOVE.
    switch (message.WParam & 0xFFF0) {
      case SC_MOVE:
        if (peer_) peer_->BeginMoveFromCurrentPress();
        return;
      case SC_MINIMIZE:
        Minimize();
        return;
      case SC_CLOSE:
        Close();
        return;
      // Other system commands end here and do not reach the base class.
      default:
        return;
    }
  }
  if (message.Msg == WM_CLOSE) {
    Close();
    return;
  }
  TWinControl::WndProc(message);
}

const TCustomForm::PublishedMethod* TCustomForm::FindMethod(const std::string& name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

void TCustomForm::BindField(const std::string& name, TComponent* component) {
  auto it = fields_.find(name);
  // A name with no published field is ignored. For a published one, the setter stores the cast
  // result and returns false when the component is of the wrong class.
  if (it != fields_.end() && !it->second(component)) {
    throw EReadError("field " + name + " is of another class than " + component->ClassName());
  }
}

bool TCustomForm::SetProperty(const std::string& name, const TPropValue& value, TReader& reader) {
  if (name == "Caption") {
    SetCaption(value.AsString());
  } else if (name == "BorderStyle") {
    borderStyle_ = BorderStyleFromName(value.AsIdent());
  } else if (name == "BorderIcons") {
    // The value is checked to be a set but is not stored.
    if (value.kind != TPropValue::Kind::Set) throw EReadError("BorderIcons: set expected");
  } else if (name == "ClientWidth") {
    // The form's bounds describe its client area, so the client size is stored directly as width
    // and height, matching what ClientWidth() and ClientHeight() return.
    TControl::SetBounds(Left(), Top(), value.AsInt(), Height());
  } else if (name == "ClientHeight") {
    TControl::SetBounds(Left(), Top(), Width(), value.AsInt());
  } else if (name == "Color") {
    color_ = ColorFromValue(value);
  } else if (name.rfind("Font.", 0) == 0 && SetFontProperty(Font, name.substr(5), value)) {
  } else if (name == "Icon.Resource") {
    iconResource_ = value.AsString();
  } else if (name == "OldCreateOrder") {
    oldCreateOrder_ = value.AsBool();
  } else if (name == "Position") {
    position_ = PositionFromName(value.AsIdent());
  } else if (name == "OnCreate") {
    OnCreate = reader.NotifyMethod(value);
  } else if (name == "OnPaint") {
    OnPaint = reader.NotifyMethod(value);
  } else if (name == "OnMouseDown") {
    OnMouseDown = reader.MouseMethod(value);
  } else if (name == "OnClose") {
    OnClose = reader.CloseMethod(value);
  } else if (name == "PixelsPerInch" || name == "TextHeight") {
    // These two names are accepted and their values dropped, so they do not reach the base class.
    value.AsInt();
  } else {
    return TWinControl::SetProperty(name, value, reader);
  }
  return true;
}

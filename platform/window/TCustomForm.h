#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Backend.h"
#include "Commands.h"
#include "MouseRouter.h"
#include "PublishedMembers.h"
#include "ShownQueue.h"
#include "TBitmap.h"
#include "TCanvas.h"
#include "TControl.h"
#include "TFont.h"
#include "TRegion.h"

// A scale as a fraction, so that it can be exact.
struct Ratio {
  int multiplier = 1;
  int divisor = 1;
};
// The scale of a width x height layout whose text grows by the given ratio, as
// far as the area holds it: where the grown layout would not fit, the
// largest ratio that does, but never below the layout's own size.
Ratio LayoutScale(int width, int height, Ratio text, const TRect& area);

// A top-level window built from a stored description. Its own surface is
// painted through OnPaint; graphic child controls are painted over it in
// stored order; presses go to the topmost graphic control under the pointer
// or, on bare surface, to OnMouseDown.
class TCustomForm : public TWinControl, public WindowEvents {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  std::string ClassName() const override { return "TCustomForm"; }
  static const ComponentClass& StaticClass();
  const ComponentClass& ClassType() const override { return StaticClass(); }

  // Stored properties.
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  TColor Color() const { return color_; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  TPosition Position() const { return position_; }
  TFont Font;

  // The client size and the children's places, sizes and own fonts by the
  // ratio; the form keeps its place.
  void ChangeScale(int multiplier, int divisor) override;

  // The client area as the window system reports it; reading it creates the
  // native window (hidden) if it does not exist yet.
  int ClientWidth();
  int ClientHeight();
  TRect ClientRect();

  TNotifyEvent OnCreate;
  TNotifyEvent OnPaint;
  TMouseEvent OnMouseDown;
  TCloseEvent OnClose;
  // What a navigation command from the keyboard or the mouse does, wherever
  // the focus or the pointer is: the handler bound to it runs, and the page
  // sees nothing of it. A command bound to nothing goes on to the page.
  void BindAppCommand(TAppCommand command, TNotifyEvent handler) { appCommands_[command] = std::move(handler); }

  // The canvas of the surface being painted; valid inside OnPaint only.
  TCanvas* Canvas() { return paintCanvas_; }

  void Show();
  // Makes the window and does what waits for it to be shown, without showing
  // it: for a form that shows once its content has.
  void PrepareUnshown();
  void Hide();
  // The ordinary close path: close query, OnClose with the proposed action,
  // then what the action asks for. Closing the main form ends the application.
  void Close();
  virtual bool CloseQuery() { return true; }
  void Minimize();

  void InvalidateRect(const TRect& rect) override;
  WindowPeer* TopLevelPeer() const override { return peer_.get(); }
  void WhenShown(std::function<void()> action) override { shown_.Add(std::move(action)); }

  // Paints the area into the form's surface and returns the surface. Also
  // used off-screen: a test can paint a form it never shows. At a device
  // scale the surface has scale x scale pixels to each of the window's.
  const TBitmap& PaintSurface(const TRect& clip, int scale = 1);

  // What the window system reports, in client coordinates.
  PixelView NativePaint(const TRect& clip, int scale) override;
  void NativeMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void NativeMouseMove(TShiftState shift, int x, int y) override;
  void NativeMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void NativeMouseLeave() override;
  void NativeCloseRequest() override;
  void NativeShown() override;
  bool NativeKeyDown(unsigned short key, TShiftState shift) override;
  bool NativeExtraButtonDown(int number) override;
  std::vector<AccessibleElement> NativeAccessibleElements() override;
  void NativeAccessibleAction(std::size_t element, const std::string& action) override;

  // The topmost visible graphic control that covers the point, if any.
  TGraphicControl* GraphicControlAt(int x, int y) const { return mouse_.GraphicControlAt(x, y); }

  // The window's shape, owned by the window; null while it is rectangular.
  void SetWindowRegion(std::unique_ptr<TRegion> region, bool redraw);
  const TRegion* WindowRegion() const { return region_.get(); }
  // Drops the mouse capture that a press on the surface has taken.
  void ReleaseMouseCapture();

 protected:
  // For a form class: publishes handlers and fields by name so that the
  // stored description can bind them.
  template <class Form, class... Params>
  void PublishMethod(const std::string& name, void (Form::*method)(Params...)) {
    published_.AddMethod(name, static_cast<Form*>(this), method);
  }
  template <class Control>
  void PublishField(const std::string& name, Control*& field) {
    published_.AddField(name, field);
  }

  // Reads the stored description, then runs OnCreate. A failure inside
  // OnCreate is reported by the application's error box and start-up goes on.
  void InitFromDescription(std::string_view description);

  void CreateHandle() override;
  void DestroyHandle() override;
  void WndProc(TMessage& message) override;
  virtual void MouseDownOnSurface(TMouseButton button, TShiftState shift, int x, int y);

 private:
  WindowDescription Description() const;
  // Fits the layout read from the description to the screen's text.
  void ScaleToScreen();
  // The work area of the monitor the form is laid out for and first shown
  // on: the one the user works on when either is first needed.
  const TRect& HomeWorkArea();
  bool AppCommand(std::optional<TAppCommand> command);
  // The controls on the surface that assistive technology sees, in order.
  std::vector<TControl*> AccessibleControls() const;

  AnsiString caption_;
  TColor color_ = clBtnFace;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TPosition position_ = TPosition::poDesigned;
  std::string iconResource_;
  int pixelsPerInch_ = 96;
  int textHeight_ = 13;
  bool scaled_ = true;
  bool showing_ = false;
  bool shownOnce_ = false;
  std::optional<TRect> homeWorkArea_;

  std::unique_ptr<WindowPeer> peer_;
  std::unique_ptr<TRegion> region_;
  TBitmap surface_;
  TCanvas* paintCanvas_ = nullptr;
  MouseRouter mouse_;
  ShownQueue shown_;
  PublishedMembers published_;
  std::map<TAppCommand, TNotifyEvent> appCommands_;
  // A paint has failed and none has succeeded since; its report, made from
  // the event loop.
  bool paintFailing_ = false;
  std::unique_ptr<Timer> paintReport_;
};

// The form class programs derive their windows from.
class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
  std::string ClassName() const override { return "TForm"; }
};

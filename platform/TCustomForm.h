#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "Backend.h"
#include "TBitmap.h"
#include "TCanvas.h"
#include "TControl.h"
#include "TFont.h"
#include "TRegion.h"

class TGraphicControl;

// A top-level window built from a stored description. Its own surface is
// painted through OnPaint; graphic child controls are painted over it in
// stored order; presses go to the topmost graphic control under the pointer
// or, on bare surface, to OnMouseDown.
class TCustomForm : public TWinControl {
 public:
  using PublishedMethod = std::variant<TNotifyEvent, TMouseEvent, TCloseEvent>;

  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  std::string ClassName() const override { return "TCustomForm"; }

  // Stored properties.
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  TColor Color() const { return color_; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  TPosition Position() const { return position_; }
  const std::string& IconResource() const { return iconResource_; }
  TFont Font;

  // The client area as the window system reports it; reading it creates the
  // native window (hidden) if it does not exist yet.
  int ClientWidth();
  int ClientHeight();
  TRect ClientRect();

  TNotifyEvent OnCreate;
  TNotifyEvent OnPaint;
  TMouseEvent OnMouseDown;
  TCloseEvent OnClose;

  // The canvas of the surface being painted; valid inside OnPaint only.
  TCanvas* Canvas() { return paintCanvas_; }

  void Show();
  void Hide();
  // The ordinary close path: close query, OnClose with the proposed action,
  // then what the action asks for. Closing the main form ends the application.
  void Close();
  virtual bool CloseQuery() { return true; }
  void Minimize();
  bool Showing() const { return showing_; }

  void InvalidateRect(const TRect& rect) override;

  // Paints the area into the form's surface and returns the surface. Also
  // used off-screen: a test can paint a form it never shows.
  const TBitmap& PaintSurface(const TRect& clip);

  // Native input, in client coordinates, delivered by the backend.
  void NativeMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void NativeMouseMove(TShiftState shift, int x, int y);
  void NativeMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void NativeMouseLeave();
  void NativeCloseRequest() { Close(); }

  // The topmost visible graphic control that covers the point, if any.
  TGraphicControl* GraphicControlAt(int x, int y) const;

  WindowPeer* Peer() const { return peer_.get(); }
  // The window's shape, owned by the window; null while it is rectangular.
  void SetWindowRegion(std::unique_ptr<TRegion> region, bool redraw);
  const TRegion* WindowRegion() const { return region_.get(); }
  // Drops the mouse capture that a press on the surface has taken.
  void ReleaseMouseCapture();

  // The window's top-left when centred on a screen area; a negative
  // coordinate becomes the area's own edge.
  static TPoint CenteredPosition(const TRect& screen, int width, int height);

  const PublishedMethod* FindMethod(const std::string& name) const;
  void BindField(const std::string& name, TComponent* component);

  bool SetProperty(const std::string& name, const TPropValue& value, TReader& reader) override;

 protected:
  // For a form class: publishes handlers and fields by name so that the
  // stored description can bind them.
  template <class Form>
  void PublishMethod(const std::string& name, void (Form::*method)(TObject*)) {
    Form* self = static_cast<Form*>(this);
    methods_[name] = TNotifyEvent([self, method](TObject* sender) { (self->*method)(sender); });
  }
  template <class Form>
  void PublishMethod(const std::string& name,
                     void (Form::*method)(TObject*, TMouseButton, TShiftState, int, int)) {
    Form* self = static_cast<Form*>(this);
    methods_[name] = TMouseEvent([self, method](TObject* s, TMouseButton b, TShiftState sh, int x,
                                                int y) { (self->*method)(s, b, sh, x, y); });
  }
  template <class Form>
  void PublishMethod(const std::string& name, void (Form::*method)(TObject*, TCloseAction&)) {
    Form* self = static_cast<Form*>(this);
    methods_[name] = TCloseEvent([self, method](TObject* s, TCloseAction& a) { (self->*method)(s, a); });
  }
  template <class Control>
  void PublishField(const std::string& name, Control*& field) {
    fields_[name] = [&field](TComponent* component) {
      field = dynamic_cast<Control*>(component);
      return field != nullptr;
    };
  }

  // Reads the stored description, then runs OnCreate. A failure inside
  // OnCreate is reported by the application's error box and start-up goes on.
  void InitFromDescription(std::string_view description);

  void CreateHandle() override;
  void DestroyHandle() override;
  void WndProc(TMessage& message) override;
  virtual void MouseDownOnSurface(TMouseButton button, TShiftState shift, int x, int y);

 private:
  void UpdateHover(int x, int y);

  AnsiString caption_;
  TColor color_ = clBtnFace;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TPosition position_ = TPosition::poDesigned;
  std::string iconResource_;
  bool oldCreateOrder_ = false;
  bool showing_ = false;
  bool shownOnce_ = false;

  std::unique_ptr<WindowPeer> peer_;
  std::unique_ptr<TRegion> region_;
  TBitmap surface_;
  TCanvas* paintCanvas_ = nullptr;

  TGraphicControl* captureControl_ = nullptr;
  TGraphicControl* hoverControl_ = nullptr;
  bool surfaceCapture_ = false;

  std::map<std::string, PublishedMethod> methods_;
  std::map<std::string, std::function<bool(TComponent*)>> fields_;
};

// The form class programs derive their windows from.
class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
  std::string ClassName() const override { return "TForm"; }
};

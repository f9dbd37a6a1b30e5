/*
 * Implements the top-level window on a peer made by the backend. A form is filled from its
 * description, scaled to the screen's text and work area, and only then handed to OnCreate; the
 * peer is created when first needed and given the caption, bounds and region stored until then.
 * Toolkit events enter through the Native methods, which catch what handlers throw and pass
 * presses to the mouse tracker, keys to the bound commands and paints to PaintSurface. Painting
 * goes to one surface kept between paints, first the form's own OnPaint, then its graphic
 * controls.
 */
#include "TCustomForm.h"

#include "TextRenderer.h"

#include "FontProperties.h"
#include "PublishedMembers.h"
#include "FormReader.h"
#include "TApplication.h"
#include "Text.h"

TCustomForm::TCustomForm(TComponent* owner)
    : TWinControl(owner),
      mouse_(*this, [this](TMouseButton button, TShiftState shift, int x, int y) {
        MouseDownOnSurface(button, shift, x, y);
      }) {}

// The peer was given a reference to this form for its callbacks, so it is released while the
// form's own members still exist.
TCustomForm::~TCustomForm() { ReleaseHandle(); }

void TCustomForm::InitFromDescription(std::string_view description) {
  TReader reader(*this, published_);
  reader.ReadRoot(ParseFormDescription(description));
  // Asked here as well because ScaleToScreen may return before it needs the area, and the monitor
  // should be settled before OnCreate runs.
  HomeWorkArea();
  ScaleToScreen();
  // OnCreate comes once the whole description, children included, is applied.
  if (OnCreate) {
    // A failing OnCreate is reported and the form stays usable by its creator, whereas an error in
    // reading the description goes on to the caller.
    try {
      OnCreate(this);
    } catch (const std::exception& error) {
      Application->ShowException(error);
    }
  }
}

// Picks the ratio for the layout: the text's ratio, capped by what fits the area. For an 800 by
// 600 layout, a text ratio of 16/13 and an area of 1000 by 700, the candidates are about 1.23,
// 1.25 and 1.17, so 700/600 is returned. In an area 500 high the height would give 500/600, below
// one, and the result is 1/1.
Ratio LayoutScale(int width, int height, Ratio text, const TRect& area) {
  // Smaller of two ratios, compared without rounding.
  const auto smaller = [](Ratio a, Ratio b) {
    // Cross-multiplied in 64 bits, as the products may exceed an int; this holds only for positive
    // divisors. On a tie the first ratio wins, which keeps the text's own ratio when it just fits.
    return static_cast<long long>(a.multiplier) * b.divisor <= static_cast<long long>(b.multiplier) * a.divisor ? a
                                                                                                                : b;
  };
  // A text ratio of one or less needs no cap, and a layout without size would put a zero or
  // negative divisor into the ratios below.
  if (text.multiplier <= text.divisor || width <= 0 || height <= 0 || area.IsEmpty()) return text;
  const Ratio fitting = smaller(text, smaller(Ratio{area.Width(), width}, Ratio{area.Height(), height}));
  // A layout too large for the area at its own size stays at that size.
  return fitting.multiplier < fitting.divisor ? Ratio{1, 1} : fitting;
}

void TCustomForm::ScaleToScreen() {
  if (!scaled_ || pixelsPerInch_ <= 0 || textHeight_ <= 0) return;
  // The window font follows the density of the screen's text; the layout
  // follows what that font then measures, as far as the monitor's work area
  // holds it: beyond that, layout and font are scaled by the largest ratio
  // that fits.
  const int density = CurrentBackend().FontDensity();
  // For example, a height of -12 made at 96 per inch becomes -15 at a density of 120.
  if (density > 0 && density != pixelsPerInch_) Font.Height = MulDiv(Font.Height, density, pixelsPerInch_);
  const int measured = FontTextHeight(Font);
  if (measured <= 0 || measured == textHeight_) return;
  const Ratio scale = LayoutScale(Width(), Height(), {measured, textHeight_}, HomeWorkArea());
  // The two products differ only when the layout got another ratio than the text's, that is, when
  // the area capped it.
  if (static_cast<long long>(scale.multiplier) * textHeight_ != static_cast<long long>(measured) * scale.divisor) {
    // Takes the font back from the measured ratio to the capped one. With a height of -16, 16
    // measured against 13 designed and a scale of 700/600, this gives -16 * 700 * 13 / (600 * 16),
    // about -15.2, cut to -15. The 64-bit casts keep the products from overflowing.
    Font.Height = static_cast<int>(static_cast<long long>(Font.Height) * scale.multiplier * textHeight_ /
                                   (static_cast<long long>(scale.divisor) * measured));
  }
  if (scale.multiplier != scale.divisor) ChangeScale(scale.multiplier, scale.divisor);
}

const TRect& TCustomForm::HomeWorkArea() {
  // Asked once, as the form is made from its description or else as it is
  // first shown, so that the window opens on the monitor its layout was
  // fitted to even when the pointer has moved on meanwhile (to dismiss a
  // message brought up while the form was made, say).
  if (!homeWorkArea_) homeWorkArea_ = CurrentBackend().WorkArea();
  return *homeWorkArea_;
}

void TCustomForm::ChangeScale(int multiplier, int divisor) {
  TControl::SetBounds(Left(), Top(), MulDiv(Width(), multiplier, divisor), MulDiv(Height(), multiplier, divisor));
  for (TControl* control : Controls()) control->ChangeScale(multiplier, divisor);
}

void TCustomForm::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  // Without a peer the caption waits in caption_ and reaches the window through Description.
  if (peer_) peer_->SetCaption(DisplayText(caption_));
}

int TCustomForm::ClientWidth() {
  // Asking for the client size brings the window into being; the size itself is the form's whole
  // width, as no frame is subtracted.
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

WindowDescription TCustomForm::Description() const {
  // Of the border styles only bsNone makes a difference to the window; the others give the same
  // description.
  return {DisplayText(caption_), BoundsRect(), borderStyle_ == TFormBorderStyle::bsNone, iconResource_};
}

void TCustomForm::CreateHandle() {
  peer_ = CurrentBackend().CreateWindowPeer(Description(), *this);
  // A region set before the window existed, or kept from an earlier peer, is applied to the new
  // one.
  if (region_) peer_->SetShape(region_.get());
}

void TCustomForm::SetWindowRegion(std::unique_ptr<TRegion> region, bool redraw) {
  // The form owns the region and the peer gets a plain pointer, null when the region is taken
  // away.
  region_ = std::move(region);
  if (peer_) {
    peer_->SetShape(region_.get());
    if (redraw) peer_->InvalidateRect({0, 0, Width(), Height()});
  }
}

void TCustomForm::DestroyHandle() {
  mouse_.Reset();
  peer_.reset();
}

void TCustomForm::Show() {
  HandleNeeded();
  // Only the first showing centres the form, so a form hidden and shown again is not moved back.
  if (!shownOnce_) {
    shownOnce_ = true;
    if (position_ == TPosition::poScreenCenter) {
      const TPoint at = CenteredPosition(HomeWorkArea(), Width(), Height());
      TControl::SetBounds(at.X, at.Y, Width(), Height());
      // HandleNeeded ran before the centring, so the peer has to be told of the new position.
      peer_->SetBounds(BoundsRect());
    }
  }
  showing_ = true;
  peer_->Show();
}

void TCustomForm::PrepareUnshown() {
  HandleNeeded();
  // Runs the actions waiting for the first frame although nothing is on the screen, so that they
  // need not wait for a window that is held back. When the window does appear, NativeShown finds
  // the queue already marked and runs nothing twice.
  shown_.MarkShown();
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
  // Hiding is the default; OnClose may replace it, and caNone keeps the form open.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  // For the main form any action but caNone ends the program, even caMinimize.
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
    // Only the window goes; the form object stays with its owner, and a later Show creates a new
    // peer.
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

// The clip is in the form's own coordinates while the surface is in device pixels: a form of 400
// by 300 at scale 2 paints on 800 by 600.
const TBitmap& TCustomForm::PaintSurface(const TRect& clip, int scale) {
  scale = std::max(scale, 1);
  if (surface_.Width() != Width() * scale || surface_.Height() != Height() * scale) {
    surface_.SetSize(Width() * scale, Height() * scale);
  }
  TCanvas canvas(surface_, scale);
  canvas.SetClip(clip);
  // The surface is erased with the window colour before each paint.
  canvas.Brush.Color = color_;
  canvas.FillRect(canvas.Clip());
  canvas.Font = Font;
  // Points at a local canvas, valid only during OnPaint, so it is cleared on both the normal and
  // the throwing way out.
  paintCanvas_ = &canvas;
  try {
    if (OnPaint) OnPaint(this);
  } catch (...) {
    paintCanvas_ = nullptr;
    throw;
  }
  paintCanvas_ = nullptr;
  // Controls paint after OnPaint, over what it drew, and in list order, so a later one covers an
  // earlier one where they overlap.
  for (TControl* control : Controls()) {
    auto* graphic = dynamic_cast<TGraphicControl*>(control);
    if (!graphic || !graphic->Visible()) continue;
    const TRect area = graphic->BoundsRect().Intersect(clip);
    if (area.IsEmpty()) continue;
    TCanvas controlCanvas(surface_, scale);
    // The area is in the form's coordinates; the origin then moves so that the control draws from
    // its own top left corner.
    controlCanvas.SetClip(area);
    controlCanvas.SetOrigin(graphic->Left(), graphic->Top());
    graphic->Paint(controlCanvas);
  }
  return surface_;
}

PixelView TCustomForm::NativePaint(const TRect& clip, int scale) {
  // A paint that fails shows the surface as far as it got. Its report waits
  // until the toolkit's paint is over: a modal box inside it would have the
  // damage it leaves painted again, failing again. Until a paint succeeds,
  // further failures add nothing to the report already made.
  std::string failure;
  try {
    PaintSurface(clip, scale);
    paintFailing_ = false;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "an unknown failure";
  }
  if (!failure.empty() && !paintFailing_) {
    paintFailing_ = true;
    // The message is captured by value because the local string is gone when the timer fires, and
    // the timer is kept in a member so that it outlives this call.
    paintReport_ = CurrentBackend().StartTimer(std::chrono::milliseconds(0), [this, failure] {
      Application->HandleException(std::runtime_error(failure));
    });
  }
  return surface_.Pixels();
}

void TCustomForm::NativeMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  Guarded([&] { mouse_.Down(button, shift, x, y, region_.get()); });
}

void TCustomForm::NativeMouseMove(TShiftState shift, int x, int y) {
  Guarded([&] { mouse_.Move(shift, x, y); });
}

void TCustomForm::NativeMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  Guarded([&] { mouse_.Up(button, shift, x, y); });
}

void TCustomForm::NativeMouseLeave() {
  Guarded([&] { mouse_.Leave(); });
}

void TCustomForm::NativeCloseRequest() {
  Guarded([&] { Close(); });
}

void TCustomForm::NativeShown() {
  Guarded([&] { shown_.MarkShown(); });
}

// True means that a bound handler ran; no command, an unbound one or an empty handler gives false.
bool TCustomForm::AppCommand(std::optional<TAppCommand> command) {
  const auto bound = command ? appCommands_.find(*command) : appCommands_.end();
  if (bound == appCommands_.end() || !bound->second) return false;
  bound->second(this);
  return true;
}

bool TCustomForm::NativeKeyDown(unsigned short key, TShiftState shift) {
  // A handler that throws still counts as having taken the key, since true is the answer given on
  // failure.
  return Guarded(true, [&] { return AppCommand(AppCommandOfKey(key, shift)); });
}

bool TCustomForm::NativeExtraButtonDown(int number) {
  return Guarded(true, [&] { return AppCommand(AppCommandOfButton(number)); });
}

// The position in this list is the number by which NativeAccessibleAction finds a control again,
// so both methods must build it here. Hidden controls stay in it, so that hiding one does not
// shift the numbers of those after it.
std::vector<TControl*> TCustomForm::AccessibleControls() const {
  std::vector<TControl*> out;
  for (TControl* control : Controls()) {
    if (dynamic_cast<TGraphicControl*>(control) && control->AccessibleRoleOf()) out.push_back(control);
  }
  return out;
}

std::vector<AccessibleElement> TCustomForm::NativeAccessibleElements() {
  return Guarded(std::vector<AccessibleElement>(), [&] {
    std::vector<AccessibleElement> out;
    for (TControl* control : AccessibleControls()) {
      // The role has a value here because AccessibleControls keeps only controls that have one.
      out.push_back({*control->AccessibleRoleOf(), control->AccessibleName(), control->BoundsRect(), true,
                     control->Visible(), control->AccessibleActions()});
    }
    return out;
  });
}

void TCustomForm::NativeAccessibleAction(std::size_t element, const std::string& action) {
  Guarded([&] {
    const auto controls = AccessibleControls();
    // The number may come from a list taken before controls were removed; one past the end is
    // ignored.
    if (element < controls.size()) controls[element]->DoAccessibleAction(action);
  });
}

void TCustomForm::MouseDownOnSurface(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomForm::ReleaseMouseCapture() { mouse_.ReleaseCapture(); }

void TCustomForm::WndProc(TMessage& message) {
  if (message.Msg == WM_SYSCOMMAND) {
    // The low four bits are not part of the command: 0xF012, for instance, is compared as 0xF010.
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
      default:
        // Other system commands end here and do not reach the base class.
        return;
    }
  }
  if (message.Msg == WM_CLOSE) {
    Close();
    return;
  }
  TWinControl::WndProc(message);
}

const ComponentClass& TCustomForm::StaticClass() {
  using F = TCustomForm;
  // Built once, at the first call, and shared by all forms; each entry ties a name in the
  // description to the code that applies its value.
  static const ComponentClass formClass = [] {
    ComponentClass c("TCustomForm", &TWinControl::StaticClass());
    c.Property<F>("Caption", [](F& f, const TPropValue& v) { f.SetCaption(v.AsString()); });
    c.Property<F>("BorderStyle", [](F& f, const TPropValue& v) {
      using enum TFormBorderStyle;
      f.borderStyle_ = IdentValue<TFormBorderStyle>(v, {{"bsNone", bsNone}, {"bsSingle", bsSingle},
                                                        {"bsSizeable", bsSizeable}, {"bsDialog", bsDialog},
                                                        {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}},
                                                    "border style");
    });
    c.Property<F>("BorderIcons", [](F&, const TPropValue& v) {
      // The value is checked for its kind and otherwise dropped, so the icons have no effect on
      // the window.
      if (v.kind != TPropValue::Kind::Set) throw EReadError("set expected");
    });
    // Each of the two sizes keeps the other as it stands, so they may come in either order.
    c.Property<F>("ClientWidth", [](F& f, const TPropValue& v) { f.TControl::SetBounds(f.Left(), f.Top(), v.AsInt(), f.Height()); });
    c.Property<F>("ClientHeight", [](F& f, const TPropValue& v) { f.TControl::SetBounds(f.Left(), f.Top(), f.Width(), v.AsInt()); });
    c.Property<F>("Color", [](F& f, const TPropValue& v) { f.color_ = ColorFromValue(v); });
    AddFontProperties<F>(c, &F::Font);
    c.Property<F>("Icon.Resource", [](F& f, const TPropValue& v) { f.iconResource_ = v.AsString(); });
    // OnCreate comes once the whole description is applied, whatever is stored.
    c.Property<F>("OldCreateOrder", [](F&, const TPropValue& v) { static_cast<void>(v.AsBool()); });
    c.Property<F>("Position", [](F& f, const TPropValue& v) {
      using enum TPosition;
      f.position_ = IdentValue<TPosition>(v, {{"poDesigned", poDesigned}, {"poDefault", poDefault},
                                              {"poScreenCenter", poScreenCenter}, {"poDesktopCenter", poDesktopCenter},
                                              {"poMainFormCenter", poMainFormCenter}},
                                          "position");
    });
    // Events also receive the published members, through which the handler named in the
    // description is looked up.
    c.Event<F>("OnCreate", [](F& f, const TPropValue& v, const PublishedMembers& m) { f.OnCreate = m.NotifyMethod(v); });
    c.Event<F>("OnPaint", [](F& f, const TPropValue& v, const PublishedMembers& m) { f.OnPaint = m.NotifyMethod(v); });
    c.Event<F>("OnMouseDown", [](F& f, const TPropValue& v, const PublishedMembers& m) { f.OnMouseDown = m.MouseMethod(v); });
    c.Event<F>("OnClose", [](F& f, const TPropValue& v, const PublishedMembers& m) { f.OnClose = m.CloseMethod(v); });
    // The density and text height the layout was made at.
    c.Property<F>("PixelsPerInch", [](F& f, const TPropValue& v) { f.pixelsPerInch_ = v.AsInt(); });
    c.Property<F>("TextHeight", [](F& f, const TPropValue& v) { f.textHeight_ = v.AsInt(); });
    c.Property<F>("Scaled", [](F& f, const TPropValue& v) { f.scaled_ = v.AsBool(); });
    return c;
  }();
  return formClass;
}

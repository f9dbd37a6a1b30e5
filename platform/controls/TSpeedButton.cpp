/*
 * Draws a button on its parent's surface and turns mouse input into clicks. The mouse handlers
 * pass three flags to SetState, which asks for a repaint when the look derived from them changes.
 * Paint then draws the edge for that look and places glyph and caption as one group, both from the
 * same caption width. A release over the button and the accessible action both end in Click.
 */
#include "TSpeedButton.h"

#include <algorithm>

#include "FontProperties.h"
#include "PublishedMembers.h"
#include "TCanvas.h"
#include "Text.h"

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {}

void TSpeedButton::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  captionUtf8_ = AnsiToUtf8(caption);
  // Drops the cached size, which is otherwise compared by font alone and would survive a change of
  // text.
  captionSize_.reset();
  Invalidate();
}

TTextSize TSpeedButton::CaptionSize() {
  if (captionUtf8_.empty()) return {};
  // Font is a public field that can change without notice, so the font last measured is kept and
  // compared here.
  if (!captionSize_ || !(measuredFont_ == Font)) {
    captionSize_ = MeasureText(Font, captionUtf8_);
    measuredFont_ = Font;
  }
  return *captionSize_;
}

TSpeedButton::Look TSpeedButton::CurrentLook() const {
  // While the button is held, hovering does not count: dragging off it shows it raised, dragging
  // back shows it sunken again.
  if (pressed_) return pointerOver_ ? Look::Sunken : Look::Raised;
  if (hovered_ || !flat_) return Look::Raised;
  return Look::Rest;
}

// A strip 64 wide with 4 images gives 16. The count comes unchecked from the stored form, and max
// keeps a zero from dividing.
int TSpeedButton::GlyphWidth() const { return glyph_.Width() / std::max(numGlyphs_, 1); }

int TSpeedButton::Gap(int captionWidth) const { return GlyphWidth() > 0 && captionWidth > 0 ? spacing_ : 0; }

// One pixel on each side is left for the edge, and a negative margin centres the group. With width
// 100, glyph 16, spacing 4 and caption 40, the group is 60 and the inner width 98, so the glyph
// starts at 1 + 19 = 20 and the caption at 40. A margin of 5 would start the glyph at 6.
int TSpeedButton::GroupLeft(int captionWidth) const {
  const int group = GlyphWidth() + Gap(captionWidth) + captionWidth;
  const int inner = Width() - 2;
  return 1 + (margin_ < 0 ? (inner - group) / 2 : margin_);
}

TPoint TSpeedButton::GlyphPosition(int captionWidth, int) const {
  return {GroupLeft(captionWidth), 1 + (Height() - 2 - glyph_.Height()) / 2};
}

TPoint TSpeedButton::CaptionPosition(int captionWidth, int captionHeight) const {
  return {GroupLeft(captionWidth) + GlyphWidth() + Gap(captionWidth), 1 + (Height() - 2 - captionHeight) / 2};
}

void TSpeedButton::Paint(TCanvas& canvas) {
  const Look look = CurrentLook();
  const int w = Width();
  const int h = Height();
  if (look != Look::Rest) {
    const TColor topLeft = look == Look::Raised ? clBtnHighlight : clBtnShadow;
    const TColor bottomRight = look == Look::Raised ? clBtnShadow : clBtnHighlight;
    canvas.Pen.Color = topLeft;
    canvas.MoveTo(0, h - 1);
    canvas.LineTo(0, 0);
    canvas.LineTo(w - 1, 0);
    canvas.Pen.Color = bottomRight;
    canvas.MoveTo(w - 1, 0);
    canvas.LineTo(w - 1, h - 1);
    canvas.LineTo(-1, h - 1);
  }
  // Glyph and caption move one pixel right and down together while the button is sunken.
  const int shift = look == Look::Sunken ? 1 : 0;
  canvas.Font = Font;
  const TTextSize text = CaptionSize();
  const int textWidth = text.Width;
  const int textHeight = text.Height;
  if (!glyph_.Empty()) {
    const TPoint at = GlyphPosition(textWidth, textHeight);
    PaintGlyph(canvas, {at.X + shift, at.Y + shift}, look);
  }
  if (!captionUtf8_.empty()) {
    const TPoint at = CaptionPosition(textWidth, textHeight);
    canvas.TextOut(at.X + shift, at.Y + shift, captionUtf8_);
  }
}

void TSpeedButton::PaintGlyph(TCanvas& canvas, TPoint at, Look look) const {
  // A glyph of several images side by side shows one at a time: the first
  // (up), the second (disabled), the third (pressed), the fourth (latched
  // down). The button is never disabled nor latched; held down it shows the
  // pressed image where the strip has one, and the first otherwise.
  const int width = GlyphWidth();
  // Index 2 is the third image; with images 16 wide its pixels start at column 32.
  const int image = look == Look::Sunken && numGlyphs_ >= 3 ? 2 : 0;
  // The bottom-left pixel names the colour that is left undrawn.
  const TColor transparent = glyph_.Pixel(0, glyph_.Height() - 1);
  for (int y = 0; y < glyph_.Height(); ++y) {
    for (int x = 0; x < width; ++x) {
      const TColor colour = glyph_.Pixel(image * width + x, y);
      if (colour != transparent) canvas.SetPixel(at.X + x, at.Y + y, colour);
    }
  }
}

void TSpeedButton::Click() {
  if (OnClick) OnClick(this);
}

void TSpeedButton::ChangeScale(int multiplier, int divisor) {
  TGraphicControl::ChangeScale(multiplier, divisor);
  // A font of its own grows with the layout; the parent's is scaled there.
  if (!parentFont_) Font.Height = MulDiv(Font.Height, multiplier, divisor);
}

bool TSpeedButton::DoAccessibleAction(const std::string& action) {
  if (action != "click") return false;
  Click();
  return true;
}

void TSpeedButton::SetState(bool pressed, bool pointerOver, bool hovered) {
  if (pressed == pressed_ && pointerOver == pointerOver_ && hovered == hovered_) return;
  // The flags can change without changing the look, as when the pointer enters a button that is
  // not flat; no repaint is asked for then.
  const Look before = CurrentLook();
  pressed_ = pressed;
  pointerOver_ = pointerOver;
  hovered_ = hovered;
  if (CurrentLook() != before) Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState, int x, int y) {
  if (button != TMouseButton::mbLeft || pressed_) return;
  SetState(true, Inside(x, y), hovered_);
}

void TSpeedButton::MouseMove(TShiftState, int x, int y) {
  // Moves outside the bounds matter here too: MouseRouter sends them to the control that holds the
  // capture.
  if (pressed_) SetState(true, Inside(x, y), hovered_);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState, int x, int y) {
  if (button != TMouseButton::mbLeft || !pressed_) return;
  const bool over = Inside(x, y);
  // The state is settled before Click runs the handler, and the button is not touched here
  // afterwards. Hover is taken from the release point because no leave notice arrives during the
  // capture.
  SetState(false, false, over);
  if (over) Click();
}

void TSpeedButton::MouseEnter() { SetState(pressed_, pointerOver_, true); }
void TSpeedButton::MouseLeave() { SetState(pressed_, pointerOver_, false); }

const ComponentClass& TSpeedButton::StaticClass() {
  using B = TSpeedButton;
  static const ComponentClass buttonClass = [] {
    // Naming TControl as base lets FindProperty reach Left, Hint and the others there.
    ComponentClass c("TSpeedButton", &TControl::StaticClass(), [](TComponent* owner) -> TComponent* { return new B(owner); });
    c.Property<B>("Caption", [](B& b, const TPropValue& v) { b.SetCaption(v.AsString()); });
    c.Property<B>("Flat", [](B& b, const TPropValue& v) { b.flat_ = v.AsBool(); });
    c.Property<B>("ParentFont", [](B& b, const TPropValue& v) { b.parentFont_ = v.AsBool(); });
    AddFontProperties<B>(c, &B::Font);
    c.Property<B>("Glyph.Resource", [](B& b, const TPropValue& v) { b.glyph_.LoadFromResourceName(v.AsString()); });
    // The button paints no background of its own, whatever is stored.
    c.Property<B>("Transparent", [](B&, const TPropValue& v) { static_cast<void>(v.AsBool()); });
    c.Property<B>("Margin", [](B& b, const TPropValue& v) { b.margin_ = v.AsInt(); });
    c.Property<B>("Spacing", [](B& b, const TPropValue& v) { b.spacing_ = v.AsInt(); });
    c.Property<B>("NumGlyphs", [](B& b, const TPropValue& v) { b.numGlyphs_ = v.AsInt(); });
    c.Event<B>("OnClick", [](B& b, const TPropValue& v, const PublishedMembers& m) { b.OnClick = m.NotifyMethod(v); });
    return c;
  }();
  return buttonClass;
}

namespace {
// Initialising this flag is what registers the class, before any form description can ask for it
// by name.
[[maybe_unused]] const bool registered = RegisterClass(TSpeedButton::StaticClass());
}  // namespace

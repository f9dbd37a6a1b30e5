#pragma once

#include <memory>
#include <optional>
#include <string>

#include "TBitmap.h"
#include "TControl.h"
#include "TFont.h"
#include "TextRenderer.h"

// A flat button drawn on its parent's surface: a glyph left of a caption,
// an edge only while the pointer is over it. It raises OnClick for each press
// of the left button that begins on it and ends over it.
class TSpeedButton : public TGraphicControl {
 public:
  explicit TSpeedButton(TComponent* owner);
  std::string ClassName() const override { return "TSpeedButton"; }
  static const ComponentClass& StaticClass();
  const ComponentClass& ClassType() const override { return StaticClass(); }

  enum class Look { Rest, Raised, Sunken };

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  TFont Font;
  TBitmap& Glyph() { return glyph_; }
  bool Flat() const { return flat_; }
  TNotifyEvent OnClick;

  Look CurrentLook() const;
  // Where the glyph and the caption go at rest, in button coordinates.
  TPoint GlyphPosition(int captionWidth, int captionHeight) const;
  TPoint CaptionPosition(int captionWidth, int captionHeight) const;

  void Paint(TCanvas& canvas) override;
  void Click();

  // A push button named by its caption, whose one action is a click.
  std::optional<AccessibleRole> AccessibleRoleOf() const override { return AccessibleRole::PushButton; }
  std::string AccessibleName() const override { return captionUtf8_; }
  std::vector<std::string> AccessibleActions() const override { return {"click"}; }
  bool DoAccessibleAction(const std::string& action) override;
  void ChangeScale(int multiplier, int divisor) override;

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }
  void SetState(bool pressed, bool pointerOver, bool hovered);
  // The width of one glyph image and the gap after it, for a caption of that width.
  int GlyphWidth() const;
  int Gap(int captionWidth) const;
  int GroupLeft(int captionWidth) const;
  void PaintGlyph(TCanvas& canvas, TPoint at, Look look) const;
  // The caption's size in the current font, measured when either changes.
  TTextSize CaptionSize();

  AnsiString caption_;
  std::string captionUtf8_;
  std::optional<TTextSize> captionSize_;
  TFont measuredFont_;
  TBitmap glyph_;
  bool flat_ = false;
  int margin_ = -1;
  int spacing_ = 4;
  int numGlyphs_ = 1;
  bool parentFont_ = true;

  bool pressed_ = false;      // the left button went down on the button and is held
  bool pointerOver_ = false;  // while pressed: the pointer is over the button
  bool hovered_ = false;      // the pointer is over the button
};

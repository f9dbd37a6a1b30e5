// Basic value types of the framework: colours, geometry, input state and the
// signatures of event handlers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

// The packed colour integer: red + green * 256 + blue * 65536.
using TColor = std::int32_t;

constexpr TColor RGBColor(int r, int g, int b) { return r | (g << 8) | (b << 16); }
constexpr int RedOf(TColor c) { return c & 0xFF; }
constexpr int GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clWhite = RGBColor(255, 255, 255);
constexpr TColor clBtnFace = RGBColor(212, 208, 200);
constexpr TColor clBtnHighlight = RGBColor(255, 255, 255);
constexpr TColor clBtnShadow = RGBColor(128, 128, 128);
constexpr TColor clWindowText = clBlack;

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle whose right and bottom edges are excluded.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  TRect Intersect(const TRect& o) const {
    const TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
  }
  TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Bounds(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// The modifier keys and mouse buttons held at the time of an input event.
using TShiftState = std::uint32_t;
enum : TShiftState {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};

// The shift-state bit that says the button is held.
// a * b / c rounded to the nearest whole number, halves away from zero.
constexpr int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = (c < 0 ? -c : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const long long magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

constexpr TShiftState ShiftOfButton(TMouseButton button) {
  return button == TMouseButton::mbLeft ? ssLeft : button == TMouseButton::mbRight ? ssRight : ssMiddle;
}
constexpr TShiftState kButtonsHeld = ssLeft | ssRight | ssMiddle;

// The top-left of a width x height box centred on a screen area; a negative
// coordinate becomes the area's own edge.
inline TPoint CenteredPosition(const TRect& screen, int width, int height) {
  return {screen.Left + std::max((screen.Width() - width) / 2, 0),
          screen.Top + std::max((screen.Height() - height) / 2, 0)};
}

// The place that a window of the given size, put at `at` within one area,
// takes in another: the same offset from where it would stand centred, so
// that a centred window stays centred.
inline TPoint SamePlaceIn(TPoint at, const TRect& from, const TRect& to, int width, int height) {
  const TPoint centredFrom = CenteredPosition(from, width, height);
  const TPoint centredTo = CenteredPosition(to, width, height);
  return {centredTo.X + at.X - centredFrom.X, centredTo.Y + at.Y - centredFrom.Y};
}

// Rows of 32-bit 0x00RRGGBB pixels, as the toolkit's 24-bit image format
// keeps them; stride is in bytes.
struct PixelView {
  std::uint32_t* Data = nullptr;
  int Width = 0;
  int Height = 0;
  int Stride = 0;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };
enum class TBrushStyle { bsSolid, bsClear };

class TObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// 8-bit text in the program's code page (Windows-1251 for the program's own texts).
using AnsiString = std::string;
// UTF-16 text, the form in which the browser takes addresses.
using WideString = std::u16string;

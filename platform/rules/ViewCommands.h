// The reading tools of the browser view and the keys that reach them, as a
// person knows them from every browser: find in the page, zoom, reload. The
// view takes these keys before the page sees them; the toolkit translates
// its key events into the window system's virtual key codes and carries out
// the command.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "Commands.h"
#include "EngineTexts.h"
#include "Types.h"

enum class ViewCommand {
  OpenFind,      // bring up the find field (with the last search text)
  FindNext,      // the next match, wrapping at the end
  FindPrevious,  // the one before, wrapping at the start
  CloseFind,     // put the field away and give the keyboard back to the page
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Reload,  // the page again from its file as it is now, not from a cache
};

inline constexpr unsigned short VK_RETURN = 0x0D;
inline constexpr unsigned short VK_ESCAPE = 0x1B;
inline constexpr unsigned short VK_0 = 0x30;
inline constexpr unsigned short VK_F_KEY = 0x46;
inline constexpr unsigned short VK_G_KEY = 0x47;
inline constexpr unsigned short VK_R_KEY = 0x52;
inline constexpr unsigned short VK_NUMPAD0 = 0x60;
inline constexpr unsigned short VK_ADD = 0x6B;
inline constexpr unsigned short VK_SUBTRACT = 0x6D;
inline constexpr unsigned short VK_F3 = 0x72;
inline constexpr unsigned short VK_F5 = 0x74;
inline constexpr unsigned short VK_OEM_PLUS = 0xBB;   // the "=" key, "+" above it
inline constexpr unsigned short VK_OEM_MINUS = 0xBD;  // the "-" key

// The keys of the view's reading tools, wherever the keyboard is in it.
inline constexpr std::array<KeyBinding<ViewCommand>, 21> kViewKeys{{
    {VK_F_KEY, ssCtrl, ViewCommand::OpenFind},
    {VK_F3, 0, ViewCommand::FindNext},
    {VK_F3, ssShift, ViewCommand::FindPrevious},
    {VK_G_KEY, ssCtrl, ViewCommand::FindNext},
    {VK_G_KEY, ssCtrl | ssShift, ViewCommand::FindPrevious},
    // Ctrl+= and Ctrl++ alike, on the main keys and the keypad.
    {VK_OEM_PLUS, ssCtrl, ViewCommand::ZoomIn},
    {VK_OEM_PLUS, ssCtrl | ssShift, ViewCommand::ZoomIn},
    {VK_ADD, ssCtrl, ViewCommand::ZoomIn},
    {VK_ADD, ssCtrl | ssShift, ViewCommand::ZoomIn},
    {VK_OEM_MINUS, ssCtrl, ViewCommand::ZoomOut},
    {VK_OEM_MINUS, ssCtrl | ssShift, ViewCommand::ZoomOut},
    {VK_SUBTRACT, ssCtrl, ViewCommand::ZoomOut},
    {VK_SUBTRACT, ssCtrl | ssShift, ViewCommand::ZoomOut},
    {VK_0, ssCtrl, ViewCommand::ZoomReset},
    {VK_NUMPAD0, ssCtrl, ViewCommand::ZoomReset},
    {VK_F5, 0, ViewCommand::Reload},
    {VK_F5, ssShift, ViewCommand::Reload},
    {VK_F5, ssCtrl, ViewCommand::Reload},
    {VK_F5, ssCtrl | ssShift, ViewCommand::Reload},
    {VK_R_KEY, ssCtrl, ViewCommand::Reload},
    {VK_R_KEY, ssCtrl | ssShift, ViewCommand::Reload},
}};
// Those of the find field while it has the keyboard, where Return and
// Escape are its own rather than the page's.
inline constexpr std::array<KeyBinding<ViewCommand>, 3> kFindFieldKeys{{
    {VK_RETURN, 0, ViewCommand::FindNext},
    {VK_RETURN, ssShift, ViewCommand::FindPrevious},
    {VK_ESCAPE, 0, ViewCommand::CloseFind},
}};

// What a key does in the view; inFindField: the find field has the
// keyboard.
constexpr std::optional<ViewCommand> ViewCommandOfKey(unsigned short key, TShiftState shift, bool inFindField) {
  if (const auto command = CommandOfKey(kViewKeys, key, shift)) return command;
  if (inFindField) return CommandOfKey(kFindFieldKeys, key, shift);
  return std::nullopt;
}

// The zoom levels, in percent, as browsers step through them.
inline constexpr std::array<int, 13> kZoomSteps{50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
inline constexpr int kZoomNormal = 100;

// The level one step in (direction > 0) or out (< 0) from the current one;
// from a level between two steps, the nearest step that way. The ends hold.
constexpr int NextZoom(int percent, int direction) {
  if (direction > 0) {
    for (const int step : kZoomSteps) {
      if (step > percent) return step;
    }
    return kZoomSteps.back();
  }
  if (direction < 0) {
    for (std::size_t i = kZoomSteps.size(); i-- > 0;) {
      if (kZoomSteps[i] < percent) return kZoomSteps[i];
    }
    return kZoomSteps.front();
  }
  return percent;
}

// The steps a wheel or a touchpad's scroll with Ctrl held asks for: whole
// notches of the wheel (1.0 each, negative away from the user: in), a
// touchpad's fractions summed until they make one. carry keeps what is
// left over between events; a change of direction drops it.
struct WheelZoom {
  double carry = 0;
  int Steps(double delta) {
    if ((delta > 0 && carry < 0) || (delta < 0 && carry > 0)) carry = 0;
    carry += delta;
    int steps = 0;
    while (carry <= -1) {
      carry += 1;
      ++steps;
    }
    while (carry >= 1) {
      carry -= 1;
      --steps;
    }
    return steps;
  }
};

// Where the search stands: which match is the current one, of how many.
// The engine counts the matches; which one is current follows from the
// steps taken since the search began at the top of the page.
class FindPlace {
 public:
  // A new search text: the first match from the top of the page.
  void Restart() { *this = FindPlace(); }
  // The engine found the text, and how many matches it has (more than
  // it counts when at its limit); step: +1 for next, -1 for previous, 0 for
  // the first of a new search.
  void Found(unsigned count, bool more, int step) {
    count_ = count;
    more_ = more;
    if (count_ == 0) {
      current_ = 0;
    } else if (step == 0 || current_ == 0) {
      current_ = step < 0 ? count_ : 1;
    } else if (step > 0) {
      current_ = current_ % count_ + 1;
    } else {
      current_ = current_ == 1 ? count_ : current_ - 1;
    }
  }
  void NotFound() {
    count_ = 0;
    current_ = 0;
    more_ = false;
  }
  unsigned Current() const { return current_; }
  unsigned Count() const { return count_; }
  bool More() const { return more_; }

 private:
  unsigned current_ = 0;
  unsigned count_ = 0;
  bool more_ = false;
};

// What the find field says of the place, in Windows-1251: "3 из 17" ("3 из
// 1000+" past the engine's count), "Не найдено" when there is no match, and
// nothing while there is nothing to find.
inline std::string FindPlaceText(const FindPlace& place, bool searching) {
  if (!searching) return {};
  if (place.Count() == 0) return kFindNone;
  return std::to_string(place.Current()) + " " + kFindOf + " " + std::to_string(place.Count()) +
         (place.More() ? "+" : "");
}

// The zoom as the view says it for a moment when it changes: "Масштаб 125 %".
inline std::string ZoomText(int percent) { return std::string(kZoomName) + " " + std::to_string(percent) + " %"; }

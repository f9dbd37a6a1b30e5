// Navigation commands a window takes from the keyboard's and the mouse's
// navigation keys wherever the keyboard focus or the pointer is, as the
// window system's browsers do: Alt+Left and Alt+Right, the keyboard's own
// Back and Forward keys, and the mouse's side buttons.
#pragma once

#include <optional>

#include "Types.h"

enum class TAppCommand { BrowserBackward, BrowserForward };

// Keys as the window system's virtual key codes.
inline constexpr unsigned short VK_LEFT = 0x25;
inline constexpr unsigned short VK_RIGHT = 0x27;
inline constexpr unsigned short VK_BROWSER_BACK = 0xA6;
inline constexpr unsigned short VK_BROWSER_FORWARD = 0xA7;

constexpr std::optional<TAppCommand> AppCommandOfKey(unsigned short key, TShiftState shift) {
  const TShiftState modifiers = shift & (ssShift | ssCtrl | ssAlt);
  if (key == VK_BROWSER_BACK && modifiers == 0) return TAppCommand::BrowserBackward;
  if (key == VK_BROWSER_FORWARD && modifiers == 0) return TAppCommand::BrowserForward;
  if (modifiers != ssAlt) return std::nullopt;
  if (key == VK_LEFT) return TAppCommand::BrowserBackward;
  if (key == VK_RIGHT) return TAppCommand::BrowserForward;
  return std::nullopt;
}

// The pointer's buttons by number: 8 and 9 are the side buttons, back and
// forward.
constexpr std::optional<TAppCommand> AppCommandOfButton(int number) {
  if (number == 8) return TAppCommand::BrowserBackward;
  if (number == 9) return TAppCommand::BrowserForward;
  return std::nullopt;
}

// Navigation commands a window takes from the keyboard's and the mouse's
// navigation keys wherever the keyboard focus or the pointer is, as the
// window system's browsers do: Alt+Left and Alt+Right, the keyboard's own
// Back and Forward keys, and the mouse's side buttons.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "Types.h"

enum class TAppCommand { BrowserBackward, BrowserForward };

// Keys as the window system's virtual key codes.
inline constexpr unsigned short VK_LEFT = 0x25;
inline constexpr unsigned short VK_RIGHT = 0x27;
inline constexpr unsigned short VK_BROWSER_BACK = 0xA6;
inline constexpr unsigned short VK_BROWSER_FORWARD = 0xA7;

// A key with exactly these modifiers (of Shift, Ctrl and Alt) held, and what
// it does; the mouse's buttons held with it do not count.
template <class Command>
struct KeyBinding {
  unsigned short key;
  TShiftState modifiers;
  Command command;
};

template <class Command, std::size_t N>
constexpr std::optional<Command> CommandOfKey(const std::array<KeyBinding<Command>, N>& bindings, unsigned short key,
                                              TShiftState shift) {
  const TShiftState modifiers = shift & (ssShift | ssCtrl | ssAlt);
  for (const KeyBinding<Command>& binding : bindings) {
    if (binding.key == key && binding.modifiers == modifiers) return binding.command;
  }
  return std::nullopt;
}

inline constexpr std::array<KeyBinding<TAppCommand>, 4> kAppCommandKeys{{
    {VK_BROWSER_BACK, 0, TAppCommand::BrowserBackward},
    {VK_BROWSER_FORWARD, 0, TAppCommand::BrowserForward},
    {VK_LEFT, ssAlt, TAppCommand::BrowserBackward},
    {VK_RIGHT, ssAlt, TAppCommand::BrowserForward},
}};

constexpr std::optional<TAppCommand> AppCommandOfKey(unsigned short key, TShiftState shift) {
  return CommandOfKey(kAppCommandKeys, key, shift);
}

// The pointer's buttons by number: 8 and 9 are the side buttons, back and
// forward.
constexpr std::optional<TAppCommand> AppCommandOfButton(int number) {
  if (number == 8) return TAppCommand::BrowserBackward;
  if (number == 9) return TAppCommand::BrowserForward;
  return std::nullopt;
}

/*
 * Translates GDK's modifier bits, button numbers and key symbols into the framework's own values.
 * The three lookups keep no state and do not call each other. Input without a counterpart comes
 * back as no flag, false or 0.
 */
#include "GtkInput.h"

#include <gdk/gdkkeysyms.h>

#include "Commands.h"
#include "ViewCommands.h"

// Each bit is tested by itself, so combinations add up: Shift with the left button down gives
// ssShift | ssLeft. Other bits, such as Caps Lock, are dropped.
TShiftState ShiftFromState(guint state) {
  TShiftState shift = 0;
  if (state & GDK_SHIFT_MASK) shift |= ssShift;
  if (state & GDK_CONTROL_MASK) shift |= ssCtrl;
  if (state & GDK_MOD1_MASK) shift |= ssAlt;
  if (state & GDK_BUTTON1_MASK) shift |= ssLeft;
  if (state & GDK_BUTTON2_MASK) shift |= ssMiddle;
  if (state & GDK_BUTTON3_MASK) shift |= ssRight;
  return shift;
}

// On false, button keeps the value it had, so read it only after true.
bool ButtonFromNumber(guint number, TMouseButton& button) {
  switch (number) {
    case 1:
      button = TMouseButton::mbLeft;
      return true;
    case 2:
      button = TMouseButton::mbMiddle;
      return true;
    case 3:
      button = TMouseButton::mbRight;
      return true;
    default:
      return false;
  }
}

namespace {

// The keys the framework has a meaning for, by the key codes it knows them
// by; a letter in either case, a key with what it gives with Shift.
constexpr struct {
  guint keyval;
  unsigned short key;
} kKeys[] = {
    {GDK_KEY_Left, VK_LEFT},
    {GDK_KEY_KP_Left, VK_LEFT},
    {GDK_KEY_Right, VK_RIGHT},
    {GDK_KEY_KP_Right, VK_RIGHT},
    {GDK_KEY_Back, VK_BROWSER_BACK},
    {GDK_KEY_Forward, VK_BROWSER_FORWARD},
    {GDK_KEY_f, VK_F_KEY},
    {GDK_KEY_F, VK_F_KEY},
    {GDK_KEY_g, VK_G_KEY},
    {GDK_KEY_G, VK_G_KEY},
    {GDK_KEY_r, VK_R_KEY},
    {GDK_KEY_R, VK_R_KEY},
    {GDK_KEY_F3, VK_F3},
    {GDK_KEY_F5, VK_F5},
    {GDK_KEY_Return, VK_RETURN},
    {GDK_KEY_KP_Enter, VK_RETURN},
    {GDK_KEY_ISO_Enter, VK_RETURN},
    {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_equal, VK_OEM_PLUS},
    {GDK_KEY_plus, VK_OEM_PLUS},
    {GDK_KEY_minus, VK_OEM_MINUS},
    {GDK_KEY_underscore, VK_OEM_MINUS},
    {GDK_KEY_KP_Add, VK_ADD},
    {GDK_KEY_KP_Subtract, VK_SUBTRACT},
    {GDK_KEY_0, VK_0},
    {GDK_KEY_parenright, VK_0},
    {GDK_KEY_KP_0, VK_NUMPAD0},
    {GDK_KEY_KP_Insert, VK_NUMPAD0},
};

}  // namespace

// Takes the symbol after modifiers: Shift and the = key arrive as GDK_KEY_plus, which has its own
// row and gives VK_OEM_PLUS, as GDK_KEY_equal does.
unsigned short VirtualKeyOf(guint keyval) {
  for (const auto& entry : kKeys) {
    if (entry.keyval == keyval) return entry.key;
  }
  return 0;
}

#include "GtkInput.h"

#include <gdk/gdkkeysyms.h>

#include "Commands.h"
#include "ViewCommands.h"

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

guint NumberOfButton(TMouseButton button) {
  switch (button) {
    case TMouseButton::mbLeft:
      return 1;
    case TMouseButton::mbMiddle:
      return 2;
    case TMouseButton::mbRight:
      break;
  }
  return 3;
}

unsigned short VirtualKeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return VK_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return VK_RIGHT;
    case GDK_KEY_Back:
      return VK_BROWSER_BACK;
    case GDK_KEY_Forward:
      return VK_BROWSER_FORWARD;
    // The view's reading tools.
    case GDK_KEY_f:
    case GDK_KEY_F:
      return VK_F_KEY;
    case GDK_KEY_g:
    case GDK_KEY_G:
      return VK_G_KEY;
    case GDK_KEY_r:
    case GDK_KEY_R:
      return VK_R_KEY;
    case GDK_KEY_F3:
      return VK_F3;
    case GDK_KEY_F5:
      return VK_F5;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return VK_RETURN;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
      return VK_OEM_PLUS;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
      return VK_OEM_MINUS;
    case GDK_KEY_KP_Add:
      return VK_ADD;
    case GDK_KEY_KP_Subtract:
      return VK_SUBTRACT;
    case GDK_KEY_0:
    case GDK_KEY_parenright:
      return VK_0;
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return VK_NUMPAD0;
    default:
      return 0;
  }
}

/*
 * Translates virtual keys to X key symbols without touching the display: letters, digits, function
 * keys and numpad digits are computed as offsets into runs that are contiguous on both sides, and
 * the rest go through a switch. X11KeyInput turns the result into a key code of the current
 * keyboard map, both to inject keys and to read their state.
 */
#include "platform/linux/x11_key_symbols.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace velutrin::platform::linux_x11 {

unsigned long keysym_for_virtual_key(VirtualKey key) {
  // Virtual letters have their upper-case ASCII values, so 'C' is 2 past 'A' and gives XK_a + 2,
  // which is XK_c.
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  // F1..F24 are 0x70..0x87.
  if (key >= vk::f1 && key <= vk::f1 + 23) return XK_F1 + (key - vk::f1);
  if (key >= vk::numpad0 && key <= vk::numpad0 + 9) return XK_KP_0 + (key - vk::numpad0);
  switch (key) {
    case vk::back: return XK_BackSpace;
    case vk::tab: return XK_Tab;
    case vk::enter: return XK_Return;
    // The generic modifiers share the left key's symbol, so injecting vk::shift presses the left
    // Shift; X11KeyInput::state_of checks the right key itself.
    case vk::shift:
    case vk::lshift: return XK_Shift_L;
    case vk::rshift: return XK_Shift_R;
    case vk::control:
    case vk::lcontrol: return XK_Control_L;
    case vk::rcontrol: return XK_Control_R;
    case vk::menu:
    case vk::lmenu: return XK_Alt_L;
    case vk::rmenu: return XK_Alt_R;
    case vk::lwin: return XK_Super_L;
    case vk::rwin: return XK_Super_R;
    case vk::apps: return XK_Menu;
    case vk::escape: return XK_Escape;
    case vk::space: return XK_space;
    case vk::prior: return XK_Prior;
    case vk::next: return XK_Next;
    case vk::end: return XK_End;
    case vk::home: return XK_Home;
    case vk::left: return XK_Left;
    case vk::up: return XK_Up;
    case vk::right: return XK_Right;
    case vk::down: return XK_Down;
    case vk::insert: return XK_Insert;
    case vk::del: return XK_Delete;
    case vk::snapshot: return XK_Print;
    case vk::pause: return XK_Pause;
    case vk::capital: return XK_Caps_Lock;
    case vk::numlock: return XK_Num_Lock;
    case vk::scroll: return XK_Scroll_Lock;
    case vk::multiply: return XK_KP_Multiply;
    case vk::add: return XK_KP_Add;
    case vk::subtract: return XK_KP_Subtract;
    case vk::decimal: return XK_KP_Decimal;
    case vk::divide: return XK_KP_Divide;
    case vk::oem_1: return XK_semicolon;
    case vk::oem_plus: return XK_equal;
    case vk::oem_comma: return XK_comma;
    case vk::oem_minus: return XK_minus;
    case vk::oem_period: return XK_period;
    case vk::oem_2: return XK_slash;
    case vk::oem_3: return XK_grave;
    case vk::oem_4: return XK_bracketleft;
    case vk::oem_5: return XK_backslash;
    case vk::oem_6: return XK_bracketright;
    case vk::oem_7: return XK_apostrophe;
    case vk::oem_102: return XK_less;
    // X11KeyInput::send_key refuses a key that ends here, and get_keyboard_state leaves its entry
    // zero.
    default: return NoSymbol;
  }
}

}  // namespace velutrin::platform::linux_x11

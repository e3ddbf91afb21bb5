// The constants of the input ports are Windows' own values; the build stops
// here if one of them drifts.
#include <windows.h>

#include "platform/input_types.h"
#include "platform/keyboard_layouts.h"

namespace velutrin::platform {

static_assert(vk::lbutton == VK_LBUTTON && vk::rbutton == VK_RBUTTON && vk::mbutton == VK_MBUTTON);
static_assert(vk::xbutton1 == VK_XBUTTON1 && vk::xbutton2 == VK_XBUTTON2);
static_assert(vk::back == VK_BACK && vk::tab == VK_TAB && vk::enter == VK_RETURN && vk::shift == VK_SHIFT);
static_assert(vk::control == VK_CONTROL && vk::menu == VK_MENU && vk::pause == VK_PAUSE && vk::capital == VK_CAPITAL);
static_assert(vk::escape == VK_ESCAPE && vk::space == VK_SPACE && vk::prior == VK_PRIOR && vk::next == VK_NEXT);
static_assert(vk::end == VK_END && vk::home == VK_HOME && vk::left == VK_LEFT && vk::up == VK_UP);
static_assert(vk::right == VK_RIGHT && vk::down == VK_DOWN && vk::snapshot == VK_SNAPSHOT && vk::insert == VK_INSERT);
static_assert(vk::del == VK_DELETE && vk::key_0 == '0' && vk::key_a == 'A' && vk::key_c == 'C' && vk::key_v == 'V');
static_assert(vk::key_n == 'N' && vk::key_y == 'Y');
static_assert(vk::key_z == 'Z' && vk::lwin == VK_LWIN && vk::rwin == VK_RWIN && vk::apps == VK_APPS);
static_assert(vk::numpad0 == VK_NUMPAD0 && vk::multiply == VK_MULTIPLY && vk::add == VK_ADD);
static_assert(vk::subtract == VK_SUBTRACT && vk::decimal == VK_DECIMAL && vk::divide == VK_DIVIDE);
static_assert(vk::f1 == VK_F1 && vk::f4 == VK_F4 && vk::f9 == VK_F9 && vk::f10 == VK_F10 && vk::f11 == VK_F11);
static_assert(vk::f12 == VK_F12);
static_assert(vk::numlock == VK_NUMLOCK && vk::scroll == VK_SCROLL && vk::lshift == VK_LSHIFT);
static_assert(vk::rshift == VK_RSHIFT && vk::lcontrol == VK_LCONTROL && vk::rcontrol == VK_RCONTROL);
static_assert(vk::lmenu == VK_LMENU && vk::rmenu == VK_RMENU && vk::oem_1 == VK_OEM_1 && vk::oem_plus == VK_OEM_PLUS);
static_assert(vk::oem_comma == VK_OEM_COMMA && vk::oem_minus == VK_OEM_MINUS && vk::oem_period == VK_OEM_PERIOD);
static_assert(vk::oem_2 == VK_OEM_2 && vk::oem_3 == VK_OEM_3 && vk::oem_4 == VK_OEM_4 && vk::oem_5 == VK_OEM_5);
static_assert(vk::oem_6 == VK_OEM_6 && vk::oem_7 == VK_OEM_7 && vk::oem_102 == VK_OEM_102 && vk::packet == VK_PACKET);

static_assert(wm::null_message == WM_NULL && wm::quit == WM_QUIT);
static_assert(wm::inputlangchangerequest == WM_INPUTLANGCHANGEREQUEST && wm::inputlangchange == WM_INPUTLANGCHANGE);
static_assert(wm::keydown == WM_KEYDOWN && wm::keyup == WM_KEYUP && wm::char_message == WM_CHAR);
static_assert(wm::syskeydown == WM_SYSKEYDOWN && wm::syskeyup == WM_SYSKEYUP && wm::hotkey == WM_HOTKEY);
static_assert(wm::copy == WM_COPY && wm::mousemove == WM_MOUSEMOVE && wm::lbuttondown == WM_LBUTTONDOWN);
static_assert(wm::lbuttonup == WM_LBUTTONUP && wm::rbuttondown == WM_RBUTTONDOWN && wm::rbuttonup == WM_RBUTTONUP);
static_assert(wm::mbuttondown == WM_MBUTTONDOWN && wm::mbuttonup == WM_MBUTTONUP && wm::mousewheel == WM_MOUSEWHEEL);
static_assert(wm::xbuttondown == WM_XBUTTONDOWN && wm::xbuttonup == WM_XBUTTONUP && wm::mousehwheel == WM_MOUSEHWHEEL);
static_assert(wm::xbuttondblclk == WM_XBUTTONDBLCLK);
static_assert(wm::user == WM_USER && wm::app == WM_APP);

static_assert(keyeventf::extendedkey == KEYEVENTF_EXTENDEDKEY && keyeventf::keyup == KEYEVENTF_KEYUP);
static_assert(keyeventf::unicode == KEYEVENTF_UNICODE && keyeventf::scancode == KEYEVENTF_SCANCODE);

static_assert(mouseeventf::move == MOUSEEVENTF_MOVE && mouseeventf::leftdown == MOUSEEVENTF_LEFTDOWN);
static_assert(mouseeventf::leftup == MOUSEEVENTF_LEFTUP && mouseeventf::rightdown == MOUSEEVENTF_RIGHTDOWN);
static_assert(mouseeventf::rightup == MOUSEEVENTF_RIGHTUP && mouseeventf::middledown == MOUSEEVENTF_MIDDLEDOWN);
static_assert(mouseeventf::middleup == MOUSEEVENTF_MIDDLEUP && mouseeventf::xdown == MOUSEEVENTF_XDOWN);
static_assert(mouseeventf::xup == MOUSEEVENTF_XUP && mouseeventf::wheel == MOUSEEVENTF_WHEEL);
static_assert(mouseeventf::hwheel == MOUSEEVENTF_HWHEEL && mouseeventf::absolute == MOUSEEVENTF_ABSOLUTE);

static_assert(llkhf::extended == LLKHF_EXTENDED && llkhf::lower_il_injected == LLKHF_LOWER_IL_INJECTED);
static_assert(llkhf::injected == LLKHF_INJECTED && llkhf::altdown == LLKHF_ALTDOWN && llkhf::up == LLKHF_UP);
static_assert(llmhf::injected == LLMHF_INJECTED);

static_assert(mod::alt == MOD_ALT && mod::control == MOD_CONTROL && mod::shift == MOD_SHIFT && mod::win == MOD_WIN);
static_assert(mod::norepeat == MOD_NOREPEAT);

static_assert(mb::ok == MB_OK && mb::okcancel == MB_OKCANCEL && mb::yesno == MB_YESNO && mb::iconerror == MB_ICONERROR);
static_assert(mb::iconquestion == MB_ICONQUESTION && mb::iconwarning == MB_ICONWARNING);
static_assert(mb::iconinformation == MB_ICONINFORMATION && mb::setforeground == MB_SETFOREGROUND);
static_assert(mb::topmost == MB_TOPMOST);
static_assert(mb::defbutton2 == MB_DEFBUTTON2);
static_assert(id::ok == IDOK && id::cancel == IDCANCEL && id::yes == IDYES && id::no == IDNO);

static_assert(mapvk::vk_to_vsc == MAPVK_VK_TO_VSC && mapvk::vsc_to_vk == MAPVK_VSC_TO_VK);
static_assert(mapvk::vk_to_char == MAPVK_VK_TO_CHAR && mapvk::vsc_to_vk_ex == MAPVK_VSC_TO_VK_EX);
static_assert(mapvk::vk_to_vsc_ex == MAPVK_VK_TO_VSC_EX);
static_assert(klf::activate == KLF_ACTIVATE);

static_assert(os_error::access_denied == ERROR_ACCESS_DENIED && os_error::invalid_parameter == ERROR_INVALID_PARAMETER);
static_assert(os_error::invalid_window_handle == ERROR_INVALID_WINDOW_HANDLE);
static_assert(os_error::invalid_hook_handle == ERROR_INVALID_HOOK_HANDLE);
static_assert(os_error::hotkey_already_registered == ERROR_HOTKEY_ALREADY_REGISTERED);
static_assert(os_error::hotkey_not_registered == ERROR_HOTKEY_NOT_REGISTERED);
static_assert(os_error::invalid_thread_id == ERROR_INVALID_THREAD_ID);

// The records mirror their Win32 counterparts field for field.
static_assert(sizeof(Hwnd) >= sizeof(HWND) && sizeof(Hkl) >= sizeof(HKL));
static_assert(sizeof(ThreadId) == sizeof(DWORD) && sizeof(ProcessId) == sizeof(DWORD));
static_assert(sizeof(KeyEvent::extra_info) == sizeof(ULONG_PTR));

}  // namespace velutrin::platform

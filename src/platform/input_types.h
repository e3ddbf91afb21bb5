// The plain types and constants that the input facilities speak. They carry
// Windows meaning and Windows values (the Windows implementation checks every
// constant against the system headers), so feature code can be written once
// for the real session and for the simulated one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace velutrin::platform {

// Window and keyboard-layout handles as 64-bit values; 0 is "none".
using Hwnd = std::uint64_t;
using Hkl = std::uint64_t;
using ThreadId = std::uint32_t;
using ProcessId = std::uint32_t;
using VirtualKey = std::uint16_t;

// A failed system call: the system's error number and its text.
struct OsError {
  std::uint32_t code{0};
  std::string message;

  // "Access is denied. (os error 5)"
  [[nodiscard]] std::string describe() const { return message + " (os error " + std::to_string(code) + ")"; }
};

// Virtual-key codes.
namespace vk {
inline constexpr VirtualKey lbutton = 0x01;
inline constexpr VirtualKey rbutton = 0x02;
inline constexpr VirtualKey mbutton = 0x04;
inline constexpr VirtualKey xbutton1 = 0x05;
inline constexpr VirtualKey xbutton2 = 0x06;
inline constexpr VirtualKey back = 0x08;
inline constexpr VirtualKey tab = 0x09;
inline constexpr VirtualKey enter = 0x0D;
inline constexpr VirtualKey shift = 0x10;
inline constexpr VirtualKey control = 0x11;
inline constexpr VirtualKey menu = 0x12;
inline constexpr VirtualKey pause = 0x13;
inline constexpr VirtualKey capital = 0x14;
inline constexpr VirtualKey escape = 0x1B;
inline constexpr VirtualKey space = 0x20;
inline constexpr VirtualKey prior = 0x21;
inline constexpr VirtualKey next = 0x22;
inline constexpr VirtualKey end = 0x23;
inline constexpr VirtualKey home = 0x24;
inline constexpr VirtualKey left = 0x25;
inline constexpr VirtualKey up = 0x26;
inline constexpr VirtualKey right = 0x27;
inline constexpr VirtualKey down = 0x28;
inline constexpr VirtualKey snapshot = 0x2C;
inline constexpr VirtualKey insert = 0x2D;
inline constexpr VirtualKey del = 0x2E;
inline constexpr VirtualKey key_0 = 0x30;  // '0'..'9' are 0x30..0x39
inline constexpr VirtualKey key_a = 0x41;  // 'A'..'Z' are 0x41..0x5A
inline constexpr VirtualKey key_c = 0x43;
inline constexpr VirtualKey key_n = 0x4E;
inline constexpr VirtualKey key_v = 0x56;
inline constexpr VirtualKey key_y = 0x59;
inline constexpr VirtualKey key_z = 0x5A;
inline constexpr VirtualKey lwin = 0x5B;
inline constexpr VirtualKey rwin = 0x5C;
inline constexpr VirtualKey apps = 0x5D;
inline constexpr VirtualKey numpad0 = 0x60;
inline constexpr VirtualKey multiply = 0x6A;
inline constexpr VirtualKey add = 0x6B;
inline constexpr VirtualKey subtract = 0x6D;
inline constexpr VirtualKey decimal = 0x6E;
inline constexpr VirtualKey divide = 0x6F;
inline constexpr VirtualKey f1 = 0x70;  // F1..F12 are 0x70..0x7B
inline constexpr VirtualKey f4 = 0x73;
inline constexpr VirtualKey f9 = 0x78;
inline constexpr VirtualKey f10 = 0x79;
inline constexpr VirtualKey f11 = 0x7A;
inline constexpr VirtualKey f12 = 0x7B;
inline constexpr VirtualKey numlock = 0x90;
inline constexpr VirtualKey scroll = 0x91;
inline constexpr VirtualKey lshift = 0xA0;
inline constexpr VirtualKey rshift = 0xA1;
inline constexpr VirtualKey lcontrol = 0xA2;
inline constexpr VirtualKey rcontrol = 0xA3;
inline constexpr VirtualKey lmenu = 0xA4;
inline constexpr VirtualKey rmenu = 0xA5;
inline constexpr VirtualKey oem_1 = 0xBA;       // ;:  (ж on the Russian layout)
inline constexpr VirtualKey oem_plus = 0xBB;    // =+
inline constexpr VirtualKey oem_comma = 0xBC;   // ,<  (б)
inline constexpr VirtualKey oem_minus = 0xBD;   // -_
inline constexpr VirtualKey oem_period = 0xBE;  // .>  (ю)
inline constexpr VirtualKey oem_2 = 0xBF;       // /?  (. , on the Russian layout)
inline constexpr VirtualKey oem_3 = 0xC0;       // `~  (ё)
inline constexpr VirtualKey oem_4 = 0xDB;       // [{  (х)
inline constexpr VirtualKey oem_5 = 0xDC;       // \|
inline constexpr VirtualKey oem_6 = 0xDD;       // ]}  (ъ)
inline constexpr VirtualKey oem_7 = 0xDE;       // '"  (э)
inline constexpr VirtualKey oem_102 = 0xE2;     // the extra key left of Z on ISO keyboards
inline constexpr VirtualKey packet = 0xE7;      // a Unicode character injected as a key
}  // namespace vk

// Window messages.
namespace wm {
inline constexpr std::uint32_t null_message = 0x0000;
inline constexpr std::uint32_t quit = 0x0012;
inline constexpr std::uint32_t inputlangchangerequest = 0x0050;
inline constexpr std::uint32_t inputlangchange = 0x0051;
inline constexpr std::uint32_t keydown = 0x0100;
inline constexpr std::uint32_t keyup = 0x0101;
inline constexpr std::uint32_t char_message = 0x0102;
inline constexpr std::uint32_t syskeydown = 0x0104;
inline constexpr std::uint32_t syskeyup = 0x0105;
inline constexpr std::uint32_t hotkey = 0x0312;
inline constexpr std::uint32_t copy = 0x0301;
inline constexpr std::uint32_t mousemove = 0x0200;
inline constexpr std::uint32_t lbuttondown = 0x0201;
inline constexpr std::uint32_t lbuttonup = 0x0202;
inline constexpr std::uint32_t rbuttondown = 0x0204;
inline constexpr std::uint32_t rbuttonup = 0x0205;
inline constexpr std::uint32_t mbuttondown = 0x0207;
inline constexpr std::uint32_t mbuttonup = 0x0208;
inline constexpr std::uint32_t mousewheel = 0x020A;
inline constexpr std::uint32_t xbuttondown = 0x020B;
inline constexpr std::uint32_t xbuttonup = 0x020C;
inline constexpr std::uint32_t xbuttondblclk = 0x020D;
inline constexpr std::uint32_t mousehwheel = 0x020E;
inline constexpr std::uint32_t user = 0x0400;
inline constexpr std::uint32_t app = 0x8000;
}  // namespace wm

// Flags of an injected keyboard event.
namespace keyeventf {
inline constexpr std::uint32_t extendedkey = 0x0001;
inline constexpr std::uint32_t keyup = 0x0002;
inline constexpr std::uint32_t unicode = 0x0004;
inline constexpr std::uint32_t scancode = 0x0008;
}  // namespace keyeventf

// Flags of an injected mouse event.
namespace mouseeventf {
inline constexpr std::uint32_t move = 0x0001;
inline constexpr std::uint32_t leftdown = 0x0002;
inline constexpr std::uint32_t leftup = 0x0004;
inline constexpr std::uint32_t rightdown = 0x0008;
inline constexpr std::uint32_t rightup = 0x0010;
inline constexpr std::uint32_t middledown = 0x0020;
inline constexpr std::uint32_t middleup = 0x0040;
inline constexpr std::uint32_t xdown = 0x0080;
inline constexpr std::uint32_t xup = 0x0100;
inline constexpr std::uint32_t wheel = 0x0800;
inline constexpr std::uint32_t hwheel = 0x1000;
inline constexpr std::uint32_t absolute = 0x8000;
}  // namespace mouseeventf

// Flags of a low-level keyboard hook record.
namespace llkhf {
inline constexpr std::uint32_t extended = 0x01;
inline constexpr std::uint32_t lower_il_injected = 0x02;
inline constexpr std::uint32_t injected = 0x10;
inline constexpr std::uint32_t altdown = 0x20;
inline constexpr std::uint32_t up = 0x80;
}  // namespace llkhf

// Flags of a low-level mouse hook record.
namespace llmhf {
inline constexpr std::uint32_t injected = 0x01;
}  // namespace llmhf

// Modifiers of a registered hotkey.
namespace mod {
inline constexpr std::uint32_t alt = 0x0001;
inline constexpr std::uint32_t control = 0x0002;
inline constexpr std::uint32_t shift = 0x0004;
inline constexpr std::uint32_t win = 0x0008;
inline constexpr std::uint32_t norepeat = 0x4000;
}  // namespace mod

// Message box styles and answers.
namespace mb {
inline constexpr std::uint32_t ok = 0x00000000;
inline constexpr std::uint32_t okcancel = 0x00000001;
inline constexpr std::uint32_t yesno = 0x00000004;
inline constexpr std::uint32_t iconerror = 0x00000010;
inline constexpr std::uint32_t iconquestion = 0x00000020;
inline constexpr std::uint32_t iconwarning = 0x00000030;
inline constexpr std::uint32_t iconinformation = 0x00000040;
inline constexpr std::uint32_t defbutton2 = 0x00000100;
inline constexpr std::uint32_t setforeground = 0x00010000;
inline constexpr std::uint32_t topmost = 0x00040000;
}  // namespace mb
namespace id {
inline constexpr int ok = 1;
inline constexpr int cancel = 2;
inline constexpr int yes = 6;
inline constexpr int no = 7;
}  // namespace id

// Map types of map_virtual_key_ex.
namespace mapvk {
inline constexpr std::uint32_t vk_to_vsc = 0;
inline constexpr std::uint32_t vsc_to_vk = 1;
inline constexpr std::uint32_t vk_to_char = 2;
inline constexpr std::uint32_t vsc_to_vk_ex = 3;
inline constexpr std::uint32_t vk_to_vsc_ex = 4;
}  // namespace mapvk

// Flags of load_keyboard_layout.
namespace klf {
inline constexpr std::uint32_t activate = 0x00000001;
}  // namespace klf

// System error numbers the program tells apart.
namespace os_error {
inline constexpr std::uint32_t access_denied = 5;
inline constexpr std::uint32_t invalid_parameter = 87;
inline constexpr std::uint32_t invalid_window_handle = 1400;
inline constexpr std::uint32_t invalid_hook_handle = 1404;
inline constexpr std::uint32_t hotkey_already_registered = 1409;
inline constexpr std::uint32_t hotkey_not_registered = 1419;
inline constexpr std::uint32_t invalid_thread_id = 1444;
}  // namespace os_error

// One keyboard event handed to send_input (KEYBDINPUT).
struct KeyEvent {
  VirtualKey vk{0};
  std::uint16_t scan{0};
  std::uint32_t flags{0};  // keyeventf
  std::uint32_t time{0};
  std::uint64_t extra_info{0};
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// One mouse event handed to send_input (MOUSEINPUT).
struct MouseEvent {
  std::int32_t dx{0};
  std::int32_t dy{0};
  std::uint32_t mouse_data{0};  // wheel delta (signed, as its bits) or X button number
  std::uint32_t flags{0};       // mouseeventf
  std::uint32_t time{0};
  std::uint64_t extra_info{0};
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// One INPUT record.
using InputRecord = std::variant<KeyEvent, MouseEvent>;

// What a low-level keyboard hook is shown (KBDLLHOOKSTRUCT).
struct KeyboardHookEvent {
  std::uint32_t vk_code{0};
  std::uint32_t scan_code{0};
  std::uint32_t flags{0};  // llkhf
  std::uint32_t time{0};
  std::uint64_t extra_info{0};
  friend bool operator==(const KeyboardHookEvent&, const KeyboardHookEvent&) = default;
};

// What a low-level mouse hook is shown (MSLLHOOKSTRUCT).
struct MouseHookEvent {
  std::int32_t x{0};
  std::int32_t y{0};
  std::uint32_t mouse_data{0};  // high word: wheel delta or X button
  std::uint32_t flags{0};       // llmhf
  std::uint32_t time{0};
  std::uint64_t extra_info{0};
  friend bool operator==(const MouseHookEvent&, const MouseHookEvent&) = default;
};

// A message taken from a thread's queue (MSG without time and point).
struct ThreadMessage {
  Hwnd hwnd{0};
  std::uint32_t message{0};
  std::uint64_t wparam{0};
  std::int64_t lparam{0};
  friend bool operator==(const ThreadMessage&, const ThreadMessage&) = default;
};

// A thread's 256-entry keyboard state (GetKeyboardState): bit 0x80 down,
// bit 0x01 toggled.
using KeyboardState = std::array<std::uint8_t, 256>;

}  // namespace velutrin::platform

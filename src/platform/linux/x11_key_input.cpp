#include "platform/linux/x11_key_input.h"

#include "platform/linux/x11_key_symbols.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib names its int result type with a macro that hides our own Status.
#undef Status

#include <chrono>
#include <thread>
#include <variant>

namespace velutrin::platform::linux_x11 {
namespace {

// The key symbol that types one character: Latin-1 symbols are the code
// points themselves, every other character has the Unicode symbol range.
KeySym keysym_for_character(char32_t character) {
  switch (character) {
    case U'\n':
    case U'\r': return XK_Return;
    case U'\t': return XK_Tab;
    case U'\b': return XK_BackSpace;
    default: break;
  }
  if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) return character;
  return 0x01000000 + character;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

OsError x_error(std::string message) { return {.code = 0, .message = std::move(message)}; }

}  // namespace

X11KeyInput::X11KeyInput(Display* display, std::mutex& mutex) : display_(display), mutex_(mutex) {}

X11KeyInput::~X11KeyInput() {
  const std::lock_guard lock(mutex_);
  release_spare_keycodes();
}

SendInputResult X11KeyInput::send_input(std::span<const InputRecord> records) {
  const std::lock_guard lock(mutex_);
  remaps_in_call_ = 0;
  SendInputResult result;
  for (const auto& record : records) {
    const auto* key = std::get_if<KeyEvent>(&record);
    if (key == nullptr) {
      result.error = x_error("Mouse input is not injected on X11");
      break;
    }
    if (!send_key(*key)) {
      result.error = x_error("The key has no key code on this keyboard");
      break;
    }
    ++result.accepted;
  }
  XSync(display_, False);
  return result;
}

bool X11KeyInput::send_key(const KeyEvent& key) {
  const bool up = (key.flags & keyeventf::keyup) != 0;
  if ((key.flags & keyeventf::unicode) != 0) return send_unit(key.scan, up);
  const KeySym symbol = keysym_for_virtual_key(key.vk);
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
  if (code == 0) return false;
  XTestFakeKeyEvent(display_, code, up ? False : True, CurrentTime);
  return true;
}

// A Unicode unit as Windows takes it: a key-down and a key-up per UTF-16
// unit. The character is typed whole at the down of its last unit.
bool X11KeyInput::send_unit(char16_t unit, bool up) {
  if (up) return true;
  if (is_high_surrogate(unit)) {
    pending_high_surrogate_ = unit;
    return true;
  }
  char32_t character = unit;
  if (is_low_surrogate(unit)) {
    if (pending_high_surrogate_ == 0) return true;  // a lone half types nothing
    character = 0x10000 + ((static_cast<char32_t>(pending_high_surrogate_) - 0xD800) << 10U) + (unit - 0xDC00);
  }
  pending_high_surrogate_ = 0;
  return type_character(character);
}

bool X11KeyInput::type_character(char32_t character) {
  const KeySym symbol = keysym_for_character(character);
  // A key that types the character without Shift is pressed as it is; any
  // other character goes through a spare key code.
  const KeyCode existing = XKeysymToKeycode(display_, symbol);
  if (existing != 0 && XkbKeycodeToKeysym(display_, existing, 0, 0) == symbol) {
    XTestFakeKeyEvent(display_, existing, True, CurrentTime);
    XTestFakeKeyEvent(display_, existing, False, CurrentTime);
    return true;
  }
  const KeyCode code = spare_keycode_for(symbol);
  if (code == 0) return false;
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  return true;
}

// Clients look a key code up when they handle its event, which may be
// well after it was sent: a spare key code keeps its character until every
// other spare one was used since, instead of going back at once. Each
// character of one call gets a code of its own; only a text with more
// distinct characters than there are spare codes reuses one within a
// call, after a pause that lets the clients catch up.
KeyCode X11KeyInput::spare_keycode_for(KeySym symbol) {
  if (spare_codes_.empty()) find_spare_keycodes();
  if (spare_codes_.empty()) return 0;
  for (std::size_t i = 0; i < spare_codes_.size(); ++i) {
    if (spare_symbols_[i] == symbol) return spare_codes_[i];
  }
  const std::size_t slot = next_spare_ % spare_codes_.size();
  ++next_spare_;
  ++remaps_in_call_;
  if (remaps_in_call_ > spare_codes_.size()) {
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  KeySym symbols[2] = {symbol, symbol};
  XChangeKeyboardMapping(display_, spare_codes_[slot], 2, symbols, 1);
  // The new mapping reaches the clients before the key does.
  XSync(display_, False);
  spare_symbols_[slot] = symbol;
  return spare_codes_[slot];
}

// The key codes the keyboard map leaves without any symbol.
void X11KeyInput::find_spare_keycodes() {
  int min_code = 0;
  int max_code = 0;
  XDisplayKeycodes(display_, &min_code, &max_code);
  int per_code = 0;
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
  if (map == nullptr) return;
  for (int code = max_code; code >= min_code && spare_codes_.size() < kMaxSpareCodes; --code) {
    bool empty = true;
    for (int i = 0; i < per_code; ++i) {
      if (map[(code - min_code) * per_code + i] != NoSymbol) empty = false;
    }
    if (empty) spare_codes_.push_back(static_cast<KeyCode>(code));
  }
  XFree(map);
  spare_symbols_.assign(spare_codes_.size(), NoSymbol);
}

// The user's keyboard map as it was: the spare codes lose their characters.
void X11KeyInput::release_spare_keycodes() {
  for (std::size_t i = 0; i < spare_codes_.size(); ++i) {
    if (spare_symbols_[i] == NoSymbol) continue;
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display_, spare_codes_[i], 2, none, 1);
  }
  XSync(display_, False);
}

bool X11KeyInput::keysym_down(const std::array<char, 32>& keys, KeySym symbol) {
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
  return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

std::uint16_t X11KeyInput::state_of(VirtualKey key) {
  std::array<char, 32> keys{};
  XQueryKeymap(display_, keys.data());
  bool down = keysym_down(keys, keysym_for_virtual_key(key));
  // The generic modifiers are down when either side is.
  if (key == vk::shift) down = down || keysym_down(keys, XK_Shift_R);
  if (key == vk::control) down = down || keysym_down(keys, XK_Control_R);
  if (key == vk::menu) down = down || keysym_down(keys, XK_Alt_R);
  return down ? 0x8000U : 0U;
}

std::uint16_t X11KeyInput::get_async_key_state(VirtualKey key) {
  const std::lock_guard lock(mutex_);
  return state_of(key);
}
std::uint16_t X11KeyInput::get_key_state(VirtualKey key) { return get_async_key_state(key); }
std::expected<KeyboardState, OsError> X11KeyInput::get_keyboard_state() {
  const std::lock_guard lock(mutex_);
  KeyboardState state{};
  for (std::size_t key = 0; key < state.size(); ++key) {
    if (keysym_for_virtual_key(static_cast<VirtualKey>(key)) != NoSymbol && state_of(static_cast<VirtualKey>(key)) != 0) {
      state[key] = 0x80;
    }
  }
  return state;
}

std::optional<KeyRepeat> X11KeyInput::key_repeat() {
  const std::lock_guard lock(mutex_);
  XKeyboardState keyboard{};
  XGetKeyboardControl(display_, &keyboard);
  if (keyboard.global_auto_repeat != AutoRepeatModeOn) return std::nullopt;
  unsigned int delay = 0;
  unsigned int interval = 0;
  if (XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval) == 0 || interval == 0) return std::nullopt;
  return KeyRepeat{std::chrono::milliseconds(delay), std::chrono::milliseconds(interval)};
}

}  // namespace velutrin::platform::linux_x11

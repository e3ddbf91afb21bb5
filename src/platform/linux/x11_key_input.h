// Key injection and key state on X11: XTest key events, which the X server
// delivers to the focused window as if typed, and the keyboard's state from
// the server. Characters without a key on the keyboard are typed through
// spare key codes remapped to them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/input_injection.h"
#include "platform/key_state.h"

struct _XDisplay;  // Xlib's Display, without Xlib's macros in this header

namespace velutrin::platform::linux_x11 {

class X11KeyInput final : public InputInjection, public KeyState {
 public:
  // `mutex` serialises every call on `display`, which outlives this.
  X11KeyInput(_XDisplay* display, std::mutex& mutex);
  // Gives the spare key codes back to the keyboard map.
  ~X11KeyInput() override;
  X11KeyInput(const X11KeyInput&) = delete;
  X11KeyInput& operator=(const X11KeyInput&) = delete;

  SendInputResult send_input(std::span<const InputRecord> records) override;
  std::uint16_t get_async_key_state(VirtualKey key) override;
  std::uint16_t get_key_state(VirtualKey key) override;
  std::expected<KeyboardState, OsError> get_keyboard_state() override;
  std::optional<KeyRepeat> key_repeat() override;

 private:
  using KeySymbol = unsigned long;  // Xlib's KeySym
  using KeyCode = unsigned char;

  bool send_key(const KeyEvent& key);
  bool send_unit(char16_t unit, bool up);
  bool type_character(char32_t character);
  KeyCode spare_keycode_for(KeySymbol symbol);
  void find_spare_keycodes();
  void release_spare_keycodes();
  bool keysym_down(const std::array<char, 32>& keys, KeySymbol symbol);
  std::uint16_t state_of(VirtualKey key);

  static constexpr std::size_t kMaxSpareCodes = 32;
  _XDisplay* display_;
  std::mutex& mutex_;
  std::vector<KeyCode> spare_codes_;
  std::vector<KeySymbol> spare_symbols_;  // what each spare code types now
  std::size_t next_spare_{0};
  std::size_t remaps_in_call_{0};
  char16_t pending_high_surrogate_{0};
};

}  // namespace velutrin::platform::linux_x11

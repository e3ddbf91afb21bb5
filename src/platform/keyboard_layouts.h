// Keyboard layouts: which layout a thread uses, switching it, and turning keys
// into characters under a given layout.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/input_types.h"

namespace velutrin::platform {

// Low 16 bits of a layout handle: its language (0x0409 US English, 0x0419 Russian).
[[nodiscard]] constexpr std::uint16_t layout_language(Hkl layout) { return static_cast<std::uint16_t>(layout & 0xFFFFU); }

class KeyboardLayouts {
 public:
  virtual ~KeyboardLayouts() = default;
  // GetKeyboardLayout: the active layout of a thread; 0 names the calling one.
  [[nodiscard]] virtual Hkl get_keyboard_layout(ThreadId thread) = 0;
  // LoadKeyboardLayoutW with a layout identifier such as "00000419".
  virtual std::expected<Hkl, OsError> load_keyboard_layout(std::string_view layout_id, std::uint32_t flags) = 0;
  // ActivateKeyboardLayout for the calling thread: the previous layout, or the error.
  virtual std::expected<Hkl, OsError> activate_keyboard_layout(Hkl layout, std::uint32_t flags) = 0;
  // Posts wm::inputlangchangerequest to a window (wParam 0, lParam the layout);
  // the window's application decides whether it switches.
  virtual bool request_layout_change(Hwnd window, Hkl layout) = 0;
  // ToUnicodeEx: > 0 the number of UTF-16 units written to `out`, -1 a dead
  // key (its character in `out`), 0 no character. Flag 0x4 leaves the
  // thread's dead-key state untouched.
  virtual int to_unicode_ex(VirtualKey vk, std::uint32_t scan_code, const KeyboardState& state,
                            std::u16string& out, std::uint32_t flags, Hkl layout) = 0;
  // MapVirtualKeyExW with the mapvk types; 0 when there is no mapping.
  [[nodiscard]] virtual std::uint32_t map_virtual_key_ex(std::uint32_t code, std::uint32_t map_type, Hkl layout) = 0;
};

}  // namespace velutrin::platform

// Keyboard layouts and key translation.
#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/windows/input_session.h"
#include "platform/windows/win32_handles.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform::windows {

Hkl WindowsInputSession::get_keyboard_layout(ThreadId thread) { return from_hkl(GetKeyboardLayout(thread)); }

std::expected<Hkl, OsError> WindowsInputSession::load_keyboard_layout(std::string_view layout_id, std::uint32_t flags) {
  const std::wstring id = to_wide(layout_id);
  HKL layout = LoadKeyboardLayoutW(id.c_str(), flags);
  if (layout == nullptr) return std::unexpected(last_os_error());
  return from_hkl(layout);
}

std::expected<Hkl, OsError> WindowsInputSession::activate_keyboard_layout(Hkl layout, std::uint32_t flags) {
  HKL previous = ActivateKeyboardLayout(to_hkl(layout), flags);
  if (previous == nullptr) return std::unexpected(last_os_error());
  return from_hkl(previous);
}

bool WindowsInputSession::request_layout_change(Hwnd window, Hkl layout) {
  return PostMessageW(to_hwnd(window), WM_INPUTLANGCHANGEREQUEST, 0,
                      static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(to_hkl(layout)))) != FALSE;
}

int WindowsInputSession::to_unicode_ex(VirtualKey key, std::uint32_t scan_code, const KeyboardState& state,
                                       std::u16string& out, std::uint32_t flags, Hkl layout) {
  std::array<wchar_t, 16> buffer{};
  const int result = ToUnicodeEx(key, scan_code, state.data(), buffer.data(), static_cast<int>(buffer.size()), flags,
                                 to_hkl(layout));
  const std::size_t written = result < 0 ? 1U : static_cast<std::size_t>(result);
  out.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(written, buffer.size())));
  if (result == 0) out.clear();
  return result;
}

std::uint32_t WindowsInputSession::map_virtual_key_ex(std::uint32_t code, std::uint32_t map_type, Hkl layout) {
  return MapVirtualKeyExW(code, map_type, to_hkl(layout));
}

}  // namespace velutrin::platform::windows

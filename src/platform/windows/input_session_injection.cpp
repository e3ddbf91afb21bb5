// Injection, key state and the last-input time.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/key_repeat_settings.h"
#include "platform/windows/input_session.h"
#include "platform/windows/win32_handles.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform::windows {

OsError os_error_from(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    text = from_wide(std::wstring_view(buffer, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "System error " + std::to_string(code) + ".";
  return {code, std::move(text)};
}

SendInputResult WindowsInputSession::send_input(std::span<const InputRecord> records) {
  std::vector<INPUT> inputs(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    INPUT& input = inputs[i];
    if (const auto* key = std::get_if<KeyEvent>(&records[i])) {
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = key->vk;
      input.ki.wScan = key->scan;
      input.ki.dwFlags = key->flags;
      input.ki.time = key->time;
      input.ki.dwExtraInfo = static_cast<ULONG_PTR>(key->extra_info);
    } else {
      const auto& mouse = std::get<MouseEvent>(records[i]);
      input.type = INPUT_MOUSE;
      input.mi.dx = mouse.dx;
      input.mi.dy = mouse.dy;
      input.mi.mouseData = mouse.mouse_data;
      input.mi.dwFlags = mouse.flags;
      input.mi.time = mouse.time;
      input.mi.dwExtraInfo = static_cast<ULONG_PTR>(mouse.extra_info);
    }
  }
  if (inputs.empty()) return {};
  SetLastError(ERROR_SUCCESS);
  const UINT accepted = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  SendInputResult result{accepted, {}};
  if (accepted < inputs.size()) result.error = last_os_error();
  return result;
}

std::uint16_t WindowsInputSession::get_async_key_state(VirtualKey key) {
  return static_cast<std::uint16_t>(GetAsyncKeyState(key));
}

void WindowsInputSession::get_async_key_states(std::span<const VirtualKey> keys, std::span<std::uint16_t> states) {
  // Windows has no call for several keys: each is a GetAsyncKeyState.
  const std::size_t count = std::min(keys.size(), states.size());
  for (std::size_t i = 0; i < count; ++i) states[i] = static_cast<std::uint16_t>(GetAsyncKeyState(keys[i]));
}

std::uint16_t WindowsInputSession::get_key_state(VirtualKey key) { return static_cast<std::uint16_t>(GetKeyState(key)); }

std::expected<KeyboardState, OsError> WindowsInputSession::get_keyboard_state() {
  KeyboardState state{};
  if (!GetKeyboardState(state.data())) return std::unexpected(last_os_error());
  return state;
}

std::optional<KeyRepeat> WindowsInputSession::key_repeat() {
  FILTERKEYS filter{};
  filter.cbSize = sizeof(filter);
  std::optional<FilterKeysTimes> filter_keys_on;
  if (SystemParametersInfoW(SPI_GETFILTERKEYS, sizeof(filter), &filter, 0) && (filter.dwFlags & FKF_FILTERKEYSON) != 0) {
    filter_keys_on = FilterKeysTimes{filter.iDelayMSec, filter.iRepeatMSec, filter.iBounceMSec};
  }
  // Windows' defaults where a call fails.
  KeyboardRepeatSteps keyboard;
  if (!SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &keyboard.delay, 0)) keyboard.delay = 1;
  DWORD speed = 31;
  if (SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0)) keyboard.speed = speed;
  return key_repeat_from(filter_keys_on, keyboard);
}

std::optional<std::uint32_t> WindowsInputSession::last_input_tick() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof(info);
  if (!GetLastInputInfo(&info)) return std::nullopt;
  return info.dwTime;
}

std::uint32_t WindowsInputSession::tick_count() { return GetTickCount(); }

}  // namespace velutrin::platform::windows

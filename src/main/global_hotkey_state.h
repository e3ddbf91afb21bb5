// What the global hotkey thread registers: one immutable record that the
// settings apply step publishes and the thread reads when it starts and when
// it is told the record changed. Before the first apply it holds the default
// record's values.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "config/app_config.h"
#include "keyboard_hook/hook_settings.h"

namespace velutrin::app {

struct GlobalHotkeyState {
  bool ai_hotkeys_enabled{true};
  input::HotkeyParts alt_y{false, true, false, false, 89, 0};
  input::HotkeyParts alt_n{false, true, false, false, 78, 0};
  // Live only while screenshots themselves are on.
  bool screenshot_hotkey_enabled{true};
  input::HotkeyParts screenshot{false, false, false, false, 44, 0};
  bool remap_hotkeys_enabled{true};
  // The one record of the clipboard history hotkey: the hook reads none of
  // it (its Win+C stand-in, when this registration fails, is the remap
  // table's).
  bool clipboard_history_hotkeys_enabled{true};
  bool clipboard_history_enabled{true};
  input::HotkeyParts clipboard_history{false, false, false, true, 67, 0};

  [[nodiscard]] static GlobalHotkeyState from_config(const config::GeneralConfig& general);
  friend bool operator==(const GlobalHotkeyState&, const GlobalHotkeyState&) = default;
};

// The thread-message the hotkey thread takes as "register again".
inline constexpr std::uint32_t kHotkeysChangedMessage = 0x8015;

class PublishedHotkeys {
 public:
  void publish(const GlobalHotkeyState& state) { state_.store(std::make_shared<const GlobalHotkeyState>(state)); }
  [[nodiscard]] std::shared_ptr<const GlobalHotkeyState> current() const { return state_.load(); }

 private:
  std::atomic<std::shared_ptr<const GlobalHotkeyState>> state_{std::make_shared<const GlobalHotkeyState>()};
};

}  // namespace velutrin::app

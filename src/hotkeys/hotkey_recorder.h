// Recording a shortcut for a settings field. While a recording runs the
// keyboard hook feeds it every key (and swallows all but the modifiers), and
// a poll of the physical key state finds a press the hook did not deliver.
// One owned thread does the polling every 15 ms, the 15 s time-out and the
// 600 ms settle of a modifier-only recording. A recording finishes exactly
// once: the hook and the poll cannot both finish it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "common/strict_json.h"
#include "keyboard_hook/hook_neighbours.h"
#include "platform/key_state.h"

namespace velutrin::hotkeys {

inline constexpr Millis kCapturePollInterval{15};
inline constexpr Millis kCaptureTimeout{15000};
inline constexpr Millis kModifierSettle{600};

struct CapturedHotkey {
  std::uint32_t vk{0};
  std::uint32_t scan_code{0};
  bool ctrl{false};
  bool alt{false};
  bool shift{false};
  std::string label;
  friend bool operator==(const CapturedHotkey&, const CapturedHotkey&) = default;
};
[[nodiscard]] Json to_json(const CapturedHotkey& hotkey);

struct HotkeyRecorderPorts {
  platform::KeyState& key_state;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  // The global hotkeys stay quiet while a shortcut is recorded, so pressing
  // the current one records it instead of running it.
  std::function<void(bool suspended)> suspend_global_hotkeys;
  // Sends an event (name, JSON payload) to the pages; never waits.
  std::function<void(std::string_view event, std::string_view payload_json)> emit;
};

class HotkeyRecorder final : public keyboard_hook::HotkeyCapture {
 public:
  explicit HotkeyRecorder(HotkeyRecorderPorts ports);
  ~HotkeyRecorder() override;
  HotkeyRecorder(const HotkeyRecorder&) = delete;
  HotkeyRecorder& operator=(const HotkeyRecorder&) = delete;

  // Starts (or restarts) a recording: a whole shortcut, or modifiers only.
  Status begin(bool modifier_only);
  // Ends a recording without a result; true when one was running. Also when
  // the settings window is hidden or loses the focus, so keys meant for
  // another program are never swallowed.
  bool cancel();
  [[nodiscard]] std::optional<CapturedHotkey> preview() const;
  // The result once; nothing after.
  [[nodiscard]] std::optional<CapturedHotkey> take_result();

  // From the keyboard hook.
  [[nodiscard]] bool active() const override { return active_.load(); }
  void feed(platform::VirtualKey vk, std::uint32_t scan, bool ctrl, bool alt, bool shift, bool key_down) override;

 private:
  struct Modifiers {
    bool ctrl{false};
    bool alt{false};
    bool shift{false};
    [[nodiscard]] int count() const { return (ctrl ? 1 : 0) + (alt ? 1 : 0) + (shift ? 1 : 0); }
    [[nodiscard]] bool any() const { return count() > 0; }
  };
  struct Event {
    std::string_view name;
    std::string payload;
  };
  using Events = std::vector<Event>;

  void preview_locked(Modifiers modifiers, platform::VirtualKey vk, std::uint32_t scan, Events& events);
  void finish_locked(platform::VirtualKey vk, std::uint32_t scan, Modifiers modifiers, Events& events);
  void end_locked();
  // Esc, the time-out and the cancel command.
  void cancel_locked();
  void send(const Events& events);
  void run();

  HotkeyRecorderPorts ports_;
  std::unique_ptr<WakeSignal> wake_;
  std::atomic<bool> active_{false};

  mutable std::mutex mutex_;
  bool modifier_only_{false};
  bool polling_{false};
  std::set<platform::VirtualKey> held_at_start_;
  Modifiers best_;
  Millis timeout_at_{0};
  std::optional<Millis> settle_at_;
  Modifiers settle_modifiers_;
  std::optional<CapturedHotkey> result_;
  std::optional<CapturedHotkey> preview_;
  bool stopping_{false};
  bool started_{false};
  Thread thread_;
};

}  // namespace velutrin::hotkeys

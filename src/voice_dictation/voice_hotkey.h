// Hold-to-talk: recognising the dictation chord in the keyboard hook, the
// decision which key events the hook swallows, and noticing a release the
// hook missed. Everything here answers at once: the hook callback only tries
// the tracker's lock and queues commands.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>

#include "common/sleeper.h"
#include "common/spawner.h"
#include "input/hotkey_chord_tracker.h"
#include "input/unseen_input_watch.h"
#include "input/user_held_keys.h"
#include "keyboard_hook/hook_neighbours.h"
#include "platform/key_state.h"
#include "platform/keyboard_layouts.h"
#include "platform/last_input.h"
#include "voice_dictation/voice_command.h"
#include "voice_dictation/voice_state.h"

namespace velutrin::voice_dictation {

// What the release monitor reads of the keyboard.
class ChordKeyState {
 public:
  virtual ~ChordKeyState() = default;
  [[nodiscard]] virtual bool is_down(platform::VirtualKey vk) = 0;
  // MapVirtualKey with MAPVK_VSC_TO_VK_EX; 0 when the scan code maps to nothing.
  [[nodiscard]] virtual std::uint32_t vsc_to_vk_ex(std::uint32_t scan_code) = 0;
  // GetTickCount: the session's own time.
  [[nodiscard]] virtual std::uint32_t tick_count() = 0;
};

// The session's asynchronous key state and the foreground layout's key map.
class SessionChordKeyState final : public ChordKeyState {
 public:
  SessionChordKeyState(platform::KeyState& keys, platform::KeyboardLayouts& layouts, platform::LastInput& session)
      : keys_(keys), layouts_(layouts), session_(session) {}
  bool is_down(platform::VirtualKey vk) override { return keys_.is_down(vk); }
  std::uint32_t vsc_to_vk_ex(std::uint32_t scan_code) override;
  std::uint32_t tick_count() override { return session_.tick_count(); }

 private:
  platform::KeyState& keys_;
  platform::KeyboardLayouts& layouts_;
  platform::LastInput& session_;
};

class VoiceHotkey final : public keyboard_hook::VoiceDictationHotkey {
 public:
  VoiceHotkey(VoiceState& state, VoiceCommandSink& commands) : state_(state), commands_(commands) {}

  // On the hook thread. `modifiers`: bit 0 Ctrl, bit 8 Alt, bit 16 Shift, as
  // the hook's record of the user's keys has them, the event's own class
  // already taking the event's down or up. True: swallow.
  bool handle_voice_hotkey_event(const keyboard_hook::VoiceHotkeyEvent& event, std::uint32_t modifiers) override;

  // The hook's own reset, which it runs after every key injection (a live
  // phrase being typed) and on a reinstall: the keys it believed held are
  // forgotten, but a held chord stays held, so typing a phrase does not end
  // the dictation. The release monitor, which runs while the chord is held,
  // still notices when the keys go up. Returns whether the chord is held.
  bool reset_voice_hotkey_state() override;
  // The hook's record of the keys the user holds: the release monitor asks
  // it, not the system's key state, which says "up" for a key the program
  // let go of while the user holds it. Without a record (the hook is gone)
  // the monitor asks the system.
  void read_user_held_keys(const input::UserHeldKeys* record) override { record_.store(record); }
  [[nodiscard]] bool voice_hotkey_held() const override { return state_.hotkey_held.load(); }

  // Ends a held chord as a release would: its recording is stopped and
  // typed, so none is left running with nobody to end it.
  bool end_held_chord() { return reset(true); }
  // Forgets the chord without a stop: for the callers that cancel.
  bool forget_held_chord() { return reset(false); }

  // One look of the release monitor. `misses` counts looks in a row that
  // found the chord up; two end the hold with a stop.
  //
  // Once the program has let go of the chord's keys (a live phrase pasted
  // while the user holds them), the system's key state says "up" though the
  // user still holds them: the hook's record of the user's keys decides,
  // and a chord key it lets go of (its key-up seen, or input found gone by
  // unseen) ends the hold. Silence is no sign: a held modifier stops
  // repeating as soon as another key is pressed, and some keyboards never
  // repeat (Filter Keys, some remote sessions).
  void poll_release_once(ChordKeyState& keys, int& misses);

  // Test seam: runs inside the handler between matching and the generation
  // check, where a concurrent reset can land.
  std::function<void()> after_match_for_tests;

 private:
  bool reset(bool stop_held_recording);
  void forget_tracker();
  void clear_tracker_locked(std::uint64_t generation);
  bool swallow_up(platform::VirtualKey vk);
  VoiceState& state_;
  VoiceCommandSink& commands_;
  std::atomic<const input::UserHeldKeys*> record_{nullptr};
  std::mutex tracker_mutex_;
  input::HotkeyChordTracker chord_;
  std::uint64_t tracker_generation_{0};
  bool tracker_used_{false};
  // Keys whose key-down was swallowed: only their key-ups are swallowed, so
  // the target program never sees a key-up without its key-down or keeps a
  // key it saw pressed.
  std::bitset<256> swallowed_down_;
};

// Polls every 50 ms on a thread of its own until destroyed.
class VoiceReleaseMonitor {
 public:
  VoiceReleaseMonitor(VoiceHotkey& hotkey, ChordKeyState& keys, Sleeper& sleeper);
  ~VoiceReleaseMonitor();
  VoiceReleaseMonitor(const VoiceReleaseMonitor&) = delete;
  VoiceReleaseMonitor& operator=(const VoiceReleaseMonitor&) = delete;

  [[nodiscard]] Status start(Spawner& spawner);

 private:
  VoiceHotkey& hotkey_;
  ChordKeyState& keys_;
  std::unique_ptr<WakeSignal> wake_;
  std::atomic<bool> stop_{false};
  Thread thread_;
};

}  // namespace velutrin::voice_dictation

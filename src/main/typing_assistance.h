// The keyboard path as the program assembles it: the key injector, the
// dictionaries, the auto-switching engine, the keyboard and mouse hooks whose
// threads set-up starts, the hook monitor with its watchdog and the modifier
// failsafe, and the shortcut recorder. The subsystems the hook asks along the
// way that are not built yet (dictation, remaps) are passive.
#pragma once

#include <atomic>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_console.h"
#include "autoswitch/engine_log_files.h"
#include "autoswitch/modifier_release.h"
#include "hook_monitor/hook_monitor.h"
#include "hotkeys/hotkey_recorder.h"
#include "keyboard_hook/key_remaps.h"
#include "input/key_injector.h"
#include "input/served_shortcuts.h"
#include "input/unseen_input_watch.h"
#include "input/watched_injection.h"
#include "keyboard_hook/keyboard_hook.h"
#include "keyboard_hook/mouse_hook.h"
#include "main/owned_threads.h"
#include "modifier_failsafe/modifier_failsafe.h"
#include "main/program_windows_for_hook.h"
#include "platform/input_session.h"

namespace velutrin::app {

// Dictation is built after the hook (it pastes through the clipboard, which
// listens to the hook) and goes before it, so the hook is given this
// stand-in, which passes every key on to dictation's chord while one is
// attached and answers as no dictation once it is detached.
class VoiceHotkeySlot final : public keyboard_hook::VoiceDictationHotkey {
 public:
  explicit VoiceHotkeySlot(keyboard_hook::VoiceDictationHotkey& passive) : passive_(passive) {}
  // The dictation's chord reads the hook's record, handed on to it here
  // (the hook outlives it); null detaches it.
  void use(keyboard_hook::VoiceDictationHotkey* voice) {
    target_.store(voice);
    if (voice != nullptr) voice->read_user_held_keys(record_.load());
  }
  bool handle_voice_hotkey_event(const keyboard_hook::VoiceHotkeyEvent& event, std::uint32_t modifiers) override {
    return current().handle_voice_hotkey_event(event, modifiers);
  }
  bool reset_voice_hotkey_state() override { return current().reset_voice_hotkey_state(); }
  void read_user_held_keys(const input::UserHeldKeys* record) override {
    record_.store(record);
    current().read_user_held_keys(record);
  }
  [[nodiscard]] bool voice_hotkey_held() const override { return current().voice_hotkey_held(); }

 private:
  [[nodiscard]] keyboard_hook::VoiceDictationHotkey& current() const {
    keyboard_hook::VoiceDictationHotkey* const voice = target_.load();
    return voice != nullptr ? *voice : passive_;
  }
  keyboard_hook::VoiceDictationHotkey& passive_;
  std::atomic<keyboard_hook::VoiceDictationHotkey*> target_{nullptr};
  std::atomic<const input::UserHeldKeys*> record_{nullptr};
};

class TypingAssistance {
 public:
  // `ui_language` is read when the learn-word question is asked.
  TypingAssistance(platform::InputSession& session, const std::filesystem::path& runtime_directory,
                   std::function<void(std::string_view)> track_event,
                   std::function<std::string()> ui_language = {});
  TypingAssistance(const TypingAssistance&) = delete;
  TypingAssistance& operator=(const TypingAssistance&) = delete;

  // True when the built-in word lists are in.
  bool load_dictionaries() { return dictionaries_.load(); }
  // At quit: a load under way ends at its next step.
  void stop_loading_dictionaries() { dictionaries_.stop_loading(); }
  // The hook thread, owned until quit; ending it removes the hook.
  [[nodiscard]] Result<OwnedThread> start_keyboard_hook();
  [[nodiscard]] Result<OwnedThread> start_mouse_hook();
  [[nodiscard]] Result<OwnedThread> start_hook_watchdog();
  [[nodiscard]] Result<OwnedThread> start_modifier_failsafe();
  // The settings apply step's part for both hooks and the monitor's language.
  void apply_hook_settings(const config::GeneralConfig& general);

  // Dictation's chord, offered every key from then on; null detaches it,
  // which its owner does before the dictation goes (the hook, made first,
  // goes after it). Attached before the hook thread starts and detached
  // after it has ended.
  void use_voice_hotkey(keyboard_hook::VoiceDictationHotkey* voice) { voice_.use(voice); }
  // The windows Esc closes, once they exist; null detaches them.
  void use_program_windows(keyboard_hook::ProgramWindows* windows) { windows_.use(windows); }

  [[nodiscard]] keyboard_hook::KeyboardHook& hook() { return hook_; }
  [[nodiscard]] autoswitch::AutoswitchEngine& engine() { return engine_; }
  // Every other sender of the program's input into the session sends through
  // a watched injection on this watch too.
  [[nodiscard]] input::UnseenInputWatch& unseen_input() { return unseen_input_; }
  // What the engine's page commands reach.
  [[nodiscard]] autoswitch::EngineConsole& console() { return console_; }
  [[nodiscard]] hook_monitor::HookMonitor& monitor() { return monitor_; }
  [[nodiscard]] hotkeys::HotkeyRecorder& recorder() { return recorder_; }
  // Set by the recorder while it records; the global hotkeys read it.
  [[nodiscard]] const std::atomic<bool>& global_hotkeys_suspended() const { return global_hotkeys_suspended_; }
  // What the global-hotkey thread last found of each desktop shortcut; the
  // monitor's status reports it.
  [[nodiscard]] input::ServedShortcutsRecord& served_shortcuts() { return served_shortcuts_; }
  // The global-hotkey thread tells it whether the clipboard-history hotkey
  // was registered (a refused Win hotkey makes the hook take the Win key).
  [[nodiscard]] keyboard_hook::KeyRemaps& remaps() { return remaps_; }
  // Where the hook monitor's and the recorder's events go from now on.
  void set_page_event_sink(hook_monitor::PageEventSink sink);
  // Told, after the flag above changed, so that the desktop's own grabs can
  // be let go while a chord is recorded; empty detaches it.
  void on_global_hotkeys_suspension(std::function<void()> changed);

 private:
  platform::InputSession& session_;
  // Every send of the program's input first looks for input no hook saw.
  input::UnseenInputWatch unseen_input_;
  input::WatchedInjection injection_;
  platform::InputPorts ports_;
  input::KeyInjector injector_;
  autoswitch::InjectorModifierRelease modifiers_{injector_};
  autoswitch::Dictionaries dictionaries_;
  autoswitch::EngineLogFiles log_;
  autoswitch::AutoswitchEngine engine_;
  keyboard_hook::PassiveNeighbours neighbours_;
  VoiceHotkeySlot voice_{neighbours_};
  ProgramWindowsSlot windows_{neighbours_};
  std::mutex sink_mutex_;
  std::atomic<bool> global_hotkeys_suspended_{false};
  std::function<void()> suspension_changed_;
  input::ServedShortcutsRecord served_shortcuts_;
  hook_monitor::PageEventSink sink_;
  hook_monitor::HookMonitor monitor_;
  hotkeys::HotkeyRecorder recorder_;
  modifier_failsafe::ModifierFailsafe failsafe_;
  // The key remaps run as the hook's hotkey-and-remap steps.
  keyboard_hook::KeyRemaps remaps_;
  keyboard_hook::KeyboardHook hook_;
  autoswitch::EngineConsole console_;
  keyboard_hook::MouseHook mouse_;
};

}  // namespace velutrin::app

// The keyboard path as the program assembles it: the key injector, the
// dictionaries, the auto-switching engine and the keyboard hook whose thread
// set-up starts. The subsystems the hook asks along the way (hotkey
// recording, dictation, remaps, failsafe, health reports) are passive until
// they are built.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <string_view>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_log.h"
#include "autoswitch/modifier_release.h"
#include "input/key_injector.h"
#include "keyboard_hook/keyboard_hook.h"
#include "main/owned_threads.h"
#include "platform/input_session.h"

namespace velutrin::app {

// Dictation is built after the hook (it pastes through the clipboard, which
// listens to the hook), so the hook is given this stand-in, which passes
// every key on to dictation's chord once one is attached.
class VoiceHotkeySlot final : public keyboard_hook::VoiceDictationHotkey {
 public:
  explicit VoiceHotkeySlot(keyboard_hook::VoiceDictationHotkey& passive) : target_(&passive) {}
  void use(keyboard_hook::VoiceDictationHotkey& voice) { target_ = &voice; }
  bool handle_voice_hotkey_event(const keyboard_hook::VoiceHotkeyEvent& event, std::uint32_t modifiers) override {
    return target_->handle_voice_hotkey_event(event, modifiers);
  }
  bool reset_voice_hotkey_state() override { return target_->reset_voice_hotkey_state(); }
  [[nodiscard]] bool voice_hotkey_held() const override { return target_->voice_hotkey_held(); }

 private:
  keyboard_hook::VoiceDictationHotkey* target_;
};

class TypingAssistance {
 public:
  TypingAssistance(platform::InputSession& session, const std::filesystem::path& runtime_directory,
                   std::function<void(std::string_view)> track_event);
  TypingAssistance(const TypingAssistance&) = delete;
  TypingAssistance& operator=(const TypingAssistance&) = delete;

  void load_dictionaries() { dictionaries_.load(); }
  // The hook thread, owned until quit; ending it removes the hook.
  [[nodiscard]] Result<OwnedThread> start_keyboard_hook();

  // Dictation's chord, offered every key from then on. Called before the hook
  // thread starts (the start orders the write before the thread reads it);
  // the dictation outlives the hook thread.
  void use_voice_hotkey(keyboard_hook::VoiceDictationHotkey& voice) { voice_.use(voice); }

  [[nodiscard]] keyboard_hook::KeyboardHook& hook() { return hook_; }
  [[nodiscard]] autoswitch::AutoswitchEngine& engine() { return engine_; }

 private:
  platform::InputSession& session_;
  input::KeyInjector injector_;
  autoswitch::InjectorModifierRelease modifiers_{injector_};
  autoswitch::Dictionaries dictionaries_;
  autoswitch::SilentEngineLog log_;
  autoswitch::AutoswitchEngine engine_;
  keyboard_hook::PassiveNeighbours neighbours_;
  VoiceHotkeySlot voice_{neighbours_};
  keyboard_hook::KeyboardHook hook_;
};

}  // namespace velutrin::app

// The keyboard path as the program assembles it: the key injector, the
// dictionaries, the auto-switching engine and the keyboard hook whose thread
// set-up starts. The subsystems the hook asks along the way (hotkey
// recording, dictation, remaps, failsafe, health reports) are passive until
// they are built.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_console.h"
#include "autoswitch/engine_log_files.h"
#include "autoswitch/modifier_release.h"
#include "input/key_injector.h"
#include "keyboard_hook/keyboard_hook.h"
#include "main/owned_threads.h"
#include "platform/input_session.h"

namespace velutrin::app {

class TypingAssistance {
 public:
  // `ui_language` is read when the learn-word question is asked.
  TypingAssistance(platform::InputSession& session, const std::filesystem::path& runtime_directory,
                   std::function<void(std::string_view)> track_event,
                   std::function<std::string()> ui_language = {});
  TypingAssistance(const TypingAssistance&) = delete;
  TypingAssistance& operator=(const TypingAssistance&) = delete;

  void load_dictionaries() { dictionaries_.load(); }
  // The hook thread, owned until quit; ending it removes the hook.
  [[nodiscard]] Result<OwnedThread> start_keyboard_hook();

  [[nodiscard]] keyboard_hook::KeyboardHook& hook() { return hook_; }
  [[nodiscard]] autoswitch::AutoswitchEngine& engine() { return engine_; }
  // What the engine's page commands reach.
  [[nodiscard]] autoswitch::EngineConsole& console() { return console_; }

 private:
  platform::InputSession& session_;
  input::KeyInjector injector_;
  autoswitch::InjectorModifierRelease modifiers_{injector_};
  autoswitch::Dictionaries dictionaries_;
  autoswitch::EngineLogFiles log_;
  autoswitch::AutoswitchEngine engine_;
  keyboard_hook::PassiveNeighbours neighbours_;
  keyboard_hook::KeyboardHook hook_;
  autoswitch::EngineConsole console_;
};

}  // namespace velutrin::app

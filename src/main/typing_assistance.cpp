#include "main/typing_assistance.h"

#include "autoswitch/builtin_word_lists.h"
#include "config/runtime_dir.h"

namespace velutrin::app {
namespace {

autoswitch::UserDictionaryPaths dictionary_paths(const std::filesystem::path& runtime_directory) {
  const auto paths = config::user_dictionary_paths(runtime_directory);
  return {paths.english, paths.russian};
}

}  // namespace

TypingAssistance::TypingAssistance(platform::InputSession& session, const std::filesystem::path& runtime_directory,
                                   std::function<void(std::string_view)> track_event)
    : session_(session),
      injector_(session.ports().injection, session.ports().key_state, session.clock(), session.sleeper()),
      dictionaries_(autoswitch::builtin_word_lists(), dictionary_paths(runtime_directory)),
      engine_(autoswitch::EnginePorts{session.ports(), session.clock(), session.sleeper(), session.spawner(),
                                      dictionaries_, modifiers_, log_, std::move(track_event), {}}),
      hook_(keyboard_hook::KeyboardHookPorts{session.ports(), session.clock(), session.sleeper(), engine_, modifiers_,
                                             keyboard_hook::HookNeighbours{neighbours_, neighbours_, voice_,
                                                                           neighbours_, neighbours_, neighbours_}}) {
  injector_.add_release_listener([this] { hook_.on_modifiers_released(); });
}

Result<OwnedThread> TypingAssistance::start_keyboard_hook() {
  auto thread = hook_.start(session_.spawner());
  if (!thread) return fail(thread.error());
  return OwnedThread{"velutrin-keyboard-hook", std::move(*thread), [this] { (void)hook_.request_end(); }};
}

}  // namespace velutrin::app

#include "main/typing_assistance.h"

#include "autoswitch/builtin_word_lists.h"
#include "config/runtime_dir.h"
#include "platform/local_time.h"
#include "platform/process.h"

namespace velutrin::app {
namespace {

autoswitch::UserDictionaryPaths dictionary_paths(const std::filesystem::path& runtime_directory) {
  const auto paths = config::user_dictionary_paths(runtime_directory);
  return {paths.english, paths.russian};
}

std::chrono::seconds local_offset(WallTime time) { return platform::local_utc_offset(time).value_or(std::chrono::seconds(0)); }

// The program's build number, shown in the engine's diagnostic bundle.
constexpr std::uint32_t kBuildNumber = 344;

}  // namespace

TypingAssistance::TypingAssistance(platform::InputSession& session, const std::filesystem::path& runtime_directory,
                                   std::function<void(std::string_view)> track_event,
                                   std::function<std::string()> ui_language)
    : session_(session),
      injector_(session.ports().injection, session.ports().key_state, session.clock(), session.sleeper()),
      dictionaries_(autoswitch::builtin_word_lists(), dictionary_paths(runtime_directory)),
      log_(runtime_directory, session.clock(), local_offset),
      engine_(autoswitch::EnginePorts{
          session.ports(), session.clock(), session.sleeper(), session.spawner(), dictionaries_, modifiers_, log_,
          std::move(track_event),
          autoswitch::LearnWordPorts{
              runtime_directory / "double-shift-prompt-state.json",
              [&session] {
                const WallTime now = session.clock().wall();
                return autoswitch::format_local_time(now, local_offset(now), false).substr(0, 10);
              },
              std::move(ui_language),
              [this](autoswitch::Language language, std::string_view word) -> Status {
                auto added = dictionaries_.add_user_word(autoswitch::language_code(language), word);
                if (!added) return fail(added.error());
                return ok();
              },
              // No owner: the question must not disable the window the user types into.
              [] { return platform::Hwnd{0}; }}}),
      hook_(keyboard_hook::KeyboardHookPorts{session.ports(), session.clock(), session.sleeper(), engine_, modifiers_,
                                             keyboard_hook::HookNeighbours::all(neighbours_)}),
      console_(autoswitch::EngineConsolePorts{
          engine_, log_, dictionaries_, session.ports().windows, session.ports().layouts,
          [this] { return hook_.settings()->engine_enabled; }, [] { return platform::current_executable_path(); },
          kBuildNumber}) {
  injector_.add_release_listener([this] { hook_.on_modifiers_released(); });
}

Result<OwnedThread> TypingAssistance::start_keyboard_hook() {
  auto thread = hook_.start(session_.spawner());
  if (!thread) return fail(thread.error());
  return OwnedThread{"velutrin-keyboard-hook", std::move(*thread), [this] { (void)hook_.request_end(); }};
}

}  // namespace velutrin::app

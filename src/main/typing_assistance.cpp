/*
 * Builds the parts that watch and correct typing and ties them together: the keyboard and mouse
 * hooks, the re-typing engine, the injector, the key remaps, the hotkey recorder, the failsafe and
 * the monitor. The constructor does the wiring and starts none of the hook, watchdog or failsafe
 * threads; each start method does that and hands back an OwnedThread with the call that ends it.
 * The page sink and the suspension listener can be set later, so the recorder's callbacks read
 * them under sink_mutex_ at the time of each event.
 */
#include "main/typing_assistance.h"

#include "autoswitch/builtin_word_lists.h"
#include "config/runtime_dir.h"
#include "modifier_failsafe/hook_view.h"
#include "platform/local_time.h"
#include "platform/process.h"

namespace velutrin::app {
namespace {

// Carries the two paths over into the engine's own type by position: English first, then Russian.
autoswitch::UserDictionaryPaths dictionary_paths(const std::filesystem::path& runtime_directory) {
  const auto paths = config::user_dictionary_paths(runtime_directory);
  return {paths.english, paths.russian};
}

// When the system gives no offset, zero is used, so the time is shown as UTC instead of the caller
// having to handle a failure.
std::chrono::seconds local_offset(WallTime time) { return platform::local_utc_offset(time).value_or(std::chrono::seconds(0)); }

// The program's build number, shown in the engine's diagnostic bundle.
constexpr std::uint32_t kBuildNumber = 344;

}  // namespace

// Members are built in the order the class declares them, whatever the order of this list. Some
// refer to each other: failsafe_ and remaps_ reach hook_, while hook_ takes both. Whichever comes
// first may only hold its reference until the other exists, so check such uses before moving a
// member.
TypingAssistance::TypingAssistance(platform::InputSession& session, const std::filesystem::path& runtime_directory,
                                   std::function<void(std::string_view)> track_event,
                                   std::function<std::string()> ui_language)
    : session_(session),
      unseen_input_(session.ports().last_input, session.clock()),
      injection_(session.ports().injection, unseen_input_),
      ports_(input::with_injection(session.ports(), injection_)),
      injector_(injection_, session.ports().key_state, session.clock(), session.sleeper()),
      dictionaries_(autoswitch::builtin_word_lists(), dictionary_paths(runtime_directory)),
      log_(runtime_directory, session.clock(), local_offset),
      engine_(autoswitch::EnginePorts{
          ports_, session.clock(), session.sleeper(), session.spawner(), dictionaries_, modifiers_, log_,
          track_event,
          autoswitch::LearnWordPorts{
              runtime_directory / "double-shift-prompt-state.json",
              [&session] {
                // Read once, so the offset and the text belong to the same instant.
                const WallTime now = session.clock().wall();
                return autoswitch::format_local_time(now, local_offset(now), false).substr(0, 10);
              },
              std::move(ui_language),
              [this](autoswitch::Language language, std::string_view word) -> Status {
                // The engine only needs to know whether the word was stored, so a success value is
                // dropped and an error text passed on.
                auto added = dictionaries_.add_user_word(autoswitch::language_code(language), word);
                if (!added) return fail(added.error());
                return ok();
              },
              // No owner: the question must not disable the window the user types into.
              [] { return platform::Hwnd{0}; }}}),
      monitor_(hook_monitor::HookMonitorPorts{session.ports().windows, session.ports().last_input, session.clock(),
                                              session.sleeper(), track_event, session.hooks_see_user_input(),
                                              &served_shortcuts_}),
      recorder_(hotkeys::HotkeyRecorderPorts{session.ports().key_state, session.clock(), session.sleeper(),
                                             session.spawner(),
                                             [this](bool suspended) {
                                               // Stored before the listener runs, so a listener
                                               // that reads the flag finds the new state.
                                               global_hotkeys_suspended_.store(suspended);
                                               std::function<void()> changed;
                                               {
                                                 // Copied under the lock and called after it is
                                                 // released, so the listener runs without the mutex
                                                 // and may itself set another one.
                                                 const std::lock_guard lock(sink_mutex_);
                                                 changed = suspension_changed_;
                                               }
                                               if (changed) changed();
                                             },
                                             [this](std::string_view event, std::string_view payload) {
                                               hook_monitor::PageEventSink sink;
                                               {
                                                 // The sink is copied out in the same way; while none
                                                 // is set, the recorder's events are dropped.
                                                 const std::lock_guard lock(sink_mutex_);
                                                 sink = sink_;
                                               }
                                               if (sink) sink(event, payload);
                                             }}),
      failsafe_(modifier_failsafe::ModifierFailsafePorts{
          session.ports().key_state, injector_, session.clock(), session.sleeper(),
          modifier_failsafe::hook_view(hook_), &unseen_input_}),
      remaps_(keyboard_hook::KeyRemapPorts{
          session.ports().key_state, injection_, session.ports().windows, injector_, session.clock(),
          session.sleeper(), session.spawner(),
          [this](platform::VirtualKey key) { return hook_.modifier_physically_down(key); },
          [this](platform::Hwnd window) { return engine_.refuses_our_keys(window); }}),
      hook_(keyboard_hook::KeyboardHookPorts{
          ports_, session.clock(), session.sleeper(), engine_, modifiers_,
          keyboard_hook::HookNeighbours{recorder_, windows_, voice_, remaps_, failsafe_, monitor_}, &unseen_input_}),
      console_(autoswitch::EngineConsolePorts{
          engine_, log_, dictionaries_, session.ports().windows, session.ports().layouts,
          [this] { return hook_.settings()->engine_enabled; }, [] { return platform::current_executable_path(); },
          kBuildNumber}),
      mouse_(keyboard_hook::MouseHookPorts{ports_, session.clock(), session.sleeper(), engine_, injector_, monitor_,
                                           &remaps_, &unseen_input_}) {
  // Remapped shortcuts, pastes and text operations type in turn with the
  // re-typing.
  injector_.type_through(&engine_);
  // The hook and the failsafe both follow the modifiers, so both are told when the injector
  // reports a release; the hook hears of it first, then the failsafe drops its timers.
  injector_.add_release_listener([this] {
    hook_.on_modifiers_released();
    failsafe_.clear_timers();
  });
  // Two sets of probes of the same shape, the keyboard hook's first and the mouse hook's second.
  // The entries are matched by position, so their order must stay that of the struct they fill.
  monitor_.watch({[this] { return hook_.installed(); }, [this] { return hook_.silence_ms(); },
                  [this] { return hook_.event_count(); }, [this] { return hook_.callback_running_for(); },
                  [this] { return hook_.request_reinstall(); }},
                 {[this] { return mouse_.installed(); }, [this] { return mouse_.silence_ms(); },
                  [this] { return mouse_.event_count(); }, [this] { return mouse_.callback_running_for(); },
                  [this] { return mouse_.request_reinstall(); }});
}

// The caller gets the thread itself and the call that asks it to end. That call captures `this`,
// so this object must still exist when the thread is stopped.
Result<OwnedThread> TypingAssistance::start_keyboard_hook() {
  auto thread = hook_.start(session_.spawner());
  if (!thread) return fail(thread.error());
  return OwnedThread{"velutrin-keyboard-hook", std::move(*thread), [this] { hook_.request_end(); }};
}

Result<OwnedThread> TypingAssistance::start_mouse_hook() {
  auto thread = mouse_.start(session_.spawner());
  if (!thread) return fail(thread.error());
  return OwnedThread{"velutrin-mouse-hook", std::move(*thread), [this] { mouse_.request_end(); }};
}

// The monitor and the failsafe own their threads; stopping them joins.
Result<OwnedThread> TypingAssistance::start_hook_watchdog() {
  // The handle returned is an empty Thread, so the caller can keep it beside the hook threads
  // while the stop call does the real waiting.
  if (auto started = monitor_.start_watchdog(session_.spawner()); !started) return fail(started.error());
  return OwnedThread{"velutrin-hook-watchdog", Thread{}, [this] { monitor_.stop_watchdog(); }};
}

Result<OwnedThread> TypingAssistance::start_modifier_failsafe() {
  if (auto started = failsafe_.start(session_.spawner()); !started) return fail(started.error());
  return OwnedThread{"velutrin-modifier-failsafe", Thread{}, [this] { failsafe_.stop(); }};
}

void TypingAssistance::set_page_event_sink(hook_monitor::PageEventSink sink) {
  // The monitor is served before the move below; the other way round it would be given a
  // moved-from sink.
  monitor_.set_event_sink(sink);
  const std::lock_guard lock(sink_mutex_);
  sink_ = std::move(sink);
}

void TypingAssistance::on_global_hotkeys_suspension(std::function<void()> changed) {
  // Replaces the earlier listener. A suspension change already under way works on its own copy, so
  // the old listener may still run once after this returns.
  const std::lock_guard lock(sink_mutex_);
  suspension_changed_ = std::move(changed);
}

// Passes the same settings to the keyboard hook, the mouse hook and the monitor, in that order;
// the engine, the remaps and the failsafe are not told from here.
void TypingAssistance::apply_hook_settings(const config::GeneralConfig& general) {
  hook_.apply_hook_settings(general);
  mouse_.apply_mouse_remap_settings(general);
  monitor_.apply_settings(general);
}

}  // namespace velutrin::app

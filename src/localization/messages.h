// Native message texts in the four interface languages: the hook-health
// messages of the settings page and the texts of the program's message boxes.
// Every builder takes the raw `ui_language` setting and returns a new text;
// arguments are inserted verbatim and in order, whatever they contain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velutrin::localization {

// Names the unhealthy hooks: the keyboard hook, the mouse hook or both; when
// both are healthy, the plain word for hooks.
[[nodiscard]] std::string_view format_hook_kind_label(std::string_view ui_language, bool keyboard_healthy,
                                                      bool mouse_healthy);

[[nodiscard]] std::string format_hooks_healthy_message(std::string_view ui_language);
// Which of the desktop shortcuts work now (registered on the desktop).
struct DesktopShortcutsWorking {
  bool editor{true};
  bool text_correction{true};
  bool clipboard_history{true};
  bool screenshot{true};
};
// The system's hooks do not see the user's keys (the Linux build): what rests
// on them is off, and the desktop shortcuts that work are named.
[[nodiscard]] std::string format_keyboard_hook_unavailable_message(std::string_view ui_language,
                                                                   const DesktopShortcutsWorking& working = {});
[[nodiscard]] std::string format_hooks_healthy_idle_message(std::string_view ui_language);
[[nodiscard]] std::string format_hook_hung_message(std::string_view ui_language, bool keyboard_healthy,
                                                   bool mouse_healthy, std::string_view window_title,
                                                   std::string_view process_name, std::uint64_t milliseconds);
[[nodiscard]] std::string format_hook_silent_after_slow_callback_message(std::string_view ui_language,
                                                                         bool keyboard_healthy, bool mouse_healthy,
                                                                         std::string_view window_title,
                                                                         std::string_view process_name,
                                                                         std::uint64_t milliseconds);
// What a slow-callback record holds where no window was in front, or where
// the program in front is not known; the texts say it in their language.
inline constexpr std::string_view kNoForegroundWindow = "(no foreground window)";
inline constexpr std::string_view kUnknownProgram = "unknown";

// Which hook a slow callback held; each language names it in its own words.
enum class HookKind : std::uint8_t { keyboard, mouse };
// The kind a slow-callback record names ("keyboard" or "mouse").
[[nodiscard]] HookKind hook_kind_named(std::string_view name);
[[nodiscard]] std::string format_hook_slow_warning_message(std::string_view ui_language, std::string_view window_title,
                                                           std::string_view process_name, HookKind hook,
                                                           std::uint64_t milliseconds);
[[nodiscard]] std::string format_hook_slowed_notice_message(std::string_view ui_language,
                                                            std::string_view window_title,
                                                            std::string_view process_name, HookKind hook,
                                                            std::uint64_t milliseconds);
[[nodiscard]] std::string format_mouse_hook_missing_message(std::string_view ui_language);
[[nodiscard]] std::string format_hooks_missing_message(std::string_view ui_language);
[[nodiscard]] std::string format_hook_silent_while_active_message(std::string_view ui_language,
                                                                  bool keyboard_healthy, bool mouse_healthy);
[[nodiscard]] std::string format_keyboard_hook_missing_message(std::string_view ui_language);

// `hotkey_label` as the caller shows it, e.g. "Alt+Y".
[[nodiscard]] std::string format_hotkey_conflict_message(std::string_view ui_language, std::string_view hotkey_label);

// Where touchpad.log lies: beside the program (its data folder is the
// program's folder, as on Windows), or in a data folder of its own.
enum class TouchpadLogPlace { beside_program, data_folder };

// The localized text saying where the log lies, an empty line, then
// `details` (which may be empty; the touchpad block's own failure sentences
// are shown in the language of the text).
[[nodiscard]] std::string format_touchpad_toggle_failed_message(
    std::string_view ui_language, std::string_view details,
    TouchpadLogPlace log_place = TouchpadLogPlace::beside_program);

// Names the English user dictionary when `word_language` is "en", the Russian
// one for any other value.
[[nodiscard]] std::string format_learn_word_prompt_message(std::string_view ui_language, std::string_view word,
                                                           std::string_view word_language);

[[nodiscard]] std::string format_voice_model_missing_message(std::string_view ui_language);
[[nodiscard]] std::string format_voice_start_failed_message(std::string_view ui_language, std::string_view error_text);
[[nodiscard]] std::string format_voice_model_load_failed_message(std::string_view ui_language,
                                                                 std::string_view error_text);
// Told once at start when Windows lacks the web view runtime: the program
// lives on in the tray; where to get the runtime.
[[nodiscard]] std::string format_page_runtime_missing_message(std::string_view ui_language);
// Told once when Windows' web view leaves windows blank for good: the
// browser ended at every start; a page ended at every load; windows could
// not be set up because their browser died meanwhile.
[[nodiscard]] std::string format_page_engine_keeps_failing_message(std::string_view ui_language);
[[nodiscard]] std::string format_page_keeps_stopping_message(std::string_view ui_language);
[[nodiscard]] std::string format_page_windows_left_blank_message(std::string_view ui_language);
// A launch from the desktop that could not start: either the Velutrin
// already running (still starting or closing) did not take it in time, and
// the user is asked to try again in a moment, or it failed for `details`.
[[nodiscard]] std::string format_launch_refused_message(std::string_view ui_language, bool instance_busy,
                                                        std::string_view details);
// A quit request (the tray's Exit, --quit-app) that could not reach the
// Velutrin running: either it did not take the request in time, though it
// was not quitting, or the request failed for `details`.
[[nodiscard]] std::string format_quit_refused_message(std::string_view ui_language, bool instance_busy,
                                                      std::string_view details);

}  // namespace velutrin::localization

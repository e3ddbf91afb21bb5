// The names of the events the back end pushes to the pages, in one place so a
// sender and the pages cannot drift apart. Senders live in their subsystems.
#pragma once

#include <array>
#include <string_view>

namespace velutrin::commands::events {

inline constexpr std::string_view app_config_changed = "app-config-changed";
inline constexpr std::string_view app_language_changed = "app-language-changed";
inline constexpr std::string_view app_theme_changed = "app-theme-changed";
inline constexpr std::string_view clipboard_history_refresh = "clipboard-history-refresh";
inline constexpr std::string_view correction_status = "correction-status";
inline constexpr std::string_view editor_history_refresh = "editor-history-refresh";
inline constexpr std::string_view editor_open_text = "editor-open-text";
inline constexpr std::string_view hook_slow_callback = "hook-slow-callback";
inline constexpr std::string_view hook_status = "hook-status";
inline constexpr std::string_view hotkey_alt_n_error = "hotkey-alt-n-error";
inline constexpr std::string_view hotkey_alt_y_error = "hotkey-alt-y-error";
inline constexpr std::string_view hotkey_capture_preview = "hotkey-capture-preview";
inline constexpr std::string_view hotkey_recorded = "hotkey-recorded";
inline constexpr std::string_view screenshot_editor_opened = "screenshot-editor-opened";
inline constexpr std::string_view screenshot_editor_sync = "screenshot-editor-sync";
inline constexpr std::string_view screenshot_hotkey_recorded = "screenshot-hotkey-recorded";
inline constexpr std::string_view screenshot_overlay_opened = "screenshot-overlay-opened";
inline constexpr std::string_view screenshot_region_selected = "screenshot-region-selected";
inline constexpr std::string_view settings_open_tab = "settings-open-tab";
inline constexpr std::string_view account_updated = "velutrin-account-updated";
inline constexpr std::string_view voice_capture_indicator_state = "voice-capture-indicator-state";
inline constexpr std::string_view voice_hotkey_blocked = "voice-hotkey-blocked";
inline constexpr std::string_view voice_model_download_complete = "voice-model-download-complete";
inline constexpr std::string_view voice_model_download_progress = "voice-model-download-progress";
inline constexpr std::string_view voice_model_load_complete = "voice-model-load-complete";
inline constexpr std::string_view voice_model_load_failed = "voice-model-load-failed";
inline constexpr std::string_view voice_recording_duration = "voice-recording-duration";
inline constexpr std::string_view voice_recording_state = "voice-recording-state";
inline constexpr std::string_view voice_recording_error = "voice-recording-error";
inline constexpr std::string_view voice_transcription_error = "voice-transcription-error";
inline constexpr std::string_view voice_transcription_empty = "voice-transcription-empty";

inline constexpr std::array all{
    app_config_changed,
    app_language_changed,       app_theme_changed,
    clipboard_history_refresh,  correction_status,
    editor_history_refresh,     editor_open_text,
    hook_slow_callback,         hook_status,
    hotkey_alt_n_error,         hotkey_alt_y_error,
    hotkey_capture_preview,     hotkey_recorded,
    screenshot_editor_opened,   screenshot_editor_sync,
    screenshot_hotkey_recorded, screenshot_overlay_opened,
    screenshot_region_selected, settings_open_tab,
    account_updated,            voice_capture_indicator_state,
    voice_hotkey_blocked,       voice_model_download_complete,
    voice_model_download_progress, voice_model_load_complete,
    voice_model_load_failed,    voice_recording_duration,
    voice_recording_state,      voice_recording_error,
    voice_transcription_error,  voice_transcription_empty,
};

}  // namespace velutrin::commands::events

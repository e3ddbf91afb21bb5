// Every usage-statistics event name the program sends. Senders use these
// constants so a misspelt name cannot reach the collector.
#pragma once

#include <string_view>

namespace velutrin::statistics::events {

// Recorded by the statistics worker itself.
inline constexpr std::string_view kAppLaunch = "app_launch";
inline constexpr std::string_view kAnalyticsFirstStart = "analytics_first_start";
inline constexpr std::string_view kAppBuildChanged = "app_build_changed";
inline constexpr std::string_view kAppRunning = "app_running";
inline constexpr std::string_view kUpdateInstallSuccess = "update_install_success";  // carries the update
inline constexpr std::string_view kUpdateNotApplied = "update_not_applied";          // carries the update

// Settings, hooks and the layout engine.
inline constexpr std::string_view kAccountDisconnected = "account_disconnected";
inline constexpr std::string_view kHookReinstall = "hook_reinstall";
inline constexpr std::string_view kLayoutSwitchSuccess = "layout_switch_success";
inline constexpr std::string_view kLayoutManualSuccess = "layout_manual_success";
inline constexpr std::string_view kDictionaryLearned = "dictionary_learned";

// AI correction, editor and account.
inline constexpr std::string_view kCorrectionStarted = "correction_started";
inline constexpr std::string_view kCorrectionUnchanged = "correction_unchanged";
inline constexpr std::string_view kCorrectionPasteSent = "correction_paste_sent";
inline constexpr std::string_view kCorrectionUnsafeAnswer = "correction_unsafe_answer";
inline constexpr std::string_view kCorrectionCaptureFailed = "correction_capture_failed";
inline constexpr std::string_view kCorrectionTargetChanged = "correction_target_changed";
inline constexpr std::string_view kCorrectionRequestFailed = "correction_request_failed";
inline constexpr std::string_view kCorrectionAccountRequired = "correction_account_required";
inline constexpr std::string_view kAiCorrectionSuccess = "ai_correction_success";
inline constexpr std::string_view kAiEditorSuccess = "ai_editor_success";
inline constexpr std::string_view kAiFailed = "ai_failed";
inline constexpr std::string_view kAccountConnected = "account_connected";

// Clipboard history, screenshots and text recognition.
inline constexpr std::string_view kClipboardPasteSent = "clipboard_paste_sent";
inline constexpr std::string_view kScreenshotSuccess = "screenshot_success";
inline constexpr std::string_view kScreenshotFailed = "screenshot_failed";
inline constexpr std::string_view kOcrSuccess = "ocr_success";
inline constexpr std::string_view kOcrFailed = "ocr_failed";

// Voice dictation.
inline constexpr std::string_view kVoiceSuccess = "voice_success";
inline constexpr std::string_view kVoiceFailed = "voice_failed";
inline constexpr std::string_view kModelDownloadFailed = "model_download_failed";

// Touchpad, update check and update install.
inline constexpr std::string_view kTouchpadEnabled = "touchpad_enabled";
inline constexpr std::string_view kTouchpadDisabled = "touchpad_disabled";
inline constexpr std::string_view kTouchpadFailed = "touchpad_failed";
inline constexpr std::string_view kUpdateCurrent = "update_current";
inline constexpr std::string_view kUpdateAvailable = "update_available";
inline constexpr std::string_view kUpdateCheckFailed = "update_check_failed";
inline constexpr std::string_view kUpdateDownloadStarted = "update_download_started";      // carries the update
inline constexpr std::string_view kUpdateDownloadFailed = "update_download_failed";        // carries the update
inline constexpr std::string_view kUpdateInstallStarted = "update_install_started";        // carries the update
inline constexpr std::string_view kUpdateInstallerStarted = "update_installer_started";    // carries the update
inline constexpr std::string_view kUpdateInstallFailed = "update_install_failed";          // carries the update

}  // namespace velutrin::statistics::events

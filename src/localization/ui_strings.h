// The native side's fixed texts (tray labels, window titles, message-box
// captions) in the four interface languages. Pages carry their own tables.
#pragma once

#include <string_view>

namespace velutrin::localization {

struct UiStrings {
  std::string_view tray_editor;
  std::string_view tray_clipboard;
  std::string_view tray_voice_input;
  std::string_view tray_text_correction;
  std::string_view tray_settings;
  std::string_view tray_website;
  std::string_view tray_exit;
  std::string_view tray_touchpad_lock;
  std::string_view tray_region_screenshot;
  std::string_view title_editor;
  std::string_view title_screenshot;
  std::string_view title_settings;
  std::string_view title_clipboard_history;
  std::string_view title_onboarding;
  std::string_view title_voice_prompt;
  std::string_view title_voice_install_notice;
  std::string_view title_update_notice;
  std::string_view title_voice_help;
  std::string_view title_text_correction_help;
  std::string_view voice_dialog_caption;
  std::string_view hotkey_conflict_caption;
  std::string_view add_to_dictionary_caption;
  std::string_view language_name_russian;
  std::string_view language_name_english;
};

// The table of the language that `ui_language` (the raw setting, any case or
// spelling) names; English for anything that is not Russian, German or
// Spanish. The tables live for the whole process.
[[nodiscard]] const UiStrings& ui_strings_for_language(std::string_view ui_language);

}  // namespace velutrin::localization

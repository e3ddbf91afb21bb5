// The fixed names of the program's windows. Labels are compared exactly:
// case-sensitive, byte for byte, never trimmed.
#pragma once

#include <string_view>

namespace velutrin::shell::labels {

inline constexpr std::string_view main = "main";
inline constexpr std::string_view editor = "editor";  // accepted by the opener for `main`
inline constexpr std::string_view settings = "settings";
inline constexpr std::string_view history = "history";
inline constexpr std::string_view onboarding = "onboarding";
inline constexpr std::string_view voice_prompt = "voice_prompt";
inline constexpr std::string_view voice_install_notice = "voice_install_notice";
inline constexpr std::string_view update_notice = "update_notice";
inline constexpr std::string_view voice_help = "voice_help";
inline constexpr std::string_view text_correction_help = "text_correction_help";
inline constexpr std::string_view capture_indicator = "capture_indicator";
inline constexpr std::string_view startup_indicator = "startup_indicator";
inline constexpr std::string_view launcher_bridge = "launcher_bridge";
inline constexpr std::string_view screenshot_overlay = "screenshot_overlay";
inline constexpr std::string_view screenshot_editor = "screenshot_editor";

}  // namespace velutrin::shell::labels

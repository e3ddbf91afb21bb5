// What the settings page's test tab and the dictionary editor ask of the
// auto-switching engine: the diagnostics snapshot and bundle, the live
// trace, the log switches, the word preview, the user dictionaries, and the
// engine's reset buttons. The page commands are a thin layer over this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_log_files.h"
#include "common/result.h"
#include "common/strict_json.h"
#include "platform/keyboard_layouts.h"
#include "platform/window_system.h"

namespace velutrin::autoswitch {

struct EngineConsolePorts {
  AutoswitchEngine& engine;
  EngineLogFiles& logs;
  Dictionaries& dictionaries;
  platform::WindowSystem& windows;
  platform::KeyboardLayouts& layouts;
  // The keyboard hook's own copy of the engine switch.
  std::function<bool()> hook_watching;
  // The running executable's path, for the trace's start line.
  std::function<Result<std::string>()> executable_path;
  std::uint32_t build_number{0};
};

class EngineConsole {
 public:
  explicit EngineConsole(EngineConsolePorts ports);

  // The record `AutoswitchDiagnostics`, fields in order.
  [[nodiscard]] Json diagnostics();
  // The snapshot and the logs in one text for the user to copy.
  [[nodiscard]] std::string diagnostic_bundle();
  [[nodiscard]] Json live_trace_since(std::uint64_t after) const;
  void set_live_trace(bool enabled, bool clear);
  [[nodiscard]] std::string error_log_tail(std::uint64_t max_lines) const;
  Status append_note(std::string_view note) { return ports_.logs.append_note(note); }
  Result<std::optional<std::filesystem::path>> set_debug_logging(bool enabled) {
    return ports_.logs.set_debug_logging(enabled);
  }
  [[nodiscard]] Json preview(std::string_view word) const;

  void toggle_layout() { ports_.engine.toggle_layout(); }
  void reset_session_state() { ports_.engine.reset_session_state(); }
  void clear_typing_buffer() { ports_.engine.clear_typing_buffer(); }

  [[nodiscard]] UserDictionaries user_dictionaries() const { return ports_.dictionaries.user_dictionaries(); }
  [[nodiscard]] Dictionaries::FileNotes user_dictionary_file_notes() const {
    return ports_.dictionaries.user_dictionary_file_notes();
  }
  Result<UserDictionaries> add_user_word(std::string_view lang, std::string_view word) {
    return ports_.dictionaries.add_user_word(lang, word);
  }
  Result<UserDictionaries> remove_user_word(std::string_view lang, std::string_view word) {
    return ports_.dictionaries.remove_user_word(lang, word);
  }
  void reload_dictionaries() { ports_.dictionaries.reload(); }

 private:
  EngineConsolePorts ports_;
  FocusProbe probe_;
};

[[nodiscard]] Json to_json(const UserDictionaries& dictionaries);
// The lists as the pages get them and, only where there is one, what they
// cannot show of a file: why it cannot be read ("unreadable": {"ru": reason})
// that it holds lines that are no text ("foreign_lines": {"ru": true}), and
// the encoding it is kept in when not plain UTF-8 ("text_forms": {"ru":
// "utf-16le"}).
[[nodiscard]] Json to_json(const UserDictionaries& dictionaries, const Dictionaries::FileNotes& notes);

}  // namespace velutrin::autoswitch

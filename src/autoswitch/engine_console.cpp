/*
 * Reports on the running engine as JSON or plain text, drawing on the engine, windows,
 * dictionaries and log files reached through the ports given at construction. diagnostics gathers
 * the state into one JSON object, and diagnostic_bundle puts that object and the log texts into a
 * single report. Other calls return new trace lines, the end of the error log or the preview of a
 * word, and set_live_trace switches the trace on or off. The to_json functions shape the user
 * dictionaries for output.
 */
#include "autoswitch/engine_console.h"

#include "autoswitch/log_tail.h"
#include "autoswitch/word_preview.h"
#include "common/path_text.h"

namespace velutrin::autoswitch {
namespace {

// The bundle's error and debug tails: 200 pieces, the last 199 lines.
constexpr std::size_t kBundleTailPieces = 200;

Json last_commit_json(const LastCommitInfo& last, Millis now) {
  // A record without text counts as no commit and becomes JSON null.
  if (last.record.text.empty()) return nullptr;
  Json age = nullptr;
  // Clamped at 0 before the cast to unsigned: a commit time 5 ms ahead of `now` would otherwise
  // turn into an enormous age. Without a commit time the age stays null.
  if (last.committed_at) age = static_cast<std::uint64_t>(std::max(now - *last.committed_at, Millis(0)).count());
  return Json{{"text", last.record.text},
              {"alt", last.record.alt},
              {"lang", last.record.lang},
              {"delimiter", last.record.delimiter},
              {"age_ms", age},
              {"reversible_by_shift", last.record.reversible_by_shift}};
}

}  // namespace

Json to_json(const UserDictionaries& dictionaries) {
  return Json{{"en", dictionaries.en}, {"ru", dictionaries.ru}};
}

// Adds a notes key only when at least one language has something to say. If only the Russian file
// cannot be read, "unreadable" holds just "ru" and the other two keys are absent unless they have
// notes of their own.
Json to_json(const UserDictionaries& dictionaries, const Dictionaries::FileNotes& notes) {
  Json json = to_json(dictionaries);
  Json unreadable = Json::object();
  Json foreign = Json::object();
  Json text_forms = Json::object();
  for (const auto& [lang, note] : {std::pair{"en", &notes.en}, std::pair{"ru", &notes.ru}}) {
    if (note->unreadable) unreadable[lang] = *note->unreadable;
    if (note->foreign_lines) foreign[lang] = true;
    if (note->text_form) text_forms[lang] = *note->text_form;
  }
  if (!unreadable.empty()) json["unreadable"] = std::move(unreadable);
  if (!foreign.empty()) json["foreign_lines"] = std::move(foreign);
  if (!text_forms.empty()) json["text_forms"] = std::move(text_forms);
  return json;
}

// The probe takes its references from the member ports_, because the parameter has been moved from
// by then; ports_ must therefore be initialised before probe_.
EngineConsole::EngineConsole(EngineConsolePorts ports)
    : ports_(std::move(ports)), probe_(ports_.windows, ports_.layouts) {}

Json EngineConsole::diagnostics() {
  // The engine's state is copied first, in one short step; the window and
  // process look-ups and the file reads run after, with no engine lock held.
  const EngineSnapshot engine = ports_.engine.snapshot();
  const Millis now = ports_.engine.now();
  // Read from the files now, while the dictionary counts below come from the published snapshot,
  // so the two can disagree if a file changed since the last reload.
  const UserDictionaries user = ports_.dictionaries.user_dictionaries();
  // Holding the pointer makes both counts come from one snapshot, even if a reload publishes
  // another meanwhile.
  const auto dictionaries = ports_.dictionaries.snapshot();
  // Asked once, so that the handle, title and process in the report belong to the same window.
  const platform::Hwnd foreground = ports_.windows.foreground_window();
  const ForegroundWindowInfo info = probe_.window_info(foreground);
  const Language focus_language = probe_.focus_layout_language();
  const EngineLogFiles& logs = ports_.logs;
  const auto debug_path = logs.debug_log_path();
  // Without a hook_watching port the hook is reported as enabled. The debug log counts as enabled
  // exactly when it has a path, and the path is null otherwise.
  return Json{{"enabled", engine.enabled},
              {"hook_auto_layout_enabled", ports_.hook_watching ? ports_.hook_watching() : true},
              {"replacement_active", engine.replacement_active},
              {"dictionary_prompt_active", engine.dictionary_prompt_active},
              {"shift_action_pending", engine.shift_action_pending},
              {"word_buffer", engine.word},
              {"pending_delimiter_vk", engine.pending_vk},
              {"pending_delimiter_text", engine.pending_text},
              {"deferred_key_count", engine.deferred_key_count},
              {"foreground_lang", language_code(focus_language)},
              {"foreground_hwnd", static_cast<std::int64_t>(foreground)},
              {"foreground_title", info.title},
              {"foreground_process", info.process_path},
              {"foreground_is_velutrin", info.is_own},
              {"en_dict_count", dictionaries->word_count(Language::en)},
              {"ru_dict_count", dictionaries->word_count(Language::ru)},
              {"en_user_dict_count", user.en.size()},
              {"ru_user_dict_count", user.ru.size()},
              {"zhe_to_colon_enabled", engine.zhe_to_colon},
              {"debug_log_enabled", debug_path.has_value()},
              {"debug_log_path", debug_path ? Json(path_to_shown_text(*debug_path)) : Json(nullptr)},
              {"errors_log_path", path_to_shown_text(logs.paths().errors)},
              {"diagnostics_log_path", path_to_shown_text(logs.paths().diagnostics)},
              {"live_trace_enabled", logs.live_trace_enabled()},
              {"live_trace_path", path_to_shown_text(logs.paths().live_trace)},
              {"last_commit", last_commit_json(engine.last_commit, now)},
              {"suppressed_auto_switch_active", engine.suppression_held}};
}

std::string EngineConsole::diagnostic_bundle() {
  const Json snapshot = diagnostics();
  // Window titles and typed text may hold invalid UTF-8, on which dump would throw by default; the
  // replace handler substitutes those bytes so the report still comes out.
  const std::string json = snapshot.dump(2, ' ', false, Json::error_handler_t::replace);
  const EngineLogFiles& logs = ports_.logs;
  const std::string trace = read_log_text(logs.paths().live_trace);
  const std::string errors = read_log_tail(logs.paths().errors, kBundleTailPieces);
  // Decided by the flag in the JSON above rather than asked again, so the report cannot contradict
  // itself if logging is switched meanwhile. With logging off the section stays empty.
  const std::string debug =
      snapshot["debug_log_enabled"].get<bool>() ? read_log_tail(logs.paths().debug, kBundleTailPieces) : "";
  std::string bundle = "=== Velutrin autoswitch diagnostic bundle ===\n";
  bundle += "build=" + std::to_string(ports_.build_number) + "\n\n";
  bundle += "--- diagnostics JSON ---\n" + json + "\n\n";
  bundle += "--- live trace (" + path_to_shown_text(logs.paths().live_trace) + ") ---\n" + trace + "\n\n";
  bundle += "--- errors tail ---\n" + errors + "\n\n";
  bundle += "--- debug log tail ---\n" + debug + "\n";
  return bundle;
}

Json EngineConsole::live_trace_since(std::uint64_t after) const {
  // next_after is returned with the lines so that the next call can go on from there.
  const LiveTraceChunk chunk = ports_.logs.trace_since(after);
  return Json{{"lines", chunk.lines}, {"next_after", chunk.next_after}};
}

void EngineConsole::set_live_trace(bool enabled, bool clear) {
  std::string start;
  if (enabled) {
    // A missing port and a failed look-up end the same way: the start line shows "exe=?" and the
    // trace is switched on regardless.
    const Result<std::string> exe = ports_.executable_path ? ports_.executable_path() : fail("unknown");
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    start = std::string("START autoswitch=") + flag(ports_.engine.hook_enabled()) +
            " hook=" + flag(ports_.hook_watching ? ports_.hook_watching() : true) + " exe=" + (exe ? to_valid_utf8(*exe) : "?");
  }
  // When switching off, `start` is still empty, since the line is built only for enabling.
  ports_.logs.set_live_trace(enabled, clear, start);
}

std::string EngineConsole::error_log_tail(std::uint64_t max_lines) const {
  // A request for 0 is raised to 1 before it reaches the reader.
  return read_log_tail(ports_.logs.paths().errors, static_cast<std::size_t>(std::max<std::uint64_t>(max_lines, 1)));
}

Json EngineConsole::preview(std::string_view word) const {
  // The temporary pointer lives until the whole expression is done, so the snapshot cannot vanish
  // during the preview even if a reload replaces it.
  return to_json(preview_word(*ports_.dictionaries.snapshot(), word));
}

}  // namespace velutrin::autoswitch

/*
 * Carries out the double-Shift action and the dictionary question that can follow from it. run
 * calls handle, which tries three steps in order and stops at the first that applies; a successful
 * replacement goes through record_conversion, which updates the day's tally in the state file.
 * When a word becomes due, poll_prompt takes over on the prompt worker, posting itself again until
 * typing is idle; then ask shows the box and save_result keeps the outcome. The state file is
 * guarded by state_mutex_, the set of words awaiting a question by scheduled_mutex_.
 */
#include "autoswitch/manual_conversion.h"

#include <exception>
#include <thread>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/layout_conversion.h"
#include "autoswitch/log_text.h"
#include "autoswitch/prompt_state_file.h"
#include "autoswitch/switch_decision.h"
#include "common/path_text.h"
#include "common/unicode.h"
#include "common/utf.h"
#include "localization/messages.h"
#include "localization/ui_strings.h"

namespace velutrin::autoswitch {
namespace {

// A single punctuation character converts into the focused layout's language.
bool is_single_non_letter(std::string_view text) {
  const std::u32string chars = utf8_to_utf32(text);
  return chars.size() == 1 && !is_ascii_letter(chars[0]) && !is_cyrillic_letter(chars[0]);
}

// A mixed word has no single language, so the caller must find the target in another way.
std::optional<Language> script_language(std::string_view text) {
  const Script script = detect_word_script(text);
  if (script == Script::en) return Language::en;
  if (script == Script::ru) return Language::ru;
  return std::nullopt;
}

std::string script_code(std::string_view text) { return std::string(script_name(detect_word_script(text))); }

}  // namespace

// probe_ and the worker are built from ports_, not from the moved-from parameter, so ports_ must
// stay declared before them. The worker is declared last and so destroyed first, while the members
// its tasks use still exist.
ManualConversion::ManualConversion(ManualConversionPorts ports)
    : ports_(std::move(ports)),
      probe_(ports_.input.windows, ports_.input.layouts),
      prompt_worker_(ports_.clock, ports_.sleeper, ports_.spawner) {}

// The flag is set before the thread id is read, and ask stores the id before it reads the flag.
// Whichever side comes second therefore sees the other: either the box is answered here or it is
// never opened. The attempts are bounded so that shutdown cannot spin forever.
ManualConversion::~ManualConversion() {
  stopping_.store(true);
  // The box may still be on its way up: try until it is there to answer, or
  // the question has seen the flag and shows none.
  for (int attempt = 0; attempt < 10'000; ++attempt) {
    const platform::ThreadId asking = asking_thread_.load();
    if (asking == 0 || ports_.input.message_boxes.answer_thread_message_boxes(asking, platform::id::no)) break;
    std::this_thread::yield();
  }
}

void ManualConversion::track(std::string_view name) {
  if (ports_.track_event) ports_.track_event(name);
}

std::string ManualConversion::today() const {
  return ports_.learn_word.today ? ports_.learn_word.today() : std::string();
}

// The finish call stands after the catch so that it is reached whether handle returns or throws.
void ManualConversion::run() {
  bool faulted = false;
  try {
    handle();
  } catch (...) {
    faulted = true;
  }
  ports_.engine.finish_double_shift_action();
  if (faulted && ports_.log.enabled()) ports_.log.debug("double-shift panic recovered");
}

void ManualConversion::handle() {
  AutoswitchEngine& engine = ports_.engine;
  EngineLog& log = ports_.log;
  const std::string word = engine.current_word();
  if (log.enabled()) log.debug("double-shift buffer=" + quote_for_log(word));

  // 1. The word being typed, converted in place.
  if (!word.empty()) {
    const std::string converted = convert_word_layout(std::string_view(word));
    std::optional<Language> target = converted.empty() ? std::nullopt : script_language(converted);
    // A typed ю converts to ".", which has no script of its own, so the layout in focus decides
    // the language. A longer result of neither script, such as "[kt," from "хлеб", gets no target
    // and falls through to the second step.
    if (!converted.empty() && !target && is_single_non_letter(converted)) target = probe_.focus_layout_language();
    if (target) {
      if (log.enabled()) {
        log.debug("double-shift current=" + quote_for_log(word) + " alt=" + quote_for_log(converted) +
                  " target_lang=" + std::string(language_code(*target)) + " word_lang=" + script_code(word));
      }
      engine.clear_pending_delimiter();
      // A failed replacement ends the action: nothing is recorded or counted, and the later steps
      // are not tried on a word that is still being typed.
      if (!engine.guarded_replace_current_word(word, converted, *target)) {
        log.error("double-shift current word", "replace failed for " + quote_for_log(word) + " -> " + quote_for_log(converted));
        return;
      }
      engine.forget_converted_word(utf8_to_utf32(word));
      engine.record_last_commit(
          CommitRecord{converted, word, std::string(language_code(*target)), script_code(word), "", false});
      engine.suppress_auto_switch_for_word(converted, word);
      record_conversion(converted, language_code(*target));
      if (log.enabled()) log.debug("double-shift converted current word");
      track("layout_manual_success");
      return;
    }
  }

  // 2. The last commit, exchanged for its alternative.
  const LastCommitInfo last = engine.last_commit();
  const CommitRecord& record = last.record;
  const platform::Hwnd foreground = ports_.input.windows.foreground_window();
  // Without a commit time nothing is fresh; an age of exactly 20 seconds still counts.
  const bool fresh = last.committed_at && ports_.clock.monotonic() - *last.committed_at <= kRevertWindow;
  // The window must be the one that received the commit and must still exist, or the replacement
  // would edit text somewhere else. A zero handle is ruled out first, since two zeros would
  // compare equal.
  if (record.reversible_by_shift && fresh && !record.alt.empty() && foreground != 0 &&
      foreground == last.foreground_window && ports_.input.windows.is_window(foreground)) {
    // A word of neither script ("don't" with its apostrophe) is typed on
    // the English layout.
    const Language alt_lang = record.alt_lang == language_code(Language::ru) ? Language::ru : Language::en;
    engine.clear_pending_delimiter();
    if (!engine.guarded_replace_recent_word(record.text, record.alt, record.delimiter, alt_lang, true)) return;
    // The recorded code is passed on, not alt_lang: a word of neither script was given English
    // only for typing, and record_conversion leaves it uncounted.
    record_conversion(record.alt, record.alt_lang);
    // Text and alternative change places, as do their languages, so the record describes what now
    // stands in the window.
    engine.record_last_commit(CommitRecord{record.alt, record.text, record.alt_lang, record.lang, record.delimiter,
                                           false});
    engine.suppress_auto_switch_for_word(record.alt, record.text);
    if (log.enabled()) log.debug("double-shift reverted last commit");
    track("layout_manual_success");
    return;
  }

  // 3. Nothing to convert: the layout is toggled.
  engine.toggle_layout();
  if (log.enabled()) log.debug("double-shift toggled layout");
}

void ManualConversion::record_conversion(const std::string& word, std::string_view lang_code) {
  const LearnWordPorts& learn = ports_.learn_word;
  if (learn.state_file.empty()) return;
  const std::optional<Language> lang = parse_language(lang_code);
  const auto key = prompt_key(word, lang_code);
  if (!key || !lang) return;
  bool due = false;
  {
    // Held from load to save, so that an update by save_result on the prompt thread cannot be lost
    // in between.
    const std::lock_guard lock(state_mutex_);
    DoubleShiftPromptState state = load_prompt_state(learn.state_file, today());
    std::uint32_t& count = state.counts[*key];
    const std::uint32_t previous = count;
    // The tally stops at its maximum; wrapping to 0 would make the word look new.
    if (count != UINT32_MAX) ++count;
    // The first conversion finds previous at 0 and only counts; the second finds 1 and makes the
    // word due. A third one made while the question is still waiting fails at the insert, so the
    // word is not queued twice.
    if (previous >= 1 && !state.prompted.contains(*key)) {
      const std::lock_guard scheduled(scheduled_mutex_);
      due = scheduled_.insert(*key).second;
    }
    (void)save_prompt_state(learn.state_file, state);
  }
  if (!due) return;
  const Millis started = ports_.clock.monotonic();
  // If the worker refuses the task, the key is taken out again; left in the set, it would block
  // the question for this word from then on.
  if (!prompt_worker_.post([this, word, lang = *lang, started] { poll_prompt(word, lang, started); })) {
    const std::lock_guard scheduled(scheduled_mutex_);
    scheduled_.erase(*key);
  }
}

// Waits by posting itself again every 40 ms instead of sleeping, so the worker is free between
// checks. The start time travels with each task, which keeps the 3-second limit counted from the
// conversion.
void ManualConversion::poll_prompt(std::string word, Language lang, Millis started) {
  if (ports_.engine.typing_idle(kPromptIdle)) {
    save_result(word, lang, ask(word, lang));
    return;
  }
  if (ports_.clock.monotonic() - started >= kPromptPatience) {
    // Asked again at the next manual conversion.
    save_result(word, lang, false);
    if (ports_.log.enabled()) ports_.log.debug("dictionary prompt skipped because typing did not become idle");
    return;
  }
  (void)prompt_worker_.post_at(ports_.clock.monotonic() + kPromptPoll,
                               [this, word = std::move(word), lang, started] { poll_prompt(word, lang, started); });
}

bool ManualConversion::ask(const std::string& word, Language lang) {
  const std::string normalized = unicode::to_lower(unicode::trim(word));
  // Nothing to ask: true makes save_result mark the word as prompted, so it does not come up again
  // today.
  if (normalized.empty() || is_user_dictionary_word(*ports_.dictionaries.snapshot(), normalized, lang)) return true;
  // Idleness is checked before the claim, so a refusal for typing leaves no claim behind. Once the
  // claim is taken, each return below has to give it back.
  if (!ports_.engine.typing_idle(kPromptIdle) || !ports_.engine.claim_dictionary_prompt()) return false;
  const LearnWordPorts& learn = ports_.learn_word;
  if (!learn.add_user_word) {
    ports_.engine.set_dictionary_prompt_active(false);
    return false;
  }
  const std::string ui_language = learn.ui_language ? learn.ui_language() : std::string("en");
  const std::string text = localization::format_learn_word_prompt_message(ui_language, normalized, language_code(lang));
  const std::string caption(localization::ui_strings_for_language(ui_language).add_to_dictionary_caption);
  // On top, but without taking the keyboard from the program the user types
  // into, and owned by a window of ours: a foreign owner would be disabled
  // while the box is open.
  const platform::Hwnd owner = learn.owner_window ? learn.owner_window() : 0;
  // The id must be published before stopping_ is read; in the other order the destructor could
  // find no thread to answer while the box is about to open.
  asking_thread_.store(ports_.input.messages.current_thread_id());
  const int answer = stopping_.load() ? 0
                                      : ports_.input.message_boxes.message_box(
                                            owner, text, caption,
                                            platform::mb::yesno | platform::mb::iconquestion |
                                                platform::mb::defbutton2 | platform::mb::topmost);
  asking_thread_.store(0);
  bool settled = true;
  // The destructor answers No on the user's behalf, so the answer alone cannot tell a real No from
  // a shutdown; the flag can.
  if (stopping_.load()) {
    // Closed because the program ends: the user gave no answer.
    settled = false;
  } else if (answer == platform::id::yes) {
    // A word that could not be saved stays unsettled and may be offered again, while a plain No
    // counts as settled for the day.
    if (const Status added = learn.add_user_word(lang, normalized); added) {
      track("dictionary_learned");
    } else {
      settled = false;
      if (ports_.log.enabled()) {
        ports_.log.debug("failed to save user dictionary " +
                         path_to_utf8(ports_.dictionaries.user_dictionary_path(lang)) + ": " + added.error());
      }
    }
  }
  ports_.engine.set_dictionary_prompt_active(false);
  return settled;
}

// The key leaves the scheduled set for either outcome, which lets a later conversion queue the
// word again; only a settled word is written as prompted.
void ManualConversion::save_result(const std::string& word, Language lang, bool prompted) {
  const auto key = prompt_key(word, language_code(lang));
  if (!key) return;
  {
    // Released before state_mutex_ is taken: holding both here would reverse the order used in
    // record_conversion and could deadlock.
    const std::lock_guard scheduled(scheduled_mutex_);
    scheduled_.erase(*key);
  }
  if (!prompted) return;
  const std::lock_guard lock(state_mutex_);
  // Loaded afresh because other words may have been counted while the box was open.
  DoubleShiftPromptState state = load_prompt_state(ports_.learn_word.state_file, today());
  state.prompted.insert(*key);
  (void)save_prompt_state(ports_.learn_word.state_file, state);
}

}  // namespace velutrin::autoswitch

#include "autoswitch/autoswitch_engine.h"

#include <algorithm>
#include <utility>

#include "autoswitch/commit_log.h"
#include "autoswitch/key_translation.h"
#include "autoswitch/log_text.h"
#include "common/unicode.h"
#include "common/utf.h"
#include "input/alt_menu_guard.h"
#include "input/modifier_keys.h"
#include "input/own_input_markers.h"

namespace velutrin::autoswitch {
namespace {

namespace vk = platform::vk;

constexpr Millis kPendingCommitDelay{30};
constexpr Millis kDoubleShiftWindow{650};
// How long a return mark gets to come back through the hook before the
// engine stops holding the user's keys behind it (another program's hook
// took it). Far past what a busy PC takes: each event queued ahead of it may
// wait for the hooks up to their time-out.
constexpr Millis kReplayReturnLimit{5000};
constexpr std::uint32_t kInformationBeep = 0x40;
// The double-Shift action waits this long, so the second Shift's key-up has
// reached the application before anything is typed.
constexpr Millis kDoubleShiftDelay{80};
// How often the log looks again at its switch, off the hook thread.
constexpr Millis kLogRefreshInterval{1000};
// How often the worker looks which control has the caret while the user
// types, and how long after the last key it goes on looking. A click is
// seen by the mouse hook at once; this catches the caret moved by the
// application or by other means.
constexpr Millis kFocusWatchInterval{50};
constexpr Millis kFocusWatchLinger{2000};
// How often the program's typing looks whether its turn has come, and how
// long it waits at most: for what was typed before it to come back through
// the hooks, and then the user's keys typed before it asked, each of which
// the hold stops waiting for after kReplayReturnLimit. Past this the typing
// goes ahead rather than be lost; sooner, on a busy PC, it would land among
// the user's held keys.
constexpr Millis kTurnPoll{2};
constexpr Millis kTurnWaitLimit{2 * kReplayReturnLimit};

}  // namespace

AutoswitchEngine::AutoswitchEngine(EnginePorts ports)
    : ports_(std::move(ports)),
      modifiers_(ports_.modifiers, ports_.input.key_state),
      probe_(ports_.input.windows, ports_.input.layouts),
      retyper_(RetyperPorts{ports_.input.injection, ports_.input.layouts, ports_.input.windows, ports_.input.messages,
                            ports_.sleeper, modifiers_, ports_.log}),
      last_key_event_at_(ports_.clock.monotonic().count()),
      manual_(ManualConversionPorts{*this, ports_.input, ports_.clock, ports_.sleeper, ports_.spawner,
                                    ports_.dictionaries, ports_.log, ports_.track_event, ports_.learn_word}),
      worker_(ports_.clock, ports_.sleeper, ports_.spawner, [this] { watch_focus(); }) {
  schedule_log_refresh();
}

void AutoswitchEngine::schedule_log_refresh() {
  (void)worker_.post_at(ports_.clock.monotonic() + kLogRefreshInterval, [this] {
    ports_.log.refresh();
    schedule_log_refresh();
  });
}

void AutoswitchEngine::trace_off_hook(std::string_view category, std::string line) {
  write_off_hook({EngineLogLine{EngineLogLine::Kind::trace, std::string(category), std::move(line)}});
}

void AutoswitchEngine::write_off_hook(std::vector<EngineLogLine> lines) {
  // File appends wait on the disk: the worker writes the lines, woken once
  // the hook's callback has returned.
  (void)worker_.post_deferred([this, lines = std::move(lines)] {
    for (const EngineLogLine& line : lines) {
      if (line.kind == EngineLogLine::Kind::debug) {
        ports_.log.debug(line.text);
      } else {
        ports_.log.trace(line.category, line.text);
      }
    }
  });
}

bool AutoswitchEngine::hold_back(const input::KeyEvent& event) {
  if (!event.key_message && !is_button_message(event.message)) return false;
  const HoldDecision decision = held_.route(event);
  if (decision.release_due) (void)worker_.post_deferred([this] { release_held_keys(false); });
  return decision.hold;
}

bool AutoswitchEngine::process_key_event(const input::KeyEvent& event, bool voice_chord_held) {
  return process_key_event(event, input::HeldModifiers::read(ports_.input.key_state), voice_chord_held);
}

bool AutoswitchEngine::process_key_event(const input::KeyEvent& event, const input::HeldModifiers& held,
                                         bool voice_chord_held) {
  if (!hook_enabled_.load()) return false;
  if (event.retyped()) return false;
  // The learn-word box takes no keys (it does not take the focus): the user
  // types on into their program while it is open, and is corrected as ever.
  last_key_event_at_.store(ports_.clock.monotonic().count());
  follow_focus();
  // One load per key while the watch runs; a request allocates nothing.
  if (!focus_watch_running_.load(std::memory_order_relaxed) && !focus_watch_running_.exchange(true)) {
    worker_.request_deferred();
  }
  if (event.key_down) return key_down(event, held);
  if (event.key_up) return key_up(event, held, voice_chord_held);
  return false;
}

void AutoswitchEngine::follow_focus() {
  const bool target_stale =
      focus_target_stale_.load(std::memory_order_relaxed) && focus_target_stale_.exchange(false);
  focus_ = probe_.follow(focus_, target_stale);
  const platform::Hwnd foreground = focus_.foreground;
  if (foreground == 0 || foreground == last_foreground_) return;
  const platform::Hwnd previous = std::exchange(last_foreground_, foreground);
  const bool log_change = previous != 0 && ports_.log.enabled();
  // The title and the process image need process queries: the worker finds
  // them while the user starts typing.
  (void)worker_.post_deferred([this, foreground, log_change] {
    learn_whether_window_takes_our_keys(foreground);
    refresh_foreground_details(foreground);
    if (!log_change) return;
    const ForegroundWindowInfo& info = details_.load()->info;
    ports_.log.trace("focus", "hwnd=" + std::to_string(static_cast<std::int64_t>(foreground)) +
                                  " title=" + quote_for_log(info.title) + " process=" +
                                  quote_for_log(info.process_path) + " velutrin=" + (info.is_own ? "true" : "false") +
                                  " (buffer cleared)");
  });
  if (previous != 0) clear_typing_buffer();
}

void AutoswitchEngine::watch_focus() {
  const std::optional<FocusTarget> target = probe_.focus_target();
  const WatchedFocus now{probe_.foreground_window(), target ? target->window : 0};
  // A new foreground window is the hook's to notice, with the next key.
  if (watched_focus_ && now.foreground != 0 && now.foreground == watched_focus_->foreground &&
      now.control != watched_focus_->control) {
    if (ports_.log.enabled()) ports_.log.trace("focus", "focus moved within the window (buffer cleared)");
    clear_typing_buffer();
    focus_target_stale_.store(true);
  }
  watched_focus_ = now;

  const auto keep_watching = [this] {
    return ports_.clock.monotonic() - Millis(last_key_event_at_.load()) < kFocusWatchLinger || !typing_idle(Millis(0));
  };
  if (!keep_watching()) {
    // Quiet: the next key starts the watch again, from where the caret is then.
    watched_focus_.reset();
    focus_watch_running_.store(false);
    // A key that came meanwhile saw the watch still running and asked for nothing.
    if (!keep_watching() || focus_watch_running_.exchange(true)) return;
  }
  if (!worker_.post_at(ports_.clock.monotonic() + kFocusWatchInterval, [this] { watch_focus(); })) {
    focus_watch_running_.store(false);
  }
}

void AutoswitchEngine::learn_whether_window_takes_our_keys(platform::Hwnd window) {
  const auto owner = ports_.input.windows.window_thread_process(window);
  if (!owner || owner->process == 0) return;
  if (ports_.input.windows.above_our_integrity(owner->process)) {
    leave_window_alone(window);
  } else {
    takes_our_keys_.store(window);
  }
}

void AutoswitchEngine::refresh_foreground_details(platform::Hwnd window) {
  details_.store(std::make_shared<const ForegroundDetails>(ForegroundDetails{window, probe_.window_info(window)}));
}

bool AutoswitchEngine::key_down(const input::KeyEvent& event, const input::HeldModifiers& held) {
  const platform::VirtualKey key = event.vk;
  if (held.shift() && !input::is_typing_modifier(key)) {
    shift_combined_with_key_.store(true);
    const std::lock_guard lock(shift_mutex_);
    ++shift_.generation;
    shift_.first_tap_at.reset();
  }

  // Another key ends a pending delimiter. The key itself still counts: with
  // fast typing it is the first letter of the next word.
  if (!input::is_typing_modifier(key)) {
    if (const auto finished = take_pending(key, PendingMatch::other_key)) {
      // Handed to the worker, this key waits behind the word and comes back
      // as a replayed key: it is taken up then.
      if (commit(*finished, true, focus_, &event) == CommitResult::handed_to_worker) return true;
    }
  }

  // Chords with Ctrl, Alt or Win edit the text or move the caret (paste,
  // undo, word delete): the word being typed is no longer what precedes the caret.
  if (held.down(vk::control) || held.down(vk::menu) || held.win()) {
    if (!input::is_modifier_key(key)) clear_typing_buffer();
    return false;
  }

  if (key == vk::tab || key == vk::enter) {
    FinishedWord finished;
    {
      const std::lock_guard lock(typing_mutex_);
      if (!word_.empty()) {
        finished.word = word_.take();
        finished.generation = caret_generation_;
        clear_pending_locked();
      }
    }
    // Held back only when the word is re-typed, so that the key lands after
    // it; otherwise it goes on now, in its place.
    if (!finished.word.empty()) return swallows(commit(finished, true, focus_, &event, true));
  }

  switch (key) {
    case vk::back: {
      {
        const std::lock_guard lock(typing_mutex_);
        clear_pending_locked();
        word_.pop_back();
      }
      reset_last_commit();
      return false;
    }
    case vk::escape: {
      const std::lock_guard lock(typing_mutex_);
      clear_pending_locked();
      word_.clear();
      return false;
    }
    case vk::prior: case vk::next: case vk::end: case vk::home: case vk::left: case vk::up: case vk::right:
    case vk::down: case vk::del: {
      {
        const std::lock_guard lock(typing_mutex_);
        clear_pending_locked();
        word_.clear();
        ++caret_generation_;
      }
      reset_last_commit();
      return false;
    }
    default:
      break;
  }

  std::u32string text = translate_key(key, event.scan, held, ports_.input.key_state, ports_.input.layouts, focus_);
  if (text.empty()) return false;
  if (text.size() > 1) {
    close_revert_window();
    set_pending_delimiter(std::move(text), key);
    return false;
  }
  const char32_t c = text[0];
  FinishedWord finished;
  bool letter = false;
  const bool log_typing = ports_.log.enabled();
  std::u32string logged_word;
  {
    const std::lock_guard lock(typing_mutex_);
    const bool in_word = !word_.empty();
    letter = is_word_char(c, in_word);
    if (letter) {
      clear_pending_locked();
      word_.append(c);
      if (log_typing) logged_word = word_.text();
    } else if (in_word) {
      finished.word = word_.take();
      finished.delimiter = std::move(text);
      finished.generation = caret_generation_;
      clear_pending_locked();
    }
  }
  if (finished.word.empty()) {
    // Typed after the last word's own delimiter: the word is no longer just
    // before the caret. The delimiter that waited for the worker's judgement
    // comes back here too, and is the word's own.
    const bool own_delimiter = event.replayed() && key == returning_delimiter_.load(std::memory_order_relaxed) &&
                               returning_delimiter_.exchange(0) == key;
    if (!own_delimiter) close_revert_window();
    if (letter && log_typing) write_off_hook(typed_character_log_lines(c, utf32_to_utf8(logged_word)));
    if (!letter) set_pending_delimiter(std::move(text), key);
    return false;
  }
  return swallows(commit(finished, false, focus_, &event));
}

bool AutoswitchEngine::key_up(const input::KeyEvent& event, const input::HeldModifiers& held, bool voice_chord_held) {
  const platform::VirtualKey key = event.vk;
  if (input::is_shift_key(key)) {
    const bool combined = shift_combined_with_key_.exchange(false);
    if (!combined && !voice_chord_held && settings_.load()->auto_layout_switch && !held.down(vk::control) &&
        !held.down(vk::menu) && !held.win()) {
      handle_shift_tap();
    }
  }
  if (const auto finished = take_pending(key, PendingMatch::same_key)) {
    return commit(*finished, true, focus_, &event) == CommitResult::handed_to_worker;
  }
  return false;
}

void AutoswitchEngine::handle_shift_tap() {
  const Millis now = ports_.clock.monotonic();
  const auto within = [&](Millis then) { return std::max(now - then, Millis(0)) <= kDoubleShiftWindow; };
  bool double_tap = false;
  {
    // A first tap older than the double-Shift window is simply no longer
    // within it: nothing needs to forget it at a set time.
    const std::lock_guard lock(shift_mutex_);
    if (shift_.last_double_tap_at && within(*shift_.last_double_tap_at)) {
      shift_.first_tap_at.reset();
      ++shift_.generation;
    } else if (shift_.first_tap_at && within(*shift_.first_tap_at)) {
      shift_.first_tap_at.reset();
      ++shift_.generation;
      shift_.last_double_tap_at = now;
      double_tap = true;
    } else {
      shift_.first_tap_at = now;
      ++shift_.generation;
    }
  }
  if (double_tap && !shift_action_pending_.exchange(true)) {
    if (!worker_.post_at_deferred(now + kDoubleShiftDelay, [this] { manual_.run(); })) {
      shift_action_pending_.store(false);
    }
  }
}

void AutoswitchEngine::clear_pending_locked() {
  pending_text_.clear();
  pending_vk_ = 0;
}

std::optional<AutoswitchEngine::FinishedWord> AutoswitchEngine::take_pending(platform::VirtualKey key,
                                                                            PendingMatch match) {
  const std::lock_guard lock(typing_mutex_);
  if (pending_vk_ == 0 || pending_text_.empty()) return std::nullopt;
  if ((pending_vk_ == key) != (match == PendingMatch::same_key)) return std::nullopt;
  // The word goes with its delimiter in the same step: letters the hook adds
  // afterwards belong to the next word and are never wiped with this one.
  FinishedWord finished{word_.take(), std::move(pending_text_), caret_generation_};
  clear_pending_locked();
  return finished;
}

void AutoswitchEngine::set_pending_delimiter(std::u32string text, platform::VirtualKey key) {
  {
    const std::lock_guard lock(typing_mutex_);
    pending_text_ = std::move(text);
    pending_vk_ = key;
    pending_focus_ = focus_;
  }
  // Without the worker the delimiter is still committed by its key-up or the next key.
  (void)worker_.post_at_deferred(ports_.clock.monotonic() + kPendingCommitDelay, [this, key, focus = focus_] {
    if (const auto finished = take_pending(key, PendingMatch::same_key)) (void)commit(*finished, true, focus, nullptr);
  });
}

bool AutoswitchEngine::needs_window_details(const EngineSettings& settings, const FocusRecord& focus) {
  // Whether the window takes our keys at all, and for the terminal test.
  return (settings.auto_layout_switch || settings.accidental_shift_correction) && focus.foreground != 0;
}

bool AutoswitchEngine::may_type_into(platform::Hwnd window, const ForegroundWindowInfo* info) const {
  if (info != nullptr && info->refuses_input) return false;
  if (window == 0) return true;
  const std::lock_guard lock(refusing_mutex_);
  return std::find(refusing_windows_.begin(), refusing_windows_.end(), window) == refusing_windows_.end();
}

void AutoswitchEngine::record_as_typed(CommitDecision& decision, const FinishedWord& finished,
                                       bool reversible_by_shift) {
  const CommitRecord& planned = decision.record;
  decision.record = CommitRecord{utf32_to_utf8(finished.word), planned.text, planned.alt_lang, planned.lang,
                                 utf32_to_utf8(finished.delimiter), reversible_by_shift};
}

bool AutoswitchEngine::refuses_our_keys(platform::Hwnd window) const {
  if (window == 0) return false;
  const std::shared_ptr<const ForegroundDetails> details = details_.load();
  return !may_type_into(window, details->window == window ? &details->info : nullptr);
}

void AutoswitchEngine::leave_as_typed_where_refused(CommitDecision& decision, const FinishedWord& finished,
                                                    platform::Hwnd window, const ForegroundWindowInfo* info) const {
  // A window that drops our keys would lose the held ones with them.
  if (!decision.replacement || may_type_into(window, info)) return;
  record_as_typed(decision, finished, false);
  decision.replacement.reset();
  decision.count_switch = false;
}

void AutoswitchEngine::leave_window_alone(platform::Hwnd window) {
  if (window == 0) return;
  const std::lock_guard lock(refusing_mutex_);
  if (std::find(refusing_windows_.begin(), refusing_windows_.end(), window) != refusing_windows_.end()) return;
  refusing_windows_[next_refusing_slot_] = window;
  next_refusing_slot_ = (next_refusing_slot_ + 1) % refusing_windows_.size();
  if (ports_.log.enabled()) {
    ports_.log.trace("replace", "window " + std::to_string(static_cast<std::int64_t>(window)) +
                                    " refuses injected input: left alone from now on");
  }
}

CommitDecision AutoswitchEngine::decide(const FinishedWord& finished, bool in_doc, const FocusRecord& focus,
                                        const ForegroundWindowInfo* window, bool hold_trigger) {
  const std::shared_ptr<const EngineSettings> settings = settings_.load();
  const std::shared_ptr<const DictionarySnapshot> dictionaries = ports_.dictionaries.snapshot();
  CommitInputs inputs;
  inputs.word = utf32_to_utf8(finished.word);
  inputs.delimiter = utf32_to_utf8(finished.delimiter);
  inputs.in_doc = in_doc;
  inputs.settings = settings.get();
  inputs.dictionaries = dictionaries.get();
  inputs.foreground_window = focus.foreground;
  inputs.foreground = window;
  inputs.focus_language = focus.language;
  {
    const std::lock_guard lock(suppression_mutex_);
    inputs.suppression = suppression_;
  }
  inputs.now = ports_.clock.monotonic();

  CommitDecision decision = decide_commit(inputs);
  if (decision.suppression == SuppressionUpdate::drop && inputs.suppression) {
    const std::lock_guard lock(suppression_mutex_);
    if (suppression_ && suppression_->at == inputs.suppression->at) suppression_.reset();
  }
  if (ports_.log.enabled()) {
    write_off_hook(commit_log_lines({inputs.word, inputs.delimiter, in_doc, decision, window}));
  }
  // After Tab or Enter the caret is past a line break or in another field:
  // erasing the word from there would eat the break, so no revert.
  if (hold_trigger) decision.record.reversible_by_shift = false;
  return decision;
}

AutoswitchEngine::CommitResult AutoswitchEngine::commit(const FinishedWord& finished, bool in_doc,
                                                        const FocusRecord& focus, const input::KeyEvent* trigger,
                                                        bool hold_trigger) {
  if (finished.word.empty()) return CommitResult::left;
  std::shared_ptr<const ForegroundDetails> details;
  bool may_retype = true;
  if (needs_window_details(*settings_.load(), focus)) {
    details = details_.load();
    if (details->window != focus.foreground) {
      if (trigger == nullptr) {
        // On the worker: it may ask the system itself.
        refresh_foreground_details(focus.foreground);
        details = details_.load();
      } else if (may_hold_for_judgement(focus.foreground, hold_trigger) &&
                 hand_commit_to_worker(finished, in_doc, focus, *trigger, hold_trigger)) {
        return CommitResult::handed_to_worker;
      } else {
        // Not held: the key goes on now. When it is the word's own
        // delimiter, the worker judges the word, the delimiter already in
        // the document, once it knows the window; otherwise (Tab or Enter in
        // a window that refuses our keys, the first key of the next word, no
        // worker, a re-typing running) the decision is only recorded.
        const bool own_delimiter = !hold_trigger && (!in_doc || trigger->key_up);
        if (own_delimiter && judge_on_worker(finished, focus)) return CommitResult::judged_on_worker;
        details.reset();
        may_retype = false;
      }
    }
  }

  CommitDecision decision = decide(finished, in_doc, focus, details ? &details->info : nullptr, hold_trigger);
  bool scheduled = false;
  leave_as_typed_where_refused(decision, finished, focus.foreground, details ? &details->info : nullptr);
  if (decision.replacement) {
    // The key that ended the word is held when the hook swallows it: Tab
    // and Enter wait for the re-typing; a delimiter at its key-down is typed
    // by the re-typing, and goes to the application as it was if the
    // re-typing does not run.
    const bool typed_by_retyping = !in_doc && !hold_trigger;
    const input::KeyEvent* hold = (hold_trigger || typed_by_retyping) ? trigger : nullptr;
    scheduled = may_retype && schedule(std::move(*decision.replacement), decision.count_switch,
                                       CaretPlace{focus, finished.generation}, hold, typed_by_retyping);
    if (!scheduled) {
      // Nothing was re-typed: the document still holds the word as typed.
      record_as_typed(decision, finished, decision.outcome == CommitOutcome::replaced);
    }
  }
  record_last_commit(std::move(decision.record), focus.foreground);
  if (scheduled && decision.count_switch && ports_.track_event) ports_.track_event("layout_switch_success");
  // The re-typing starts once the decision is recorded; from the hook, once
  // its callback has returned.
  if (scheduled) {
    if (trigger != nullptr) {
      worker_.defer_wake();
    } else {
      worker_.wake();
    }
  }
  return scheduled ? CommitResult::retyping : CommitResult::left;
}

bool AutoswitchEngine::hand_commit_to_worker(const FinishedWord& finished, bool in_doc, const FocusRecord& focus,
                                             const input::KeyEvent& trigger, bool hold_trigger) {
  if (!worker_.running() || !held_.claim()) return false;
  // From here every key waits behind the trigger, as during a re-typing.
  held_.hold_claimed(trigger);
  const bool posted = worker_.post_deferred([this, finished, in_doc, focus, trigger, hold_trigger] {
    commit_on_worker(finished, in_doc, focus, trigger, hold_trigger);
  });
  // The worker is stopping: the held keys go back at once, none is lost.
  if (!posted) release_held_keys(true);
  return true;
}

void AutoswitchEngine::commit_on_worker(const FinishedWord& finished, bool in_doc, const FocusRecord& focus,
                                        const input::KeyEvent& trigger, bool hold_trigger) {
  if (details_.load()->window != focus.foreground) refresh_foreground_details(focus.foreground);
  const std::shared_ptr<const ForegroundDetails> details = details_.load();
  CommitDecision decision = decide(finished, in_doc, focus, &details->info, hold_trigger);
  leave_as_typed_where_refused(decision, finished, focus.foreground, &details->info);
  const std::optional<PlannedReplacement> plan = std::move(decision.replacement);
  if (plan) clear_pending_delimiter();
  record_last_commit(std::move(decision.record), focus.foreground);
  if (!plan) {
    // The word stays as typed; the key that ended it goes on first.
    if (trigger.key_down) returning_delimiter_.store(trigger.vk);
    release_held_keys(true);
    return;
  }
  if (decision.count_switch) {
    if (ports_.track_event) ports_.track_event("layout_switch_success");
    (void)ports_.input.message_boxes.message_beep(kInformationBeep);
  }
  // A delimiter judged at its key-down is typed by the re-typing itself.
  retype_and_release(*plan, CaretPlace{focus, finished.generation}, &trigger, !in_doc && !hold_trigger);
}

bool AutoswitchEngine::may_hold_for_judgement(platform::Hwnd window, bool hold_trigger) const {
  // A key held for a window that refuses the keys we send in its place
  // would be lost: a delimiter is held only where the window is known to
  // take them, and is otherwise judged after it went on. Tab and Enter
  // cannot be (the caret is past the break, or in another field): they wait
  // in every window not known to refuse.
  if (takes_our_keys(window)) return true;
  return hold_trigger && may_type_into(window, nullptr);
}

bool AutoswitchEngine::judge_on_worker(const FinishedWord& finished, const FocusRecord& focus) {
  // Read after the delimiter itself went down: any later key is text after it.
  const std::uint64_t pressed = held_.keys_pressed();
  return worker_.post_deferred([this, finished, focus, pressed] { judge_word_on_worker(finished, focus, pressed); });
}

void AutoswitchEngine::judge_word_on_worker(const FinishedWord& finished, const FocusRecord& focus,
                                            std::uint64_t pressed) {
  if (details_.load()->window != focus.foreground) refresh_foreground_details(focus.foreground);
  const std::shared_ptr<const ForegroundDetails> details = details_.load();
  CommitDecision decision = decide(finished, true, focus, &details->info, false);
  leave_as_typed_where_refused(decision, finished, focus.foreground, &details->info);
  // Erasing the word and its delimiter is right only while they still end
  // the text: a key pressed since went after them.
  const bool claimed = decision.replacement && held_.claim_if_no_key_since(pressed);
  if (decision.replacement && !claimed) {
    record_as_typed(decision, finished, decision.outcome == CommitOutcome::replaced);
  }
  if (claimed) clear_pending_delimiter();
  // Judged after the user typed on (a busy PC runs the worker late): a
  // double Shift would erase those letters with the word, so no revert. A
  // key pressed after this look closes the revert as every key does.
  if (held_.keys_pressed() != pressed) decision.record.reversible_by_shift = false;
  record_last_commit(std::move(decision.record), focus.foreground);
  if (!claimed) return;
  if (decision.count_switch) {
    if (ports_.track_event) ports_.track_event("layout_switch_success");
    (void)ports_.input.message_boxes.message_beep(kInformationBeep);
  }
  retype_and_release(*decision.replacement, CaretPlace{focus, finished.generation}, nullptr, false);
}

bool AutoswitchEngine::schedule(PlannedReplacement plan, bool beep, const CaretPlace& place,
                                const input::KeyEvent* hold, bool typed_by_retyping) {
  if (!worker_.running()) return false;
  // The guard is taken here, on the thread that decides, so keys typed before
  // the worker starts are held back too and never erased with the word.
  if (!held_.claim()) {
    if (ports_.log.enabled()) trace_off_hook("replace", "skipped: replacement already active");
    return false;
  }
  if (hold != nullptr) held_.hold_claimed(*hold);
  clear_pending_delimiter();
  std::optional<input::KeyEvent> held_trigger;
  if (hold != nullptr) held_trigger = *hold;
  const bool posted = worker_.post_unwoken([this, plan = std::move(plan), beep, place, held_trigger, typed_by_retyping] {
    if (beep) (void)ports_.input.message_boxes.message_beep(kInformationBeep);
    retype_and_release(plan, place, held_trigger ? &*held_trigger : nullptr, typed_by_retyping);
  });
  if (!posted) {
    // The worker is stopping: give back what was held, the claimed key with it.
    release_held_keys(true);
    return hold != nullptr;
  }
  return true;
}

bool AutoswitchEngine::run_replacement(const PlannedReplacement& plan, const CaretCheck& caret_in_place) {
  if (plan.kind == PlannedReplacement::Kind::recent_word) {
    return retyper_.replace_recent_word(plan.word, plan.replacement, plan.delimiter, plan.language,
                                        plan.erase_delimiter, caret_in_place);
  }
  return retyper_.replace_exact_text(plan.word, plan.replacement, plan.language, plan.use_unicode, plan.erase_count,
                                     caret_in_place);
}

void AutoswitchEngine::retype_and_release(const PlannedReplacement& plan, const CaretPlace& place,
                                          const input::KeyEvent* held_trigger, bool typed_by_retyping) {
  bool done = false;
  try {
    done = run_replacement(plan, [&] { return caret_in_place(place); });
  } catch (...) {
    ports_.log.error("replacement", "panic during text injection");
  }
  // The document does not hold the replacement the commit recorded.
  if (!done) reset_last_commit();
  if (retyper_.take_refused()) leave_window_alone(place.focus.foreground);
  // The re-typing typed the held key itself after the new word; otherwise
  // the key goes to the application as it was, with the other held keys.
  if (done && held_trigger != nullptr && typed_by_retyping) held_.withdraw_claimed(*held_trigger);
  release_after_own_typing();
}

bool AutoswitchEngine::caret_in_place(const CaretPlace& place) {
  {
    const std::lock_guard lock(typing_mutex_);
    if (caret_generation_ != place.generation) return false;
  }
  // A move the hook has not heard of: the application moved the caret to
  // another control, or another window came to the front. The focus watch
  // would notice only at its next look.
  if (place.focus.foreground != 0 && probe_.foreground_window() != place.focus.foreground) return false;
  if (place.focus.target) {
    const std::optional<FocusTarget> now = probe_.focus_target();
    if (now && now->window != place.focus.target->window) return false;
  }
  return true;
}

template <class Operation>
bool AutoswitchEngine::guarded(Operation operation) {
  if (!held_.claim()) {
    if (ports_.log.enabled()) ports_.log.trace("replace", "skipped: replacement already active");
    return false;
  }
  bool done = false;
  try {
    done = operation();
  } catch (...) {
    ports_.log.error("replacement", "panic during text injection");
  }
  if (retyper_.take_refused()) leave_window_alone(ports_.input.windows.foreground_window());
  release_after_own_typing();
  return done;
}

bool AutoswitchEngine::guarded_replace_recent_word(const std::string& word, const std::string& converted,
                                                   const std::string& delimiter, Language target,
                                                   bool erase_delimiter) {
  return guarded([&] { return retyper_.replace_recent_word(word, converted, delimiter, target, erase_delimiter); });
}

bool AutoswitchEngine::guarded_replace_current_word(const std::string& word, const std::string& converted,
                                                    Language target) {
  return guarded([&] { return retyper_.replace_current_word(word, converted, target); });
}

void AutoswitchEngine::send_return_mark(std::uint16_t mark) {
  const std::array<platform::InputRecord, 1> record{held_.mark_event(mark)};
  if (ports_.input.injection.send_input(record).accepted == 0) {
    if (held_.give_up_mark(mark)) (void)worker_.post_deferred([this] { release_held_keys(false); });
    return;
  }
  (void)worker_.post_at(ports_.clock.monotonic() + kReplayReturnLimit, [this, mark] {
    if (held_.give_up_mark(mark)) release_held_keys(false);
  });
}

void AutoswitchEngine::release_after_own_typing() {
  // On a busy PC the program's keys may still wait in the system's queue
  // behind keys the user typed before them: those reach the hook after the
  // typing ended here, and must wait too, or they would land among its keys
  // (ahead of a re-typing's backspaces, which would then erase them instead
  // of the word). The keys held go out once the mark is back.
  send_return_mark(held_.new_return_mark());
  release_held_keys(true);
}

void AutoswitchEngine::release_held_keys(bool retyping_ended) {
  if (retyping_ended) press_released_modifiers_again();
  for (;;) {
    const ReplayBatch batch = held_.take_for_replay(retyping_ended);
    retyping_ended = false;
    if (batch.keys.empty()) return;
    // The replay marker lets the hook tell these keys from keys typed
    // meanwhile; everything else treats them as the user's typed keys.
    const std::vector<platform::InputRecord> events =
        replay_records(batch.keys, input::REPLAY_INPUT_MARKER, menu_guard_);
    const std::size_t sent = retyper_.send_input_batch_counted("deferred-replay", events);
    if (sent < events.size()) {
      (void)retyper_.take_refused();
      leave_window_alone(ports_.input.windows.foreground_window());
      const bool due = held_.unsent(batch.serial, input::marked_from(events, sent, input::REPLAY_INPUT_MARKER));
      if (held_.give_up_mark(batch.mark) || due) continue;
      return;
    }
    // The batch is back once its mark is: whatever of it another program's
    // hook took never comes, and the mark says so.
    send_return_mark(batch.mark);
    return;
  }
}

bool AutoswitchEngine::user_still_holds(platform::VirtualKey key) const {
  const input::UserHeldKeys* const record = user_held_.load();
  if (record == nullptr) return false;
  if (record->user_holds(key)) return true;
  // A system that reported only the generic key: either side will do.
  const bool generic = key == vk::control || key == vk::menu || key == vk::shift;
  const auto modifier = input::modifier_class_of(key);
  return generic && modifier && record->user_holds_class(*modifier);
}

void AutoswitchEngine::commit_pending_now() {
  platform::VirtualKey key = 0;
  FocusRecord focus;
  {
    const std::lock_guard lock(typing_mutex_);
    key = pending_vk_;
    focus = pending_focus_;
  }
  if (key == 0) return;
  if (const auto finished = take_pending(key, PendingMatch::same_key)) (void)commit(*finished, true, focus, nullptr);
}

void AutoswitchEngine::judge_pending_word() {
  {
    const std::lock_guard lock(typing_mutex_);
    if (pending_vk_ == 0) return;
  }
  if (worker_.on_worker_thread()) {
    commit_pending_now();
    return;
  }
  // The 30 ms commit of a pending delimiter runs on the worker: it runs
  // there now, and the caller waits, so a re-typing it decides is claimed
  // before the caller's turn.
  auto judged = std::make_shared<std::atomic<bool>>(false);
  if (!worker_.post([this, judged] {
        commit_pending_now();
        judged->store(true);
      })) {
    return;
  }
  const Millis until = ports_.clock.monotonic() + kTurnWaitLimit;
  while (!judged->load() && ports_.clock.monotonic() < until) ports_.sleeper.sleep_for(kTurnPoll);
}

bool AutoswitchEngine::wait_for_typing_turn(std::optional<std::uint64_t> asked) {
  const std::uint64_t ticket = asked ? *asked : held_.ask_for_turn();
  // The time counts from when the turns asked for before are done: each of
  // them waits no longer than this itself.
  Millis until = ports_.clock.monotonic() + kTurnWaitLimit;
  bool next = false;
  for (;;) {
    judge_pending_word();
    // Only once every key sent again has come back: a replayed key still on
    // its way was typed before this turn began.
    const TurnState state = held_.claim_turn(ticket);
    if (state == TurnState::granted) return true;
    if (state == TurnState::next && !std::exchange(next, true)) until = ports_.clock.monotonic() + kTurnWaitLimit;
    if (next && ports_.clock.monotonic() >= until) {
      if (held_.withdraw_turn_request(ticket)) return true;
      ports_.log.error("typing turn", "the held keys did not settle in time; the program's typing goes ahead");
      return false;
    }
    ports_.sleeper.sleep_for(kTurnPoll);
  }
}

void AutoswitchEngine::type_in_turn(const std::function<bool()>& typing) { type_in_turn_of(std::nullopt, typing); }

void AutoswitchEngine::type_in_asked_turn(std::uint64_t ticket, const std::function<bool()>& typing) {
  type_in_turn_of(ticket, typing);
}

void AutoswitchEngine::give_up_turn(std::uint64_t ticket) {
  // A turn that came meanwhile is ours: the keys held for it go out now,
  // from the worker (this may be a hook's callback).
  if (!held_.withdraw_turn_request(ticket)) return;
  if (worker_.post_deferred([this] { release_after_own_typing(); })) worker_.wake_if_due();
}

void AutoswitchEngine::type_in_turn_of(std::optional<std::uint64_t> asked, const std::function<bool()>& typing) {
  const bool claimed = wait_for_typing_turn(asked);
  const std::vector<platform::VirtualKey> held = modifiers_to_press_again();
  bool typed_text = true;
  try {
    typed_text = typing();
  } catch (...) {
    clear_typing_buffer();
    if (claimed) release_after_own_typing();
    throw;
  }
  // Typing changes the text at the caret: a word typed before it is no
  // longer just before the caret. A Ctrl tap that keeps the menu bar shut,
  // or modifiers let go of, change nothing there, and the word goes on.
  if (typed_text) clear_typing_buffer();
  press_held_modifiers_again_after_turn(held);
  // As after a re-typing: keys the user typed while the turn's keys waited in
  // the system's queue reach the hook after the typing ended here, and would
  // land among them (a letter between a paste's Ctrl and its key-up is a
  // shortcut).
  if (claimed) release_after_own_typing();
}

void AutoswitchEngine::press_released_modifiers_again() {
  const std::vector<platform::VirtualKey> released = modifiers_.take_released();
  std::vector<platform::KeyEvent> presses;
  for (const platform::VirtualKey key : released) {
    // Only a key the user holds, never one the program pressed (the Ctrl of
    // a paste) nor one whose key-up the hook may have missed.
    if (!user_still_holds(key)) continue;
    const auto scan = static_cast<std::uint16_t>(ports_.input.layouts.map_virtual_key_ex(
        key, platform::mapvk::vk_to_vsc, ports_.input.layouts.get_keyboard_layout(0)));
    const bool extended = key == vk::rcontrol || key == vk::rmenu || key == vk::lwin || key == vk::rwin;
    // The program's own key-down, ahead of the replay: it puts the system
    // back in line with the user's hands and is held by no hold on its way,
    // so the user's key-up, wherever it waits, still comes after it.
    presses.push_back(platform::KeyEvent{key, scan, extended ? platform::keyeventf::extendedkey : 0U, 0,
                                         input::OWN_INPUT_MARKER});
  }
  if (!presses.empty()) (void)retyper_.send_input_batch("modifiers-again", presses);
}

std::vector<platform::VirtualKey> AutoswitchEngine::modifiers_to_press_again() const {
  std::vector<platform::VirtualKey> held;
  for (const platform::VirtualKey key : {vk::lshift, vk::rshift, vk::lcontrol, vk::rcontrol}) {
    if (user_still_holds(key)) held.push_back(key);
  }
  return held;
}

void AutoswitchEngine::press_held_modifiers_again_after_turn(const std::vector<platform::VirtualKey>& held) {
  std::vector<platform::KeyEvent> presses;
  for (const platform::VirtualKey key : held) {
    // The turn's keys may not all have passed the hook yet; whichever it
    // has seen, the record still has a key the user holds.
    if (!user_still_holds(key)) continue;
    const auto scan = static_cast<std::uint16_t>(ports_.input.layouts.map_virtual_key_ex(
        key, platform::mapvk::vk_to_vsc, ports_.input.layouts.get_keyboard_layout(0)));
    presses.push_back(platform::KeyEvent{key, scan, key == vk::rcontrol ? platform::keyeventf::extendedkey : 0U, 0,
                                         input::OWN_INPUT_MARKER});
  }
  if (!presses.empty()) (void)retyper_.send_input_batch("modifiers-again", presses);
}

void AutoswitchEngine::set_hook_enabled(bool enabled) {
  hook_enabled_.store(enabled);
  if (enabled) return;
  {
    const std::lock_guard lock(typing_mutex_);
    clear_pending_locked();
    word_.clear();
  }
  reset_last_commit();
  {
    const std::lock_guard lock(shift_mutex_);
    shift_ = {};
  }
  shift_action_pending_.store(false);
}

void AutoswitchEngine::apply_settings(EngineSettings settings) {
  settings_.store(std::make_shared<const EngineSettings>(std::move(settings)));
}

void AutoswitchEngine::clear_typing_buffer() {
  {
    const std::lock_guard lock(typing_mutex_);
    word_.clear();
    clear_pending_locked();
    // Every caller knows the caret may have left the word (a click, a focus
    // move): a re-typing decided before must not erase at its new place.
    ++caret_generation_;
  }
  reset_last_commit();
  shift_combined_with_key_.store(false);
  const std::lock_guard lock(shift_mutex_);
  shift_.first_tap_at.reset();
  ++shift_.generation;
}

void AutoswitchEngine::reset_session_state() {
  if (ports_.log.enabled()) ports_.log.trace("session", "reset_session_state");
  clear_typing_buffer();
  dictionary_prompt_active_.store(false);
  shift_action_pending_.store(false);
  {
    const std::lock_guard lock(suppression_mutex_);
    suppression_.reset();
  }
  // Held-back key-downs are dropped; their key-ups still go out with the
  // next replay, or the keys would stay down in the application. A running
  // re-typing keeps its guard and replays them when it ends.
  held_.drop_key_downs();
}

void AutoswitchEngine::clear_pending_delimiter() {
  {
    const std::lock_guard lock(typing_mutex_);
    clear_pending_locked();
  }
  shift_combined_with_key_.store(false);
  const std::lock_guard lock(shift_mutex_);
  shift_.first_tap_at.reset();
  ++shift_.generation;
}

void AutoswitchEngine::reset_last_commit() {
  const std::lock_guard lock(commit_mutex_);
  last_commit_ = {};
  revert_window_open_.store(false, std::memory_order_relaxed);
}

void AutoswitchEngine::close_revert_window() {
  // One relaxed load per key while no revert is possible, as after most keys.
  if (!revert_window_open_.load(std::memory_order_relaxed)) return;
  const std::lock_guard lock(commit_mutex_);
  last_commit_.record.reversible_by_shift = false;
  revert_window_open_.store(false, std::memory_order_relaxed);
}

void AutoswitchEngine::record_last_commit(CommitRecord record) {
  record_last_commit(std::move(record), ports_.input.windows.foreground_window());
}

void AutoswitchEngine::record_last_commit(CommitRecord record, platform::Hwnd foreground) {
  LastCommitInfo info{std::move(record), ports_.clock.monotonic(), foreground};
  const std::lock_guard lock(commit_mutex_);
  revert_window_open_.store(info.record.reversible_by_shift, std::memory_order_relaxed);
  last_commit_ = std::move(info);
}

LastCommitInfo AutoswitchEngine::last_commit() const {
  const std::lock_guard lock(commit_mutex_);
  return last_commit_;
}

void AutoswitchEngine::set_suppression(SuppressionRecord record) {
  const std::lock_guard lock(suppression_mutex_);
  suppression_ = std::move(record);
}

bool AutoswitchEngine::typing_idle(Millis quiet) const {
  if (dictionary_prompt_active_.load() || held_.active() || shift_action_pending_.load()) return false;
  {
    const std::lock_guard lock(typing_mutex_);
    if (!word_.empty() || pending_vk_ != 0 || !pending_text_.empty()) return false;
  }
  return ports_.clock.monotonic() - Millis(last_key_event_at_.load()) >= quiet;
}

void AutoswitchEngine::forget_converted_word(const std::u32string& word) {
  const std::lock_guard lock(typing_mutex_);
  const std::u32string now = word_.text();
  word_.clear();
  if (now.size() > word.size() && now.starts_with(word)) {
    for (const char32_t c : std::u32string_view(now).substr(word.size())) word_.append(c);
  }
}

void AutoswitchEngine::suppress_auto_switch_for_word(std::string_view text, std::string_view alt) {
  set_suppression(SuppressionRecord{unicode::to_lower(unicode::trim(text)), unicode::to_lower(unicode::trim(alt)),
                                    ports_.clock.monotonic(), ports_.input.windows.foreground_window()});
}

std::optional<SuppressionRecord> AutoswitchEngine::suppression() const {
  const std::lock_guard lock(suppression_mutex_);
  return suppression_;
}

EngineSnapshot AutoswitchEngine::snapshot() const {
  EngineSnapshot copy;
  copy.enabled = hook_enabled_.load();
  copy.replacement_active = held_.active();
  copy.dictionary_prompt_active = dictionary_prompt_active_.load();
  copy.shift_action_pending = shift_action_pending_.load();
  copy.zhe_to_colon = settings_.load()->zhe_to_colon;
  copy.deferred_key_count = held_.size();
  std::u32string word;
  std::u32string pending;
  {
    // The word buffer first, then the others, as everywhere in the engine.
    const std::lock_guard typing(typing_mutex_);
    word = word_.text();
    pending = pending_text_;
    copy.pending_vk = pending_vk_;
    {
      const std::lock_guard commit(commit_mutex_);
      copy.last_commit = last_commit_;
    }
    const std::lock_guard suppression(suppression_mutex_);
    copy.suppression_held = suppression_.has_value();
  }
  copy.word = utf32_to_utf8(word);
  copy.pending_text = utf32_to_utf8(pending);
  return copy;
}

std::string AutoswitchEngine::current_word() const {
  const std::lock_guard lock(typing_mutex_);
  return utf32_to_utf8(word_.text());
}

}  // namespace velutrin::autoswitch

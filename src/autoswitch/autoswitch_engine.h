// The auto-switching engine: it rebuilds the word being typed from key
// events, judges each finished word, and has wrong-layout words erased and
// typed again in the right layout. process_key_event runs on the keyboard
// hook thread and returns at once; everything that waits runs on the
// engine's one worker thread, which the engine stops and joins when it ends.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "autoswitch/commit_decision.h"
#include "autoswitch/commit_log.h"
#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_log.h"
#include "autoswitch/engine_settings.h"
#include "autoswitch/engine_state.h"
#include "autoswitch/engine_worker.h"
#include "autoswitch/focus_probe.h"
#include "autoswitch/held_keys.h"
#include "autoswitch/manual_conversion.h"
#include "autoswitch/modifier_release.h"
#include "autoswitch/retyper.h"
#include "autoswitch/word_buffer.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "input/alt_menu_guard.h"
#include "input/held_modifiers.h"
#include "input/key_event.h"
#include "input/typing_turns.h"
#include "input/user_held_keys.h"
#include "platform/input_ports.h"

namespace velutrin::autoswitch {

struct EnginePorts {
  platform::InputPorts input;
  Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  const Dictionaries& dictionaries;
  ModifierRelease& modifiers;
  EngineLog& log;
  // Records a usage-statistics event; never waits.
  std::function<void(std::string_view)> track_event;
  // The learn-word question after manual conversions (double Shift).
  LearnWordPorts learn_word;
};

class AutoswitchEngine final : public input::TypingTurns {
 public:
  explicit AutoswitchEngine(EnginePorts ports);
  AutoswitchEngine(const AutoswitchEngine&) = delete;
  AutoswitchEngine& operator=(const AutoswitchEngine&) = delete;

  // The keyboard hook's record of the keys the user holds; null when the
  // hook goes. Without it no modifier is pressed again after a re-typing.
  void read_user_held_keys(const input::UserHeldKeys* record) { user_held_.store(record); }

  // The program's typing that is not a re-typing (a paste, a remapped
  // shortcut) takes its turn here, on the thread that types it: a word a
  // delimiter has just ended is judged first, a re-typing decided or running
  // is typed first, and the user's keys typed meanwhile wait and follow in
  // their order. When it typed more than modifiers the text at the caret
  // has changed, so the word being typed is forgotten as after a click.
  void type_in_turn(const std::function<bool()>& typing) override;
  [[nodiscard]] std::optional<std::uint64_t> ask_for_turn_at_replayed_key() override {
    return held_.ask_for_turn_at_replayed_key();
  }
  void type_in_asked_turn(std::uint64_t ticket, const std::function<bool()>& typing) override;
  void give_up_turn(std::uint64_t ticket) override;

  // The hold-back step of the keyboard hook, for every key message that is
  // not the program's own input: true when the key is held back (swallowed)
  // until the running re-typing has ended and the keys before it are replayed.
  bool hold_back(const input::KeyEvent& event);
  // The hook's other hold (the keys after a remapped shortcut) took one of
  // the keys the engine sent again: the engine no longer waits for it.
  void replayed_key_taken(const input::KeyEvent& event) {
    if (event.injected && held_.taken_elsewhere(event)) (void)worker_.post_deferred([this] { release_held_keys(false); });
  }
  // One key event from the keyboard hook; true when the hook must swallow it.
  // `held` are the modifiers the hook read for this event.
  bool process_key_event(const input::KeyEvent& event, const input::HeldModifiers& held, bool voice_chord_held);
  // The same for a caller that has not read the modifiers: read here, once.
  bool process_key_event(const input::KeyEvent& event, bool voice_chord_held);
  // The two calls above queue the worker's jobs without waking it, so the
  // worker never takes the processor while a key waits for the callback:
  // the caller wakes it once its callback has returned.
  [[nodiscard]] bool worker_wake_due() const { return worker_.wake_due(); }
  void wake_worker() { worker_.wake_if_due(); }

  [[nodiscard]] std::size_t held_key_count() const { return held_.size(); }
  // Input went by that no hook saw: a modifier held back with the user's
  // keys may have been let go of meanwhile, and is let go of at the replay.
  void close_held_modifiers(std::span<const platform::VirtualKey> pressed_after) {
    held_.close_held_modifiers(pressed_after);
  }

  // Settings: the hook's engine switch, and the rest as one snapshot.
  void set_hook_enabled(bool enabled);
  void apply_settings(EngineSettings settings);
  [[nodiscard]] std::shared_ptr<const EngineSettings> settings() const { return settings_.load(); }

  // Forgets the word, the pending delimiter, the last commit and a first Shift tap.
  void clear_typing_buffer();
  // Also forgets the suppression, the prompt flag and the held key-downs.
  void reset_session_state();
  void clear_pending_delimiter();

  void record_last_commit(CommitRecord record);
  [[nodiscard]] LastCommitInfo last_commit() const;
  void set_suppression(SuppressionRecord record);
  [[nodiscard]] std::string current_word() const;
  // A re-typing runs, or the keys held during one are still on their way back.
  [[nodiscard]] bool replacement_active() const { return held_.active(); }
  // The engine learnt that the system drops the keys we inject into this
  // window (an elevated program, or one that refused them before). Any thread.
  [[nodiscard]] bool refuses_our_keys(platform::Hwnd window) const;
  void set_dictionary_prompt_active(bool active) { dictionary_prompt_active_.store(active); }
  // True for the one caller that may open the learn-word box now.
  [[nodiscard]] bool claim_dictionary_prompt() { return !dictionary_prompt_active_.exchange(true); }
  [[nodiscard]] bool dictionary_prompt_active() const { return dictionary_prompt_active_.load(); }
  [[nodiscard]] bool shift_action_pending() const { return shift_action_pending_.load(); }
  void finish_double_shift_action() { shift_action_pending_.store(false); }
  // No flag raised, no word or delimiter pending, and no key for `quiet`.
  [[nodiscard]] bool typing_idle(Millis quiet) const;
  // After the word being typed was converted by hand: it is no longer what
  // precedes the caret. Letters typed since stay, as the start of the next word.
  void forget_converted_word(const std::u32string& word);
  // The word now on screen, which replaced `alt`, is not switched back at once.
  void suppress_auto_switch_for_word(std::string_view text, std::string_view alt);
  [[nodiscard]] std::optional<SuppressionRecord> suppression() const;
  [[nodiscard]] bool hook_enabled() const { return hook_enabled_.load(); }
  // Copies only, under the word-buffer lock: the hook waits for it no longer
  // than for a key of its own.
  [[nodiscard]] EngineSnapshot snapshot() const;
  [[nodiscard]] Millis now() const { return ports_.clock.monotonic(); }

  // The page command: Russian becomes US English, any other layout Russian.
  void toggle_layout() { retyper_.toggle_layout(); }

  // Replacements for the user's own conversion, on the engine's worker; each
  // takes the one-at-a-time guard.
  bool guarded_replace_recent_word(const std::string& word, const std::string& converted,
                                   const std::string& delimiter, Language target, bool erase_delimiter);
  bool guarded_replace_current_word(const std::string& word, const std::string& converted, Language target);

 private:
  // A word taken for the commit with the delimiter that ended it.
  struct FinishedWord {
    std::u32string word;
    std::u32string delimiter;
    // The caret generation the word was taken in.
    std::uint64_t generation{0};
  };
  // Where the word was decided: a re-typing erases only while the caret is
  // still there.
  struct CaretPlace {
    FocusRecord focus;
    std::uint64_t generation{0};
  };
  enum class PendingMatch { same_key, other_key };

  // What became of a finished word.
  enum class CommitResult {
    left,              // nothing to re-type: the key that ended it goes on
    retyping,          // a re-typing is scheduled
    handed_to_worker,  // the worker decides; the key that ended it is held back
    judged_on_worker,  // the worker decides once it knows the window; the key that ended it goes on
  };
  // Whether the hook swallows the key that ended the word.
  [[nodiscard]] static bool swallows(CommitResult result) {
    return result == CommitResult::retyping || result == CommitResult::handed_to_worker;
  }

  bool key_down(const input::KeyEvent& event, const input::HeldModifiers& held);
  bool key_up(const input::KeyEvent& event, const input::HeldModifiers& held, bool voice_chord_held);
  void handle_shift_tap();
  void follow_focus();
  // On the worker, while the user types: another control of the same window
  // taking the caret ends the word as a window change does.
  void watch_focus();
  std::optional<FinishedWord> take_pending(platform::VirtualKey vk, PendingMatch match);
  void set_pending_delimiter(std::u32string text, platform::VirtualKey vk);
  // With typing_mutex_ held.
  void clear_pending_locked();
  // `trigger` is the key that ended the word, on the hook thread (null on
  // the worker); `hold_trigger` for Tab and Enter, which wait for the re-typing.
  CommitResult commit(const FinishedWord& finished, bool in_doc, const FocusRecord& focus,
                      const input::KeyEvent* trigger, bool hold_trigger = false);
  // The decision and its bookkeeping, without acting on it.
  CommitDecision decide(const FinishedWord& finished, bool in_doc, const FocusRecord& focus,
                        const ForegroundWindowInfo* window, bool hold_trigger);
  // The terminal test needs the foreground window's process, which the hook
  // thread never asks for: when the worker has not learnt it yet, the worker
  // decides, with the trigger and every later key held back meanwhile, where
  // may_hold_for_judgement allows it.
  bool hand_commit_to_worker(const FinishedWord& finished, bool in_doc, const FocusRecord& focus,
                             const input::KeyEvent& trigger, bool hold_trigger);
  void commit_on_worker(const FinishedWord& finished, bool in_doc, const FocusRecord& focus,
                        const input::KeyEvent& trigger, bool hold_trigger);
  // The same for a window not yet known to take our keys, without holding
  // anything: the word, its delimiter already in the document, is re-typed
  // only while no key was pressed since (`pressed`, the hold's count then).
  bool judge_on_worker(const FinishedWord& finished, const FocusRecord& focus);
  void judge_word_on_worker(const FinishedWord& finished, const FocusRecord& focus, std::uint64_t pressed);
  [[nodiscard]] static bool needs_window_details(const EngineSettings& settings, const FocusRecord& focus);
  // False for a window that drops the keys we inject (an elevated program,
  // or one that refused them before): nothing is held or re-typed there.
  [[nodiscard]] bool may_type_into(platform::Hwnd window, const ForegroundWindowInfo* info) const;
  void leave_window_alone(platform::Hwnd window);
  // The record of a word left as typed: the planned text is the other form.
  static void record_as_typed(CommitDecision& decision, const FinishedWord& finished, bool reversible_by_shift);
  // Drops the re-typing of a decision for such a window: the word stays as typed.
  void leave_as_typed_where_refused(CommitDecision& decision, const FinishedWord& finished, platform::Hwnd window,
                                    const ForegroundWindowInfo* info) const;
  void refresh_foreground_details(platform::Hwnd window);
  // Whether the system lets our keys into the window: its integrity level
  // only, which needs no slow look at the process's image, so the worker
  // learns it first when the foreground changes.
  void learn_whether_window_takes_our_keys(platform::Hwnd window);
  [[nodiscard]] bool takes_our_keys(platform::Hwnd window) const {
    return window != 0 && takes_our_keys_.load() == window && may_type_into(window, nullptr);
  }
  // Whether the key that ended a word may wait for the worker's judgement there.
  [[nodiscard]] bool may_hold_for_judgement(platform::Hwnd window, bool hold_trigger) const;
  // `hold`: the key that ended the word, swallowed by the hook and held.
  // `typed_by_retyping`: the re-typing types it itself (it goes back only
  // when the re-typing does not run).
  bool schedule(PlannedReplacement plan, bool beep, const CaretPlace& place, const input::KeyEvent* hold,
                bool typed_by_retyping);
  // On the worker: the re-typing, when the caret is still where the word was
  // decided, and the held keys sent back after it.
  void retype_and_release(const PlannedReplacement& plan, const CaretPlace& place, const input::KeyEvent* held_trigger,
                          bool typed_by_retyping);
  // On the worker, just before erasing: no click, caret key or focus move
  // since the word was decided.
  [[nodiscard]] bool caret_in_place(const CaretPlace& place);
  // The commit knows the foreground window already.
  void record_last_commit(CommitRecord record, platform::Hwnd foreground);
  bool run_replacement(const PlannedReplacement& plan, const CaretCheck& caret_in_place = {});
  template <class Operation>
  bool guarded(Operation operation);
  // Sends the held keys back; `retyping_ended` when the re-typing that held them has ended.
  void release_held_keys(bool retyping_ended);
  // The same once a re-typing or the program's typing in its turn has
  // ended, after the typed keys have passed the hooks.
  void release_after_own_typing();
  // Sends return mark `mark`, and stops waiting for it when it is lost.
  void send_return_mark(std::uint16_t mark);
  // The modifiers the re-typing let go of while the user held them go out
  // again first, so the held keys reach the application as they were typed.
  void press_released_modifiers_again();
  // After a turn of the program's typing (a paste, a remap's shortcut),
  // which lets go of every modifier: a Shift or Ctrl the user still holds is
  // pressed again, so the keys the user types next get it, however slowly
  // the keyboard repeats or whether it repeats at all. Alt and Win are not:
  // the user's own key-up after a press of the program's would open a menu,
  // and the remaps ask the record, not the system, whether Alt is held.
  // Taken before the turn types: the Shift and Ctrl keys the user holds.
  [[nodiscard]] std::vector<platform::VirtualKey> modifiers_to_press_again() const;
  void press_held_modifiers_again_after_turn(const std::vector<platform::VirtualKey>& held);
  // The modifier key the re-typing let go of is still held by the user, as
  // the hook's record says; a key the program pressed itself never is.
  [[nodiscard]] bool user_still_holds(platform::VirtualKey key) const;
  // On the worker: the word ended by a delimiter that waits for its 30 ms
  // commit is judged now.
  void commit_pending_now();
  // The same from any thread, waiting for the worker.
  void judge_pending_word();
  // Claims the held-keys guard for the program's typing, waiting while a
  // re-typing is decided or runs and while held keys are on their way;
  // false when they did not settle in time.
  bool wait_for_typing_turn(std::optional<std::uint64_t> asked = std::nullopt);
  void type_in_turn_of(std::optional<std::uint64_t> asked, const std::function<bool()>& typing);
  void reset_last_commit();
  // Something was typed after the last word's delimiter: a revert would
  // erase it, so the last commit is no longer reversible.
  void close_revert_window();
  void schedule_log_refresh();
  // A trace line from the hook thread, written by the worker.
  void trace_off_hook(std::string_view category, std::string line);
  void write_off_hook(std::vector<EngineLogLine> lines);

  EnginePorts ports_;
  // The re-typing lets go of the modifiers through this, so the ones the
  // user holds can be pressed again when it ends.
  RememberingModifierRelease modifiers_;
  FocusProbe probe_;
  Retyper retyper_;
  HeldKeys held_;
  // Keeps the menu closed over the held keys sent again, call after call.
  input::AltMenuGuard menu_guard_;

  std::atomic<std::shared_ptr<const EngineSettings>> settings_{std::make_shared<const EngineSettings>()};
  std::atomic<bool> hook_enabled_{true};
  std::atomic<bool> dictionary_prompt_active_{false};
  std::atomic<bool> shift_action_pending_{false};
  std::atomic<bool> shift_combined_with_key_{false};
  std::atomic<Millis::rep> last_key_event_at_{0};

  // Only the keyboard-hook thread touches these.
  FocusRecord focus_;
  platform::Hwnd last_foreground_{0};

  // The focus watch runs on the worker while keys come; the hook starts it
  // again after a quiet spell. When it saw the caret move to another
  // control, the hook reads the focus target again.
  std::atomic<bool> focus_watch_running_{false};
  std::atomic<bool> focus_target_stale_{false};
  // Only the worker touches this: where the caret was at the last look.
  struct WatchedFocus {
    platform::Hwnd foreground{0};
    platform::Hwnd control{0};
  };
  std::optional<WatchedFocus> watched_focus_;

  // The foreground window's title and process, found on the worker.
  struct ForegroundDetails {
    platform::Hwnd window{0};
    ForegroundWindowInfo info;
  };
  std::atomic<std::shared_ptr<const ForegroundDetails>> details_{std::make_shared<const ForegroundDetails>()};

  // The word and the pending delimiter change together.
  mutable std::mutex typing_mutex_;
  WordBuffer word_;
  // Counts the times the caret may have moved away from the word (a click,
  // a caret key, a focus change): changed and read with typing_mutex_ held.
  std::uint64_t caret_generation_{0};
  std::u32string pending_text_;
  platform::VirtualKey pending_vk_{0};
  // Where the caret was when the pending delimiter was typed.
  FocusRecord pending_focus_;

  mutable std::mutex commit_mutex_;
  LastCommitInfo last_commit_;
  // Mirrors last_commit_.record.reversible_by_shift, written with
  // commit_mutex_ held, so most keys need not take the lock to close it.
  std::atomic<bool> revert_window_open_{false};
  // The key that ended a word the worker judged and left: when it comes back
  // from the replay it is that word's own delimiter, not text after it.
  std::atomic<platform::VirtualKey> returning_delimiter_{0};
  // The last foreground window the worker found to take our keys.
  std::atomic<platform::Hwnd> takes_our_keys_{0};

  mutable std::mutex shift_mutex_;
  ShiftTapState shift_;

  // The last windows that refused our injected keys.
  mutable std::mutex refusing_mutex_;
  std::array<platform::Hwnd, 8> refusing_windows_{};
  std::size_t next_refusing_slot_{0};

  mutable std::mutex suppression_mutex_;
  std::optional<SuppressionRecord> suppression_;

  std::atomic<const input::UserHeldKeys*> user_held_{nullptr};

  ManualConversion manual_;
  // Last, so it stops before anything its jobs use goes away.
  EngineWorker worker_;
};

}  // namespace velutrin::autoswitch

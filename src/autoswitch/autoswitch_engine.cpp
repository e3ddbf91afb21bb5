#include "autoswitch/autoswitch_engine.h"

#include "input/own_input_markers.h"
#include "autoswitch/key_translation.h"
#include "input/modifier_keys.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

namespace vk = platform::vk;

constexpr std::size_t kWordLimit = 32;
constexpr Millis kPendingCommitDelay{30};
constexpr Millis kDoubleShiftWindow{650};
constexpr Millis kShiftTapExpiry{660};
// Key-ups are never dropped from a full queue: a lost key-up would leave its
// key logically down in the application. This bounds them all the same.
constexpr std::size_t kDeferredKeyHardLimit = 2 * kDeferredKeyLimit;
constexpr std::uint32_t kInformationBeep = 0x40;

// The keys whose key-down does not end a Shift tap or a pending delimiter.
// Left and right Ctrl are not among them.
bool in_engine_modifier_set(platform::VirtualKey key) {
  switch (key) {
    case 16: case 17: case 18: case 160: case 161: case 164: case 165: case 91: case 92: return true;
    default: return false;
  }
}

bool is_shift_key(platform::VirtualKey key) { return key == vk::shift || key == vk::lshift || key == vk::rshift; }

}  // namespace

AutoswitchEngine::AutoswitchEngine(EnginePorts ports)
    : ports_(std::move(ports)),
      focus_(ports_.input.windows, ports_.input.layouts),
      retyper_(RetyperPorts{ports_.input.injection, ports_.input.layouts, ports_.input.windows, ports_.input.messages,
                            ports_.sleeper, ports_.modifiers, ports_.log}),
      last_key_event_at_(ports_.clock.monotonic().count()) {}

bool AutoswitchEngine::spawn(std::function<void()> body) {
  Result<Thread> thread = ports_.spawner.spawn(ThreadOptions{}, std::move(body));
  if (!thread) return false;
  thread->detach();
  return true;
}

bool AutoswitchEngine::process_key_event(platform::VirtualKey key, std::uint16_t scan, std::uint32_t message,
                                         std::uint32_t flags, std::uint64_t extra_info, bool voice_chord_held) {
  if (!hook_enabled_.load()) return false;
  if ((flags & platform::llkhf::injected) != 0 && extra_info == std::uint64_t{input::AUTOSWITCH_INPUT_MARKER}) return false;
  if (dictionary_prompt_active_.load()) return false;
  last_key_event_at_.store(ports_.clock.monotonic().count());
  note_focus();
  if (is_key_down_message(message)) return key_down(key, scan, message, flags);
  if (is_key_up_message(message)) key_up(key, voice_chord_held);
  return false;
}

void AutoswitchEngine::note_focus() {
  const platform::Hwnd foreground = ports_.input.windows.foreground_window();
  if (foreground == 0) return;
  const platform::Hwnd previous = last_foreground_window_.exchange(foreground);
  if (previous != 0 && previous != foreground) {
    if (ports_.log.enabled()) ports_.log.trace("focus", "foreground changed (buffer cleared)");
    clear_typing_buffer();
  }
}

bool AutoswitchEngine::key_down(platform::VirtualKey key, std::uint16_t scan, std::uint32_t message,
                                std::uint32_t flags) {
  platform::KeyState& keys = ports_.input.key_state;
  if ((keys.is_down(vk::shift) || keys.is_down(vk::lshift) || keys.is_down(vk::rshift)) &&
      !in_engine_modifier_set(key)) {
    shift_combined_with_key_.store(true);
    const std::lock_guard lock(shift_mutex_);
    ++shift_.generation;
    shift_.first_tap_at.reset();
  }

  // Another key ends a pending delimiter. The key itself still counts: with
  // fast typing it is the first letter of the next word.
  if (!in_engine_modifier_set(key)) {
    std::u32string pending;
    {
      const std::lock_guard lock(pending_mutex_);
      if (pending_vk_ != 0 && pending_vk_ != key && !pending_text_.empty()) {
        pending = std::move(pending_text_);
        pending_text_.clear();
        pending_vk_ = 0;
      }
    }
    if (!pending.empty()) commit_pending(std::move(pending));
  }

  // Chords with Ctrl, Alt or Win edit the text or move the caret (paste,
  // undo, word delete): the word being typed is no longer what precedes the caret.
  if (keys.is_down(vk::control) || keys.is_down(vk::menu) || keys.is_down(vk::lwin) || keys.is_down(vk::rwin)) {
    if (!input::is_modifier_key(key)) clear_typing_buffer();
    return false;
  }

  if (key == vk::tab || key == vk::enter) {
    bool has_word = false;
    {
      const std::lock_guard lock(word_mutex_);
      has_word = !word_.empty();
    }
    if (has_word) {
      queue_deferred_key_event(key, scan, message, flags);
      (void)take_pending_delimiter();
      if (commit_word("", true)) return true;
      // Nothing is re-typed: the key goes on now. Passing it keeps its place
      // before keys the user has already typed after it, which a replay
      // injected from here would land behind.
      if (take_only_deferred_key(key, message)) return false;
      replay_deferred_keys();
      return true;
    }
  }

  switch (key) {
    case vk::back: {
      (void)take_pending_delimiter();
      const std::lock_guard lock(word_mutex_);
      if (!word_.empty()) word_.pop_back();
      const std::lock_guard commit_lock(commit_mutex_);
      last_commit_ = {};
      return false;
    }
    case vk::escape: {
      (void)take_pending_delimiter();
      const std::lock_guard lock(word_mutex_);
      word_.clear();
      return false;
    }
    case vk::prior: case vk::next: case vk::end: case vk::home: case vk::left: case vk::up: case vk::right:
    case vk::down: case vk::del: {
      (void)take_pending_delimiter();
      {
        const std::lock_guard lock(word_mutex_);
        word_.clear();
      }
      reset_last_commit();
      return false;
    }
    default:
      break;
  }

  const std::u32string text = translate_key(key, scan, keys, ports_.input.layouts, focus_);
  if (text.empty()) return false;
  if (text.size() == 1) {
    const char32_t c = text[0];
    bool word_empty = false;
    {
      const std::lock_guard lock(word_mutex_);
      word_empty = word_.empty();
    }
    if (is_word_char(c, !word_empty)) {
      (void)take_pending_delimiter();
      append_to_word(c);
      return false;
    }
    if (word_empty) {
      set_pending_delimiter(text, key);
      return false;
    }
    (void)take_pending_delimiter();
    return commit_word(utf32_to_utf8(text), false);
  }
  set_pending_delimiter(text, key);
  return false;
}

void AutoswitchEngine::key_up(platform::VirtualKey key, bool voice_chord_held) {
  if (is_shift_key(key)) {
    platform::KeyState& keys = ports_.input.key_state;
    const bool combined = shift_combined_with_key_.exchange(false);
    if (!combined && !voice_chord_held && settings_.load()->auto_layout_switch && !keys.is_down(vk::control) &&
        !keys.is_down(vk::menu) && !keys.is_down(vk::lwin) && !keys.is_down(vk::rwin)) {
      handle_shift_tap();
    }
  }
  std::u32string pending;
  {
    const std::lock_guard lock(pending_mutex_);
    if (pending_vk_ != 0 && pending_vk_ == key && !pending_text_.empty()) {
      pending = std::move(pending_text_);
      pending_text_.clear();
      pending_vk_ = 0;
    }
  }
  if (!pending.empty()) commit_pending(std::move(pending));
}

void AutoswitchEngine::handle_shift_tap() {
  const Millis now = ports_.clock.monotonic();
  const auto within = [&](Millis then) { return std::max(now - then, Millis(0)) <= kDoubleShiftWindow; };
  bool double_tap = false;
  std::optional<std::uint64_t> expire_generation;
  {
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
      expire_generation = ++shift_.generation;
    }
  }
  if (double_tap && !shift_action_pending_.exchange(true)) {
    if (!ports_.double_shift_action || !spawn(ports_.double_shift_action)) shift_action_pending_.store(false);
  }
  if (expire_generation) {
    (void)spawn([this, generation = *expire_generation] {
      ports_.sleeper.sleep_for(kShiftTapExpiry);
      const std::lock_guard lock(shift_mutex_);
      if (shift_.generation == generation) shift_.first_tap_at.reset();
    });
  }
}

void AutoswitchEngine::append_to_word(char32_t c) {
  const std::lock_guard lock(word_mutex_);
  word_.push_back(c);
  if (word_.size() > kWordLimit) word_.erase(0, word_.size() - kWordLimit);
}

std::u32string AutoswitchEngine::take_pending_delimiter() {
  const std::lock_guard lock(pending_mutex_);
  std::u32string text = std::move(pending_text_);
  pending_text_.clear();
  pending_vk_ = 0;
  return text;
}

void AutoswitchEngine::set_pending_delimiter(std::u32string text, platform::VirtualKey key) {
  {
    const std::lock_guard lock(pending_mutex_);
    pending_text_ = std::move(text);
    pending_vk_ = key;
  }
  start_pending_commit_timer(key);
}

void AutoswitchEngine::start_pending_commit_timer(platform::VirtualKey key) {
  // Without the timer the delimiter is still committed by its key-up or the next key.
  (void)spawn([this, key] {
    ports_.sleeper.sleep_for(kPendingCommitDelay);
    std::u32string pending;
    {
      const std::lock_guard lock(pending_mutex_);
      if (pending_vk_ != key || pending_text_.empty()) return;
      pending = std::move(pending_text_);
      pending_text_.clear();
      pending_vk_ = 0;
    }
    commit_pending(std::move(pending));
  });
}

void AutoswitchEngine::commit_pending(std::u32string text) {
  (void)commit_word(utf32_to_utf8(text), true);
  const std::lock_guard lock(word_mutex_);
  word_.clear();
}

bool AutoswitchEngine::commit_word(std::string delimiter, bool in_doc) {
  std::u32string word;
  {
    const std::lock_guard lock(word_mutex_);
    word.swap(word_);
  }
  if (word.empty()) return false;

  const std::shared_ptr<const EngineSettings> settings = settings_.load();
  const std::shared_ptr<const DictionarySnapshot> dictionaries = ports_.dictionaries.snapshot();
  CommitInputs inputs;
  inputs.word = utf32_to_utf8(word);
  inputs.delimiter = std::move(delimiter);
  inputs.in_doc = in_doc;
  inputs.settings = settings.get();
  inputs.dictionaries = dictionaries.get();
  inputs.foreground_window = focus_.foreground_window();
  if (settings->skip_terminals) inputs.foreground = focus_.foreground_info();
  inputs.focus_language = focus_.focus_layout_language();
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
    ports_.log.trace("commit", "outcome=" + std::to_string(static_cast<int>(decision.outcome)) +
                                   " length=" + std::to_string(word.size()));
  }

  bool scheduled = false;
  if (decision.replacement) {
    scheduled = schedule(*decision.replacement, decision.count_switch);
    if (!scheduled) {
      // Nothing was re-typed: the document still holds the word as typed.
      const CommitRecord& planned = decision.record;
      decision.record = CommitRecord{inputs.word, planned.text, planned.alt_lang, planned.lang, inputs.delimiter,
                                     decision.outcome == CommitOutcome::replaced};
    }
  }
  record_last_commit(std::move(decision.record));
  if (scheduled && decision.count_switch && ports_.track_event) ports_.track_event("layout_switch_success");
  return scheduled;
}

bool AutoswitchEngine::schedule(const PlannedReplacement& plan, bool beep) {
  // The guard is taken here, on the thread that decides, so keys typed before
  // the worker starts are held back too and never erased with the word.
  if (replacement_active_.exchange(true)) {
    if (ports_.log.enabled()) ports_.log.trace("replace", "skipped: replacement already active");
    return false;
  }
  clear_pending_delimiter();
  const bool started = spawn([this, plan, beep] {
    if (beep) (void)ports_.input.message_boxes.message_beep(kInformationBeep);
    bool done = false;
    try {
      done = run_replacement(plan);
    } catch (...) {
      ports_.log.error("replacement", "panic during text injection");
    }
    (void)done;
    release_claim_and_replay();
  });
  if (!started) {
    release_claim_and_replay();
    return false;
  }
  return true;
}

bool AutoswitchEngine::run_replacement(const PlannedReplacement& plan) {
  if (plan.kind == PlannedReplacement::Kind::recent_word) {
    return retyper_.replace_recent_word(plan.word, plan.replacement, plan.delimiter, plan.language,
                                        plan.erase_delimiter);
  }
  return retyper_.replace_exact_text(plan.word, plan.replacement, plan.language, plan.use_unicode, plan.erase_count);
}

void AutoswitchEngine::release_claim_and_replay() {
  replacement_active_.store(false);
  replay_deferred_keys();
}

bool AutoswitchEngine::guarded_replace_recent_word(const std::string& word, const std::string& converted,
                                                   const std::string& delimiter, Language target,
                                                   bool erase_delimiter) {
  if (replacement_active_.exchange(true)) return false;
  bool done = false;
  try {
    done = retyper_.replace_recent_word(word, converted, delimiter, target, erase_delimiter);
  } catch (...) {
    ports_.log.error("replacement", "panic during text injection");
  }
  release_claim_and_replay();
  return done;
}

bool AutoswitchEngine::guarded_replace_current_word(const std::string& word, const std::string& converted,
                                                    Language target) {
  if (replacement_active_.exchange(true)) return false;
  bool done = false;
  try {
    done = retyper_.replace_current_word(word, converted, target);
  } catch (...) {
    ports_.log.error("replacement", "panic during text injection");
  }
  release_claim_and_replay();
  return done;
}

void AutoswitchEngine::queue_deferred_key_event(platform::VirtualKey key, std::uint16_t scan, std::uint32_t message,
                                                std::uint32_t hook_flags) {
  if (!is_key_down_message(message) && !is_key_up_message(message)) return;
  const std::lock_guard lock(deferred_mutex_);
  const std::size_t limit = is_key_up_message(message) ? kDeferredKeyHardLimit : kDeferredKeyLimit;
  if (deferred_.size() >= limit) return;
  deferred_.push_back({message, key, scan, (hook_flags & platform::llkhf::extended) != 0});
}

bool AutoswitchEngine::take_only_deferred_key(platform::VirtualKey key, std::uint32_t message) {
  const std::lock_guard lock(deferred_mutex_);
  if (deferred_.size() != 1 || deferred_.front().vk != key || deferred_.front().message != message) return false;
  deferred_.clear();
  return true;
}

std::size_t AutoswitchEngine::deferred_key_count() const {
  const std::lock_guard lock(deferred_mutex_);
  return deferred_.size();
}

void AutoswitchEngine::replay_deferred_keys() {
  std::vector<DeferredKeyMessage> queued;
  {
    const std::lock_guard lock(deferred_mutex_);
    queued.swap(deferred_);
  }
  if (queued.empty()) return;
  std::vector<platform::KeyEvent> events;
  events.reserve(queued.size());
  for (const DeferredKeyMessage& key : queued) {
    std::uint32_t flags = is_key_up_message(key.message) ? platform::keyeventf::keyup : 0;
    if (key.extended) flags |= platform::keyeventf::extendedkey;
    // No marker: the replayed keys are the user's and go through the hooks as typed.
    events.push_back(platform::KeyEvent{key.vk, key.scan, flags, 0, 0});
  }
  (void)retyper_.send_input_batch("deferred-replay", events);
}

void AutoswitchEngine::set_hook_enabled(bool enabled) {
  hook_enabled_.store(enabled);
  if (enabled) return;
  (void)take_pending_delimiter();
  {
    const std::lock_guard lock(word_mutex_);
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
    const std::lock_guard lock(word_mutex_);
    word_.clear();
  }
  (void)take_pending_delimiter();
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
  // Held-back key-downs are dropped; their key-ups still go out, or the keys
  // would stay down in the application. A running re-typing owns the guard
  // and replays them itself when it ends.
  {
    const std::lock_guard lock(deferred_mutex_);
    std::erase_if(deferred_, [](const DeferredKeyMessage& key) { return !is_key_up_message(key.message); });
  }
  if (!replacement_active_.load()) replay_deferred_keys();
}

void AutoswitchEngine::clear_pending_delimiter() {
  (void)take_pending_delimiter();
  shift_combined_with_key_.store(false);
  const std::lock_guard lock(shift_mutex_);
  shift_.first_tap_at.reset();
  ++shift_.generation;
}

void AutoswitchEngine::reset_last_commit() {
  const std::lock_guard lock(commit_mutex_);
  last_commit_ = {};
}

void AutoswitchEngine::record_last_commit(CommitRecord record) {
  LastCommitInfo info{std::move(record), ports_.clock.monotonic(), ports_.input.windows.foreground_window()};
  const std::lock_guard lock(commit_mutex_);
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

std::string AutoswitchEngine::current_word() const {
  const std::lock_guard lock(word_mutex_);
  return utf32_to_utf8(word_);
}

}  // namespace velutrin::autoswitch

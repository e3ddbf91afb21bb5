#include "autoswitch/held_keys.h"

#include <algorithm>
#include <utility>

#include "input/modifier_keys.h"

namespace velutrin::autoswitch {
namespace {

// Key-ups are never dropped from a full queue: a lost key-up would leave its
// key logically down in the application. This bounds them all the same.
constexpr std::size_t kKeyUpLimit = 2 * kDeferredKeyLimit;

// Only another hold's return mark passes: it waits for nothing of this one
// (and a key-up of that key, which no keyboard has, sent again with this
// hold's marker would read as this hold's own mark). Every other key waits
// in the order it came, the user's (typed or sent again) and those other
// programs inject alike: an on-screen keyboard, a remote-control or macro
// tool types as the hardware does, and its Alt let through ahead of its
// held letter would reach the window alone and open the menu, the letter
// then typed plain.
bool must_hold(const input::KeyEvent& event) {
  return !(event.injected && event.key_up && event.vk == input::RETURN_MARK_KEY);
}

}  // namespace

platform::KeyEvent replay_event(const DeferredKeyMessage& key, std::uint64_t marker) {
  std::uint32_t flags = is_key_up_message(key.message) ? platform::keyeventf::keyup : 0U;
  if (key.vk == platform::vk::packet) return platform::KeyEvent{0, key.scan, flags | platform::keyeventf::unicode, 0, marker};
  if (key.extended) flags |= platform::keyeventf::extendedkey;
  return platform::KeyEvent{key.vk, key.scan, flags, 0, marker};
}

namespace {

platform::MouseEvent replay_click(const DeferredKeyMessage& click, std::uint64_t marker) {
  namespace wm = platform::wm;
  namespace mouseeventf = platform::mouseeventf;
  std::uint32_t flags = 0;
  std::uint32_t data = 0;
  switch (click.message) {
    case wm::lbuttondown: flags = mouseeventf::leftdown; break;
    case wm::lbuttonup: flags = mouseeventf::leftup; break;
    case wm::rbuttondown: flags = mouseeventf::rightdown; break;
    case wm::rbuttonup: flags = mouseeventf::rightup; break;
    case wm::mbuttondown: flags = mouseeventf::middledown; break;
    case wm::mbuttonup: flags = mouseeventf::middleup; break;
    case wm::xbuttondown: flags = mouseeventf::xdown; data = click.scan; break;
    case wm::xbuttonup: flags = mouseeventf::xup; data = click.scan; break;
    default: break;
  }
  return platform::MouseEvent{0, 0, data, flags, 0, marker};
}

}  // namespace

std::vector<platform::InputRecord> replay_records(std::span<const DeferredKeyMessage> held, std::uint64_t marker,
                                                  input::AltMenuGuard& guard) {
  std::vector<platform::InputRecord> records;
  records.reserve(held.size() + 2);
  std::vector<platform::KeyEvent> keys;
  const auto guarded_keys = [&] {
    for (const platform::KeyEvent& key : guard.keep_closed(keys)) records.emplace_back(key);
    keys.clear();
  };
  for (const DeferredKeyMessage& entry : held) {
    if (!is_button_message(entry.message)) {
      keys.push_back(replay_event(entry, marker));
      continue;
    }
    guarded_keys();
    records.emplace_back(replay_click(entry, marker));
  }
  guarded_keys();
  return records;
}

bool HeldKeys::take_locked(bool any_phase) {
  if (phase_ == HeldKeysPhase::retyping) {
    if (!turn_granted_) return false;
    turn_granted_ = false;
    return true;
  }
  if (!any_phase && phase_ != HeldKeysPhase::idle) return false;
  phase_ = HeldKeysPhase::retyping;
  return true;
}

bool HeldKeys::claim() {
  const std::lock_guard lock(mutex_);
  return take_locked(true);
}

std::uint64_t HeldKeys::ask_for_turn() {
  const std::lock_guard lock(mutex_);
  if (!turns_waiting_locked()) held_before_turn_ = returned_.size() + typed_.size();
  return turns_asked_++;
}

std::optional<std::uint64_t> HeldKeys::ask_for_turn_at_replayed_key() {
  const std::lock_guard lock(mutex_);
  if (phase_ != HeldKeysPhase::replaying || turns_waiting_locked()) return std::nullopt;
  held_before_turn_ = 0;
  turn_at_replayed_key_ = turns_asked_;
  return turns_asked_++;
}

TurnState HeldKeys::claim_turn(std::uint64_t ticket) {
  const std::lock_guard lock(mutex_);
  if (ticket != turns_served_) return TurnState::waiting;
  if (!std::exchange(turn_granted_, false) && phase_ != HeldKeysPhase::idle) return TurnState::next;
  phase_ = HeldKeysPhase::retyping;
  serve_next_locked();
  return TurnState::granted;
}

bool HeldKeys::withdraw_turn_request(std::uint64_t ticket) {
  const std::lock_guard lock(mutex_);
  if (ticket != turns_served_) {
    withdrawn_.push_back(ticket);
    return false;
  }
  const bool granted = std::exchange(turn_granted_, false);
  if (granted) phase_ = HeldKeysPhase::retyping;
  serve_next_locked();
  return granted;
}

void HeldKeys::serve_next_locked() {
  ++turns_served_;
  while (std::erase(withdrawn_, turns_served_) > 0) ++turns_served_;
  if (turn_at_replayed_key_ && *turn_at_replayed_key_ < turns_served_) turn_at_replayed_key_.reset();
  // The keys held from now on were typed after the turns still asked for
  // were: they wait for them.
  held_before_turn_ = 0;
}

void HeldKeys::grant_turn_locked() {
  turn_granted_ = true;
  held_before_turn_ = 0;
  phase_ = HeldKeysPhase::retyping;
}

bool HeldKeys::push_locked(std::vector<DeferredKeyMessage>& queue, const input::KeyEvent& event) {
  const std::size_t held = returned_.size() + typed_.size();
  if (held >= (event.key_up ? kKeyUpLimit : kDeferredKeyLimit)) return false;
  queue.push_back({event.message, event.vk, event.scan16(), event.extended()});
  return true;
}

bool HeldKeys::settle_locked() {
  if (turn_requested_locked() && held_before_turn_ == 0) {
    grant_turn_locked();
    return false;
  }
  if (empty_locked()) {
    phase_ = HeldKeysPhase::idle;
    return false;
  }
  if (release_requested_) return false;
  release_requested_ = true;
  return true;
}

std::uint16_t HeldKeys::new_return_mark() {
  const std::lock_guard lock(mutex_);
  awaited_mark_ = ++marks_sent_;
  return marks_sent_;
}

platform::KeyEvent HeldKeys::mark_event(std::uint16_t mark) const {
  return platform::KeyEvent{input::RETURN_MARK_KEY, mark, platform::keyeventf::keyup, 0, replay_marker_};
}

bool HeldKeys::give_up_mark(std::uint16_t mark) {
  const std::lock_guard lock(mutex_);
  return mark_passed_locked(mark);
}

bool HeldKeys::mark_passed_locked(std::uint16_t mark) {
  // A later mark says the earlier ones are past too.
  const auto after = [](std::uint16_t a, std::uint16_t b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)) > 0;
  };
  if (after(mark, marks_seen_)) marks_seen_ = mark;
  if (awaited_mark_ && !after(*awaited_mark_, marks_seen_)) awaited_mark_.reset();
  // Everything sent before the last mark has passed the hooks: a replayed
  // key not back by now was taken by another program's hook.
  if (marks_seen_ == marks_sent_) in_flight_ = 0;
  return waiting_locked() && !returning_locked() && settle_locked();
}

std::uint64_t HeldKeys::keys_pressed() const {
  const std::lock_guard lock(mutex_);
  return keys_pressed_;
}

bool HeldKeys::claim_if_no_key_since(std::uint64_t pressed) {
  const std::lock_guard lock(mutex_);
  return keys_pressed_ == pressed && take_locked(false);
}

HoldDecision HeldKeys::route(const input::KeyEvent& event) {
  const std::lock_guard lock(mutex_);
  // This hold's own mark goes no further; another hold's passes.
  if (is_return_mark(event)) return came_back(event) ? HoldDecision{true, mark_passed_locked(event.scan16())} : HoldDecision{};
  // Held here behind them, a later hold's keys would land after keys typed
  // after them.
  if (event.injected && event.extra_info == later_hold_marker_) return {};
  if (event.key_down && !input::is_modifier_key(event.vk)) ++keys_pressed_;
  const bool own = came_back(event);
  const bool returned = own && in_flight_ > 0;
  if (returned) --in_flight_;
  switch (phase_) {
    case HeldKeysPhase::idle:
      return {};
    case HeldKeysPhase::retyping:
    case HeldKeysPhase::draining: {
      const bool due = phase_ == HeldKeysPhase::draining && returned && !returning_locked();
      if (!must_hold(event)) return {false, due && settle_locked()};
      // A full queue swallows the key: it is lost, but never reordered.
      // A key sent again before the turn was asked for was typed before it.
      if (push_locked(own ? returned_ : typed_, event) && own && turn_requested_locked()) ++held_before_turn_;
      return {true, due && settle_locked()};
    }
    case HeldKeysPhase::replaying:
      if (own && turn_at_replayed_key_) {
        // Typed after the key that started the turn's typing: held again,
        // ahead of the keys typed since the replay went out.
        (void)push_locked(returned_, event);
        return {true, returned && !returning_locked() && settle_locked()};
      }
      if (own) return {false, returned && !returning_locked() && settle_locked()};
      if (!must_hold(event)) return {};
      (void)push_locked(typed_, event);
      return {true, !returning_locked() && settle_locked()};
  }
  return {};
}

bool HeldKeys::taken_elsewhere(const input::KeyEvent& event) {
  if (!came_back(event)) return false;
  const std::lock_guard lock(mutex_);
  if (in_flight_ == 0) return false;
  --in_flight_;
  if (returning_locked() || !waiting_locked()) return false;
  return settle_locked();
}

void HeldKeys::hold_claimed(const input::KeyEvent& event) {
  const std::lock_guard lock(mutex_);
  std::vector<DeferredKeyMessage>& queue = came_back(event) ? returned_ : typed_;
  if (queue.size() >= kKeyUpLimit) return;
  queue.push_back({event.message, event.vk, event.scan16(), event.extended()});
  std::rotate(queue.begin(), queue.end() - 1, queue.end());
  if (turn_requested_locked()) ++held_before_turn_;
}

void HeldKeys::withdraw_claimed(const input::KeyEvent& event) {
  const std::lock_guard lock(mutex_);
  std::vector<DeferredKeyMessage>& queue = came_back(event) ? returned_ : typed_;
  if (queue.empty()) return;
  const DeferredKeyMessage& first = queue.front();
  if (first.message != event.message || first.vk != event.vk || first.scan != event.scan16()) return;
  queue.erase(queue.begin());
  if (held_before_turn_ > 0) --held_before_turn_;
}

ReplayBatch HeldKeys::take_for_replay(bool retyping_ended) {
  const std::lock_guard lock(mutex_);
  release_requested_ = false;
  ReplayBatch batch;
  if (phase_ == HeldKeysPhase::retyping && !retyping_ended) return batch;
  if (returning_locked() && (phase_ == HeldKeysPhase::retyping || phase_ == HeldKeysPhase::draining)) {
    phase_ = HeldKeysPhase::draining;
    return batch;
  }
  // While the program's typing waits for its turn, only the keys typed
  // before it asked go out; the rest wait for its typing.
  std::vector<DeferredKeyMessage> held;
  held.swap(returned_);
  held.insert(held.end(), typed_.begin(), typed_.end());
  typed_.clear();
  const std::size_t count = turn_requested_locked() ? std::min(held_before_turn_, held.size()) : held.size();
  held_before_turn_ = 0;
  batch.keys.assign(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
  typed_.assign(held.begin() + static_cast<std::ptrdiff_t>(count), held.end());
  if (batch.keys.empty()) {
    if (returning_locked()) {
      phase_ = HeldKeysPhase::replaying;
    } else if (turn_requested_locked()) {
      grant_turn_locked();
    } else {
      phase_ = HeldKeysPhase::idle;
    }
    return batch;
  }
  phase_ = HeldKeysPhase::replaying;
  in_flight_ += batch.keys.size();
  batch.serial = ++serial_;
  batch.mark = ++marks_sent_;
  return batch;
}

bool HeldKeys::waiting_locked() const {
  return phase_ == HeldKeysPhase::replaying || phase_ == HeldKeysPhase::draining;
}

bool HeldKeys::unsent(std::uint64_t serial, std::size_t count) {
  const std::lock_guard lock(mutex_);
  in_flight_ -= std::min(count, in_flight_);
  if (serial != serial_ || !waiting_locked() || returning_locked()) return false;
  return settle_locked();
}


void HeldKeys::close_held_modifiers(std::span<const platform::VirtualKey> pressed_after) {
  const std::lock_guard lock(mutex_);
  // A held modifier key-down without its key-up, where it stands in the
  // queues (its repeats too), and whether a key was typed under it.
  struct Open {
    DeferredKeyMessage down;
    std::vector<std::pair<std::vector<DeferredKeyMessage>*, std::size_t>> at;
    bool typed_under{false};
  };
  std::vector<Open> open;
  for (std::vector<DeferredKeyMessage>* queue : {&returned_, &typed_}) {
    for (std::size_t i = 0; i < queue->size(); ++i) {
      const DeferredKeyMessage& key = (*queue)[i];
      if (!input::is_modifier_key(key.vk)) {
        for (Open& held : open) held.typed_under = true;
        continue;
      }
      if (std::ranges::find(pressed_after, key.vk) != pressed_after.end()) continue;
      const auto same = std::ranges::find_if(open, [&](const Open& held) { return held.down.vk == key.vk; });
      if (!is_key_down_message(key.message)) {
        if (same != open.end()) open.erase(same);
        continue;
      }
      if (same == open.end()) {
        open.push_back({key, {{queue, i}}, false});
      } else {
        same->at.emplace_back(queue, i);
      }
    }
  }
  std::vector<std::pair<std::vector<DeferredKeyMessage>*, std::size_t>> dropped;
  for (const Open& held : open) {
    if (!held.typed_under) {
      // Pressed and let go with nothing under it is a tap of the key, and a
      // tap of Alt or Win opens a menu: the press goes instead.
      dropped.insert(dropped.end(), held.at.begin(), held.at.end());
      continue;
    }
    DeferredKeyMessage up = held.down;
    up.message = up.message == platform::wm::syskeydown ? platform::wm::syskeyup : platform::wm::keyup;
    typed_.push_back(up);
  }
  // From the back, so the places still to go stay where they were.
  std::ranges::sort(dropped, [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [queue, index] : dropped) queue->erase(queue->begin() + static_cast<std::ptrdiff_t>(index));
  held_before_turn_ = std::min(held_before_turn_, returned_.size() + typed_.size());
}

void HeldKeys::drop_key_downs() {
  const std::lock_guard lock(mutex_);
  const auto is_down = [](const DeferredKeyMessage& key) { return is_key_down_message(key.message); };
  std::erase_if(returned_, is_down);
  std::erase_if(typed_, is_down);
  held_before_turn_ = std::min(held_before_turn_, returned_.size() + typed_.size());
}

bool HeldKeys::active() const {
  const std::lock_guard lock(mutex_);
  return phase_ != HeldKeysPhase::idle;
}

HeldKeysPhase HeldKeys::phase() const {
  const std::lock_guard lock(mutex_);
  return phase_;
}

std::size_t HeldKeys::size() const {
  const std::lock_guard lock(mutex_);
  return returned_.size() + typed_.size();
}

}  // namespace velutrin::autoswitch

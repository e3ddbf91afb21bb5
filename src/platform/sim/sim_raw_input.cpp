// The raw-input side: injection, the hook chain, key state and hotkeys on the way to the focus window.
#include "platform/sim/sim_desktop_internal.h"

#include <algorithm>
#include <utility>

#include "common/utf.h"

namespace velutrin::sim {

using namespace detail;

// ---------------------------------------------------------------- injection

platform::SendInputResult SimDesktop::send_input(std::span<const platform::InputRecord> records) {
  // The lock is held to the end, so the records of one call enter raw_queue_ as one block, with no
  // other caller's events between them.
  const std::lock_guard lock(time_.mutex());
  const ThreadId caller = current_thread_locked().id;
  const auto count = static_cast<std::uint32_t>(records.size());
  platform::SendInputResult result{count, {}};
  // An elevated foreground window is checked first: it refuses the whole call and uses up none of
  // the limited calls counted below.
  const SimWindow* target = find_window_locked(foreground_);
  if (target && target->options_.elevated) {
    // A window of a higher integrity level refuses input from this one.
    result = {0, make_error(os_error::access_denied)};
  } else if (accept_limited_calls_ > 0) {
    // Each call uses up one limited call, even when it has too few records to reach the limit.
    // With accept_limit_ 2, a call of 5 records is accepted up to 2 with the error set, and a call
    // of 1 record passes whole.
    --accept_limited_calls_;
    if (accept_limit_ < count) result = {accept_limit_, make_error(accept_error_)};
  }
  // The log keeps all records handed in, with the accepted count beside them, so a refused or
  // shortened call shows up too.
  send_calls_.push_back({caller, std::vector<platform::InputRecord>(records.begin(), records.end()), result.accepted,
                         time_.now_locked()});
  for (std::uint32_t i = 0; i < result.accepted; ++i) {
    RawEvent event;
    event.injected = true;
    if (const auto* key = std::get_if<platform::KeyEvent>(&records[i])) {
      event.key = *key;
    } else {
      event.keyboard = false;
      event.mouse = std::get<platform::MouseEvent>(records[i]);
    }
    raw_queue_.push_back(event);
  }
  time_.notify_locked();
  return result;
}

// Copies the key state into atomics that can be read without the lock. It must follow each change
// of async_state_. The relaxed stores make each key consistent by itself, not the whole set as one
// snapshot.
void SimDesktop::publish_async_state_locked() {
  for (std::size_t key = 0; key < async_state_.size(); ++key) {
    async_view_[key].store(async_state_[key], std::memory_order_relaxed);
  }
}

// ---------------------------------------------------------------- raw input

void SimDesktop::raw_input_loop() {
  Lock lock(time_.mutex());
  const std::function<bool()> ready = [this] { return stopping_ || !raw_queue_.empty(); };
  for (;;) {
    // Idle is announced only here, after the previous event has been processed in full. raw_busy_
    // therefore stays true while a hook wait has let go of the lock, although the queue may
    // already be empty.
    if (raw_queue_.empty()) {
      raw_busy_ = false;
      raw_cv_.notify_all();
    }
    // Without a held key there is no deadline, and only a new event or the stop ends the wait.
    const std::optional<Millis> repeat_at = repeat_ ? std::optional<Millis>(repeat_->next) : std::nullopt;
    time_.block_until(lock, ready, repeat_at);
    if (stopping_) return;
    if (raw_queue_.empty()) {
      // A wake-up with an empty queue may come before the repeat is due. Then nothing is added and
      // the loop waits again.
      repeat_held_key_locked();
      if (raw_queue_.empty()) continue;
    }
    raw_busy_ = true;
    // The event is copied out, as the processing below can release the lock and other threads may
    // then change the queue.
    const RawEvent event = raw_queue_.front();
    raw_queue_.pop_front();
    last_input_tick_ = tick_locked();
    if (event.unseen) {
      unseen_counted_at_ = last_input_tick_;
      // Rounds the tick up to whole milliseconds: 15625 us gives (15625 + 999) / 1000 = 16 ms. A
      // tick of 0 counts as 1 ms.
      const Millis one_tick(timing_.tick_us != 0 ? (timing_.tick_us + 999U) / 1000U : 1U);
      // An unseen event cannot be told apart by its tick when a seen event carries the same one,
      // or when a late hook finished less than a tick ago. The branch below covers the reverse
      // order, a seen event following in the tick of an unseen one.
      unseen_indistinct_ = seen_counted_at_ == last_input_tick_ ||
                           (late_user_hook_done_at_ && time_.now_locked() - *late_user_hook_done_at_ < one_tick);
    } else {
      seen_counted_at_ = last_input_tick_;
      if (unseen_counted_at_ == last_input_tick_) unseen_indistinct_ = true;
    }
    if (event.keyboard) {
      process_key_locked(lock, event);
    } else {
      process_mouse_locked(lock, event);
    }
  }
}

void SimDesktop::repeat_held_key_locked() {
  if (!repeat_ || time_.now_locked() < repeat_->next) return;
  enqueue_physical_key(repeat_->key, false);
  // The mark goes on the event just queued. It keeps process_key_locked from taking the repeat for
  // a new press and starting the long first delay again.
  raw_queue_.back().repeat = true;
  // Counted from now and not from the missed due time, so a late wake-up yields one repeat and no
  // burst to catch up.
  repeat_->next = time_.now_locked() + timing_.repeat_interval;
}

Millis SimDesktop::hook_lateness_locked() {
  if (timing_.late_share_percent <= 0 || timing_.late_max <= Millis(0)) return Millis(0);
  // The draw runs from 0 to 99, so a share of 25 makes the values 0 to 24 late, 25 in 100. With
  // lateness turned off the line above returns before any draw and leaves the random sequence
  // where it was.
  if (std::uniform_int_distribution<int>(0, 99)(lateness_random_) >= timing_.late_share_percent) return Millis(0);
  // The max keeps the range valid when late_min exceeds late_max; the result is then late_min each
  // time.
  return Millis(std::uniform_int_distribution<Millis::rep>(timing_.late_min.count(),
                                                           std::max(timing_.late_min, timing_.late_max).count())(
      lateness_random_));
}

void SimDesktop::process_key_locked(Lock& lock, const RawEvent& event) {
  const platform::KeyEvent& input = event.key;
  const bool up = (input.flags & keyeventf::keyup) != 0;
  const bool unicode = (input.flags & keyeventf::unicode) != 0;
  const bool extended = (input.flags & keyeventf::extendedkey) != 0;
  VirtualKey key = input.vk;
  if (unicode) {
    // A unicode record carries a UTF-16 unit in its scan field and no real key, so it takes no
    // part in key state, auto-repeat or hotkeys below.
    key = vk::packet;
  } else if ((input.flags & keyeventf::scancode) != 0) {
    // Extended keys get the 0xE0 prefix the mapping expects: scan 0x1D becomes 0xE01D. The layout
    // is that of the foreground window's thread, so one scan code can give different keys in
    // different windows.
    const std::uint32_t code = extended ? (0xE000U | input.scan) : input.scan;
    const SimWindow* window = find_window_locked(foreground_);
    key = static_cast<VirtualKey>(
        map_virtual_key(layout_of_thread_locked(window ? window->thread() : 0), code, platform::mapvk::vsc_to_vk_ex));
  }

  // Alt makes the system variants of the key messages, unless Ctrl is held.
  const bool alt = key_down(async_state_, vk::menu) || (!up && (key == vk::menu || key == vk::lmenu || key == vk::rmenu));
  const bool ctrl = key_down(async_state_, vk::control);
  // F10 is a system key even with Ctrl held, while for Alt combinations Ctrl turns the system
  // variant off.
  const bool system = (alt && !ctrl) || key == vk::f10 ||
                      (up && (key == vk::menu || key == vk::lmenu || key == vk::rmenu) && !ctrl);
  const std::uint32_t message = up ? (system ? wm::syskeyup : wm::keyup) : (system ? wm::syskeydown : wm::keydown);

  KeyboardHookEvent hook_event;
  hook_event.vk_code = key;
  hook_event.scan_code = input.scan;
  // The altdown flag comes from the state before this event: the first press of Alt does not carry
  // it, its release does.
  hook_event.flags = (extended ? llkhf::extended : 0U) | (event.injected ? llkhf::injected : 0U) |
                     (key_down(async_state_, vk::menu) ? llkhf::altdown : 0U) | (up ? llkhf::up : 0U);
  hook_event.time = input.time != 0 ? input.time : tick_locked();
  hook_event.extra_info = input.extra_info;

  // The keyboard repeats the last key pressed while it stays held.
  if (!event.injected && key != vk::packet) {
    // Only the release of the repeating key ends the repeat. Hold A, then press B: B takes over,
    // and letting go of A leaves B repeating. This runs before the hooks, so a key they swallow
    // repeats as well.
    if (up) {
      if (repeat_ && repeat_->key == key) repeat_.reset();
    } else if (!event.repeat) {
      repeat_.reset();
      if (timing_.auto_repeat) repeat_ = Repeat{key, time_.now_locked() + timing_.repeat_delay};
    }
  }

  // An unseen event changes key state only: it passes no hook, triggers no hotkey and reaches no
  // window queue.
  if (event.unseen) {
    (void)apply_key(async_state_, key, input.scan, extended, up);
    publish_async_state_locked();
    // Back on the user's desktop the window in front is activated again,
    // which brings its thread's key state in line with the session's.
    if (const SimWindow* window = find_window_locked(foreground_)) {
      if (ThreadState* thread = find_thread_locked(window->thread())) {
        (void)apply_key(thread->sync_state, key, input.scan, extended, up);
      }
    }
    return;
  }
  // The hooks run before the state is updated, so they see the keyboard as it was, and a swallowed
  // key leaves no trace in it. The chain may release the lock; the foreground window is looked up
  // afresh afterwards for that reason.
  if (run_chain_locked(lock, true, 0, message, hook_event, {}) != 0) {
    ++swallowed_;
    if (!event.injected) ++swallowed_user_keys_;
    return;
  }

  const bool was_down = key == vk::packet ? false : apply_key(async_state_, key, input.scan, extended, up);
  publish_async_state_locked();

  if (!up && key != vk::packet) {
    const std::uint32_t modifiers = held_modifiers(async_state_);
    for (const auto& hotkey : hotkeys_) {
      // The held modifiers must match exactly: a hotkey on Ctrl+K does not fire for Ctrl+Shift+K.
      // The norepeat bit is an option and not a modifier, so it is masked out.
      if (hotkey.key != key || (hotkey.modifiers & ~platform::mod::norepeat) != modifiers) continue;
      // A held key skips a norepeat hotkey and goes on as ordinary input unless another entry
      // matches.
      if (was_down && (hotkey.modifiers & platform::mod::norepeat) != 0) continue;
      if (ThreadState* owner = find_thread_locked(hotkey.owner); owner && !owner->in_modal) {
        // The low word of the last parameter holds the modifiers, the high word the key: modifiers
        // 2 with key 0x41 give 0x00410002.
        owner->posted.push_back({0, wm::hotkey, static_cast<std::uint64_t>(hotkey.id),
                                 static_cast<std::int64_t>(modifiers | (static_cast<std::uint32_t>(key) << 16U))});
        time_.notify_locked();
      }
      // The first match consumes the press, also when the owner is gone or in a modal state and no
      // message was posted.
      return;
    }
  }

  if (MessageBoxRecord* box = find_box_locked(foreground_)) {
    if (!up) deliver_to_box_locked(*box, key);
    return;
  }
  SimWindow* window = find_window_locked(foreground_);
  if (!window) return;
  // Standard key message layout: repeat count 1, scan code from bit 16, extended in bit 24,
  // previously down in bit 30, release in bit 31. Releasing a plain key with scan 0x1E gives
  // 0xC01E0001.
  const std::uint32_t lparam = 1U | (static_cast<std::uint32_t>(input.scan & 0xFFU) << 16U) |
                               (extended ? (1U << 24U) : 0U) | (was_down || up ? (1U << 30U) : 0U) |
                               (up ? (1U << 31U) : 0U);
  window->input_.push_back({window->hwnd(), message, key,
                            static_cast<std::int64_t>(unicode ? (static_cast<std::uint32_t>(input.scan) << 16U) | 1U
                                                              : lparam)});
  run_application_locked(*window);
}

void SimDesktop::process_mouse_locked(Lock& lock, const RawEvent& event) {
  const platform::MouseEvent& input = event.mouse;
  if ((input.flags & mouseeventf::move) != 0) {
    // Absolute coordinates are stored as given, without scaling; relative ones add to the last
    // position.
    if ((input.flags & mouseeventf::absolute) != 0) {
      pointer_x_ = input.dx;
      pointer_y_ = input.dy;
    } else {
      pointer_x_ += input.dx;
      pointer_y_ += input.dy;
    }
  }
  struct Transition {
    std::uint32_t flag;
    std::uint32_t message;
    VirtualKey button;
    bool up;
  };
  const VirtualKey xbutton = input.mouse_data == 2 ? vk::xbutton2 : vk::xbutton1;
  // One record may carry several flags. Each is offered to the hooks as a message of its own in
  // this table's order, so a record with both leftdown and leftup is a press followed by a
  // release. Button 0 marks the wheel rows.
  const Transition transitions[] = {
      {mouseeventf::leftdown, wm::lbuttondown, vk::lbutton, false},
      {mouseeventf::leftup, wm::lbuttonup, vk::lbutton, true},
      {mouseeventf::rightdown, wm::rbuttondown, vk::rbutton, false},
      {mouseeventf::rightup, wm::rbuttonup, vk::rbutton, true},
      {mouseeventf::middledown, wm::mbuttondown, vk::mbutton, false},
      {mouseeventf::middleup, wm::mbuttonup, vk::mbutton, true},
      {mouseeventf::xdown, wm::xbuttondown, xbutton, false},
      {mouseeventf::xup, wm::xbuttonup, xbutton, true},
      {mouseeventf::wheel, wm::mousewheel, 0, false},
      {mouseeventf::hwheel, wm::mousehwheel, 0, false},
  };
  MouseHookEvent hook_event;
  hook_event.x = pointer_x_;
  hook_event.y = pointer_y_;
  hook_event.flags = event.injected ? platform::llmhf::injected : 0U;
  hook_event.time = input.time != 0 ? input.time : tick_locked();
  hook_event.extra_info = input.extra_info;
  bool any = false;
  for (const auto& transition : transitions) {
    if ((input.flags & transition.flag) == 0) continue;
    any = true;
    const bool wheel = transition.button == 0;
    const bool x = transition.message == wm::xbuttondown || transition.message == wm::xbuttonup;
    // Wheel distance and X button number travel in the high word: a wheel step of 120 becomes
    // 0x00780000.
    hook_event.mouse_data = wheel || x ? (input.mouse_data << 16U) : 0U;
    if (run_chain_locked(lock, false, 0, transition.message, {}, hook_event) != 0) {
      ++swallowed_;
      continue;
    }
    if (!wheel) {
      auto& entry = async_state_[transition.button];
      // Bit 0x80 means held; the other bits of the entry are kept.
      entry = static_cast<std::uint8_t>(transition.up ? (entry & ~0x80U) : (entry | 0x80U));
      publish_async_state_locked();
      // The press and release reach the window under the pointer in its
      // queue, behind the keys before them (taken as the focus window here).
      if (SimWindow* window = find_window_locked(foreground_)) {
        window->input_.push_back({window->hwnd(), transition.message, transition.button, 0});
        run_application_locked(*window);
      }
    }
  }
  // A move is offered as a message only when the record has none of the flags in the table.
  if (!any && (input.flags & mouseeventf::move) != 0) {
    if (run_chain_locked(lock, false, 0, wm::mousemove, {}, hook_event) != 0) ++swallowed_;
  }
}

// Offers an event to the hooks from position `from` of the chain on. Each
// program hook is served by its own thread; the raw-input side waits for the
// answer at most the hook time-out, then removes the hook and goes on.
std::int64_t SimDesktop::run_chain_locked(Lock& lock, bool keyboard, std::size_t from, std::uint64_t message,
                                          const KeyboardHookEvent& key_event, const MouseHookEvent& mouse_event) {
  auto& chain = keyboard ? keyboard_chain_ : mouse_chain_;
  // The waits below release the lock and the chain can change meanwhile, so the pass works on a
  // copy of the handles and looks each one up again. Removed hooks are skipped, and hooks added
  // during the pass do not see this event.
  std::vector<HookHandle> handles;
  for (std::size_t i = from; i < chain.size(); ++i) handles.push_back(chain[i].handle);
  for (const HookHandle handle : handles) {
    const auto entry = std::find_if(chain.begin(), chain.end(), [handle](const HookEntry& e) { return e.handle == handle; });
    if (entry == chain.end()) continue;
    if (entry->foreign) {
      // A foreign hook is called directly with the lock held, so it must not call anything that
      // takes the lock. A true answer swallows the event.
      if (entry->foreign(message, key_event)) return 1;
      continue;
    }
    const ThreadId owner_id = entry->owner;
    // The time-out counts from when the system offers the event, also while
    // the hook's thread waits to be run on a busy PC.
    const Millis offered = time_.now_locked();
    const bool injected = keyboard ? (key_event.flags & llkhf::injected) != 0
                                   : (mouse_event.flags & platform::llmhf::injected) != 0;
    const Millis late = injected ? Millis(0) : hook_lateness_locked();
    if (late > Millis(0)) {
      raw_in_timed_wait_ = true;
      raw_cv_.notify_all();
      const std::function<bool()> ending = [this] { return stopping_; };
      // The delay is part of the hook's time-out. With a time-out of 300 ms and a lateness of 200
      // ms, the callback has 100 ms left.
      time_.block_until(lock, ending, offered + std::min(late, hook_timeout_));
      raw_in_timed_wait_ = false;
      if (stopping_) return 0;
      if (late >= hook_timeout_) {
        // Later than the time-out: the event goes on without the hook, which
        // the system removes.
        std::erase_if(chain, [handle](const HookEntry& e) { return e.handle == handle; });
        continue;
      }
    }
    ThreadState* owner = find_thread_locked(owner_id);
    if (!owner) continue;
    // Shared ownership lets the hook's thread finish with the call after this side has given up on
    // it.
    auto call = std::make_shared<HookCall>();
    call->keyboard = keyboard;
    call->message = message;
    call->key_event = key_event;
    call->mouse_event = mouse_event;
    call->hook = handle;
    owner->hook_calls.push_back(call);
    time_.notify_locked();
    const std::function<bool()> answered = [&] { return call->done || stopping_; };
    // A hook thread waiting in get_message answers at once; only a callback
    // that blocks needs virtual time to decide whether it answers in time.
    // The answer usually comes within microseconds: look for it for a short
    // real time before sleeping on the signal. The lock is let go for the
    // whole look: a callback that calls the next hook or posts a message
    // needs it, and a waiter taking it back early made the callback queue
    // behind it.
    if (!call->done.load()) {
      lock.unlock();
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
      while (!call->done.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
      lock.lock();
    }
    // This wait is in real time; only when it runs out does the deadline in virtual time begin to
    // matter.
    if (!raw_cv_.wait_for(lock, std::chrono::milliseconds(20), answered)) {
      const Millis deadline = offered + hook_timeout_;
      raw_in_timed_wait_ = true;
      raw_cv_.notify_all();
      time_.block_until(lock, answered, deadline);
      raw_in_timed_wait_ = false;
    }
    if (!call->done) {
      // Too slow: the event passes on and the hook is gone, without a word.
      call->abandoned = true;
      // The thread is looked up again, as it may have ended during the wait. A call it has not
      // started is taken out of its queue.
      if (ThreadState* still = find_thread_locked(owner_id)) {
        auto& queue = still->hook_calls;
        queue.erase(std::remove(queue.begin(), queue.end(), call), queue.end());
      }
      std::erase_if(chain, [handle](const HookEntry& e) { return e.handle == handle; });
      continue;
    }
    if (late > Millis(0)) late_user_hook_done_at_ = time_.now_locked();
    // If the callback called the next hook, call_next_locked has already run the rest of the
    // chain, and going on here would offer the event twice. A zero answer without that call lets
    // the loop continue.
    if (call->next_called || call->result != 0) return call->result;
  }
  return 0;
}

bool SimDesktop::serve_hook_calls_locked(Lock& lock, ThreadState& thread) {
  bool served = false;
  while (!thread.hook_calls.empty()) {
    auto call = thread.hook_calls.front();
    thread.hook_calls.pop_front();
    const auto chain_of = [&]() -> std::deque<HookEntry>& { return call->keyboard ? keyboard_chain_ : mouse_chain_; };
    auto& chain = chain_of();
    const auto entry = std::find_if(chain.begin(), chain.end(), [&](const HookEntry& e) { return e.handle == call->hook; });
    if (entry == chain.end()) {
      call->done = true;
      continue;
    }
    // The procedures are copied before the lock is released, since the entry may be erased while
    // the callback runs.
    platform::KeyboardHookProc key_proc = entry->key_proc;
    platform::MouseHookProc mouse_proc = entry->mouse_proc;
    // running_call lets call_next_locked, entered from inside the callback, find the call it
    // belongs to.
    thread.running_call = call;
    lock.unlock();
    const std::int64_t result = call->keyboard ? key_proc(0, call->message, &call->key_event)
                                               : mouse_proc(0, call->message, &call->mouse_event);
    lock.lock();
    thread.running_call.reset();
    // An abandoned call has been given up and the event has moved on, so its late answer is
    // dropped.
    if (!call->abandoned) {
      call->result = result;
      call->done = true;
      raw_cv_.notify_all();
      time_.notify_locked();
    }
    served = true;
  }
  return served;
}

std::int64_t SimDesktop::call_next_locked(Lock& lock, bool keyboard, HookHandle hook, std::uint64_t message,
                                          const KeyboardHookEvent& key_event, const MouseHookEvent& mouse_event) {
  ThreadState& self = current_thread_locked();
  // Must run on the thread whose callback is active. The mark is set only when the given hook is
  // the one being served.
  if (self.running_call && self.running_call->hook == hook) self.running_call->next_called = true;
  const auto& chain = keyboard ? keyboard_chain_ : mouse_chain_;
  const auto entry = std::find_if(chain.begin(), chain.end(), [hook](const HookEntry& e) { return e.handle == hook; });
  // The chain goes on one place behind the calling hook: index 0 continues at 1. A hook no longer
  // in the chain gives the chain's size, so no further hook is asked and the result is 0.
  const std::size_t from = entry == chain.end() ? chain.size() : static_cast<std::size_t>(entry - chain.begin()) + 1;
  return run_chain_locked(lock, keyboard, from, message, key_event, mouse_event);
}

}  // namespace velutrin::sim

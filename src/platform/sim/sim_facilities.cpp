// The program-facing facilities of the simulated desktop.
#include "platform/sim/sim_desktop_internal.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "common/utf.h"

namespace velutrin::sim {

using namespace detail;

// ---------------------------------------------------------------- key state

std::uint16_t SimDesktop::get_async_key_state(VirtualKey key) {
  if (key >= async_view_.size()) return 0;
  // Reads the atomic view without the desktop's lock. Only the down bit is reported; the toggle
  // bit in 0x01 is left out, unlike in get_key_state.
  return (async_view_[key].load(std::memory_order_relaxed) & 0x80U) != 0 ? std::uint16_t{0x8000} : std::uint16_t{0};
}

void SimDesktop::get_async_key_states(std::span<const VirtualKey> keys, std::span<std::uint16_t> states) {
  // The shorter span sets the count, so surplus entries in states keep their old values.
  const std::size_t count = std::min(keys.size(), states.size());
  for (std::size_t i = 0; i < count; ++i) states[i] = get_async_key_state(keys[i]);
}

std::uint16_t SimDesktop::get_key_state(VirtualKey key) {
  const std::lock_guard lock(time_.mutex());
  const ThreadState& self = current_thread_locked();
  if (key >= async_state_.size()) return 0;
  // An application's thread sees the keys as of the messages it has handled, while a thread of the
  // program sees the current state, so the two can differ for the same key.
  const std::uint8_t entry = self.application ? self.sync_state[key] : async_state_[key];
  // Widens the table's byte to the 16-bit form: 0x81, down and toggled on, becomes 0x8001, and
  // 0x01 stays 0x0001.
  return static_cast<std::uint16_t>(((entry & 0x80U) != 0 ? 0x8000U : 0U) | (entry & 0x01U));
}

std::expected<KeyboardState, OsError> SimDesktop::get_keyboard_state() {
  const std::lock_guard lock(time_.mutex());
  // The scripted failure stays in force for each call until the flag is cleared elsewhere; it is
  // not used up here.
  if (keyboard_state_fails_) return std::unexpected(make_error(os_error::access_denied));
  const ThreadState& self = current_thread_locked();
  return self.application ? self.sync_state : async_state_;
}

std::optional<platform::KeyRepeat> SimDesktop::key_repeat() {
  const std::lock_guard lock(time_.mutex());
  if (!timing_.auto_repeat) return std::nullopt;
  return platform::KeyRepeat{timing_.repeat_delay, timing_.repeat_interval};
}

// ---------------------------------------------------------------- messages

ThreadId SimDesktop::current_thread_id() {
  const std::lock_guard lock(time_.mutex());
  return current_thread_locked().id;
}

int SimDesktop::get_message(ThreadMessage& message) {
  Lock lock(time_.mutex());
  ThreadState& self = current_thread_locked();
  const std::function<bool()> ready = [&] {
    // Each condition the loop below acts on has to be listed here, or the thread would sleep on
    // while there is work for it.
    return stopping_ || self.fail_next_get_message || !self.hook_calls.empty() || !self.posted.empty() || self.quit;
  };
  for (;;) {
    time_.block_until(lock, ready, std::nullopt);
    // Hook calls go before messages and do not end get_message: after serving them the loop starts
    // over and looks at everything afresh, since a callback may have posted or quit in the
    // meantime.
    if (serve_hook_calls_locked(lock, self)) continue;
    if (self.fail_next_get_message) {
      // Cleared on use, so one request fails exactly one call.
      self.fail_next_get_message = false;
      return -1;
    }
    if (!self.posted.empty()) {
      message = self.posted.front();
      self.posted.pop_front();
      // A quit message that was posted like any other also yields 0, but it leaves self.quit as it
      // was.
      return message.message == wm::quit ? 0 : 1;
    }
    // Looked at only once the posted queue is empty, so messages posted before or after
    // post_quit_message are still delivered first. Clearing the flag makes the quit show up once.
    if (self.quit) {
      self.quit = false;
      message = {0, wm::quit, static_cast<std::uint64_t>(self.quit_code), 0};
      return 0;
    }
    // Comes last, so a stopping desktop still hands out what is queued before it reports -1.
    if (stopping_) return -1;
  }
}

void SimDesktop::dispatch_message(const ThreadMessage& /*message*/) {
  // Thread messages have no window procedure to go to.
}

bool SimDesktop::post_thread_message(ThreadId thread, std::uint32_t message, std::uint64_t wparam,
                                     std::int64_t lparam) {
  const std::lock_guard lock(time_.mutex());
  // Thread 0 has no queue here and fails like an unknown thread; post_message puts in the caller's
  // real ID before it comes this way.
  ThreadState* target = thread == 0 ? nullptr : find_thread_locked(thread);
  if (!target) return false;
  if (target->application) {
    SimWindow* window = nullptr;
    // The loop does not stop at a match, so of several windows on the thread the last one in the
    // map's order gets the message.
    for (auto& [hwnd, candidate] : windows_) {
      if (candidate->thread() == thread) window = candidate.get();
    }
    if (window) {
      window->posted_.push_back({0, message, wparam, lparam});
      run_application_locked(*window);
    }
    // True even when the thread has no window and the message went nowhere, because the thread
    // itself exists.
    return true;
  }
  // A modal loop (a message box) on the thread drops thread messages.
  if (!target->in_modal) target->posted.push_back({0, message, wparam, lparam});
  // A thread posting to its own queue is running and finds the message when
  // it next looks: as on Windows, nothing else is woken.
  if (target->os_thread != std::this_thread::get_id()) time_.notify_locked();
  return true;
}

bool SimDesktop::post_message(Hwnd window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  {
    // The lock is confined to this block because the calls after it, current_thread_id and
    // post_thread_message, each take it themselves.
    const std::lock_guard lock(time_.mutex());
    if (window != 0) {
      // Recorded before the window is looked up, so a request to a handle that does not exist is
      // listed as well.
      if (message == wm::inputlangchangerequest) layout_requests_.emplace_back(window, static_cast<Hkl>(lparam));
      if (SimWindow* target = find_window_locked(window)) {
        target->posted_.push_back({window, message, wparam, lparam});
        run_application_locked(*target);
        return true;
      }
      // A message box accepts the post, but nothing is queued for it; an unknown handle gives
      // false.
      return find_box_locked(window) != nullptr;
    }
  }
  return post_thread_message(current_thread_id(), message, wparam, lparam);
}

void SimDesktop::post_quit_message(int exit_code) {
  const std::lock_guard lock(time_.mutex());
  ThreadState& self = current_thread_locked();
  // Sets a flag instead of queueing a message, which is what lets get_message deliver the posted
  // messages first. Nobody needs waking, since the flag belongs to the calling thread. A second
  // call before the quit is read overwrites the exit code.
  self.quit = true;
  self.quit_code = exit_code;
}

// ---------------------------------------------------------------- hooks

std::expected<HookHandle, OsError> SimDesktop::install_hook_locked(bool keyboard, platform::KeyboardHookProc key_proc,
                                                                   platform::MouseHookProc mouse_proc) {
  if (failing_hook_install_) {
    const std::uint32_t code = *failing_hook_install_;
    // The scripted failure is taken back as it is used, so only the next installation fails,
    // whether it is for a keyboard or a mouse hook.
    failing_hook_install_.reset();
    return std::unexpected(make_error(code));
  }
  const ThreadId owner = current_thread_locked().id;
  auto& chain = keyboard ? keyboard_chain_ : mouse_chain_;
  // A thread may hold one keyboard and one mouse hook, as each kind has its own chain. Foreign
  // entries are passed over, so they never block the program's own hook.
  if (std::any_of(chain.begin(), chain.end(), [owner](const HookEntry& e) { return !e.foreign && e.owner == owner; })) {
    return std::unexpected(OsError{os_error::invalid_parameter, "This thread holds a hook of this kind already."});
  }
  HookEntry entry;
  entry.handle = next_hook_++;
  entry.owner = owner;
  entry.key_proc = std::move(key_proc);
  entry.mouse_proc = std::move(mouse_proc);
  // New hooks go to the front, so the chain runs from the newest to the oldest, as on Windows.
  chain.push_front(std::move(entry));
  return chain.front().handle;
}

std::expected<HookHandle, OsError> SimDesktop::install_keyboard_hook(platform::KeyboardHookProc proc) {
  const std::lock_guard lock(time_.mutex());
  return install_hook_locked(true, std::move(proc), {});
}

std::expected<HookHandle, OsError> SimDesktop::install_mouse_hook(platform::MouseHookProc proc) {
  const std::lock_guard lock(time_.mutex());
  return install_hook_locked(false, {}, std::move(proc));
}

bool SimDesktop::unhook(HookHandle hook) {
  const std::lock_guard lock(time_.mutex());
  const auto matches = [hook](const HookEntry& e) { return e.handle == hook; };
  // Both kinds draw their handles from next_hook_, so the caller need not say which kind it
  // removes. Both chains are searched in any case, and an unknown handle gives false.
  return std::erase_if(keyboard_chain_, matches) + std::erase_if(mouse_chain_, matches) > 0;
}

std::int64_t SimDesktop::call_next_keyboard_hook(HookHandle hook, int code, std::uint64_t message,
                                                 const KeyboardHookEvent* event) {
  Lock lock(time_.mutex());
  // This check has to come before the event is dereferenced below. A negative code also ends here
  // with 0, without reaching the next hook.
  if (code < 0 || event == nullptr) return 0;
  return call_next_locked(lock, true, hook, message, *event, {});
}

std::int64_t SimDesktop::call_next_mouse_hook(HookHandle hook, int code, std::uint64_t message,
                                              const MouseHookEvent* event) {
  Lock lock(time_.mutex());
  if (code < 0 || event == nullptr) return 0;
  return call_next_locked(lock, false, hook, message, {}, *event);
}

// ---------------------------------------------------------------- layouts

Hkl SimDesktop::get_keyboard_layout(ThreadId thread) {
  const std::lock_guard lock(time_.mutex());
  for (auto& [hwnd, window] : windows_) {
    // Layout changes that have fallen due are applied first, so that the layout read below is up
    // to date.
    if (window->thread() == thread) apply_due_layout_locked(*window);
  }
  // Thread 0 stands for the calling thread; an unknown thread gives layout 0.
  const ThreadState* state = thread == 0 ? &current_thread_locked() : find_thread_locked(thread);
  return state ? state->layout : 0;
}

std::expected<Hkl, OsError> SimDesktop::load_keyboard_layout(std::string_view layout_id, std::uint32_t flags) {
  const std::lock_guard lock(time_.mutex());
  // Each attempt is recorded, including those that fail below.
  loaded_layouts_.emplace_back(layout_id);
  const LayoutTable* table = find_layout_table(layout_id);
  // The counter drops by one for each failed call, so a value of 2 fails the next two loads, even
  // of known layouts. An unknown layout fails whatever the counter says.
  if (failing_layout_loads_ > 0 || !table) {
    if (failing_layout_loads_ > 0) --failing_layout_loads_;
    return std::unexpected(make_error(os_error::invalid_parameter));
  }
  if ((flags & platform::klf::activate) != 0) current_thread_locked().layout = table->hkl;
  return table->hkl;
}

std::expected<Hkl, OsError> SimDesktop::activate_keyboard_layout(Hkl layout, std::uint32_t /*flags*/) {
  const std::lock_guard lock(time_.mutex());
  if (!find_layout_table(layout)) return std::unexpected(make_error(os_error::invalid_parameter));
  ThreadState& self = current_thread_locked();
  // Hands back the layout that was active before, so the caller can restore it later.
  return std::exchange(self.layout, layout);
}

bool SimDesktop::request_layout_change(Hwnd window, Hkl layout) {
  // This only posts a request with the layout in lparam, where post_message picks it up for its
  // record; true means that it was accepted, not that the layout has changed.
  return post_message(window, wm::inputlangchangerequest, 0, static_cast<std::int64_t>(layout));
}

int SimDesktop::to_unicode_ex(VirtualKey key, std::uint32_t scan_code, const KeyboardState& state, std::u16string& out,
                              std::uint32_t flags, Hkl layout) {
  const std::lock_guard lock(time_.mutex());
  out.clear();
  const LayoutTable* table = find_layout_table(layout);
  if (!table) return 0;
  // The dead key belongs to the calling thread, not to the layout, so translations on different
  // threads do not mix their pending accents.
  return translate_key(*table, key, scan_code, state, out, current_thread_locked().dead_key, (flags & 0x4U) != 0);
}

std::uint32_t SimDesktop::map_virtual_key_ex(std::uint32_t code, std::uint32_t map_type, Hkl layout) {
  const std::lock_guard lock(time_.mutex());
  const LayoutTable* table = layout == 0 ? &layout_of_thread_locked(0) : find_layout_table(layout);
  return table ? map_virtual_key(*table, code, map_type) : 0;
}

// ---------------------------------------------------------------- windows

Hwnd SimDesktop::foreground_window() {
  const std::lock_guard lock(time_.mutex());
  return foreground_;
}

std::expected<Hwnd, OsError> SimDesktop::gui_thread_focus(ThreadId thread) {
  const std::lock_guard lock(time_.mutex());
  if (gui_thread_info_fails_) return std::unexpected(make_error(os_error::invalid_parameter));
  if (thread == 0) {
    // Thread 0 asks about the foreground thread; with nothing in front there is no focus.
    if (const SimWindow* window = find_window_locked(foreground_)) thread = window->thread();
    // A message box in front also counts as the foreground, and it lends its thread to the search
    // below.
    for (const auto& box : boxes_) {
      if (box.open && box.box == foreground_) thread = box.thread;
    }
    if (thread == 0) return Hwnd{0};
  }
  // Open boxes are searched before windows: while a thread shows a modal box, the box has the
  // focus and not the window behind it.
  for (const auto& box : boxes_) {
    if (box.open && box.thread == thread) return box.box;
  }
  for (const auto& [hwnd, window] : windows_) {
    if (window->thread() == thread) return window->control_hwnd(window->focused_control_);
  }
  // A known thread without a window or box is a success with focus 0; only an unknown thread is an
  // error.
  if (!find_thread_locked(thread)) return std::unexpected(make_error(os_error::invalid_parameter));
  return Hwnd{0};
}

std::string SimDesktop::window_title(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  if (const SimWindow* found = find_window_locked(window)) return found->options_.title;
  if (const MessageBoxRecord* box = find_box_locked(window)) return box->caption;
  return {};
}

std::optional<platform::WindowThreadProcess> SimDesktop::window_thread_process(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  if (const SimWindow* found = find_window_locked(window)) return platform::WindowThreadProcess{found->thread(), found->process()};
  if (const MessageBoxRecord* box = find_box_locked(window)) return platform::WindowThreadProcess{box->thread, program_process};
  return std::nullopt;
}

bool SimDesktop::above_our_integrity(platform::ProcessId process) {
  const std::lock_guard lock(time_.mutex());
  for (const auto& [hwnd, window] : windows_) {
    // The first window of the process decides. A process without a window here counts as not
    // elevated.
    if (window->process() == process) return window->options_.elevated;
  }
  return false;
}

std::expected<std::string, OsError> SimDesktop::process_image_path(platform::ProcessId process) {
  Lock lock(time_.mutex());
  // Recorded before any outcome is known, with the calling thread's ID, so it can be checked
  // afterwards which thread did the possibly slow query.
  image_path_queries_.push_back(current_thread_locked().id);
  if (process == program_process) return std::string("C:\\Program Files\\Velutrin\\velutrin.exe");
  for (const auto& [hwnd, window] : windows_) {
    if (window->process() != process) continue;
    // A copy, because the lock is given up during the wait below and the window may have changed
    // or gone by the time it ends.
    const SimWindowOptions options = window->options_;
    if (options.image_query_delay > Millis(0)) {
      // The caller waits in virtual time, as it would for a slow process.
      static const std::function<bool()> never = [] { return false; };
      (void)time_.block_until(lock, never, time_.now_locked() + options.image_query_delay);
    }
    // Checked after the wait, so a refused query takes as long as a successful one.
    if (options.image_access_denied) return std::unexpected(make_error(os_error::access_denied));
    return options.image_path;
  }
  return std::unexpected(make_error(os_error::invalid_parameter));
}

Hwnd SimDesktop::root_ancestor(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  if (const SimWindow* found = find_window_locked(window)) return found->hwnd();
  return find_box_locked(window) ? window : 0;
}

bool SimDesktop::is_window(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  return find_window_locked(window) != nullptr || find_box_locked(window) != nullptr;
}

bool SimDesktop::is_hung_app_window(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  const SimWindow* found = find_window_locked(window);
  // Message boxes and unknown handles are never reported as hung.
  return found != nullptr && found->hung_;
}

bool SimDesktop::set_foreground_window(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  // A refusal or an unknown handle leaves the present foreground window in place.
  if (foreground_refused_ || (!find_window_locked(window) && !find_box_locked(window))) return false;
  foreground_ = window;
  return true;
}

bool SimDesktop::attach_thread_input(ThreadId from, ThreadId to, bool attach) {
  const std::lock_guard lock(time_.mutex());
  const bool succeeded = !attach_refused_ && from != to && find_thread_locked(from) && find_thread_locked(to);
  // No input queues are joined here; the call is recorded with its outcome, refused attempts
  // included. Detaching passes the same checks as attaching.
  attach_calls_.push_back({from, to, attach, succeeded});
  return succeeded;
}

platform::ProcessId SimDesktop::current_process_id() { return program_process; }

// ---------------------------------------------------------------- hotkeys

std::expected<void, OsError> SimDesktop::register_hotkey(int id, std::uint32_t modifiers, VirtualKey key) {
  const std::lock_guard lock(time_.mutex());
  const ThreadId owner = current_thread_locked().id;
  // The no-repeat flag is not part of a chord's identity: Ctrl+A with it clashes with Ctrl+A
  // without it.
  const std::uint32_t chord = modifiers & ~platform::mod::norepeat;
  // A chord belongs to one registration. The same id may be registered again
  // with another chord: Windows keeps the first one as well until it is
  // unregistered.
  const bool taken =
      std::any_of(reserved_hotkeys_.begin(), reserved_hotkeys_.end(),
                  [&](const auto& reserved) { return reserved.first == chord && reserved.second == key; }) ||
      std::any_of(hotkeys_.begin(), hotkeys_.end(), [&](const Hotkey& hotkey) {
        return (hotkey.modifiers & ~platform::mod::norepeat) == chord && hotkey.key == key;
      });
  if (taken) return std::unexpected(make_error(os_error::hotkey_already_registered));
  // The modifiers are stored as given, with the no-repeat flag, which is why the search above has
  // to mask it out of each entry.
  hotkeys_.push_back({owner, id, modifiers, key});
  return {};
}

std::expected<void, OsError> SimDesktop::unregister_hotkey(int id) {
  const std::lock_guard lock(time_.mutex());
  const ThreadId owner = current_thread_locked().id;
  // One call removes one registration of the id, the oldest.
  const auto found =
      std::find_if(hotkeys_.begin(), hotkeys_.end(), [&](const Hotkey& hotkey) { return hotkey.owner == owner && hotkey.id == id; });
  // A thread can remove only its own registrations; an ID registered by another thread counts as
  // not registered.
  if (found == hotkeys_.end()) return std::unexpected(make_error(os_error::hotkey_not_registered));
  hotkeys_.erase(found);
  return {};
}

// ---------------------------------------------------------------- last input

std::optional<std::uint32_t> SimDesktop::last_input_tick() {
  const std::lock_guard lock(time_.mutex());
  // Passed on as stored, so a caller has to tell an empty result from tick 0.
  return last_input_tick_;
}

std::uint32_t SimDesktop::tick_count() {
  const std::lock_guard lock(time_.mutex());
  return tick_locked();
}

}  // namespace velutrin::sim

// The desktop itself: its threads, the user at the keyboard, records and scripts.
#include "platform/sim/sim_desktop_internal.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "common/utf.h"

namespace velutrin::sim {

using namespace detail;

struct SimDesktop::Lifetime {
  std::mutex mutex;  // held while a notice runs, and by the desktop's end
  SimDesktop* desktop{nullptr};
};

namespace {

// What runs when the calling thread ends, after its body has returned.
struct ThreadExitNotices {
  std::vector<std::function<void()>> notices;
  ThreadExitNotices() = default;
  ThreadExitNotices(const ThreadExitNotices&) = delete;
  ThreadExitNotices& operator=(const ThreadExitNotices&) = delete;
  ~ThreadExitNotices() {
    for (auto& notice : notices) notice();
  }
};

thread_local ThreadExitNotices exit_notices;

}  // namespace

// ---------------------------------------------------------------- lifecycle

SimDesktop::SimDesktop(VirtualTime& time) : time_(time), lifetime_(std::make_shared<Lifetime>()) {
  lifetime_->desktop = this;
  auto thread = time_.spawn({.name = "sim-raw-input"}, [this] { raw_input_loop(); });
  if (thread) raw_input_thread_ = std::move(*thread);
}

SimDesktop::~SimDesktop() {
  {
    const std::lock_guard lock(lifetime_->mutex);
    lifetime_->desktop = nullptr;
  }
  {
    const std::lock_guard lock(time_.mutex());
    stopping_ = true;
    time_.notify_locked();
  }
  raw_input_thread_.join();
  clipboard_.listener_thread.join();
}

platform::InputPorts SimDesktop::ports() {
  return {*this, *this, *this, *this, *this, *this, *this, *this, *this};
}

// ---------------------------------------------------------------- threads

SimDesktop::ThreadState& SimDesktop::new_thread_locked(bool application) {
  auto state = std::make_unique<ThreadState>();
  state->id = next_thread_id_;
  next_thread_id_ += 4;
  state->application = application;
  state->layout = default_layout_;
  auto& ref = *state;
  threads_.emplace(ref.id, std::move(state));
  return ref;
}

SimDesktop::ThreadState& SimDesktop::current_thread_locked() {
  const auto self = std::this_thread::get_id();
  const auto found = thread_ids_.find(self);
  if (found != thread_ids_.end()) return *threads_.at(found->second);
  auto& state = new_thread_locked(false);
  state.os_thread = self;
  thread_ids_.emplace(self, state.id);
  // The system reuses the identity of an ended thread for a new one: the
  // desktop must forget the old thread when it ends.
  exit_notices.notices.push_back([lifetime = std::weak_ptr<Lifetime>(lifetime_), self] {
    if (const auto alive = lifetime.lock()) {
      const std::lock_guard lock(alive->mutex);
      if (alive->desktop != nullptr) alive->desktop->thread_ended(self);
    }
  });
  return state;
}

void SimDesktop::thread_ended(std::thread::id os_thread) {
  const std::lock_guard lock(time_.mutex());
  const auto found = thread_ids_.find(os_thread);
  if (found == thread_ids_.end()) return;
  const ThreadId id = found->second;
  thread_ids_.erase(found);
  const auto owned = [id](const HookEntry& entry) { return !entry.foreign && entry.owner == id; };
  std::erase_if(keyboard_chain_, owned);
  std::erase_if(mouse_chain_, owned);
  std::erase_if(hotkeys_, [id](const Hotkey& hotkey) { return hotkey.owner == id; });
  if (ThreadState* state = find_thread_locked(id)) {
    for (const auto& call : state->hook_calls) call->done = true;  // result 0: the event goes on
    threads_.erase(id);
  }
  raw_cv_.notify_all();
  time_.notify_locked();
}

SimDesktop::ThreadState* SimDesktop::find_thread_locked(ThreadId thread) {
  const auto found = threads_.find(thread);
  return found == threads_.end() ? nullptr : found->second.get();
}

SimWindow* SimDesktop::find_window_locked(Hwnd window) {
  if (const auto found = windows_.find(window); found != windows_.end()) return found->second.get();
  // An edit control other than the first: its handle follows its window's,
  // which are spaced further apart than a window has controls.
  const Hwnd top = window & ~static_cast<Hwnd>(SimWindow::kMaxControls);
  const auto found = windows_.find(top);
  return found == windows_.end() ? nullptr : found->second.get();
}

MessageBoxRecord* SimDesktop::find_box_locked(Hwnd window) {
  for (auto& box : boxes_) {
    if (box.box == window && box.open) return &box;
  }
  return nullptr;
}

std::uint32_t SimDesktop::tick_locked() const {
  const Millis now = tick_at_or_before(time_.now_locked(), timing_.tick_us);
  return static_cast<std::uint32_t>(tick_base_ + static_cast<std::uint64_t>(now.count()));
}

const LayoutTable& SimDesktop::layout_of_thread_locked(ThreadId thread) {
  ThreadState* state = thread == 0 ? &current_thread_locked() : find_thread_locked(thread);
  const LayoutTable* table = find_layout_table(state ? state->layout : default_layout_);
  return table ? *table : *find_layout_table(en_us_layout);
}

// ---------------------------------------------------------------- the user

SimWindow& SimDesktop::open_window(SimWindowOptions options) {
  const std::lock_guard lock(time_.mutex());
  auto& thread = new_thread_locked(true);
  thread.layout = options.layout;
  const Hwnd hwnd = next_hwnd_;
  next_hwnd_ += 0x10;
  const platform::ProcessId process = options.own_process ? program_process : next_process_id_;
  if (!options.own_process) next_process_id_ += 4;
  auto window = std::make_unique<SimWindow>(time_.mutex(), std::move(options), hwnd, thread.id, process);
  window->desktop_ = this;
  auto& ref = *window;
  windows_.emplace(hwnd, std::move(window));
  foreground_ = hwnd;
  return ref;
}

void SimDesktop::close_window(SimWindow& window) {
  const std::lock_guard lock(time_.mutex());
  if (foreground_ == window.hwnd()) foreground_ = 0;
  threads_.erase(window.thread());
  windows_.erase(window.hwnd());
}

void SimDesktop::focus(SimWindow& window) {
  const std::lock_guard lock(time_.mutex());
  foreground_ = window.hwnd();
}

void SimDesktop::clear_foreground() {
  const std::lock_guard lock(time_.mutex());
  foreground_ = 0;
}

void SimDesktop::enqueue_physical_key(VirtualKey key, bool up) {
  const LayoutTable& us = *find_layout_table(en_us_layout);
  RawEvent event;
  event.key.vk = key;
  event.key.scan = us.scan_of_vk[key];
  event.key.flags = (up ? keyeventf::keyup : 0U) | (us.extended_vk[key] ? keyeventf::extendedkey : 0U);
  raw_queue_.push_back(event);
}

void SimDesktop::press(VirtualKey key) {
  {
    const std::lock_guard lock(time_.mutex());
    enqueue_physical_key(key, false);
  }
  settle();
}

void SimDesktop::release(VirtualKey key) {
  {
    const std::lock_guard lock(time_.mutex());
    enqueue_physical_key(key, true);
  }
  settle();
}

void SimDesktop::press_async(VirtualKey key) {
  const std::lock_guard lock(time_.mutex());
  enqueue_physical_key(key, false);
  time_.notify_locked();
}

void SimDesktop::release_async(VirtualKey key) {
  const std::lock_guard lock(time_.mutex());
  enqueue_physical_key(key, true);
  time_.notify_locked();
}

void SimDesktop::release_unseen(VirtualKey key) {
  {
    const std::lock_guard lock(time_.mutex());
    enqueue_physical_key(key, true);
    raw_queue_.back().unseen = true;
  }
  settle();
}

void SimDesktop::tap(VirtualKey key) {
  {
    const std::lock_guard lock(time_.mutex());
    enqueue_physical_key(key, false);
    enqueue_physical_key(key, true);
  }
  settle();
}

Status SimDesktop::type_with_table(std::string_view text, const LayoutTable& table) {
  const std::u16string units = utf8_to_utf16(text);
  std::vector<KeyStroke> strokes;
  for (const char16_t unit : units) {
    const KeyStroke stroke = key_for_character(table, unit);
    if (stroke.vk == 0) return fail("no key types U+" + std::to_string(static_cast<unsigned>(unit)));
    strokes.push_back(stroke);
  }
  for (const auto& stroke : strokes) {
    {
      const std::lock_guard lock(time_.mutex());
      const bool caps = (async_state_[vk::capital] & 0x01U) != 0;
      const bool letter = table.keys[stroke.vk].caps_lock;
      const bool shift = letter && caps ? !stroke.shift : stroke.shift;
      const bool shift_held = key_down(async_state_, vk::shift);
      if (stroke.altgr) {
        enqueue_physical_key(vk::lcontrol, false);
        enqueue_physical_key(vk::rmenu, false);
      }
      if (shift && !shift_held) enqueue_physical_key(vk::lshift, false);
      if (!shift && shift_held) enqueue_physical_key(vk::lshift, true);
      enqueue_physical_key(stroke.vk, false);
      enqueue_physical_key(stroke.vk, true);
      if (shift && !shift_held) enqueue_physical_key(vk::lshift, true);
      if (stroke.altgr) {
        enqueue_physical_key(vk::rmenu, true);
        enqueue_physical_key(vk::lcontrol, true);
      }
    }
    if (typing_interval_.count() > 0) {
      time_.advance(typing_interval_);
    }
  }
  settle();
  return ok();
}

Status SimDesktop::type(std::string_view keys) { return type_with_table(keys, *find_layout_table(en_us_layout)); }

Status SimDesktop::type_text(std::string_view text) {
  const LayoutTable* table = nullptr;
  {
    const std::lock_guard lock(time_.mutex());
    const SimWindow* window = find_window_locked(foreground_);
    table = &layout_of_thread_locked(window ? window->thread() : 0);
  }
  return type_with_table(text, *table);
}

SimDesktop::RawEvent SimDesktop::wheel_event(std::int32_t delta, bool horizontal) {
  RawEvent turn;
  turn.keyboard = false;
  turn.mouse.flags = horizontal ? mouseeventf::hwheel : mouseeventf::wheel;
  turn.mouse.mouse_data = static_cast<std::uint32_t>(delta);
  return turn;
}

SimDesktop::RawEvent SimDesktop::button_event(VirtualKey button, bool up) {
  RawEvent event;
  event.keyboard = false;
  switch (button) {
    case vk::rbutton:
      event.mouse.flags = up ? mouseeventf::rightup : mouseeventf::rightdown;
      break;
    case vk::mbutton:
      event.mouse.flags = up ? mouseeventf::middleup : mouseeventf::middledown;
      break;
    case vk::xbutton1:
    case vk::xbutton2:
      event.mouse.flags = up ? mouseeventf::xup : mouseeventf::xdown;
      event.mouse.mouse_data = button == vk::xbutton1 ? 1U : 2U;
      break;
    default:
      event.mouse.flags = up ? mouseeventf::leftup : mouseeventf::leftdown;
      break;
  }
  return event;
}

void SimDesktop::turn_wheel(std::int32_t delta, bool horizontal) {
  {
    const std::lock_guard lock(time_.mutex());
    raw_queue_.push_back(wheel_event(delta, horizontal));
  }
  settle();
}

void SimDesktop::click(VirtualKey button) {
  {
    const std::lock_guard lock(time_.mutex());
    raw_queue_.push_back(button_event(button, false));
    raw_queue_.push_back(button_event(button, true));
  }
  settle();
}

void SimDesktop::press_button_async(VirtualKey button) {
  const std::lock_guard lock(time_.mutex());
  raw_queue_.push_back(button_event(button, false));
  time_.notify_locked();
}

void SimDesktop::release_button_async(VirtualKey button) {
  const std::lock_guard lock(time_.mutex());
  raw_queue_.push_back(button_event(button, true));
  time_.notify_locked();
}

void SimDesktop::turn_wheel_async(std::int32_t delta, bool horizontal) {
  const std::lock_guard lock(time_.mutex());
  raw_queue_.push_back(wheel_event(delta, horizontal));
  time_.notify_locked();
}

void SimDesktop::move_pointer(std::int32_t x, std::int32_t y) {
  {
    const std::lock_guard lock(time_.mutex());
    RawEvent move;
    move.keyboard = false;
    move.mouse.flags = mouseeventf::move | mouseeventf::absolute;
    move.mouse.dx = x;
    move.mouse.dy = y;
    raw_queue_.push_back(move);
  }
  settle();
}

void SimDesktop::set_typing_interval(Millis interval) {
  const std::lock_guard lock(time_.mutex());
  typing_interval_ = interval;
}

void SimDesktop::settle() {
  {
    // First let the raw-input side drain its queue on its own; virtual time
    // is needed only once it waits for a hook that does not answer at once.
    Lock lock(time_.mutex());
    time_.notify_locked();
    raw_cv_.wait_for(lock, std::chrono::seconds(10), [this] {
      return stopping_ || (raw_queue_.empty() && !raw_busy_) || raw_in_timed_wait_;
    });
  }
  time_.run_until_idle();
}

// ---------------------------------------------------------------- records

std::vector<SendInputCall> SimDesktop::send_input_calls() const {
  const std::lock_guard lock(time_.mutex());
  return send_calls_;
}

void SimDesktop::clear_send_input_calls() {
  const std::lock_guard lock(time_.mutex());
  send_calls_.clear();
}

std::size_t SimDesktop::swallowed_events() const {
  const std::lock_guard lock(time_.mutex());
  return swallowed_;
}

std::size_t SimDesktop::swallowed_user_keys() const {
  const std::lock_guard lock(time_.mutex());
  return swallowed_user_keys_;
}

bool SimDesktop::unseen_input_indistinct() const {
  const std::lock_guard lock(time_.mutex());
  return unseen_indistinct_;
}

std::vector<MessageBoxRecord> SimDesktop::message_boxes() const {
  const std::lock_guard lock(time_.mutex());
  return boxes_;
}

std::vector<std::uint32_t> SimDesktop::beeps() const {
  const std::lock_guard lock(time_.mutex());
  return beeps_;
}

std::vector<std::string> SimDesktop::loaded_layouts() const {
  const std::lock_guard lock(time_.mutex());
  return loaded_layouts_;
}

std::vector<std::pair<Hwnd, Hkl>> SimDesktop::layout_requests() const {
  const std::lock_guard lock(time_.mutex());
  return layout_requests_;
}

std::vector<ThreadId> SimDesktop::image_path_queries() const {
  const std::lock_guard lock(time_.mutex());
  return image_path_queries_;
}

std::vector<SimDesktop::AttachCall> SimDesktop::attach_calls() const {
  const std::lock_guard lock(time_.mutex());
  return attach_calls_;
}

bool SimDesktop::hook_installed(HookHandle hook) const {
  const std::lock_guard lock(time_.mutex());
  const auto has = [hook](const std::deque<HookEntry>& chain) {
    return std::any_of(chain.begin(), chain.end(), [hook](const HookEntry& entry) { return entry.handle == hook; });
  };
  return has(keyboard_chain_) || has(mouse_chain_);
}

std::size_t SimDesktop::keyboard_hook_count() const {
  const std::lock_guard lock(time_.mutex());
  return keyboard_chain_.size();
}

std::pair<std::int32_t, std::int32_t> SimDesktop::pointer() const {
  const std::lock_guard lock(time_.mutex());
  return {pointer_x_, pointer_y_};
}

// ---------------------------------------------------------------- scripting

void SimDesktop::accept_only(std::uint32_t count, int calls, std::uint32_t error) {
  const std::lock_guard lock(time_.mutex());
  accept_limit_ = count;
  accept_limited_calls_ = calls;
  accept_error_ = error;
}

void SimDesktop::set_hook_timeout(Millis timeout) {
  const std::lock_guard lock(time_.mutex());
  hook_timeout_ = timeout;
}

void SimDesktop::fail_next_hook_install(std::uint32_t error) {
  const std::lock_guard lock(time_.mutex());
  failing_hook_install_ = error;
}

HookHandle SimDesktop::install_foreign_keyboard_hook(ForeignKeyboardHook hook) {
  const std::lock_guard lock(time_.mutex());
  HookEntry entry;
  entry.handle = next_hook_++;
  entry.foreign = std::move(hook);
  keyboard_chain_.push_front(std::move(entry));
  return keyboard_chain_.front().handle;
}

void SimDesktop::fail_next_get_message(ThreadId thread) {
  const std::lock_guard lock(time_.mutex());
  if (ThreadState* state = find_thread_locked(thread)) state->fail_next_get_message = true;
  time_.notify_locked();
}

void SimDesktop::set_keyboard_state_fails(bool fails) {
  const std::lock_guard lock(time_.mutex());
  keyboard_state_fails_ = fails;
}

void SimDesktop::set_gui_thread_info_fails(bool fails) {
  const std::lock_guard lock(time_.mutex());
  gui_thread_info_fails_ = fails;
}

void SimDesktop::set_foreground_refused(bool refused) {
  const std::lock_guard lock(time_.mutex());
  foreground_refused_ = refused;
}

void SimDesktop::set_attach_refused(bool refused) {
  const std::lock_guard lock(time_.mutex());
  attach_refused_ = refused;
}

void SimDesktop::fail_next_layout_loads(int count) {
  const std::lock_guard lock(time_.mutex());
  failing_layout_loads_ = count;
}

void SimDesktop::set_default_layout(Hkl layout) {
  const std::lock_guard lock(time_.mutex());
  default_layout_ = layout;
}

void SimDesktop::reserve_hotkey(std::uint32_t modifiers, VirtualKey key) {
  const std::lock_guard lock(time_.mutex());
  reserved_hotkeys_.emplace_back(modifiers & ~platform::mod::norepeat, key);
}

void SimDesktop::script_message_box(int answer, Millis after) {
  const std::lock_guard lock(time_.mutex());
  scripted_answers_.push_back({answer, after});
}

bool SimDesktop::answer_message_box(int answer) {
  {
    const std::lock_guard lock(time_.mutex());
    auto open = std::find_if(boxes_.rbegin(), boxes_.rend(), [](const MessageBoxRecord& box) { return box.open; });
    if (open == boxes_.rend()) return false;
    close_box_locked(*open, answer);
  }
  settle();
  return true;
}

void SimDesktop::set_tick_base(std::uint32_t tick) {
  const std::lock_guard lock(time_.mutex());
  tick_base_ = tick;
}

void SimDesktop::set_timing(const SessionTiming& timing) {
  const std::uint32_t wait_tick = timing.tick_us != 0 ? timing.tick_us : SessionTiming::kWindowsTickUs;
  time_.set_wait_tick(timing.waits_end_at_ticks ? wait_tick : 0U);
  const std::lock_guard lock(time_.mutex());
  timing_ = timing;
  lateness_random_.seed(timing.seed);
  if (timing.hook_timeout) hook_timeout_ = *timing.hook_timeout;
  if (!timing.auto_repeat) repeat_.reset();
  time_.notify_locked();
}

}  // namespace velutrin::sim

#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <utility>

#include "common/utf.h"

namespace velutrin::sim {

namespace vk = platform::vk;
namespace wm = platform::wm;
namespace keyeventf = platform::keyeventf;
namespace mouseeventf = platform::mouseeventf;
namespace llkhf = platform::llkhf;
namespace os_error = platform::os_error;
using platform::Hkl;
using platform::HookHandle;
using platform::Hwnd;
using platform::KeyboardHookEvent;
using platform::KeyboardState;
using platform::MouseHookEvent;
using platform::OsError;
using platform::ThreadId;
using platform::ThreadMessage;
using platform::VirtualKey;

struct SimDesktop::HookCall {
  bool keyboard{true};
  int code{0};
  std::uint64_t message{0};
  KeyboardHookEvent key_event;
  MouseHookEvent mouse_event;
  HookHandle hook{0};
  bool done{false};
  bool abandoned{false};
  bool next_called{false};
  std::int64_t result{0};
};

struct SimDesktop::HookEntry {
  HookHandle handle{0};
  ThreadId owner{0};
  platform::KeyboardHookProc key_proc;
  platform::MouseHookProc mouse_proc;
  ForeignKeyboardHook foreign;
};

struct SimDesktop::ThreadState {
  ThreadId id{0};
  bool application{false};
  std::deque<ThreadMessage> posted;
  std::deque<std::shared_ptr<HookCall>> hook_calls;
  std::shared_ptr<HookCall> running_call;
  KeyboardState sync_state{};  // applications only: the state as their messages saw it
  Hkl layout{0};
  char16_t dead_key{0};
  bool in_modal{false};
  bool quit{false};
  int quit_code{0};
  bool fail_next_get_message{false};
};

struct SimDesktop::RawEvent {
  bool keyboard{true};
  platform::KeyEvent key;
  platform::MouseEvent mouse;
  bool injected{false};
};

struct SimDesktop::Hotkey {
  ThreadId owner;
  int id;
  std::uint32_t modifiers;
  VirtualKey key;
};

namespace {

OsError make_error(std::uint32_t code) {
  switch (code) {
    case os_error::access_denied: return {code, "Access is denied."};
    case os_error::invalid_parameter: return {code, "The parameter is incorrect."};
    case os_error::invalid_window_handle: return {code, "Invalid window handle."};
    case os_error::invalid_hook_handle: return {code, "Invalid hook handle."};
    case os_error::hotkey_already_registered: return {code, "Hot key is already registered."};
    case os_error::hotkey_not_registered: return {code, "Hot key is not registered."};
    case os_error::invalid_thread_id: return {code, "Invalid thread identifier."};
    default: return {code, "System error " + std::to_string(code) + "."};
  }
}

bool key_down(const KeyboardState& state, VirtualKey key) { return key < state.size() && (state[key] & 0x80U) != 0; }

// Applies a key transition to a key-state table the way Windows keeps it: the
// generic Shift, Ctrl and Alt entries follow their two sides, toggle keys flip
// on each press. Returns whether the key was down before.
bool apply_key(KeyboardState& state, VirtualKey key, std::uint16_t scan, bool extended, bool up) {
  if (key == 0 || key >= state.size()) return false;
  VirtualKey sided = key;
  VirtualKey generic = 0;
  VirtualKey other = 0;
  switch (key) {
    case vk::shift:
    case vk::lshift:
    case vk::rshift:
      sided = key == vk::rshift || (key == vk::shift && scan == 0x36) ? vk::rshift : vk::lshift;
      generic = vk::shift;
      break;
    case vk::control:
    case vk::lcontrol:
    case vk::rcontrol:
      sided = key == vk::rcontrol || (key == vk::control && extended) ? vk::rcontrol : vk::lcontrol;
      generic = vk::control;
      break;
    case vk::menu:
    case vk::lmenu:
    case vk::rmenu:
      sided = key == vk::rmenu || (key == vk::menu && extended) ? vk::rmenu : vk::lmenu;
      generic = vk::menu;
      break;
    default: break;
  }
  if (generic != 0) other = sided == vk::lshift ? vk::rshift : sided == vk::rshift ? vk::lshift
                          : sided == vk::lcontrol ? vk::rcontrol : sided == vk::rcontrol ? vk::lcontrol
                          : sided == vk::lmenu ? vk::rmenu : vk::lmenu;
  const bool was_down = key_down(state, sided);
  auto& entry = state[sided];
  if (up) {
    entry = static_cast<std::uint8_t>(entry & ~0x80U);
  } else {
    if (!was_down && (sided == vk::capital || sided == vk::numlock || sided == vk::scroll)) {
      entry = static_cast<std::uint8_t>(entry ^ 0x01U);
    }
    entry = static_cast<std::uint8_t>(entry | 0x80U);
  }
  if (generic != 0) {
    const bool any = key_down(state, sided) || key_down(state, other);
    state[generic] = static_cast<std::uint8_t>(any ? (state[generic] | 0x80U) : (state[generic] & ~0x80U));
  }
  return was_down;
}

std::uint32_t held_modifiers(const KeyboardState& state) {
  std::uint32_t modifiers = 0;
  if (key_down(state, vk::menu)) modifiers |= platform::mod::alt;
  if (key_down(state, vk::control)) modifiers |= platform::mod::control;
  if (key_down(state, vk::shift)) modifiers |= platform::mod::shift;
  if (key_down(state, vk::lwin) || key_down(state, vk::rwin)) modifiers |= platform::mod::win;
  return modifiers;
}

bool is_modifier(VirtualKey key) {
  return key == vk::shift || key == vk::control || key == vk::menu || key == vk::lwin || key == vk::rwin ||
         (key >= vk::lshift && key <= vk::rmenu);
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

SimDesktop::SimDesktop(VirtualTime& time) : time_(time) {
  auto thread = time_.spawn({.name = "sim-raw-input"}, [this] { raw_input_loop(); });
  if (thread) raw_input_thread_ = std::move(*thread);
}

SimDesktop::~SimDesktop() {
  {
    const std::lock_guard lock(time_.mutex());
    stopping_ = true;
  }
  time_.notify();
  raw_input_thread_.join();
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
  thread_ids_.emplace(self, state.id);
  return state;
}

SimDesktop::ThreadState* SimDesktop::find_thread_locked(ThreadId thread) {
  const auto found = threads_.find(thread);
  return found == threads_.end() ? nullptr : found->second.get();
}

SimWindow* SimDesktop::find_window_locked(Hwnd window) {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second.get();
}

MessageBoxRecord* SimDesktop::find_box_locked(Hwnd window) {
  for (auto& box : boxes_) {
    if (box.box == window && box.open) return &box;
  }
  return nullptr;
}

std::uint32_t SimDesktop::tick_locked() const {
  return static_cast<std::uint32_t>(tick_base_ + static_cast<std::uint64_t>(time_.now_locked().count()));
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

void SimDesktop::click(VirtualKey button) {
  {
    const std::lock_guard lock(time_.mutex());
    RawEvent down;
    down.keyboard = false;
    RawEvent up = down;
    switch (button) {
      case vk::rbutton:
        down.mouse.flags = mouseeventf::rightdown;
        up.mouse.flags = mouseeventf::rightup;
        break;
      case vk::mbutton:
        down.mouse.flags = mouseeventf::middledown;
        up.mouse.flags = mouseeventf::middleup;
        break;
      case vk::xbutton1:
      case vk::xbutton2:
        down.mouse.flags = mouseeventf::xdown;
        up.mouse.flags = mouseeventf::xup;
        down.mouse.mouse_data = up.mouse.mouse_data = button == vk::xbutton1 ? 1U : 2U;
        break;
      default:
        down.mouse.flags = mouseeventf::leftdown;
        up.mouse.flags = mouseeventf::leftup;
        break;
    }
    raw_queue_.push_back(down);
    raw_queue_.push_back(up);
  }
  settle();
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
    time_.notify();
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

std::vector<SimDesktop::AttachCall> SimDesktop::attach_calls() const {
  const std::lock_guard lock(time_.mutex());
  return attach_calls_;
}

bool SimDesktop::hook_installed(HookHandle hook) const {
  const std::lock_guard lock(time_.mutex());
  const auto has = [hook](const std::vector<HookEntry>& chain) {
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

std::u16string SimDesktop::clipboard_text() const {
  const std::lock_guard lock(time_.mutex());
  return clipboard_;
}

void SimDesktop::set_clipboard_text(std::u16string text) {
  const std::lock_guard lock(time_.mutex());
  clipboard_ = std::move(text);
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
  keyboard_chain_.insert(keyboard_chain_.begin(), std::move(entry));
  return keyboard_chain_.front().handle;
}

void SimDesktop::fail_next_get_message(ThreadId thread) {
  const std::lock_guard lock(time_.mutex());
  if (ThreadState* state = find_thread_locked(thread)) state->fail_next_get_message = true;
  time_.notify();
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

// ---------------------------------------------------------------- injection

platform::SendInputResult SimDesktop::send_input(std::span<const platform::InputRecord> records) {
  const std::lock_guard lock(time_.mutex());
  const ThreadId caller = current_thread_locked().id;
  const auto count = static_cast<std::uint32_t>(records.size());
  platform::SendInputResult result{count, {}};
  const SimWindow* target = find_window_locked(foreground_);
  if (target && target->options_.elevated) {
    // A window of a higher integrity level refuses input from this one.
    result = {0, make_error(os_error::access_denied)};
  } else if (accept_limited_calls_ > 0) {
    --accept_limited_calls_;
    if (accept_limit_ < count) result = {accept_limit_, make_error(accept_error_)};
  }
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
  time_.notify();
  return result;
}

// ---------------------------------------------------------------- raw input

void SimDesktop::raw_input_loop() {
  Lock lock(time_.mutex());
  const std::function<bool()> ready = [this] { return stopping_ || !raw_queue_.empty(); };
  for (;;) {
    if (raw_queue_.empty()) {
      raw_busy_ = false;
      raw_cv_.notify_all();
    }
    time_.block_until(lock, ready, std::nullopt);
    if (stopping_) return;
    raw_busy_ = true;
    const RawEvent event = raw_queue_.front();
    raw_queue_.pop_front();
    last_input_tick_ = tick_locked();
    if (event.keyboard) {
      process_key_locked(lock, event);
    } else {
      process_mouse_locked(lock, event);
    }
  }
}

void SimDesktop::process_key_locked(Lock& lock, const RawEvent& event) {
  const platform::KeyEvent& input = event.key;
  const bool up = (input.flags & keyeventf::keyup) != 0;
  const bool unicode = (input.flags & keyeventf::unicode) != 0;
  const bool extended = (input.flags & keyeventf::extendedkey) != 0;
  VirtualKey key = input.vk;
  if (unicode) {
    key = vk::packet;
  } else if ((input.flags & keyeventf::scancode) != 0) {
    const std::uint32_t code = extended ? (0xE000U | input.scan) : input.scan;
    const SimWindow* window = find_window_locked(foreground_);
    key = static_cast<VirtualKey>(
        map_virtual_key(layout_of_thread_locked(window ? window->thread() : 0), code, platform::mapvk::vsc_to_vk_ex));
  }

  // Alt makes the system variants of the key messages, unless Ctrl is held.
  const bool alt = key_down(async_state_, vk::menu) || (!up && (key == vk::menu || key == vk::lmenu || key == vk::rmenu));
  const bool ctrl = key_down(async_state_, vk::control);
  const bool system = (alt && !ctrl) || key == vk::f10 ||
                      (up && (key == vk::menu || key == vk::lmenu || key == vk::rmenu) && !ctrl);
  const std::uint32_t message = up ? (system ? wm::syskeyup : wm::keyup) : (system ? wm::syskeydown : wm::keydown);

  KeyboardHookEvent hook_event;
  hook_event.vk_code = key;
  hook_event.scan_code = input.scan;
  hook_event.flags = (extended ? llkhf::extended : 0U) | (event.injected ? llkhf::injected : 0U) |
                     (key_down(async_state_, vk::menu) ? llkhf::altdown : 0U) | (up ? llkhf::up : 0U);
  hook_event.time = input.time != 0 ? input.time : tick_locked();
  hook_event.extra_info = input.extra_info;

  if (run_chain_locked(lock, true, 0, message, hook_event, {}) != 0) {
    ++swallowed_;
    return;
  }

  const bool was_down = key == vk::packet ? false : apply_key(async_state_, key, input.scan, extended, up);

  if (!up && key != vk::packet) {
    const std::uint32_t modifiers = held_modifiers(async_state_);
    for (const auto& hotkey : hotkeys_) {
      if (hotkey.key != key || (hotkey.modifiers & ~platform::mod::norepeat) != modifiers) continue;
      if (was_down && (hotkey.modifiers & platform::mod::norepeat) != 0) continue;
      if (ThreadState* owner = find_thread_locked(hotkey.owner); owner && !owner->in_modal) {
        owner->posted.push_back({0, wm::hotkey, static_cast<std::uint64_t>(hotkey.id),
                                 static_cast<std::int64_t>(modifiers | (static_cast<std::uint32_t>(key) << 16U))});
        time_.notify();
      }
      return;
    }
  }

  if (MessageBoxRecord* box = find_box_locked(foreground_)) {
    if (!up) deliver_to_box_locked(*box, key);
    return;
  }
  SimWindow* window = find_window_locked(foreground_);
  if (!window) return;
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
    hook_event.mouse_data = wheel || x ? (input.mouse_data << 16U) : 0U;
    if (run_chain_locked(lock, false, 0, transition.message, {}, hook_event) != 0) {
      ++swallowed_;
      continue;
    }
    if (!wheel) {
      auto& entry = async_state_[transition.button];
      entry = static_cast<std::uint8_t>(transition.up ? (entry & ~0x80U) : (entry | 0x80U));
    }
  }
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
  std::vector<HookHandle> handles;
  for (std::size_t i = from; i < chain.size(); ++i) handles.push_back(chain[i].handle);
  for (const HookHandle handle : handles) {
    const auto entry = std::find_if(chain.begin(), chain.end(), [handle](const HookEntry& e) { return e.handle == handle; });
    if (entry == chain.end()) continue;
    if (entry->foreign) {
      if (entry->foreign(message, key_event)) return 1;
      continue;
    }
    const ThreadId owner_id = entry->owner;
    ThreadState* owner = find_thread_locked(owner_id);
    if (!owner) continue;
    auto call = std::make_shared<HookCall>();
    call->keyboard = keyboard;
    call->message = message;
    call->key_event = key_event;
    call->mouse_event = mouse_event;
    call->hook = handle;
    owner->hook_calls.push_back(call);
    time_.notify();
    const std::function<bool()> answered = [&] { return call->done || stopping_; };
    // A hook thread waiting in get_message answers at once; only a callback
    // that blocks needs virtual time to decide whether it answers in time.
    // The answer usually comes within microseconds: look for it a few times
    // before sleeping on the signal.
    for (int spin = 0; spin < 64 && !answered(); ++spin) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
    if (!raw_cv_.wait_for(lock, std::chrono::milliseconds(20), answered)) {
      const Millis deadline = time_.now_locked() + hook_timeout_;
      raw_in_timed_wait_ = true;
      raw_cv_.notify_all();
      time_.block_until(lock, answered, deadline);
      raw_in_timed_wait_ = false;
    }
    if (!call->done) {
      // Too slow: the event passes on and the hook is gone, without a word.
      call->abandoned = true;
      if (ThreadState* still = find_thread_locked(owner_id)) {
        auto& queue = still->hook_calls;
        queue.erase(std::remove(queue.begin(), queue.end(), call), queue.end());
      }
      std::erase_if(chain, [handle](const HookEntry& e) { return e.handle == handle; });
      continue;
    }
    if (call->next_called || call->result != 0) return call->result;
  }
  return 0;
}

bool SimDesktop::serve_hook_calls_locked(Lock& lock, ThreadState& thread) {
  bool served = false;
  while (!thread.hook_calls.empty()) {
    auto call = thread.hook_calls.front();
    thread.hook_calls.pop_front();
    const auto chain_of = [&]() -> std::vector<HookEntry>& { return call->keyboard ? keyboard_chain_ : mouse_chain_; };
    auto& chain = chain_of();
    const auto entry = std::find_if(chain.begin(), chain.end(), [&](const HookEntry& e) { return e.handle == call->hook; });
    if (entry == chain.end()) {
      call->done = true;
      continue;
    }
    platform::KeyboardHookProc key_proc = entry->key_proc;
    platform::MouseHookProc mouse_proc = entry->mouse_proc;
    thread.running_call = call;
    lock.unlock();
    const std::int64_t result = call->keyboard ? key_proc(0, call->message, &call->key_event)
                                               : mouse_proc(0, call->message, &call->mouse_event);
    lock.lock();
    thread.running_call.reset();
    if (!call->abandoned) {
      call->result = result;
      call->done = true;
      raw_cv_.notify_all();
      time_.notify();
    }
    served = true;
  }
  return served;
}

std::int64_t SimDesktop::call_next_locked(Lock& lock, bool keyboard, HookHandle hook, std::uint64_t message,
                                          const KeyboardHookEvent& key_event, const MouseHookEvent& mouse_event) {
  ThreadState& self = current_thread_locked();
  if (self.running_call && self.running_call->hook == hook) self.running_call->next_called = true;
  const auto& chain = keyboard ? keyboard_chain_ : mouse_chain_;
  const auto entry = std::find_if(chain.begin(), chain.end(), [hook](const HookEntry& e) { return e.handle == hook; });
  const std::size_t from = entry == chain.end() ? chain.size() : static_cast<std::size_t>(entry - chain.begin()) + 1;
  return run_chain_locked(lock, keyboard, from, message, key_event, mouse_event);
}

// ---------------------------------------------------------------- applications

bool SimDesktop::deliver_to_box_locked(MessageBoxRecord& box, VirtualKey key) {
  const bool yes_no = (box.style & 0x0FU) == platform::mb::yesno;
  const bool ok_cancel = (box.style & 0x0FU) == platform::mb::okcancel;
  int answer = 0;
  if (yes_no && key == 'Y') answer = platform::id::yes;
  if (yes_no && key == 'N') answer = platform::id::no;
  if (key == vk::enter) answer = yes_no ? platform::id::yes : platform::id::ok;
  if (key == vk::escape && !yes_no) answer = ok_cancel ? platform::id::cancel : platform::id::ok;
  if (answer == 0) return false;
  close_box_locked(box, answer);
  return true;
}

// An answered box is gone at once: later keys go to the window behind it.
void SimDesktop::close_box_locked(MessageBoxRecord& box, int answer) {
  box.answer = answer;
  box.open = false;
  if (foreground_ == box.box) foreground_ = find_window_locked(box.returns_focus_to) ? box.returns_focus_to : 0;
  time_.notify();
}

void SimDesktop::run_application_locked(SimWindow& window) {
  if (window.busy_ || window.hung_) return;
  for (;;) {
    if (!window.posted_.empty()) {
      const ThreadMessage message = window.posted_.front();
      window.posted_.pop_front();
      if (message.message == wm::inputlangchangerequest) {
        if (!window.options_.ignores_layout_requests) {
          const auto layout = static_cast<Hkl>(message.lparam);
          if (find_layout_table(layout)) find_thread_locked(window.thread())->layout = layout;
        }
      } else {
        window.posted_log_.push_back(message);
      }
      continue;
    }
    if (window.input_.empty()) return;
    const ThreadMessage message = window.input_.front();
    window.input_.pop_front();
    handle_application_key_locked(window, message);
  }
}

void SimDesktop::handle_application_key_locked(SimWindow& window, const ThreadMessage& message) {
  ThreadState& thread = *find_thread_locked(window.thread());
  const auto key = static_cast<VirtualKey>(message.wparam);
  const bool up = message.message == wm::keyup || message.message == wm::syskeyup;
  const auto lparam = static_cast<std::uint32_t>(message.lparam);
  const auto scan = static_cast<std::uint16_t>((lparam >> 16U) & 0xFFU);
  const bool extended = (lparam & (1U << 24U)) != 0;
  TextBuffer& buffer = window.buffer_;

  if (key == vk::packet) {
    if (!up) buffer.insert(std::u16string(1, static_cast<char16_t>(lparam >> 16U)));
    return;
  }
  apply_key(thread.sync_state, key, scan, extended, up);
  const bool alt_key = key == vk::menu || key == vk::lmenu || key == vk::rmenu;
  if (up) {
    // Alt pressed and let go with nothing in between activates the menu bar.
    if (alt_key && window.alt_alone_) ++window.menu_activations_;
    window.alt_alone_ = false;
    return;
  }
  window.alt_alone_ = alt_key;
  if (is_modifier(key) || key == vk::capital || key == vk::numlock) return;

  const KeyboardState& state = thread.sync_state;
  const bool ctrl = key_down(state, vk::control);
  const bool alt = key_down(state, vk::menu);
  const bool shift = key_down(state, vk::shift);
  if (alt && !ctrl) {
    if (key >= 'A' && key <= 'Z') ++window.menu_activations_;  // Alt+letter opens a menu
    return;
  }
  if (ctrl && !alt) {
    switch (key) {
      case 'A': buffer.select_all(); return;
      case 'C':
        if (window.options_.kind == AppKind::terminal) {
          ++window.interrupts_;
        } else if (buffer.has_selection()) {
          clipboard_ = buffer.selected();
        }
        return;
      case 'X': {
        std::u16string taken = buffer.cut();
        if (!taken.empty()) clipboard_ = std::move(taken);
        return;
      }
      case 'V': buffer.insert(clipboard_); return;
      case 'Z': buffer.undo(); return;
      case vk::back: buffer.delete_word_before(); return;
      default: break;
    }
  }
  switch (key) {
    case vk::back: buffer.backspace(); return;
    case vk::del: buffer.delete_forward(); return;
    case vk::left: buffer.move_left(shift); return;
    case vk::right: buffer.move_right(shift); return;
    case vk::home: buffer.move_home(shift); return;
    case vk::end: buffer.move_end(shift); return;
    case vk::escape: return;
    case vk::enter:
      if (window.options_.kind == AppKind::editor) {
        buffer.insert(u"\n");
      } else {
        std::u16string line = buffer.text();
        if (const auto start = line.rfind(u'\n'); start != std::u16string::npos) line.erase(0, start + 1);
        window.submitted_.push_back(utf16_to_utf8(line));
        if (window.options_.kind == AppKind::terminal) buffer.insert(u"\n");
      }
      return;
    case vk::tab:
      if (window.options_.kind == AppKind::single_line) {
        ++window.focus_moves_;
      } else {
        buffer.insert(u"\t");
      }
      return;
    default: break;
  }
  const LayoutTable& table = layout_of_thread_locked(window.thread());
  std::u16string characters;
  const int count = translate_key(table, key, scan, state, characters, thread.dead_key, false);
  if (count <= 0) return;
  std::erase_if(characters, [](char16_t unit) { return unit < 0x20 || unit == 0x7F; });
  if (!characters.empty()) buffer.insert(characters);
}

// ---------------------------------------------------------------- key state

std::uint16_t SimDesktop::get_async_key_state(VirtualKey key) {
  const std::lock_guard lock(time_.mutex());
  return key_down(async_state_, key) ? std::uint16_t{0x8000} : std::uint16_t{0};
}

std::uint16_t SimDesktop::get_key_state(VirtualKey key) {
  const std::lock_guard lock(time_.mutex());
  const ThreadState& self = current_thread_locked();
  if (key >= async_state_.size()) return 0;
  const std::uint8_t entry = self.application ? self.sync_state[key] : async_state_[key];
  return static_cast<std::uint16_t>(((entry & 0x80U) != 0 ? 0x8000U : 0U) | (entry & 0x01U));
}

std::expected<KeyboardState, OsError> SimDesktop::get_keyboard_state() {
  const std::lock_guard lock(time_.mutex());
  if (keyboard_state_fails_) return std::unexpected(make_error(os_error::access_denied));
  const ThreadState& self = current_thread_locked();
  return self.application ? self.sync_state : async_state_;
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
    return stopping_ || self.fail_next_get_message || !self.hook_calls.empty() || !self.posted.empty() || self.quit;
  };
  for (;;) {
    time_.block_until(lock, ready, std::nullopt);
    if (serve_hook_calls_locked(lock, self)) continue;
    if (self.fail_next_get_message) {
      self.fail_next_get_message = false;
      return -1;
    }
    if (!self.posted.empty()) {
      message = self.posted.front();
      self.posted.pop_front();
      return message.message == wm::quit ? 0 : 1;
    }
    if (self.quit) {
      self.quit = false;
      message = {0, wm::quit, static_cast<std::uint64_t>(self.quit_code), 0};
      return 0;
    }
    if (stopping_) return -1;
  }
}

void SimDesktop::dispatch_message(const ThreadMessage& /*message*/) {
  // Thread messages have no window procedure to go to.
}

bool SimDesktop::post_thread_message(ThreadId thread, std::uint32_t message, std::uint64_t wparam,
                                     std::int64_t lparam) {
  const std::lock_guard lock(time_.mutex());
  ThreadState* target = thread == 0 ? nullptr : find_thread_locked(thread);
  if (!target) return false;
  if (target->application) {
    SimWindow* window = nullptr;
    for (auto& [hwnd, candidate] : windows_) {
      if (candidate->thread() == thread) window = candidate.get();
    }
    if (window) {
      window->posted_.push_back({0, message, wparam, lparam});
      run_application_locked(*window);
    }
    return true;
  }
  // A modal loop (a message box) on the thread drops thread messages.
  if (!target->in_modal) target->posted.push_back({0, message, wparam, lparam});
  time_.notify();
  return true;
}

bool SimDesktop::post_message(Hwnd window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  {
    const std::lock_guard lock(time_.mutex());
    if (window != 0) {
      if (message == wm::inputlangchangerequest) layout_requests_.emplace_back(window, static_cast<Hkl>(lparam));
      if (SimWindow* target = find_window_locked(window)) {
        target->posted_.push_back({window, message, wparam, lparam});
        run_application_locked(*target);
        return true;
      }
      return find_box_locked(window) != nullptr;
    }
  }
  return post_thread_message(current_thread_id(), message, wparam, lparam);
}

void SimDesktop::post_quit_message(int exit_code) {
  const std::lock_guard lock(time_.mutex());
  ThreadState& self = current_thread_locked();
  self.quit = true;
  self.quit_code = exit_code;
}

// ---------------------------------------------------------------- hooks

std::expected<HookHandle, OsError> SimDesktop::install_hook_locked(bool keyboard, platform::KeyboardHookProc key_proc,
                                                                   platform::MouseHookProc mouse_proc) {
  if (failing_hook_install_) {
    const std::uint32_t code = *failing_hook_install_;
    failing_hook_install_.reset();
    return std::unexpected(make_error(code));
  }
  const ThreadId owner = current_thread_locked().id;
  auto& chain = keyboard ? keyboard_chain_ : mouse_chain_;
  if (std::any_of(chain.begin(), chain.end(), [owner](const HookEntry& e) { return !e.foreign && e.owner == owner; })) {
    return std::unexpected(OsError{os_error::invalid_parameter, "This thread holds a hook of this kind already."});
  }
  HookEntry entry;
  entry.handle = next_hook_++;
  entry.owner = owner;
  entry.key_proc = std::move(key_proc);
  entry.mouse_proc = std::move(mouse_proc);
  chain.insert(chain.begin(), std::move(entry));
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
  return std::erase_if(keyboard_chain_, matches) + std::erase_if(mouse_chain_, matches) > 0;
}

std::int64_t SimDesktop::call_next_keyboard_hook(HookHandle hook, int code, std::uint64_t message,
                                                 const KeyboardHookEvent* event) {
  Lock lock(time_.mutex());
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
  const ThreadState* state = thread == 0 ? &current_thread_locked() : find_thread_locked(thread);
  return state ? state->layout : 0;
}

std::expected<Hkl, OsError> SimDesktop::load_keyboard_layout(std::string_view layout_id, std::uint32_t flags) {
  const std::lock_guard lock(time_.mutex());
  loaded_layouts_.emplace_back(layout_id);
  const LayoutTable* table = find_layout_table(layout_id);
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
  return std::exchange(self.layout, layout);
}

bool SimDesktop::request_layout_change(Hwnd window, Hkl layout) {
  return post_message(window, wm::inputlangchangerequest, 0, static_cast<std::int64_t>(layout));
}

int SimDesktop::to_unicode_ex(VirtualKey key, std::uint32_t scan_code, const KeyboardState& state, std::u16string& out,
                              std::uint32_t flags, Hkl layout) {
  const std::lock_guard lock(time_.mutex());
  out.clear();
  const LayoutTable* table = find_layout_table(layout);
  if (!table) return 0;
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
    for (const auto& box : boxes_) {
      if (box.open && box.box == foreground_) thread = box.thread;
    }
    if (thread == 0) return Hwnd{0};
  }
  for (const auto& box : boxes_) {
    if (box.open && box.thread == thread) return box.box;
  }
  for (const auto& [hwnd, window] : windows_) {
    if (window->thread() == thread) return hwnd;
  }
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

std::expected<std::string, OsError> SimDesktop::process_image_path(platform::ProcessId process) {
  const std::lock_guard lock(time_.mutex());
  if (process == program_process) return std::string("C:\\Program Files\\Velutrin\\velutrin.exe");
  for (const auto& [hwnd, window] : windows_) {
    if (window->process() != process) continue;
    if (window->options_.image_access_denied) return std::unexpected(make_error(os_error::access_denied));
    return window->options_.image_path;
  }
  return std::unexpected(make_error(os_error::invalid_parameter));
}

Hwnd SimDesktop::root_ancestor(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  return find_window_locked(window) || find_box_locked(window) ? window : 0;
}

bool SimDesktop::is_window(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  return find_window_locked(window) != nullptr || find_box_locked(window) != nullptr;
}

bool SimDesktop::is_hung_app_window(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  const SimWindow* found = find_window_locked(window);
  return found != nullptr && found->hung_;
}

bool SimDesktop::set_foreground_window(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  if (foreground_refused_ || (!find_window_locked(window) && !find_box_locked(window))) return false;
  foreground_ = window;
  return true;
}

bool SimDesktop::attach_thread_input(ThreadId from, ThreadId to, bool attach) {
  const std::lock_guard lock(time_.mutex());
  const bool succeeded = !attach_refused_ && from != to && find_thread_locked(from) && find_thread_locked(to);
  attach_calls_.push_back({from, to, attach, succeeded});
  return succeeded;
}

platform::ProcessId SimDesktop::current_process_id() { return program_process; }

// ---------------------------------------------------------------- hotkeys

std::expected<void, OsError> SimDesktop::register_hotkey(int id, std::uint32_t modifiers, VirtualKey key) {
  const std::lock_guard lock(time_.mutex());
  const ThreadId owner = current_thread_locked().id;
  const std::uint32_t chord = modifiers & ~platform::mod::norepeat;
  const bool taken =
      std::any_of(reserved_hotkeys_.begin(), reserved_hotkeys_.end(),
                  [&](const auto& reserved) { return reserved.first == chord && reserved.second == key; }) ||
      std::any_of(hotkeys_.begin(), hotkeys_.end(), [&](const Hotkey& hotkey) {
        return ((hotkey.modifiers & ~platform::mod::norepeat) == chord && hotkey.key == key) ||
               (hotkey.owner == owner && hotkey.id == id);
      });
  if (taken) return std::unexpected(make_error(os_error::hotkey_already_registered));
  hotkeys_.push_back({owner, id, modifiers, key});
  return {};
}

std::expected<void, OsError> SimDesktop::unregister_hotkey(int id) {
  const std::lock_guard lock(time_.mutex());
  const ThreadId owner = current_thread_locked().id;
  if (std::erase_if(hotkeys_, [&](const Hotkey& hotkey) { return hotkey.owner == owner && hotkey.id == id; }) == 0) {
    return std::unexpected(make_error(os_error::hotkey_not_registered));
  }
  return {};
}

// ---------------------------------------------------------------- dialogs

int SimDesktop::message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t style) {
  Lock lock(time_.mutex());
  ThreadState& self = current_thread_locked();
  MessageBoxRecord record{next_hwnd_, owner, std::string(text), std::string(caption), style, self.id, 0, true,
                          foreground_};
  next_hwnd_ += 0x10;
  std::optional<ScriptedAnswer> scripted;
  if (!scripted_answers_.empty()) {
    scripted = scripted_answers_.front();
    scripted_answers_.pop_front();
    if (scripted->answer == 0) {
      record.open = false;
      boxes_.push_back(std::move(record));
      return 0;
    }
  }
  const Hwnd box = record.box;
  boxes_.push_back(std::move(record));
  foreground_ = box;
  self.in_modal = true;
  std::erase_if(self.posted, [](const ThreadMessage& message) { return message.hwnd == 0; });
  const std::optional<Millis> deadline =
      scripted ? std::optional<Millis>(time_.now_locked() + scripted->after) : std::nullopt;
  const auto answer_of = [this, box]() -> int {
    for (const auto& entry : boxes_) {
      if (entry.box == box) return entry.answer;
    }
    return 0;
  };
  const std::function<bool()> ready = [&] {
    return stopping_ || answer_of() != 0 || !self.hook_calls.empty() || (deadline && time_.now_locked() >= *deadline);
  };
  for (;;) {
    time_.block_until(lock, ready, deadline);
    if (serve_hook_calls_locked(lock, self)) continue;
    if (answer_of() != 0 || stopping_) break;
    if (deadline && time_.now_locked() >= *deadline) break;
  }
  self.in_modal = false;
  int answer = 0;
  for (auto& entry : boxes_) {
    if (entry.box != box) continue;
    if (entry.open) close_box_locked(entry, entry.answer != 0 ? entry.answer : scripted ? scripted->answer : 0);
    answer = entry.answer;
  }
  return answer;
}

bool SimDesktop::message_beep(std::uint32_t type) {
  const std::lock_guard lock(time_.mutex());
  beeps_.push_back(type);
  return true;
}

// ---------------------------------------------------------------- last input

std::optional<std::uint32_t> SimDesktop::last_input_tick() {
  const std::lock_guard lock(time_.mutex());
  return last_input_tick_;
}

std::uint32_t SimDesktop::tick_count() {
  const std::lock_guard lock(time_.mutex());
  return tick_locked();
}

}  // namespace velutrin::sim

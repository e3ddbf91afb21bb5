// The simulated Windows session: one desktop with the input pipeline of
// Windows, keyboard layouts per thread, target applications with text, and
// the program-facing input facilities on top of them.
//
// The order of an input event is that of Windows: it is stamped as the last
// input, offered to the low-level hooks (most recently installed first; each
// callback runs on its installing thread inside that thread's get_message,
// while the raw-input side waits; a callback that answers later than the hook
// time-out lets the event pass and loses its hook, silently); an event no hook
// swallowed changes the key state, is checked against the registered hotkeys
// (a match is consumed and wm::hotkey posted to the owner thread) and is
// queued for the focus window's thread, which takes posted messages before
// input.
//
// All state is guarded by the virtual time's mutex, so threads blocked here
// count as idle for its quiescence barrier. The raw-input side is a managed
// thread of its own. The threads that use the desktop end before it does
// (post them wm::quit or their own end message).
//
// Windows' own timing (timer ticks, hooks run late, auto-repeat, waits that
// end at ticks) is a switch a test turns on: see SessionTiming.
//
// Not modelled: child windows (a window is its own root and focus), the
// clipboard beyond plain text for the applications' Ctrl+C/X/V, double
// clicks, and the "pressed since last call" bit of GetAsyncKeyState.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.h"
#include "platform/clipboard.h"
#include "platform/input_ports.h"
#include "platform/sim/session_timing.h"
#include "platform/sim/sim_clipboard_state.h"
#include "platform/sim/keyboard_layout_tables.h"
#include "platform/sim/sim_window.h"
#include "platform/sim/virtual_time.h"

namespace velutrin::sim {

// One send_input call as the session received it.
struct SendInputCall {
  platform::ThreadId caller{0};
  std::vector<platform::InputRecord> records;
  std::uint32_t accepted{0};
  Millis at{0};
};

// One message box shown by the program.
struct MessageBoxRecord {
  platform::Hwnd box{0};
  platform::Hwnd owner{0};
  std::string text;
  std::string caption;
  std::uint32_t style{0};
  platform::ThreadId thread{0};
  int answer{0};
  bool open{false};
  platform::Hwnd returns_focus_to{0};  // the window in front before it
};

// An event as a low-level hook of another program saw it.
using ForeignKeyboardHook = std::function<bool(std::uint64_t message, const platform::KeyboardHookEvent& event)>;

class SimDesktop final : public platform::InputInjection,
                         public platform::KeyState,
                         public platform::ThreadMessages,
                         public platform::LowLevelHooks,
                         public platform::KeyboardLayouts,
                         public platform::WindowSystem,
                         public platform::HotkeyRegistration,
                         public platform::MessageBoxes,
                         public platform::LastInput,
                         public platform::Clipboard,
                         public platform::ClipboardWindowMessages {
 public:
  // The process id the program runs as.
  static constexpr platform::ProcessId program_process = 4200;

  explicit SimDesktop(VirtualTime& time);
  ~SimDesktop() override;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  [[nodiscard]] platform::InputPorts ports();
  [[nodiscard]] VirtualTime& time() { return time_; }

  // ---- The user at the keyboard (call from the test's own thread) ----

  // Opens an application window; it takes the foreground and the focus.
  SimWindow& open_window(SimWindowOptions options = {});
  void close_window(SimWindow& window);
  void focus(SimWindow& window);
  // No window in front (as for a moment while the foreground changes).
  void clear_foreground();

  void press(platform::VirtualKey key);
  void release(platform::VirtualKey key);
  void tap(platform::VirtualKey key);
  // The key goes up where the program's hooks see nothing (the lock screen,
  // Ctrl+Alt+Del or a consent prompt on the secure desktop, an elevated
  // window in front): the session's key state says it is up, but no hook
  // and no application was told.
  void release_unseen(platform::VirtualKey key);
  // The same key event, entered without waiting for it to be handled: for a
  // typist that runs on a thread of virtual time, so its keys meet the
  // program's threads at whatever moment they fall on.
  void press_async(platform::VirtualKey key);
  void release_async(platform::VirtualKey key);
  // Types keys by their US English labels, whatever layout is active:
  // "ghbdtn " into a Russian window gives "привет ". Capitals and shifted
  // characters are typed with Shift. Fails for a character no key carries.
  Status type(std::string_view keys);
  // Types the text with the keys that give it in the foreground window's
  // current layout.
  Status type_text(std::string_view text);
  // Mouse: a click or wheel turn at the pointer.
  void click(platform::VirtualKey button);
  // One wheel notch (120 a notch; negative: towards the user, or left when
  // horizontal).
  void turn_wheel(std::int32_t delta, bool horizontal);
  // The same, entered without waiting, for a user on a thread of virtual
  // time: a button held down for a while, or a notch among keys.
  void press_button_async(platform::VirtualKey button);
  void release_button_async(platform::VirtualKey button);
  void turn_wheel_async(std::int32_t delta, bool horizontal);
  void move_pointer(std::int32_t x, std::int32_t y);
  // Time between the keys that type() and type_text() press (0: none).
  void set_typing_interval(Millis interval);

  void advance(Millis duration) { time_.advance(duration); }
  // Lets every thread run until all wait (the raw-input side included).
  void settle();

  // ---- What happened ----
  [[nodiscard]] std::vector<SendInputCall> send_input_calls() const;
  void clear_send_input_calls();
  [[nodiscard]] std::size_t swallowed_events() const;
  // Of those, the keys the user typed (not the program's own, such as the
  // marks it sends itself to learn when its keys have passed the hooks).
  [[nodiscard]] std::size_t swallowed_user_keys() const;
  // Nothing the session gives tells the last input no hook saw
  // (release_unseen) from the events around it: it was counted in the same
  // tick of the session's clock as an event a hook saw, before or after it,
  // or within a tick of a hook that ran late for a key of the user's, where
  // the session's last-input time may still be that key's (a system may
  // count a key once its hooks let it through). On a busy PC the session
  // counts events behind late hooks later than they were typed, several in
  // a tick.
  [[nodiscard]] bool unseen_input_indistinct() const;
  [[nodiscard]] std::vector<MessageBoxRecord> message_boxes() const;
  [[nodiscard]] std::vector<std::uint32_t> beeps() const;
  [[nodiscard]] std::vector<std::string> loaded_layouts() const;
  [[nodiscard]] std::vector<std::pair<platform::Hwnd, platform::Hkl>> layout_requests() const;
  // The threads that asked for a process's image path, one entry per call:
  // such a query opens another process and must never run inside a hook.
  [[nodiscard]] std::vector<platform::ThreadId> image_path_queries() const;
  struct AttachCall {
    platform::ThreadId from;
    platform::ThreadId to;
    bool attach;
    bool succeeded;
  };
  [[nodiscard]] std::vector<AttachCall> attach_calls() const;
  [[nodiscard]] bool hook_installed(platform::HookHandle hook) const;
  [[nodiscard]] std::size_t keyboard_hook_count() const;
  [[nodiscard]] std::pair<std::int32_t, std::int32_t> pointer() const;
  [[nodiscard]] std::u16string clipboard_text() const;
  // Another program puts the text (or these formats) on the clipboard.
  void set_clipboard_text(std::u16string text);
  void set_clipboard_formats(platform::ClipboardSnapshot content);
  [[nodiscard]] platform::ClipboardSnapshot clipboard_formats() const;
  // The format numbers EnumClipboardFormats lists, those Windows makes from
  // the placed ones included.
  [[nodiscard]] std::vector<std::uint32_t> clipboard_listed_formats() const;
  // The process whose content is on the clipboard (0: none).
  [[nodiscard]] platform::ProcessId clipboard_owner() const;
  // The next `count` opens of the clipboard fail as if another program held
  // it; the next `count` writes fail after the clipboard was emptied.
  void fail_clipboard_opens(int count);
  void fail_clipboard_writes(int count);

  // ---- Scripted behaviour ----
  // The next `calls` send_input calls accept only the first `count` events.
  void accept_only(std::uint32_t count, int calls = 1, std::uint32_t error = platform::os_error::access_denied);
  void set_hook_timeout(Millis timeout);
  void fail_next_hook_install(std::uint32_t error);
  // A hook of another program, placed above the program's hooks. It runs on
  // the raw-input side and must not call back into the desktop.
  platform::HookHandle install_foreign_keyboard_hook(ForeignKeyboardHook hook);
  void fail_next_get_message(platform::ThreadId thread);
  void set_keyboard_state_fails(bool fails);
  void set_gui_thread_info_fails(bool fails);
  void set_foreground_refused(bool refused);
  void set_attach_refused(bool refused);
  void fail_next_layout_loads(int count);
  void set_default_layout(platform::Hkl layout);
  // Another program owns this chord: registering it fails.
  void reserve_hotkey(std::uint32_t modifiers, platform::VirtualKey key);
  // The next message box is answered with `answer` after `after` (0: the
  // box could not be shown).
  void script_message_box(int answer, Millis after = Millis(0));
  // Answers the open message box as the user would click.
  bool answer_message_box(int answer);
  void set_tick_base(std::uint32_t tick);
  // Windows' own timing, part by part (the virtual time's waits included).
  void set_timing(const SessionTiming& timing);

  // ---- The program-facing facilities ----
  platform::SendInputResult send_input(std::span<const platform::InputRecord> records) override;

  std::uint16_t get_async_key_state(platform::VirtualKey key) override;
  void get_async_key_states(std::span<const platform::VirtualKey> keys, std::span<std::uint16_t> states) override;
  std::uint16_t get_key_state(platform::VirtualKey key) override;
  std::expected<platform::KeyboardState, platform::OsError> get_keyboard_state() override;
  std::optional<platform::KeyRepeat> key_repeat() override;

  platform::ThreadId current_thread_id() override;
  int get_message(platform::ThreadMessage& message) override;
  void dispatch_message(const platform::ThreadMessage& message) override;
  bool post_thread_message(platform::ThreadId thread, std::uint32_t message, std::uint64_t wparam,
                           std::int64_t lparam) override;
  bool post_message(platform::Hwnd window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override;
  void post_quit_message(int exit_code) override;

  std::expected<platform::HookHandle, platform::OsError> install_keyboard_hook(platform::KeyboardHookProc proc) override;
  std::expected<platform::HookHandle, platform::OsError> install_mouse_hook(platform::MouseHookProc proc) override;
  bool unhook(platform::HookHandle hook) override;
  std::int64_t call_next_keyboard_hook(platform::HookHandle hook, int code, std::uint64_t message,
                                       const platform::KeyboardHookEvent* event) override;
  std::int64_t call_next_mouse_hook(platform::HookHandle hook, int code, std::uint64_t message,
                                    const platform::MouseHookEvent* event) override;

  platform::Hkl get_keyboard_layout(platform::ThreadId thread) override;
  std::expected<platform::Hkl, platform::OsError> load_keyboard_layout(std::string_view layout_id,
                                                                       std::uint32_t flags) override;
  std::expected<platform::Hkl, platform::OsError> activate_keyboard_layout(platform::Hkl layout,
                                                                           std::uint32_t flags) override;
  bool request_layout_change(platform::Hwnd window, platform::Hkl layout) override;
  int to_unicode_ex(platform::VirtualKey key, std::uint32_t scan_code, const platform::KeyboardState& state,
                    std::u16string& out, std::uint32_t flags, platform::Hkl layout) override;
  std::uint32_t map_virtual_key_ex(std::uint32_t code, std::uint32_t map_type, platform::Hkl layout) override;

  platform::Hwnd foreground_window() override;
  std::expected<platform::Hwnd, platform::OsError> gui_thread_focus(platform::ThreadId thread) override;
  std::string window_title(platform::Hwnd window) override;
  std::optional<platform::WindowThreadProcess> window_thread_process(platform::Hwnd window) override;
  std::expected<std::string, platform::OsError> process_image_path(platform::ProcessId process) override;
  bool above_our_integrity(platform::ProcessId process) override;
  platform::Hwnd root_ancestor(platform::Hwnd window) override;
  bool is_window(platform::Hwnd window) override;
  bool is_hung_app_window(platform::Hwnd window) override;
  bool set_foreground_window(platform::Hwnd window) override;
  bool attach_thread_input(platform::ThreadId from, platform::ThreadId to, bool attach) override;
  platform::ProcessId current_process_id() override;

  std::expected<void, platform::OsError> register_hotkey(int id, std::uint32_t modifiers,
                                                         platform::VirtualKey key) override;
  std::expected<void, platform::OsError> unregister_hotkey(int id) override;

  int message_box(platform::Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t style) override;
  bool answer_thread_message_boxes(platform::ThreadId thread, int answer) override;
  bool message_beep(std::uint32_t type) override;

  std::optional<std::uint32_t> last_input_tick() override;
  std::uint32_t tick_count() override;

  std::uint32_t sequence_number() override;
  Result<std::optional<std::u16string>> read_text() override;
  Result<platform::ClipboardImage> read_image() override;
  Result<bool> marked_secret() override;
  Status write_text(std::u16string_view text) override;
  Status write_image(const platform::RgbaImage& image) override;
  Result<platform::ClipboardSnapshot> snapshot() override;
  Status restore(const platform::ClipboardSnapshot& snapshot) override;
  Status set_change_listener(std::function<void()> on_change) override;

  bool bring_window_to_top(platform::Hwnd window) override;
  bool send_copy_message(platform::Hwnd window, Millis timeout) override;

 private:
  friend class SimWindow;
  struct Lifetime;
  struct HookCall;
  struct HookEntry;
  struct ThreadState;
  struct RawEvent;
  // What the user's mouse sends for a wheel notch, or a button going down or up.
  static RawEvent wheel_event(std::int32_t delta, bool horizontal);
  static RawEvent button_event(platform::VirtualKey button, bool up);
  struct Hotkey;
  struct ScriptedAnswer {
    int answer;
    Millis after;
  };

  using Lock = std::unique_lock<std::mutex>;

  ThreadState& current_thread_locked();
  // A thread that used the desktop has ended: as Windows does, its hooks
  // and hotkeys go, events waiting for its hooks pass on, and its queue is
  // gone (posting to it fails). A later thread never inherits its state.
  void thread_ended(std::thread::id os_thread);
  ThreadState* find_thread_locked(platform::ThreadId thread);
  ThreadState& new_thread_locked(bool application);
  SimWindow* find_window_locked(platform::Hwnd window);
  MessageBoxRecord* find_box_locked(platform::Hwnd window);
  [[nodiscard]] std::uint32_t tick_locked() const;
  [[nodiscard]] const LayoutTable& layout_of_thread_locked(platform::ThreadId thread);

  void raw_input_loop();
  // How late the next hook call of an event comes, as the timing says.
  [[nodiscard]] Millis hook_lateness_locked();
  // A held key's repeat, when one is due now.
  void repeat_held_key_locked();
  void enqueue_physical_key(platform::VirtualKey key, bool up);
  void process_key_locked(Lock& lock, const RawEvent& event);
  void process_mouse_locked(Lock& lock, const RawEvent& event);
  std::int64_t run_chain_locked(Lock& lock, bool keyboard, std::size_t from, std::uint64_t message,
                                const platform::KeyboardHookEvent& key_event,
                                const platform::MouseHookEvent& mouse_event);
  std::int64_t call_next_locked(Lock& lock, bool keyboard, platform::HookHandle hook, std::uint64_t message,
                                const platform::KeyboardHookEvent& key_event,
                                const platform::MouseHookEvent& mouse_event);
  std::expected<platform::HookHandle, platform::OsError> install_hook_locked(bool keyboard,
                                                                            platform::KeyboardHookProc key_proc,
                                                                            platform::MouseHookProc mouse_proc);
  // Runs the hook calls waiting for this thread, with the lock released.
  bool serve_hook_calls_locked(Lock& lock, ThreadState& thread);
  bool deliver_to_box_locked(MessageBoxRecord& box, platform::VirtualKey key);
  void close_box_locked(MessageBoxRecord& box, int answer);
  void run_application_locked(SimWindow& window);
  void apply_due_layout_locked(SimWindow& window);
  void handle_application_key_locked(SimWindow& window, const platform::ThreadMessage& message);
  void handle_application_click_locked(SimWindow& window, const platform::ThreadMessage& message);
  Status type_with_table(std::string_view text, const LayoutTable& table);
  // The clipboard as an application of `process` changes it.
  void set_clipboard_text_locked(std::u16string text, platform::ProcessId process);
  Status open_clipboard_locked();
  Status write_clipboard(platform::ClipboardSnapshot content);
  void clipboard_listener_loop();

  VirtualTime& time_;
  // What the exit notices of the threads reach: the desktop while it lives.
  std::shared_ptr<Lifetime> lifetime_;
  Thread raw_input_thread_;
  bool stopping_{false};
  // The raw-input side's own signal, on the virtual time's mutex: typing a
  // thousand words through a hook stays fast when the test thread and the
  // hand-offs to hook threads do not wake every waiter of virtual time.
  std::condition_variable raw_cv_;
  bool raw_busy_{false};
  bool raw_in_timed_wait_{false};

  std::map<std::thread::id, platform::ThreadId> thread_ids_;
  std::map<platform::ThreadId, std::unique_ptr<ThreadState>> threads_;
  platform::ThreadId next_thread_id_{0x1000};
  platform::ProcessId next_process_id_{0x2000};
  platform::Hwnd next_hwnd_{0x10010};
  platform::HookHandle next_hook_{0x50001};

  std::deque<RawEvent> raw_queue_;
  std::deque<HookEntry> keyboard_chain_;  // front: called first
  std::deque<HookEntry> mouse_chain_;
  Millis hook_timeout_{1000};
  std::optional<std::uint32_t> failing_hook_install_;

  platform::KeyboardState async_state_{};
  // The key state as any thread reads it without the desktop's lock, as the
  // system's shared key state is read: copied from async_state_ whenever
  // an event changes it. A hook asking for it must not queue for the lock
  // behind the input side.
  std::array<std::atomic<std::uint8_t>, std::tuple_size_v<platform::KeyboardState>> async_view_{};
  void publish_async_state_locked();
  std::uint32_t last_input_tick_{0};
  std::uint32_t tick_base_{0};
  SessionTiming timing_;
  std::mt19937 lateness_random_{1};
  // The key the keyboard repeats: the last one pressed, while it is held.
  struct Repeat {
    platform::VirtualKey key;
    Millis next;
  };
  std::optional<Repeat> repeat_;
  std::int32_t pointer_x_{0};
  std::int32_t pointer_y_{0};

  std::map<platform::Hwnd, std::unique_ptr<SimWindow>> windows_;
  platform::Hwnd foreground_{0};
  std::vector<MessageBoxRecord> boxes_;
  std::deque<ScriptedAnswer> scripted_answers_;
  std::vector<std::uint32_t> beeps_;

  std::vector<Hotkey> hotkeys_;
  std::vector<std::pair<std::uint32_t, platform::VirtualKey>> reserved_hotkeys_;

  std::vector<SendInputCall> send_calls_;
  std::uint32_t accept_limit_{0};
  int accept_limited_calls_{0};
  std::uint32_t accept_error_{0};
  std::size_t swallowed_{0};
  std::size_t swallowed_user_keys_{0};
  // The tick the last event a hook saw was counted at, and the last unseen
  // one; when a hook that ran late for a key of the user's last answered.
  std::optional<std::uint32_t> seen_counted_at_;
  std::optional<std::uint32_t> unseen_counted_at_;
  std::optional<Millis> late_user_hook_done_at_;
  bool unseen_indistinct_{false};

  platform::Hkl default_layout_{en_us_layout};
  std::vector<std::string> loaded_layouts_;
  int failing_layout_loads_{0};
  std::vector<std::pair<platform::Hwnd, platform::Hkl>> layout_requests_;
  std::vector<platform::ThreadId> image_path_queries_;

  std::vector<AttachCall> attach_calls_;
  bool keyboard_state_fails_{false};
  bool gui_thread_info_fails_{false};
  bool foreground_refused_{false};
  bool attach_refused_{false};
  SimClipboardState clipboard_;
  Millis typing_interval_{0};
};

}  // namespace velutrin::sim

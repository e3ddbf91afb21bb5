// The real Windows session behind the input facilities: a thin forwarding
// layer over user32. One object serves every facility; it holds no state of
// its own except, per thread, the callbacks of that thread's low-level hooks.
#pragma once

#include <memory>

#include "platform/input_ports.h"

namespace velutrin::platform::windows {

// Hooks are removed by the thread that installed them.
class WindowsInputSession final : public InputInjection,
                                  public KeyState,
                                  public ThreadMessages,
                                  public LowLevelHooks,
                                  public KeyboardLayouts,
                                  public WindowSystem,
                                  public HotkeyRegistration,
                                  public MessageBoxes,
                                  public LastInput {
 public:
  WindowsInputSession();
  ~WindowsInputSession() override;
  WindowsInputSession(const WindowsInputSession&) = delete;
  WindowsInputSession& operator=(const WindowsInputSession&) = delete;

  [[nodiscard]] InputPorts ports() { return {*this, *this, *this, *this, *this, *this, *this, *this, *this}; }

  SendInputResult send_input(std::span<const InputRecord> records) override;

  std::uint16_t get_async_key_state(VirtualKey key) override;
  void get_async_key_states(std::span<const VirtualKey> keys, std::span<std::uint16_t> states) override;
  std::uint16_t get_key_state(VirtualKey key) override;
  std::expected<KeyboardState, OsError> get_keyboard_state() override;
  std::optional<KeyRepeat> key_repeat() override;

  ThreadId current_thread_id() override;
  void make_message_queue() override;
  int get_message(ThreadMessage& message) override;
  void dispatch_message(const ThreadMessage& message) override;
  bool post_thread_message(ThreadId thread, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override;
  bool post_message(Hwnd window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override;
  void post_quit_message(int exit_code) override;

  std::expected<HookHandle, OsError> install_keyboard_hook(KeyboardHookProc proc) override;
  std::expected<HookHandle, OsError> install_mouse_hook(MouseHookProc proc) override;
  bool unhook(HookHandle hook) override;
  std::int64_t call_next_keyboard_hook(HookHandle hook, int code, std::uint64_t message,
                                       const KeyboardHookEvent* event) override;
  std::int64_t call_next_mouse_hook(HookHandle hook, int code, std::uint64_t message,
                                    const MouseHookEvent* event) override;

  Hkl get_keyboard_layout(ThreadId thread) override;
  std::expected<Hkl, OsError> load_keyboard_layout(std::string_view layout_id, std::uint32_t flags) override;
  std::expected<Hkl, OsError> activate_keyboard_layout(Hkl layout, std::uint32_t flags) override;
  bool request_layout_change(Hwnd window, Hkl layout) override;
  int to_unicode_ex(VirtualKey key, std::uint32_t scan_code, const KeyboardState& state, std::u16string& out,
                    std::uint32_t flags, Hkl layout) override;
  std::uint32_t map_virtual_key_ex(std::uint32_t code, std::uint32_t map_type, Hkl layout) override;

  Hwnd foreground_window() override;
  std::expected<Hwnd, OsError> gui_thread_focus(ThreadId thread) override;
  std::string window_title(Hwnd window) override;
  std::optional<WindowThreadProcess> window_thread_process(Hwnd window) override;
  std::expected<std::string, OsError> process_image_path(ProcessId process) override;
  bool above_our_integrity(ProcessId process) override;
  Hwnd root_ancestor(Hwnd window) override;
  bool is_window(Hwnd window) override;
  bool is_hung_app_window(Hwnd window) override;
  bool set_foreground_window(Hwnd window) override;
  bool attach_thread_input(ThreadId from, ThreadId to, bool attach) override;
  ProcessId current_process_id() override;

  std::expected<void, OsError> register_hotkey(int id, std::uint32_t modifiers, VirtualKey key) override;
  std::expected<void, OsError> unregister_hotkey(int id) override;

  int message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t style) override;
  bool answer_thread_message_boxes(ThreadId thread, int answer) override;
  bool message_beep(std::uint32_t type) override;

  std::optional<std::uint32_t> last_input_tick() override;
  std::uint32_t tick_count() override;

 private:
  struct HookProcs;
  std::unique_ptr<HookProcs> hook_procs_;
};

}  // namespace velutrin::platform::windows

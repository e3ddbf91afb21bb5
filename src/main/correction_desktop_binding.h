// The correction hotkeys' desktop in the running program: the clipboard's
// operation lock and text operations, the session's windows and key
// injector, the shell's editor hand-off and message box, and the capture
// indicator while an action runs.
#pragma once

#include <functional>
#include <string_view>

#include "api/correction_desktop.h"
#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/text_operations.h"
#include "input/key_injector.h"
#include "platform/window_system.h"

namespace velutrin::app {

inline constexpr std::string_view kAccountRequiredCaption = "Velutrin: нужен аккаунт";

struct CorrectionDesktopPorts {
  clipboard_manager::ClipboardGate& gate;
  clipboard_manager::ClipboardTextOperations& clipboard;
  platform::WindowSystem& windows;
  input::KeyInjector& injector;
  std::function<void()> show_capture_indicator;
  std::function<void()> hide_capture_indicator;
  // A modal warning box (caption, text): returns when the user closes it.
  std::function<void(std::string_view caption, std::string_view text)> show_warning_box;
  std::function<void(std::string text)> open_text_in_editor;
  std::function<void(std::string error)> open_failure_in_editor;
};

class CorrectionDesktopBinding final : public api::CorrectionDesktop {
 public:
  explicit CorrectionDesktopBinding(CorrectionDesktopPorts ports) : ports_(std::move(ports)) {}

  std::unique_lock<std::mutex> lock_clipboard_operation() override { return ports_.gate.lock_operation(); }
  Result<std::optional<std::string>> read_clipboard_text() override { return ports_.clipboard.read_text(); }
  Status write_clipboard_text(const std::string& text) override { return ports_.clipboard.write_text(text); }
  void suppress_clipboard_capture(Millis duration) override { ports_.gate.suppress_capture(duration); }
  Result<platform::ClipboardSnapshot> snapshot_clipboard() override { return ports_.clipboard.snapshot(); }
  void restore_user_clipboard(const platform::ClipboardSnapshot& saved, std::string_view placed) override {
    ports_.clipboard.restore_user_clipboard(saved, placed);
  }
  Result<api::CapturedSelection> capture_selected_text(platform::Hwnd target) override;
  platform::Hwnd foreground_window() override { return ports_.windows.foreground_window(); }
  bool window_exists(platform::Hwnd window) override { return ports_.windows.is_window(window); }
  platform::Hwnd focused_control(platform::Hwnd target) override {
    return ports_.clipboard.focused_child_window(target);
  }
  void set_foreground_window(platform::Hwnd window) override { (void)ports_.windows.set_foreground_window(window); }
  void send_ctrl_a() override { ports_.injector.send_ctrl_a(); }
  void send_ctrl_v() override { ports_.injector.send_ctrl_v(); }
  bool wait_for_hotkey_release(platform::VirtualKey key) override {
    return ports_.injector.wait_for_hotkey_release(true, key);
  }
  void show_capture_indicator() override {
    if (ports_.show_capture_indicator) ports_.show_capture_indicator();
  }
  void hide_capture_indicator() override {
    if (ports_.hide_capture_indicator) ports_.hide_capture_indicator();
  }
  // The caption is the same in every interface language.
  void show_account_required_box(std::string_view text) override {
    if (ports_.show_warning_box) ports_.show_warning_box(kAccountRequiredCaption, text);
  }
  void open_text_in_editor(const std::string& text) override {
    if (ports_.open_text_in_editor) ports_.open_text_in_editor(text);
  }
  void open_failure_in_editor(const std::string& error) override {
    if (ports_.open_failure_in_editor) ports_.open_failure_in_editor(error);
  }

 private:
  CorrectionDesktopPorts ports_;
};

}  // namespace velutrin::app

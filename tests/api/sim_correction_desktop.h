// The correction hotkeys' desktop on the simulated Windows session: the
// clipboard, windows, focus and chords are the sim's, and the copy of the
// selection and the give-back of the user's clipboard are the program's own
// clipboard operations over them (Ctrl+C, then Ctrl+A, Ctrl+C). The
// indicator, the editor hand-off and the message box are recorded, the box
// blocking in virtual time until the test closes it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/correction_desktop.h"
#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/text_operations.h"
#include "common/utf.h"
#include "input/key_injector.h"
#include "platform/png_codec.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_time.h"

namespace velutrin::api::testing {

// A request runs on one thread while the test watches and acts from another, so the records sit
// behind mutex_ and are handed out as copies. The order of log entries is what a test checks, and
// that is why the actions write their notes at fixed points around the real calls.
class SimCorrectionDesktop final : public CorrectionDesktop {
 public:
  SimCorrectionDesktop(sim::SimDesktop& desktop, sim::VirtualTime& time)
      : desktop_(desktop), time_(time), keys_(desktop, desktop, time, time), box_closed_(time.make_wake_signal()) {}

  // --- The test's controls and records ---
  // A picture another program copied, beside no text.
  void put_image_on_clipboard() {
    // A picture 2 wide and 1 high, from eight bytes at four a pixel. PNG is the one format given,
    // so a text read finds nothing to return.
    desktop_.set_clipboard_formats({{{"PNG", platform::encode_png({2, 1, {9, 8, 7, 255, 6, 5, 4, 255}}).value()}}});
  }
  // The thread that shows the box is held in wait() until this signal, so the call has to come
  // from elsewhere.
  void close_message_box() { box_closed_->notify(); }
  void refuse_foreground(bool refused) { desktop_.set_foreground_refused(refused); }
  // The user clicks into another input field of the target window.
  void move_focus_to_another_field() { other_field_ = true; }
  // Empties the action log alone; the editor texts, the failures and the boxes keep adding up over
  // the whole test.
  void clear_log() {
    const std::lock_guard lock(mutex_);
    log_.clear();
  }
  [[nodiscard]] std::vector<std::string> log() const {
    const std::lock_guard lock(mutex_);
    return log_;
  }
  [[nodiscard]] std::vector<std::string> editor_texts() const {
    const std::lock_guard lock(mutex_);
    return editor_texts_;
  }
  [[nodiscard]] std::vector<std::string> editor_failures() const {
    const std::lock_guard lock(mutex_);
    return editor_failures_;
  }
  [[nodiscard]] std::vector<std::string> boxes() const {
    const std::lock_guard lock(mutex_);
    return boxes_;
  }
  // Gives nullopt both for a clipboard without text and for a failed read. A test that has to tell
  // the two apart needs read_clipboard_text.
  [[nodiscard]] std::optional<std::string> clipboard() {
    const auto text = ops_.read_text();
    return text ? *text : std::nullopt;
  }
  // A test step that runs inside the correction request (the user acts).
  std::mutex& operation_mutex() { return operation_mutex_; }

  // --- CorrectionDesktop ---
  std::unique_lock<std::mutex> lock_clipboard_operation() override { return std::unique_lock(operation_mutex_); }
  Result<std::optional<std::string>> read_clipboard_text() override { return ops_.read_text(); }
  Status write_clipboard_text(const std::string& text) override {
    note("write " + text);
    return ops_.write_text(text);
  }
  Result<platform::ClipboardSnapshot> snapshot_clipboard() override { return ops_.snapshot(); }
  // The sequence number changes when the clipboard's content does. Comparing it before and after
  // the call means that a restore is logged just when it wrote something, and a call that left the
  // clipboard alone leaves no entry.
  void restore_user_clipboard(const platform::ClipboardSnapshot& saved, std::string_view placed) override {
    const auto sequence = desktop_.sequence_number();
    ops_.restore_user_clipboard(saved, placed);
    if (desktop_.sequence_number() != sequence) {
      // Read after the restore, so the entry shows the suppression end that was in force once the
      // restore was done.
      note("restore, suppressed until " + std::to_string(gate_.suppressed_until_ms()));
    }
  }
  void suppress_clipboard_capture(Millis duration) override {
    // Logs the end as a point in virtual time, not as a duration, so a test can compare it with
    // the end in the restore entry.
    note("suppress until " + std::to_string((time_.monotonic() + duration).count()));
    gate_.suppress_capture(duration);
  }
  // Unpacks the clipboard operations' nested result into the flat struct of the interface. The
  // texts and the saved clipboard are moved out, so captured must not be used afterwards.
  Result<CapturedSelection> capture_selected_text(platform::Hwnd target) override {
    auto captured = ops_.capture_selected_text(target);
    if (!captured) return fail(std::move(captured.error()));
    return CapturedSelection{std::move(captured->selection.text), captured->selection.used_select_all,
                             std::move(captured->user_clipboard)};
  }
  platform::Hwnd foreground_window() override { return desktop_.foreground_window(); }
  bool window_exists(platform::Hwnd window) override { return desktop_.is_window(window); }
  platform::Hwnd focused_control(platform::Hwnd target) override {
    // From the moment the test moves the focus, the answer is a handle other than the target's
    // own. Nothing sets the flag back, so a test that needs the first field again needs a new
    // desktop.
    if (other_field_) return target + 1000;
    return ops_.focused_child_window(target);
  }
  void set_foreground_window(platform::Hwnd window) override { desktop_.set_foreground_window(window); }
  void send_ctrl_a() override {
    // Noted before the keys are sent, so the entry stands ahead of whatever the keystroke sets
    // off.
    note("ctrl+a");
    keys_.send_ctrl_a();
  }
  void send_ctrl_v() override {
    note("ctrl+v");
    keys_.send_ctrl_v();
  }
  bool wait_for_hotkey_release(platform::VirtualKey key) override {
    return keys_.wait_for_hotkey_release(true, key);
  }
  void show_capture_indicator() override { note("indicator shown"); }
  void hide_capture_indicator() override { note("indicator hidden"); }
  // The lock covers just the append and is released before the wait. Held across it, boxes() and
  // log() would block the test that has to close the box, and note() would try to lock the same
  // mutex a second time.
  void show_account_required_box(std::string_view text) override {
    {
      const std::lock_guard lock(mutex_);
      boxes_.emplace_back(text);
    }
    box_closed_->wait();
    note("box closed");
  }
  void open_text_in_editor(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    editor_texts_.push_back(text);
  }
  void open_failure_in_editor(const std::string& error) override {
    const std::lock_guard lock(mutex_);
    editor_failures_.push_back(error);
  }

 private:
  void note(std::string entry) {
    const std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
  }

  sim::SimDesktop& desktop_;
  sim::VirtualTime& time_;
  input::KeyInjector keys_;
  // Made by the virtual clock in the constructor, so time_ has to be declared above it.
  std::unique_ptr<WakeSignal> box_closed_;
  clipboard_manager::ClipboardGate gate_{time_};
  // Built from gate_ and keys_, and members are initialised in the order of declaration, so this
  // line must stay below both.
  clipboard_manager::ClipboardTextOperations ops_{gate_, desktop_, desktop_, desktop_, keys_, time_};
  std::mutex operation_mutex_;
  // Atomic because the test sets it while a request may be reading it on another thread, without
  // taking mutex_.
  std::atomic<bool> other_field_{false};
  // Guards the four lists below and is mutable so that const readers can lock it. It is separate
  // from operation_mutex_, which a request can hold for a long time while the test still reads the
  // records.
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<std::string> editor_texts_;
  std::vector<std::string> editor_failures_;
  std::vector<std::string> boxes_;
};

}  // namespace velutrin::api::testing

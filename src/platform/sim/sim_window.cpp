/*
 * Gives tests locked access to a simulated window's text, controls and recorded events. The mutex
 * is passed in by reference and held when calling the desktop's own locked functions, so window
 * and desktop share one lock. The focused control's text lives in buffer_, while the others wait
 * in parked_controls_ until focus returns to them.
 */
#include "platform/sim/sim_window.h"

#include "common/utf.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::sim {

SimWindow::SimWindow(std::mutex& mutex, SimWindowOptions options, platform::Hwnd hwnd, platform::ThreadId thread,
                     platform::ProcessId process)
    : mutex_(mutex), options_(std::move(options)), hwnd_(hwnd), thread_(thread), process_(process) {}

std::string SimWindow::text() const {
  const std::lock_guard lock(mutex_);
  return utf16_to_utf8(buffer_.text());
}

std::string SimWindow::selected_text() const {
  const std::lock_guard lock(mutex_);
  return utf16_to_utf8(buffer_.selected());
}

std::size_t SimWindow::caret() const {
  const std::lock_guard lock(mutex_);
  return buffer_.caret();
}

void SimWindow::set_text(std::string_view text) {
  const std::lock_guard lock(mutex_);
  buffer_.reset(utf8_to_utf16(text));
}

void SimWindow::focus_control(int control) {
  // Both ends are valid, 0 and kMaxControls; other numbers are ignored.
  if (control < 0 || control > kMaxControls) return;
  const std::lock_guard lock(mutex_);
  focus_control_locked(control);
}

void SimWindow::put_pointer_over(int control) {
  if (control < 0 || control > kMaxControls) return;
  const std::lock_guard lock(mutex_);
  control_under_pointer_ = control;
}

void SimWindow::focus_control_locked(int control) {
  // Without this check the buffer would be parked and fetched back under the same number for
  // nothing.
  if (control == focused_control_) return;
  // The old buffer must be parked before buffer_ is overwritten. Going from control 0 to 2 parks 0
  // and takes 2 out; a control never focused before starts with a fresh buffer.
  parked_controls_[focused_control_] = std::move(buffer_);
  buffer_ = std::move(parked_controls_[control]);
  parked_controls_.erase(control);
  focused_control_ = control;
}

std::string SimWindow::control_text(int control) const {
  const std::lock_guard lock(mutex_);
  // The focused control has no parked entry, so its text comes from buffer_. An unknown control
  // gives an empty string.
  if (control == focused_control_) return utf16_to_utf8(buffer_.text());
  const auto parked = parked_controls_.find(control);
  return parked == parked_controls_.end() ? std::string() : utf16_to_utf8(parked->second.text());
}

// Control 0 has the window's own handle; control 3 is that handle plus 3.
platform::Hwnd SimWindow::control_hwnd(int control) const { return hwnd_ + static_cast<platform::Hwnd>(control); }

platform::Hkl SimWindow::layout() const { return desktop_->get_keyboard_layout(thread_); }

int SimWindow::interrupts() const {
  const std::lock_guard lock(mutex_);
  return interrupts_;
}

std::vector<std::string> SimWindow::submitted() const {
  const std::lock_guard lock(mutex_);
  return submitted_;
}

int SimWindow::menu_activations() const {
  const std::lock_guard lock(mutex_);
  return menu_activations_;
}

std::vector<SimClick> SimWindow::clicks() const {
  const std::lock_guard lock(mutex_);
  return clicks_;
}

int SimWindow::focus_moves() const {
  const std::lock_guard lock(mutex_);
  return focus_moves_;
}

std::vector<platform::ThreadMessage> SimWindow::posted_messages() const {
  const std::lock_guard lock(mutex_);
  return posted_log_;
}

void SimWindow::set_busy(bool busy) {
  const std::lock_guard lock(mutex_);
  busy_ = busy;
  // Input may have queued up while busy, so the application is run at once and not at the next
  // event.
  if (!busy) desktop_->run_application_locked(*this);
}

void SimWindow::set_hung(bool hung) {
  const std::lock_guard lock(mutex_);
  hung_ = hung;
}

void SimWindow::set_title(std::string title) {
  const std::lock_guard lock(mutex_);
  options_.title = std::move(title);
}

}  // namespace velutrin::sim

// A top-level X window of a client that is not the program, on a display
// connection and thread of its own, that keeps what the user "typed" into it:
// printable key presses as characters, and Ctrl+V as the text it then asks
// the CLIPBOARD owner for (UTF8_STRING), the way an editor pastes. Ctrl+A
// selects all of its text, Ctrl+C copies the selection (the window then
// owns CLIPBOARD and serves it), and what is typed or pasted replaces it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// Xlib's types by what they are, so that including this header brings none
// of Xlib's macros (Status, None, Bool) into the tests.
struct _XDisplay;
union _XEvent;

namespace velutrin::test_support {

class X11TextWindow {
 public:
  // Opens DISPLAY, maps a window titled `title` with this process's id, and
  // returns once it is viewable.
  explicit X11TextWindow(const std::string& title);
  ~X11TextWindow();
  X11TextWindow(const X11TextWindow&) = delete;
  X11TextWindow& operator=(const X11TextWindow&) = delete;

  [[nodiscard]] unsigned long window() const { return window_; }
  [[nodiscard]] std::string received() const;
  [[nodiscard]] int pastes() const { return pastes_; }
  // Puts `text` in the window, all of it selected, as a user's selection.
  void select_text(const std::string& text);
  // Waits up to `seconds` for received() to equal `text`.
  [[nodiscard]] bool wait_for(const std::string& text, double seconds = 5) const;

 private:
  void loop();
  void handle(_XEvent& event);
  void serve_copy(_XEvent& event);
  void replace_selection_with(const std::string& text);

  _XDisplay* display_{nullptr};
  unsigned long window_{0};
  unsigned long clipboard_{0}, utf8_string_{0}, paste_property_{0}, targets_{0};
  mutable std::mutex mutex_;
  std::string received_;
  bool selected_{false};  // all of received_
  std::string copied_;    // what the window serves while it owns CLIPBOARD
  std::atomic<int> pastes_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace velutrin::test_support

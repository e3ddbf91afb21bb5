// A target application of the simulated session: one top-level window with
// edit controls (one unless the test adds more), run by its own (simulated)
// thread with that thread's keyboard layout and key state.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "platform/input_types.h"
#include "platform/sim/keyboard_layout_tables.h"
#include "platform/sim/text_buffer.h"

namespace velutrin::sim {

enum class AppKind {
  editor,       // multi-line: Enter inserts a line break, Tab a tab
  single_line,  // Enter submits, Tab moves the focus on
  terminal,     // Ctrl+C interrupts instead of copying; Enter runs the line
  chat,         // a message box: Enter sends the whole text, Shift+Enter starts a new line
};

struct SimWindowOptions {
  std::string title{"Untitled - Editor"};
  std::string image_path{"C:\\Windows\\System32\\notepad.exe"};
  AppKind kind{AppKind::editor};
  platform::Hkl layout{en_us_layout};
  bool elevated{false};                 // injected input to it is refused
  bool ignores_layout_requests{false};  // wm::inputlangchangerequest does nothing
  Millis layout_request_delay{0};       // the application switches only this much later
  bool image_access_denied{false};      // its process cannot be opened
  Millis image_query_delay{0};          // opening its process takes this long (a busy or protected process)
  bool own_process{false};              // a window of the program itself
};

class SimDesktop;

// A mouse button pressed in the window, with the modifiers its thread saw
// held as it took the press (what GetKeyState answers there): Ctrl+click
// opens a link or adds to a selection only when Ctrl is down by then.
struct SimClick {
  platform::VirtualKey button{0};
  bool ctrl{false};
  bool shift{false};
  bool alt{false};
  friend bool operator==(const SimClick&, const SimClick&) = default;
};

class SimWindow {
 public:
  SimWindow(std::mutex& mutex, SimWindowOptions options, platform::Hwnd hwnd, platform::ThreadId thread,
            platform::ProcessId process);

  [[nodiscard]] platform::Hwnd hwnd() const { return hwnd_; }
  [[nodiscard]] platform::ThreadId thread() const { return thread_; }
  [[nodiscard]] platform::ProcessId process() const { return process_; }

  // The text of the control that has the focus.
  [[nodiscard]] std::string text() const;
  [[nodiscard]] std::string selected_text() const;
  [[nodiscard]] std::size_t caret() const;  // in UTF-16 units
  void set_text(std::string_view text);
  [[nodiscard]] platform::Hkl layout() const;

  [[nodiscard]] int interrupts() const;          // terminal Ctrl+C
  [[nodiscard]] std::vector<std::string> submitted() const;  // single-line Enter, terminal lines run
  [[nodiscard]] int menu_activations() const;    // Alt tapped alone, or Alt+letter
  [[nodiscard]] int focus_moves() const;         // single-line Tab
  [[nodiscard]] std::vector<SimClick> clicks() const;  // button presses, in the order taken
  [[nodiscard]] std::vector<platform::ThreadMessage> posted_messages() const;  // posted, other than layout requests

  // A busy application takes no messages; they wait in its queue and are
  // taken, posted ones first, when it is free again.
  void set_busy(bool busy);
  void set_hung(bool hung);
  void set_title(std::string title);

  // Another edit control of the same window takes the keyboard focus, as
  // after a click or a program moving the caret; each control keeps its own
  // text and caret. Control 0 is the one the window opens with and has the
  // window's own handle; the others, up to kMaxControls, have handles of
  // their own on the same thread.
  static constexpr int kMaxControls = 15;
  void focus_control(int control);
  // The pointer is over this control: a button press the window takes
  // gives it the focus, as a click into a field does.
  void put_pointer_over(int control);
  [[nodiscard]] std::string control_text(int control) const;
  [[nodiscard]] platform::Hwnd control_hwnd(int control) const;

 private:
  friend class SimDesktop;

  void focus_control_locked(int control);

  std::mutex& mutex_;
  SimDesktop* desktop_{nullptr};
  SimWindowOptions options_;
  platform::Hwnd hwnd_;
  platform::ThreadId thread_;
  platform::ProcessId process_;

  // The focused control's text; the others wait in parked_controls_.
  TextBuffer buffer_;
  int focused_control_{0};
  std::optional<int> control_under_pointer_;
  std::map<int, TextBuffer> parked_controls_;
  std::deque<platform::ThreadMessage> posted_;
  std::deque<platform::ThreadMessage> input_;
  std::vector<platform::ThreadMessage> posted_log_;
  platform::Hkl deferred_layout_{0};
  Millis deferred_layout_due_{0};
  bool busy_{false};
  bool hung_{false};
  bool alt_alone_{false};
  int interrupts_{0};
  int menu_activations_{0};
  int focus_moves_{0};
  std::vector<std::string> submitted_;
  std::vector<SimClick> clicks_;
};

}  // namespace velutrin::sim

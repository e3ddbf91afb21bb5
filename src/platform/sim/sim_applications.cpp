// The target applications: their queues, their editing keys, and message boxes.
#include "platform/sim/sim_desktop_internal.h"

#include <algorithm>
#include <utility>

#include "common/utf.h"

namespace velutrin::sim {

using namespace detail;

// ---------------------------------------------------------------- applications

bool SimDesktop::deliver_to_box_locked(MessageBoxRecord& box, VirtualKey key) {
  // The low four bits of the style name the button set; the higher ones carry icons and flags and
  // must be masked off.
  const bool yes_no = (box.style & 0x0FU) == platform::mb::yesno;
  const bool ok_cancel = (box.style & 0x0FU) == platform::mb::okcancel;
  int answer = 0;
  if (yes_no && key == 'Y') answer = platform::id::yes;
  if (yes_no && key == 'N') answer = platform::id::no;
  if (key == vk::enter) answer = yes_no ? platform::id::yes : platform::id::ok;
  // Esc means Cancel where there is such a button and OK on a box with OK alone. A Yes/No box has
  // nothing to cancel, so the key is not taken and the box stays open.
  if (key == vk::escape && !yes_no) answer = ok_cancel ? platform::id::cancel : platform::id::ok;
  if (answer == 0) return false;
  close_box_locked(box, answer);
  return true;
}

// An answered box is gone at once: later keys go to the window behind it.
void SimDesktop::close_box_locked(MessageBoxRecord& box, int answer) {
  box.answer = answer;
  box.open = false;
  // The foreground moves only if this box holds it. It goes back to the remembered window if that
  // still exists, otherwise to none.
  if (foreground_ == box.box) foreground_ = find_window_locked(box.returns_focus_to) ? box.returns_focus_to : 0;
  // Wakes the thread waiting in message_box, whose condition looks at the answer set above.
  time_.notify_locked();
}

void SimDesktop::run_application_locked(SimWindow& window) {
  // A busy or hung application leaves both queues untouched; its messages wait for a later run.
  if (window.busy_ || window.hung_) return;
  for (;;) {
    // Posted messages are used up before each input message, so a layout request already posted is
    // seen ahead of the next key.
    if (!window.posted_.empty()) {
      const ThreadMessage message = window.posted_.front();
      window.posted_.pop_front();
      if (message.message == wm::inputlangchangerequest) {
        const auto layout = static_cast<Hkl>(message.lparam);
        // A request for an unknown layout, or to a window that ignores requests, is dropped
        // without entering the log.
        if (!window.options_.ignores_layout_requests && find_layout_table(layout)) {
          window.deferred_layout_ = layout;
          // Only one request can wait: a newer one replaces the layout and its due time. With a
          // delay of 0 it is due at once, and the call below applies it.
          window.deferred_layout_due_ = time_.now_locked() + window.options_.layout_request_delay;
          apply_due_layout_locked(window);
        }
      } else {
        window.posted_log_.push_back(message);
      }
      continue;
    }
    if (window.input_.empty()) return;
    // Checked before each input message, so a key handled after the due time is already translated
    // under the new layout.
    apply_due_layout_locked(window);
    const ThreadMessage message = window.input_.front();
    window.input_.pop_front();
    if (message.message >= wm::lbuttondown && message.message <= wm::xbuttondblclk) {
      handle_application_click_locked(window, message);
    } else {
      handle_application_key_locked(window, message);
    }
  }
}

// An application that is slow to follow a layout request switches the first
// time it looks at its queue after the delay.
void SimDesktop::apply_due_layout_locked(SimWindow& window) {
  if (window.deferred_layout_ == 0 || time_.now_locked() < window.deferred_layout_due_) return;
  // The request is cleared below even if the thread is no longer found.
  if (ThreadState* thread = find_thread_locked(window.thread())) thread->layout = window.deferred_layout_;
  window.deferred_layout_ = 0;
}

void SimDesktop::handle_application_click_locked(SimWindow& window, const ThreadMessage& message) {
  // A click between Alt's press and release keeps the menu bar shut.
  window.alt_alone_ = false;
  const bool down = message.message == wm::lbuttondown || message.message == wm::rbuttondown ||
                    message.message == wm::mbuttondown || message.message == wm::xbuttondown;
  if (!down) return;
  if (window.control_under_pointer_) window.focus_control_locked(*window.control_under_pointer_);
  // This state is built from the key messages the application has handled so far, so the click
  // gets the modifiers that came before it in the queue.
  const KeyboardState& state = find_thread_locked(window.thread())->sync_state;
  window.clicks_.push_back({static_cast<VirtualKey>(message.wparam), key_down(state, vk::control),
                            key_down(state, vk::shift), key_down(state, vk::menu)});
}

void SimDesktop::handle_application_key_locked(SimWindow& window, const ThreadMessage& message) {
  ThreadState& thread = *find_thread_locked(window.thread());
  const auto key = static_cast<VirtualKey>(message.wparam);
  const bool up = message.message == wm::keyup || message.message == wm::syskeyup;
  const auto lparam = static_cast<std::uint32_t>(message.lparam);
  // Bits 16 to 23 hold the scan code and bit 24 the prefix: 0x01480001 gives 0x48 with extended
  // set, the Up key.
  const auto scan = static_cast<std::uint16_t>((lparam >> 16U) & 0xFFU);
  const bool extended = (lparam & (1U << 24U)) != 0;
  TextBuffer& buffer = window.buffer_;

  if (key == vk::packet) {
    // For a packet key the upper 16 bits are a UTF-16 unit, not a scan code. It goes in as it is,
    // without touching key state, layout or pending dead key.
    if (!up) buffer.insert(std::u16string(1, static_cast<char16_t>(lparam >> 16U)));
    return;
  }
  // Runs for presses and releases alike, and before the modifiers are read below, so they include
  // this message.
  apply_key(thread.sync_state, key, scan, extended, up);
  const bool alt_key = key == vk::menu || key == vk::lmenu || key == vk::rmenu;
  if (up) {
    // Alt pressed and let go with nothing in between activates the menu bar.
    if (alt_key && window.alt_alone_) ++window.menu_activations_;
    window.alt_alone_ = false;
    return;
  }
  // Any other key pressed while Alt is down clears the flag, so letting go of Alt then opens no
  // menu.
  window.alt_alone_ = alt_key;
  if (is_modifier(key) || key == vk::capital || key == vk::numlock) return;

  const KeyboardState& state = thread.sync_state;
  const bool ctrl = key_down(state, vk::control);
  const bool alt = key_down(state, vk::menu);
  const bool shift = key_down(state, vk::shift);
  // Alt without Ctrl never types. With both held the key goes on to translate_key, where AltGr
  // characters are found.
  if (alt && !ctrl) {
    if (key >= 'A' && key <= 'Z') ++window.menu_activations_;  // Alt+letter opens a menu
    return;
  }
  if (ctrl && !alt) {
    // Compares key codes, so the shortcuts work the same under the Russian layout. A key not
    // listed leaves the switch and goes on: Ctrl+Left moves the caret like Left.
    switch (key) {
      case 'A': buffer.select_all(); return;
      case 'C':
        if (window.options_.kind == AppKind::terminal) {
          ++window.interrupts_;
        } else if (buffer.has_selection()) {
          set_clipboard_text_locked(buffer.selected(), window.process_);
        }
        return;
      case 'X': {
        std::u16string taken = buffer.cut();
        // An empty cut leaves the clipboard as it was, just as copying without a selection does.
        if (!taken.empty()) set_clipboard_text_locked(std::move(taken), window.process_);
        return;
      }
      case 'V': buffer.insert(clipboard_.text().value_or(std::u16string())); return;
      case 'Z': buffer.undo(); return;
      case vk::back: buffer.delete_word_before(); return;
      default: break;
    }
  }
  // Terminals paste with Shift+Insert, where Ctrl+V may mean something else.
  if (shift && !ctrl && !alt && key == vk::insert) {
    buffer.insert(clipboard_.text().value_or(std::u16string()));
    return;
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
      // Enter makes a new line in an editor, and in a chat only with Shift. A plain Enter in a
      // chat sends the whole text and empties the buffer.
      if (window.options_.kind == AppKind::editor || (window.options_.kind == AppKind::chat && shift)) {
        buffer.insert(u"\n");
      } else if (window.options_.kind == AppKind::chat) {
        window.submitted_.push_back(utf16_to_utf8(buffer.text()));
        buffer.select_all();
        buffer.backspace();
      } else {
        std::u16string line = buffer.text();
        // Only the last line is submitted: from "ls\npwd" the search finds index 2, and erasing
        // three characters leaves "pwd". A terminal then adds a line break, so the next Enter
        // submits only what follows it.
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
  // A dead key gives -1 and inserts nothing; it waits in the thread's state for the next key.
  if (count <= 0) return;
  // Ctrl with an unlisted letter still gives a control character, such as 0x02 for Ctrl+B, and it
  // must not end up in the text.
  std::erase_if(characters, [](char16_t unit) { return unit < 0x20 || unit == 0x7F; });
  if (!characters.empty()) buffer.insert(characters);
}

// ---------------------------------------------------------------- dialogs

int SimDesktop::message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t style) {
  Lock lock(time_.mutex());
  ThreadState& self = current_thread_locked();
  MessageBoxRecord record{next_hwnd_, owner, std::string(text), std::string(caption), style, self.id, 0, true,
                          foreground_};
  next_hwnd_ += 0x10;
  std::optional<ScriptedAnswer> scripted;
  // Each box takes one scripted answer, in order. A scripted 0 stands for a box that never shows:
  // it is recorded as closed and the foreground stays put.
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
  // As Windows' foreground lock: a box takes the foreground (and with it the
  // keyboard) when asked to, when the program is already in front, or when
  // it is owned by the window in front (an owner on another thread shares
  // its input); otherwise it shows without taking keys from that window.
  const SimWindow* front = find_window_locked(foreground_);
  const bool program_in_front =
      foreground_ == 0 || find_box_locked(foreground_) != nullptr || (front && front->process() == program_process);
  const bool takes_foreground =
      (style & platform::mb::setforeground) != 0 || program_in_front || (owner != 0 && owner == foreground_);
  // A box that never had the foreground has none to give back.
  if (!takes_foreground) record.returns_focus_to = 0;
  boxes_.push_back(std::move(record));
  if (takes_foreground) foreground_ = box;
  self.in_modal = true;
  // Messages for the thread and not for a window are lost here, as in a Windows modal loop, which
  // has no window to dispatch them to.
  std::erase_if(self.posted, [](const ThreadMessage& message) { return message.hwnd == 0; });
  const std::optional<Millis> deadline =
      scripted ? std::optional<Millis>(time_.now_locked() + scripted->after) : std::nullopt;
  // Looks the box up by its handle each time, so no reference into boxes_ is held across the wait.
  const auto answer_of = [this, box]() -> int {
    for (const auto& entry : boxes_) {
      if (entry.box == box) return entry.answer;
    }
    return 0;
  };
  const std::function<bool()> ready = [&] {
    // A waiting hook call also ends the wait, because this thread must go on serving its hooks
    // while the box is open.
    return stopping_ || answer_of() != 0 || !self.hook_calls.empty() || (deadline && time_.now_locked() >= *deadline);
  };
  for (;;) {
    time_.block_until(lock, ready, deadline);
    // After serving hooks the loop starts again, since the box may have been answered meanwhile.
    if (serve_hook_calls_locked(lock, self)) continue;
    if (answer_of() != 0 || stopping_) break;
    if (deadline && time_.now_locked() >= *deadline) break;
  }
  self.in_modal = false;
  int answer = 0;
  for (auto& entry : boxes_) {
    if (entry.box != box) continue;
    // A box still open here ran into its deadline or the session's stop. It closes with the
    // scripted answer, or with 0 if there was none; a box already answered keeps its answer.
    if (entry.open) close_box_locked(entry, entry.answer != 0 ? entry.answer : scripted ? scripted->answer : 0);
    answer = entry.answer;
  }
  return answer;
}

// Closes every open box of the thread with the same answer, and returns false if it had none.
bool SimDesktop::answer_thread_message_boxes(ThreadId thread, int answer) {
  const std::lock_guard lock(time_.mutex());
  bool found = false;
  for (auto& box : boxes_) {
    if (!box.open || box.thread != thread) continue;
    close_box_locked(box, answer);
    found = true;
  }
  return found;
}

bool SimDesktop::message_beep(std::uint32_t type) {
  const std::lock_guard lock(time_.mutex());
  beeps_.push_back(type);
  return true;
}

}  // namespace velutrin::sim

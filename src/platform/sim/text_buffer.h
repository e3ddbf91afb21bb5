// The text of a simulated application's edit control: UTF-16 text, a caret
// and a selection anchor, and an undo history, edited the way a Windows edit
// control edits them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::sim {

class TextBuffer {
 public:
  [[nodiscard]] const std::u16string& text() const { return text_; }
  [[nodiscard]] std::size_t caret() const { return caret_; }
  [[nodiscard]] bool has_selection() const { return anchor_ != caret_; }
  [[nodiscard]] std::u16string selected() const;

  // Replaces the whole text; the caret goes to its end. Not undoable.
  void reset(std::u16string text);

  void insert(std::u16string_view units);  // replaces the selection
  void backspace();                        // the selection, or the character before the caret
  void delete_forward();
  void delete_word_before();               // Ctrl+Backspace
  void move_left(bool extend);
  void move_right(bool extend);
  void move_home(bool extend);             // start of the caret's line
  void move_end(bool extend);
  void select_all();
  std::u16string cut();                    // the selection, removed
  bool undo();

 private:
  struct Snapshot {
    std::u16string text;
    std::size_t caret;
    std::size_t anchor;
  };
  void remember();
  void erase_range(std::size_t from, std::size_t to);
  void erase_selection();
  [[nodiscard]] std::size_t previous_boundary(std::size_t pos) const;
  [[nodiscard]] std::size_t next_boundary(std::size_t pos) const;
  void place(std::size_t pos, bool extend);

  std::u16string text_;
  std::size_t caret_{0};
  std::size_t anchor_{0};
  std::vector<Snapshot> undo_;
};

}  // namespace velutrin::sim

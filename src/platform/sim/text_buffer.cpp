#include "platform/sim/text_buffer.h"

#include <algorithm>

namespace velutrin::sim {
namespace {

bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_word_unit(char16_t unit) { return unit != u' ' && unit != u'\t' && unit != u'\n'; }

}  // namespace

std::u16string TextBuffer::selected() const {
  const auto [from, to] = std::minmax(anchor_, caret_);
  return text_.substr(from, to - from);
}

void TextBuffer::reset(std::u16string text) {
  text_ = std::move(text);
  caret_ = anchor_ = text_.size();
  undo_.clear();
}

void TextBuffer::remember() { undo_.push_back({text_, caret_, anchor_}); }

void TextBuffer::erase_range(std::size_t from, std::size_t to) {
  text_.erase(from, to - from);
  caret_ = anchor_ = from;
}

void TextBuffer::erase_selection() {
  const auto [from, to] = std::minmax(anchor_, caret_);
  erase_range(from, to);
}

std::size_t TextBuffer::previous_boundary(std::size_t pos) const {
  if (pos == 0) return 0;
  --pos;
  if (pos > 0 && is_low_surrogate(text_[pos]) && is_high_surrogate(text_[pos - 1])) --pos;
  return pos;
}

std::size_t TextBuffer::next_boundary(std::size_t pos) const {
  if (pos >= text_.size()) return text_.size();
  ++pos;
  if (pos < text_.size() && is_low_surrogate(text_[pos]) && is_high_surrogate(text_[pos - 1])) ++pos;
  return pos;
}

void TextBuffer::place(std::size_t pos, bool extend) {
  caret_ = pos;
  if (!extend) anchor_ = pos;
}

void TextBuffer::insert(std::u16string_view units) {
  remember();
  erase_selection();
  text_.insert(caret_, units);
  caret_ = anchor_ = caret_ + units.size();
}

void TextBuffer::backspace() {
  if (!has_selection() && caret_ == 0) return;
  remember();
  if (has_selection()) {
    erase_selection();
  } else {
    erase_range(previous_boundary(caret_), caret_);
  }
}

void TextBuffer::delete_forward() {
  if (!has_selection() && caret_ == text_.size()) return;
  remember();
  if (has_selection()) {
    erase_selection();
  } else {
    erase_range(caret_, next_boundary(caret_));
  }
}

void TextBuffer::delete_word_before() {
  if (has_selection()) {
    backspace();
    return;
  }
  std::size_t from = caret_;
  while (from > 0 && !is_word_unit(text_[from - 1])) --from;
  while (from > 0 && is_word_unit(text_[from - 1])) --from;
  if (from == caret_) return;
  remember();
  erase_range(from, caret_);
}

void TextBuffer::move_left(bool extend) {
  if (has_selection() && !extend) {
    place(std::min(anchor_, caret_), false);
    return;
  }
  place(previous_boundary(caret_), extend);
}

void TextBuffer::move_right(bool extend) {
  if (has_selection() && !extend) {
    place(std::max(anchor_, caret_), false);
    return;
  }
  place(next_boundary(caret_), extend);
}

void TextBuffer::move_home(bool extend) {
  const std::size_t line_start = caret_ == 0 ? std::u16string::npos : text_.rfind(u'\n', caret_ - 1);
  place(line_start == std::u16string::npos ? 0 : line_start + 1, extend);
}

void TextBuffer::move_end(bool extend) {
  const std::size_t line_end = text_.find(u'\n', caret_);
  place(line_end == std::u16string::npos ? text_.size() : line_end, extend);
}

void TextBuffer::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
}

std::u16string TextBuffer::cut() {
  std::u16string taken = selected();
  if (!taken.empty()) {
    remember();
    erase_selection();
  }
  return taken;
}

bool TextBuffer::undo() {
  if (undo_.empty()) return false;
  text_ = std::move(undo_.back().text);
  caret_ = undo_.back().caret;
  anchor_ = undo_.back().anchor;
  undo_.pop_back();
  return true;
}

}  // namespace velutrin::sim

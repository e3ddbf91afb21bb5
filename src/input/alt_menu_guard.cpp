#include "input/alt_menu_guard.h"

#include <variant>

#include "input/own_input_markers.h"

namespace velutrin::input {
namespace {

namespace vk = platform::vk;

bool is_alt(platform::VirtualKey key) { return key == vk::menu || key == vk::lmenu || key == vk::rmenu; }
bool is_up(const platform::KeyEvent& key) { return (key.flags & platform::keyeventf::keyup) != 0; }
// What an Alt remap may start from, and what Alt turns into a menu key.
bool is_letter(platform::VirtualKey key) { return key >= 'A' && key <= 'Z'; }

}  // namespace

std::vector<platform::KeyEvent> AltMenuGuard::keep_closed(std::span<const platform::KeyEvent> keys) {
  std::vector<platform::KeyEvent> out;
  out.reserve(keys.size() + 2);
  const std::lock_guard lock(mutex_);
  for (const platform::KeyEvent& key : keys) {
    if (is_alt(key.vk) && is_up(key) && letter_under_alt_) {
      out.push_back(platform::KeyEvent{MENU_MASK_KEY, 0, 0, 0, OWN_INPUT_MARKER});
      out.push_back(platform::KeyEvent{MENU_MASK_KEY, 0, platform::keyeventf::keyup, 0, OWN_INPUT_MARKER});
    }
    if (is_alt(key.vk)) {
      letter_under_alt_ = false;
    } else if (is_letter(key.vk) && !is_up(key)) {
      letter_under_alt_ = true;
    }
    out.push_back(key);
  }
  return out;
}

std::size_t marked_from(std::span<const platform::KeyEvent> events, std::size_t from, std::uint64_t marker) {
  std::size_t count = 0;
  for (std::size_t i = from; i < events.size(); ++i) count += events[i].extra_info == marker ? 1U : 0U;
  return count;
}

std::size_t marked_from(std::span<const platform::InputRecord> events, std::size_t from, std::uint64_t marker) {
  std::size_t count = 0;
  for (std::size_t i = from; i < events.size(); ++i) {
    count += std::visit([marker](const auto& event) { return event.extra_info == marker; }, events[i]) ? 1U : 0U;
  }
  return count;
}

}  // namespace velutrin::input

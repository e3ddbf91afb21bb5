// The keys that have a name of their own rather than their character: the
// name shown for a hotkey, and the names a browser gives the key
// (KeyboardEvent.key or .code). This is the one table of them: the pages'
// copy (ui/key_table_plugin.ts) is generated from this file when the pages
// are built, so entries keep to one line of the form below.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/input_types.h"

namespace velutrin::input {

struct KeyName {
  platform::VirtualKey vk{0};
  std::string_view label;
  std::array<std::string_view, 2> browser_names;  // an empty name is none
};

inline constexpr std::array kKeyNames{
    KeyName{platform::vk::back, "Backspace", {"Backspace", ""}},
    KeyName{platform::vk::tab, "Tab", {"Tab", ""}},
    KeyName{platform::vk::enter, "Enter", {"Enter", ""}},
    KeyName{platform::vk::capital, "CapsLock", {"CapsLock", ""}},
    KeyName{platform::vk::escape, "Esc", {"Escape", ""}},
    KeyName{platform::vk::space, "Space", {"Space", " "}},
    KeyName{platform::vk::prior, "Page Up", {"PageUp", ""}},
    KeyName{platform::vk::next, "Page Down", {"PageDown", ""}},
    KeyName{platform::vk::end, "End", {"End", ""}},
    KeyName{platform::vk::home, "Home", {"Home", ""}},
    KeyName{platform::vk::left, "Left", {"ArrowLeft", ""}},
    KeyName{platform::vk::up, "Up", {"ArrowUp", ""}},
    KeyName{platform::vk::right, "Right", {"ArrowRight", ""}},
    KeyName{platform::vk::down, "Down", {"ArrowDown", ""}},
    KeyName{platform::vk::snapshot, "Print Screen", {"PrintScreen", ""}},
    KeyName{platform::vk::insert, "Insert", {"Insert", ""}},
    KeyName{platform::vk::del, "Delete", {"Delete", ""}},
};

// The name shown for a key of the table; nothing for any other key.
[[nodiscard]] constexpr std::optional<std::string_view> key_label(platform::VirtualKey vk) {
  for (const KeyName& key : kKeyNames) {
    if (key.vk == vk) return key.label;
  }
  return std::nullopt;
}

// The key a browser's key name stands for.
[[nodiscard]] constexpr std::optional<platform::VirtualKey> key_of_browser_name(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const KeyName& key : kKeyNames) {
    for (const std::string_view browser : key.browser_names) {
      if (browser == name) return key.vk;
    }
  }
  return std::nullopt;
}

}  // namespace velutrin::input

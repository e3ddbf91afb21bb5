#include "input/hotkey_label.h"

#include <array>
#include <cstdio>
#include <vector>

#include "input/key_names.h"
#include "input/modifier_keys.h"

namespace velutrin::input {
namespace {

std::string hex_code(std::uint32_t code) {
  std::array<char, 16> text{};
  (void)std::snprintf(text.data(), text.size(), "0x%02X", code);
  return text.data();
}

// The letters of the US positions the Alt remaps use: a shortcut recorded by
// position reads the same whatever layout was active.
std::string scan_code_name(std::uint32_t scan_code) {
  const std::uint32_t code = scan_code & 0xFFU;
  static constexpr std::array<std::pair<std::uint32_t, char>, 8> letters{
      {{17, 'W'}, {19, 'R'}, {30, 'A'}, {33, 'F'}, {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}}};
  for (const auto& [position, letter] : letters) {
    if (position == code) return std::string(1, letter) + " (scan " + hex_code(code) + ")";
  }
  return "scan " + hex_code(code);
}

// Backspace, Tab and Caps Lock have names for the pages' key table, but a
// hotkey label shows them by their code, as every other key without a name.
bool named_in_labels(std::uint32_t vk) {
  return vk != platform::vk::back && vk != platform::vk::tab && vk != platform::vk::capital;
}

bool is_modifier(std::uint32_t vk) {
  return vk <= 0xFFFFU && input::is_modifier_key(static_cast<platform::VirtualKey>(vk));
}

}  // namespace

std::string format_key_name(std::uint32_t vk) {
  if (vk <= 0xFFFFU && named_in_labels(vk)) {
    if (const auto label = input::key_label(static_cast<platform::VirtualKey>(vk))) return std::string(*label);
  }
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  if (vk >= 96 && vk <= 105) return "Num " + std::to_string(vk - 96);
  if (vk >= 112 && vk <= 123) return "F" + std::to_string(vk - 111);
  return "VK " + hex_code(vk);
}

std::string format_hotkey_label(const HotkeyParts& parts) {
  std::vector<std::string> names;
  if (parts.ctrl) names.emplace_back("Ctrl");
  if (parts.alt) names.emplace_back("Alt");
  if (parts.shift) names.emplace_back("Shift");
  if (parts.win) names.emplace_back("Win");
  if (parts.vk != 0 && !is_modifier(parts.vk)) {
    names.push_back(format_key_name(parts.vk));
  } else if (parts.scan_code != 0) {
    names.push_back(scan_code_name(parts.scan_code));
  }
  std::string label;
  for (const auto& name : names) {
    if (!label.empty()) label += '+';
    label += name;
  }
  return label;
}

}  // namespace velutrin::input

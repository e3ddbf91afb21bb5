#include "touchpad_manager/touchpad_helper.h"

#include "common/full_path.h"
#include "common/utf.h"
#include "common/uuid.h"

namespace velutrin::touchpad_manager {

namespace {

constexpr std::string_view kModePrefix = helper_mode_option;
constexpr std::string_view kResultPrefix = helper_result_option;
constexpr std::string_view kNamePrefix = "velutrin_touchpad_";
constexpr std::string_view kNameSuffix = ".txt";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<HelperRequest> parse_helper_arguments(const std::vector<std::string>& arguments) {
  std::optional<HelperRequest> request;
  for (const auto& argument : arguments) {
    if (!request && argument.starts_with(kModePrefix)) {
      request = HelperRequest{lower(std::string_view(argument).substr(kModePrefix.size())) == "disable", std::nullopt};
    }
  }
  if (!request) return std::nullopt;
  for (const auto& argument : arguments) {
    if (argument.starts_with(kResultPrefix)) {
      request->result_path = argument.substr(kResultPrefix.size());
      break;
    }
  }
  return request;
}

std::filesystem::path helper_result_path(const std::filesystem::path& temp_folder, const Uuid& uuid) {
  std::string hex;
  for (const char c : format_uuid(uuid)) {
    if (c != '-') hex += c;
  }
  return temp_folder / (std::string(kNamePrefix) + hex + std::string(kNameSuffix));
}

bool is_helper_result_path(const std::filesystem::path& path) {
  if (!is_full_path(path)) return false;
  const std::string name = utf16_to_utf8(path.filename().u16string());
  if (name.size() != kNamePrefix.size() + 32 + kNameSuffix.size() || !name.starts_with(kNamePrefix) ||
      !name.ends_with(kNameSuffix)) {
    return false;
  }
  for (std::size_t i = kNamePrefix.size(); i < kNamePrefix.size() + 32; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  for (const auto& part : path) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

std::string helper_parameters(bool block, const std::filesystem::path& result_file) {
  return std::string(kModePrefix) + (block ? "disable" : "enable") + " " + std::string(kResultPrefix) + "\"" +
         utf16_to_utf8(result_file.u16string()) + "\"";
}

Status interpret_helper_result(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return fail("Failed to change touchpad state.");
  if (lower(trimmed) == "ok") return ok();
  return fail(std::string(trimmed));
}

}  // namespace velutrin::touchpad_manager

#include "main/command_line.h"

#include <algorithm>

namespace velutrin::app {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view quit_option = "--quit-app";
constexpr std::string_view capture_option = "--start-region-capture";
constexpr std::string_view open_window_option = "--open-window=";
constexpr std::string_view mode_option = "--mode=";

}  // namespace

std::optional<CommandLineRequest> parse_command_line_request(const std::vector<std::string>& arguments) {
  const auto has = [&arguments](std::string_view option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
  };
  if (has(quit_option)) return CommandLineRequest{CommandLineRequest::Kind::quit, {}};
  if (has(capture_option)) return CommandLineRequest{CommandLineRequest::Kind::start_region_capture, {}};
  for (const auto& argument : arguments) {
    if (!argument.starts_with(open_window_option)) continue;
    const std::string_view label = trim(std::string_view(argument).substr(open_window_option.size()));
    if (!label.empty()) return CommandLineRequest{CommandLineRequest::Kind::open_window, std::string(label)};
  }
  return std::nullopt;
}

bool parse_core_mode(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (!argument.starts_with(mode_option)) continue;
    std::string value(trim(std::string_view(argument).substr(mode_option.size())));
    std::transform(value.begin(), value.end(), value.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return value == "core";
  }
  return false;
}

std::string request_argument(const CommandLineRequest& request) {
  switch (request.kind) {
    case CommandLineRequest::Kind::quit:
      return std::string(quit_option);
    case CommandLineRequest::Kind::start_region_capture:
      return std::string(capture_option);
    case CommandLineRequest::Kind::open_window:
      return std::string(open_window_option) + request.label;
  }
  return {};
}

}  // namespace velutrin::app

#include "main/command_line.h"

#include <algorithm>
#include <array>

#include "config/runtime_dir.h"
#include "touchpad_manager/touchpad_helper.h"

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
constexpr std::array<std::string_view, 2> help_options = {"--help", "-h"};

// The options given whole, and those given with their value after "=".
constexpr std::array<std::string_view, 2> whole_options = {quit_option, capture_option};
constexpr std::array<std::string_view, 5> valued_options = {
    open_window_option, mode_option, config::kRuntimeDirOption, touchpad_manager::helper_mode_option,
    touchpad_manager::helper_result_option};

bool is_known_option(std::string_view argument) {
  return std::ranges::find(whole_options, argument) != whole_options.end() ||
         std::ranges::any_of(valued_options, [argument](std::string_view option) { return argument.starts_with(option); });
}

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

CommandLineCheck check_command_line(const std::vector<std::string>& arguments) {
  std::optional<std::string> unknown;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (std::ranges::find(help_options, argument) != help_options.end()) {
      return {CommandLineCheck::Kind::show_usage, {}};
    }
    if (!unknown && argument.starts_with('-') && !is_known_option(argument)) unknown = std::string(argument);
  }
  if (unknown) return {CommandLineCheck::Kind::unknown_option, std::move(*unknown)};
  return {};
}

std::string command_line_usage() {
  return "Usage: velutrin [option...]\n"
         "Starts Velutrin in the notification area, or hands the request to the one already running.\n"
         "\n"
         "  --runtime-dir=<folder>     keep the settings and data in <folder>\n"
         "  --open-window=<label>      open a window: main, settings, history, onboarding, voice_help,\n"
         "                             text_correction_help\n"
         "  --start-region-capture     start a region screenshot\n"
         "  --quit-app                 quit the running Velutrin\n"
         "  --mode=core                start in the tray without the start-up windows\n"
         "  -h, --help                 print this text and end\n";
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

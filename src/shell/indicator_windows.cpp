#include "shell/indicator_windows.h"

#include "common/log.h"
#include "shell/placement.h"
#include "shell/window_labels.h"

namespace velutrin::shell {
namespace {

constexpr platform::LogicalSize orb_size{56, 56};
constexpr platform::Rgba clear{0, 0, 0, 0};

}  // namespace

platform::WindowSpec indicator_window_spec(std::string_view label, std::string_view product_name) {
  platform::WindowSpec spec;
  spec.label = std::string(label);
  spec.title = std::string(product_name);
  spec.size = orb_size;
  spec.visible = false;
  spec.focused = false;
  spec.decorations = false;
  spec.resizable = false;
  spec.transparent = true;
  spec.background = clear;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.shadow = false;
  spec.centered = true;
  return spec;
}

platform::WindowSpec launcher_bridge_window_spec(std::string_view product_name) {
  platform::WindowSpec spec;
  spec.label = std::string(labels::launcher_bridge);
  spec.title = std::string(product_name);
  spec.size = {1, 1};
  spec.visible = false;
  spec.focused = false;
  spec.resizable = false;
  spec.skip_taskbar = true;
  spec.transparent = true;
  spec.background = clear;
  spec.centered = false;
  return spec;
}

IndicatorWindows::IndicatorWindows(platform::Host& host, platform::NativeWindows& native, IndicatorPorts ports)
    : host_(host), native_(native), ports_(std::move(ports)) {}

bool IndicatorWindows::ensure(std::string_view label, std::string_view failure_log) {
  if (host_.has_window(label)) return true;
  if (auto created = host_.create_window(indicator_window_spec(label, ports_.product_name)); !created) {
    if (!failure_log.empty()) log_line(std::string(failure_log) + created.error());
    return false;
  }
  return true;
}

void IndicatorWindows::show_without_activation(std::string_view label, std::string_view failure_log) {
  if (ports_.note_window_opened_during_capture(label)) return;
  if (!ensure(label, failure_log)) return;
  apply_tool_window_style(host_, native_, label);
  if (label == labels::capture_indicator) {
    (void)host_.emit("voice-capture-indicator-state", "\"recording\"");
  }
  post_show_no_activate(std::string(label));
}

void IndicatorWindows::show_capture_indicator() {
  show_without_activation(labels::capture_indicator, "failed to create capture indicator: ");
}

void IndicatorWindows::set_capture_indicator_state() {
  (void)host_.emit("voice-capture-indicator-state", "\"hidden\"");
  if (host_.has_window(labels::capture_indicator)) post_hide(std::string(labels::capture_indicator));
}

void IndicatorWindows::show_startup_indicator() {
  show_without_activation(labels::startup_indicator, "failed to create startup indicator: ");
}

void IndicatorWindows::hide_startup_indicator() {
  if (host_.has_window(labels::startup_indicator)) hide_now(labels::startup_indicator);
}

void IndicatorWindows::precreate_capture_indicator() {
  if (host_.has_window(labels::capture_indicator)) return;
  if (ensure(labels::capture_indicator, {})) apply_tool_window_style(host_, native_, labels::capture_indicator);
}

void IndicatorWindows::precreate_startup_indicator() {
  if (host_.has_window(labels::startup_indicator)) return;
  if (ensure(labels::startup_indicator, {})) apply_tool_window_style(host_, native_, labels::startup_indicator);
}

void IndicatorWindows::create_launcher_bridge_window() {
  if (host_.has_window(labels::launcher_bridge)) return;
  (void)host_.create_window(launcher_bridge_window_spec(ports_.product_name));
}

void IndicatorWindows::prepare_capture_indicator() {
  if (host_.has_window(labels::capture_indicator)) apply_tool_window_style(host_, native_, labels::capture_indicator);
}

void IndicatorWindows::post_show_no_activate(std::string label) {
  (void)host_.run_on_ui([this, label = std::move(label)] {
    // A capture may have begun since the show was asked for.
    if (ports_.note_window_opened_during_capture(label)) return;
    const auto handle = host_.native_handle(label);
    if (!handle) return;
    (void)native_.show_window(*handle, platform::sw_shownoactivate);
  });
}

void IndicatorWindows::post_hide(std::string label) {
  (void)host_.run_on_ui([this, label = std::move(label)] { hide_now(label); });
}

void IndicatorWindows::hide_now(std::string_view label) {
  if (const auto handle = host_.native_handle(label); handle && native_.show_window(*handle, platform::sw_hide)) {
    return;
  }
  (void)host_.hide(label);
}

}  // namespace velutrin::shell

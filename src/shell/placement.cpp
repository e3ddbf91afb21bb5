#include "shell/placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "shell/window_labels.h"

namespace velutrin::shell {
namespace {

constexpr double width_share = 0.68;
constexpr double height_share = 0.76;
constexpr std::int32_t width_floor = 1040;
constexpr std::int32_t width_ceiling = 1120;
constexpr std::int32_t height_floor = 740;
constexpr std::int32_t height_ceiling = 820;

std::uint32_t round_unsigned(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(rounded);
}

// One axis: the share of the work area, between the floor and the ceiling,
// never more than the work area itself.
struct Axis {
  std::int32_t length;
  std::int32_t floor;
};
Axis fit(std::int32_t available, double share, std::int32_t floor, std::int32_t ceiling) {
  const std::int32_t usable = available < 2 ? 1 : available;
  const std::int32_t low = std::min(usable, floor);
  const std::uint32_t wanted = round_unsigned(static_cast<double>(available) * share);
  if (wanted < static_cast<std::uint32_t>(low)) return {low, low};
  const auto capped = std::min<std::int64_t>({static_cast<std::int64_t>(wanted), usable, ceiling});
  return {static_cast<std::int32_t>(capped), low};
}

}  // namespace

std::int32_t round_saturating(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

EditorPlacement compute_editor_placement(platform::ScreenRect work_area, std::uint32_t dpi) {
  const double scale = std::max(static_cast<double>(dpi) / platform::usual_dpi, 1.0);
  const std::int64_t raw_width = std::int64_t{work_area.right} - work_area.left;
  const std::int64_t raw_height = std::int64_t{work_area.bottom} - work_area.top;
  const double physical_width = raw_width < 2 ? 1.0 : static_cast<double>(raw_width);
  const double physical_height = raw_height < 2 ? 1.0 : static_cast<double>(raw_height);
  const std::int32_t logical_width = round_saturating(physical_width / scale);
  const std::int32_t logical_height = round_saturating(physical_height / scale);
  const Axis width = fit(logical_width, width_share, width_floor, width_ceiling);
  const Axis height = fit(logical_height, height_share, height_floor, height_ceiling);
  const std::int64_t x = std::int64_t{round_saturating(work_area.left / scale)} +
                         std::max<std::int64_t>((std::int64_t{logical_width} - width.length) / 2, 0);
  const std::int64_t y = std::int64_t{round_saturating(work_area.top / scale)} +
                         std::max<std::int64_t>((std::int64_t{logical_height} - height.length) / 2, 0);
  const std::int32_t left = round_saturating(static_cast<double>(x) * scale);
  const std::int32_t top = round_saturating(static_cast<double>(y) * scale);
  const std::int32_t cx = round_saturating(scale * width.length);
  const std::int32_t cy = round_saturating(scale * height.length);
  return EditorPlacement{
      {static_cast<std::uint32_t>(width.length), static_cast<std::uint32_t>(height.length)},
      {static_cast<std::uint32_t>(width.floor), static_cast<std::uint32_t>(height.floor)},
      {left, top, static_cast<std::int32_t>(std::int64_t{left} + cx), static_cast<std::int32_t>(std::int64_t{top} + cy)}};
}

bool place_window_on_monitor(platform::Host& host, platform::NativeWindows& native, std::string_view label) {
  const auto handle = host.native_handle(label);
  if (!handle || handle->kind == platform::NativeHandle::Kind::none) return false;
  const platform::NativeHandle root = native.root_window(*handle);
  const auto work_area = native.nearest_work_area(root);
  if (!work_area) return false;
  const EditorPlacement placement = compute_editor_placement(*work_area, native.dpi_for_window(root));
  (void)host.set_min_size(label, std::nullopt);
  (void)host.set_inner_size(label, placement.size);
  (void)native.move_resize(root, placement.physical);
  (void)host.set_min_size(label, placement.minimum);
  return true;
}

void apply_tool_window_style(platform::Host& host, platform::NativeWindows& native, std::string_view label) {
  constexpr platform::Rgba transparent{0, 0, 0, 0};
  (void)host.set_shadow(label, false);
  if (host.set_background(label, transparent)) (void)host.set_webview_background(label, transparent);
  (void)host.set_inner_size(label, {56, 56});
  const auto handle = host.native_handle(label);
  if (!handle || handle->kind == platform::NativeHandle::Kind::none) return;
  (void)native.add_extended_style(*handle, platform::ws_ex_noactivate | platform::ws_ex_toolwindow);
  (void)native.make_topmost(*handle);
  (void)native.extend_frame_into_client_area(*handle);
  (void)native.set_dwm_attribute(*handle, platform::dwmwa_window_corner_preference, 1);
  (void)native.set_dwm_attribute(*handle, platform::dwmwa_ncrendering_policy, 1);
}

bool is_app_window_label(std::string_view label) {
  static constexpr std::array app_labels{labels::main,
                                         labels::editor,
                                         labels::history,
                                         labels::settings,
                                         labels::voice_help,
                                         labels::onboarding,
                                         labels::voice_prompt,
                                         labels::update_notice,
                                         labels::startup_indicator,
                                         labels::capture_indicator,
                                         labels::screenshot_editor,
                                         labels::voice_install_notice,
                                         labels::text_correction_help};
  return std::find(app_labels.begin(), app_labels.end(), label) != app_labels.end();
}

platform::CloseDecision on_close_requested(platform::Host& host, std::string_view label) {
  if (label == labels::screenshot_overlay) return platform::CloseDecision::keep_open;
  if (!is_app_window_label(label)) return platform::CloseDecision::close;
  (void)host.hide(label);
  return platform::CloseDecision::keep_open;
}

}  // namespace velutrin::shell

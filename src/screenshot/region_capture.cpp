/*
 * Runs a region capture from the trigger to its end. start() puts open_overlay on a worker, which
 * hides the program's windows, grabs the displays into one frozen image and shows the overlay; the
 * page then asks for state() and overlay_background(), and an action cuts its selection with
 * crop_region. The operation lock keeps starts, cancels and actions apart, while frozen_mutex_
 * guards just the pointer to the image. A capture is current while its id equals
 * active_capture_id_, and 0 means none. Failures, cancels and finished actions meet in
 * end_capture.
 */
#include "screenshot/region_capture.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "commands/arguments.h"
#include "common/log.h"
#include "platform/png_codec.h"
#include "shell/window_labels.h"
#include "statistics/event_names.h"

namespace velutrin::screenshot {
namespace {

namespace labels = shell::labels;
using commands::Json;

// The corner preference and non-client policy values DWM takes.
constexpr std::uint32_t dwmwcp_donotround = 1;
constexpr std::uint32_t dwmncrp_disabled = 1;

Json rect_json(const CaptureRect& rect) {
  return Json{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

// Created invisible and one pixel in size: style_overlay gives it the desktop's bounds before
// run_capture_steps shows it, so no half-styled window appears.
platform::WindowSpec overlay_spec() {
  platform::WindowSpec spec;
  spec.label = std::string(labels::screenshot_overlay);
  spec.entry = "index.html";
  spec.title = "Screenshot region";
  spec.size = {1, 1};
  spec.resizable = false;
  spec.visible = false;
  spec.focused = true;
  spec.decorations = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.shadow = false;
  spec.centered = false;
  spec.background = platform::Rgba{0, 0, 0, 0};
  return spec;
}

// Holds an edge within 32 bits: 2,147,483,000 + 1,000 becomes 2,147,483,647 instead of wrapping to
// a negative coordinate.
std::int32_t clamp_to_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::string capture_rect_json(const CaptureRect& rect) { return rect_json(rect).dump(); }

std::string region_capture_state_json(const RegionCaptureState& state) {
  return Json{{"bounds", rect_json(state.bounds)},
              {"capture_id", state.capture_id},
              {"image_width", state.image_width},
              {"image_height", state.image_height},
              {"window_scale_factor", state.window_scale_factor}}
      .dump();
}

// Members are initialised in the order the class declares them, so active_capture_id_ has to stay
// above windows_, and ports_ above workers_.
RegionCapture::RegionCapture(RegionCapturePorts ports, CaptureWindowPorts window_ports)
    : ports_(std::move(ports)), windows_(std::move(window_ports), active_capture_id_), workers_(ports_.spawner) {
  // overlay_background calls the encoder without a check, and calling an empty std::function
  // throws.
  if (!ports_.encode_background) {
    ports_.encode_background = [](const platform::RgbaImage& image) {
      return platform::encode_jpeg(image, overlay_background_quality);
    };
  }
}

// The workers' bodies use `this`, so they are joined here, while every member still exists.
RegionCapture::~RegionCapture() { workers_.join_all(); }

void RegionCapture::start() {
  if (auto started = workers_.start("region capture", [this] { open_overlay(); }); !started) {
    log_line("failed to start the screenshot capture: " + started.error());
  }
}

// The id is read before the worker starts. If capture 4 ends and 5 opens before the worker gets
// its turn, cancel(4) is refused and 5 stays open.
void RegionCapture::spawn_cancel() {
  const std::uint64_t capture_id = active_capture_id_.load();
  if (auto started = workers_.start("cancel region capture", [this, capture_id] { (void)cancel(capture_id); });
      !started) {
    log_line("failed to cancel the screenshot capture: " + started.error());
  }
}

// Holds the operation lock from the checks to the shown overlay or the failure ending, so triggers
// that arrive during the grab are dropped and cancels wait.
void RegionCapture::open_overlay() {
  if (!ports_.settings.load().general.screenshots_enabled) return;
  std::unique_lock lock(operation_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;  // an action or another start is running: the trigger is dropped
  const Millis now = ports_.clock.monotonic();
  if (overlay_visible()) {
    const Millis elapsed = last_start_ ? std::max(Millis{0}, now - *last_start_) : Millis{0};
    // For a start at 10,000 ms, a trigger at 10,700 is ignored and one at 10,701 closes the
    // overlay. The time counts from the trigger, not from the moment the overlay appeared.
    if (!last_start_ || elapsed > toggle_guard) {
      end_capture();
      log_line(capture_cancelled_line);
    }
    return;
  }
  last_start_ = now;
  // Ids begin at 1 and go up by one, which leaves 0 free to mean no capture.
  const std::uint64_t capture_id = next_capture_id_.fetch_add(1);
  active_capture_id_.store(capture_id);
  editor_capture_id_.store(0);
  clear_frozen();
  // From here every way out that is not a shown overlay ends the capture:
  // a capture left active would hold every window opener back for good.
  Stage stage = Stage::preparation;
  Status outcome = ok();
  try {
    // The stage is passed by reference so that, after an exception too, it tells how far the steps
    // had come.
    outcome = run_capture_steps(capture_id, stage);
  } catch (const std::exception& error) {
    outcome = fail(error.what());
  } catch (...) {
    outcome = fail("unexpected failure");
  }
  if (!outcome) take_failure_ending(stage, outcome.error());
}

// Sets the stage before each group of steps, since the failure ending picks its log line and its
// statistics by it. Returns at the first failure and cleans up nothing itself; open_overlay does
// that through take_failure_ending.
Status RegionCapture::run_capture_steps(std::uint64_t capture_id, Stage& stage) {
  stage = Stage::preparation;
  // Hide, flush and wait come before the grab: without the pause the program's own windows could
  // still be in the frozen picture.
  if (auto hidden = windows_.hide_for_capture(); !hidden) return hidden;
  ports_.screen.flush();
  ports_.sleeper.sleep_for(hidden_windows_settle);

  stage = Stage::capture;
  auto bounds = desktop_bounds();
  if (!bounds) return fail(bounds.error());
  auto displays = ports_.screen.displays();
  if (!displays) return fail(displays.error());
  auto image = compose_desktop(*bounds, *displays,
                               [this](const platform::ScreenDisplay& display) { return ports_.screen.grab(display); });
  if (!image) return fail(image.error());
  {
    // The image is moved into its shared holder before the lock is taken, so readers wait for no
    // more than a pointer assignment.
    auto frozen = std::make_shared<const FrozenCapture>(FrozenCapture{std::move(*image), capture_id, *bounds});
    const std::lock_guard frozen_lock(frozen_mutex_);
    frozen_ = std::move(frozen);
  }

  stage = Stage::overlay;
  // An overlay that exists but is not visible gets past the check in open_overlay; it has to go
  // before a window with the same label is created.
  destroy_overlay();
  // The displays are asked again because their layout may have changed during the grab.
  auto overlay_bounds = desktop_bounds();
  if (!overlay_bounds) return fail(overlay_bounds.error());
  if (auto created = ports_.host.create_window(overlay_spec()); !created) return created;
  if (auto styled = style_overlay(); !styled) return styled;
  if (!ports_.host.has_window(labels::screenshot_overlay)) return fail("Screenshot overlay window is missing");
  if (auto shown = ports_.host.show(labels::screenshot_overlay); !shown) return shown;
  if (auto focused = ports_.host.set_focus(labels::screenshot_overlay); !focused) return focused;
  if (auto handle = ports_.host.native_handle(labels::screenshot_overlay)) {
    ports_.own.show_window(*handle, platform::sw_shownoactivate);
  }

  // Starts with the overlay's size and takes the frozen image's size when there is one. The result
  // of the emit is ignored: the page can also ask through state().
  RegionCaptureState state{*overlay_bounds, capture_id, overlay_bounds->width, overlay_bounds->height,
                           overlay_scale_factor()};
  {
    const std::lock_guard frozen_lock(frozen_mutex_);
    if (frozen_) {
      state.image_width = frozen_->image.width;
      state.image_height = frozen_->image.height;
    }
  }
  (void)ports_.host.emit("screenshot-overlay-opened", region_capture_state_json(state));
  return ok();
}

// Ends the capture whatever the stage. A failed overlay is logged but not counted as a failed
// screenshot, as the desktop had been grabbed by then.
void RegionCapture::take_failure_ending(Stage stage, const std::string& text) {
  switch (stage) {
    case Stage::preparation: log_line("screenshot window preparation failed: " + text); break;
    case Stage::capture: log_line("frozen desktop capture failed: " + text); break;
    case Stage::overlay: log_line("failed to open screenshot overlay: " + text); break;
  }
  end_capture();
  log_line(capture_cancelled_line);
  if (stage != Stage::overlay) ports_.track_event(statistics::events::kScreenshotFailed);
}

Result<CaptureRect> RegionCapture::desktop_bounds() {
  auto displays = ports_.screen.displays();
  if (!displays) return fail(displays.error());
  return virtual_desktop_bounds(*displays);
}

// Only a missing window or unknown desktop bounds make this fail. The looks are best effort: a
// refused shadow, colour or corner setting leaves the overlay usable.
Status RegionCapture::style_overlay() {
  if (!ports_.host.has_window(labels::screenshot_overlay)) return fail("Screenshot overlay window is missing");
  auto bounds = desktop_bounds();
  if (!bounds) return fail(bounds.error());
  const auto label = labels::screenshot_overlay;
  (void)ports_.host.set_shadow(label, false);
  // The page's background is made transparent only after the window accepted a transparent one.
  if (ports_.host.set_background(label, platform::Rgba{0, 0, 0, 0})) {
    (void)ports_.host.set_webview_background(label, platform::Rgba{0, 0, 0, 0});
  }
  (void)ports_.host.eval(label, overlay_class_script);
  auto handle = ports_.host.native_handle(label);
  if (!handle || handle->kind == platform::NativeHandle::Kind::none) return ok();
  // The sum is done in 64 bits so that a negative origin and a large width add up correctly: x
  // -1920 with width 3840 gives a right edge of 1920.
  const platform::ScreenRect physical{bounds->x, bounds->y, clamp_to_i32(std::int64_t{bounds->x} + bounds->width),
                                      clamp_to_i32(std::int64_t{bounds->y} + bounds->height)};
  (void)ports_.native.move_resize(*handle, physical);
  (void)ports_.own.make_borderless_popup(*handle);
  (void)ports_.native.add_extended_style(*handle, platform::ws_ex_toolwindow);
  (void)ports_.native.extend_frame_into_client_area(*handle);
  (void)ports_.native.set_dwm_attribute(*handle, platform::dwmwa_window_corner_preference, dwmwcp_donotround);
  (void)ports_.native.set_dwm_attribute(*handle, platform::dwmwa_ncrendering_policy, dwmncrp_disabled);
  return ok();
}

void RegionCapture::restyle_existing_overlay() {
  if (ports_.host.has_window(labels::screenshot_overlay)) (void)style_overlay();
}

// A visibility that cannot be read counts as not visible, so the trigger starts a new capture
// instead of closing one.
bool RegionCapture::overlay_visible() {
  if (!ports_.host.has_window(labels::screenshot_overlay)) return false;
  const auto visible = ports_.host.is_visible(labels::screenshot_overlay);
  return visible && *visible;
}

// Falls back to 1.0 without a native window or a DPI. With usual_dpi at 96, a window at 144 gives
// 1.5; the cast keeps the fraction.
double RegionCapture::overlay_scale_factor() {
  auto handle = ports_.host.native_handle(labels::screenshot_overlay);
  if (!handle || handle->kind == platform::NativeHandle::Kind::none) return 1.0;
  const std::uint32_t dpi = ports_.native.dpi_for_window(*handle);
  return dpi == 0 ? 1.0 : static_cast<double>(dpi) / platform::usual_dpi;
}

// A failure is only logged, so end_capture still goes on to drop the image and bring the windows
// back.
void RegionCapture::destroy_overlay() {
  if (!ports_.host.has_window(labels::screenshot_overlay)) return;
  // Destroyed, never hidden and reused: the next capture's overlay is a new
  // window whose first frame cannot show this capture's desktop.
  if (auto destroyed = ports_.host.destroy_window(labels::screenshot_overlay); destroyed) {
    log_line("screenshot overlay destroyed");
  } else {
    log_line("failed to destroy screenshot overlay: " + destroyed.error());
  }
}

void RegionCapture::clear_frozen() {
  // Declared before the lock and therefore destroyed after it: freeing a desktop-sized image does
  // not keep readers waiting. A reader that copied the pointer keeps the image alive until it is
  // done.
  std::shared_ptr<const FrozenCapture> dropped;
  const std::lock_guard lock(frozen_mutex_);
  dropped.swap(frozen_);
}

// The id becomes 0 before the windows are restored, so anything that reads it during the restore
// finds no capture running. Calling this with no overlay and no image does no harm.
void RegionCapture::end_capture() {
  destroy_overlay();
  clear_frozen();
  active_capture_id_.store(0);
  windows_.restore();
}

Result<RegionCaptureState> RegionCapture::state() {
  // The scale comes from the window system, which may have to ask the UI
  // thread: asked before the lock, so the lock is never held across that.
  const double scale = overlay_scale_factor();
  const std::lock_guard lock(frozen_mutex_);
  if (!frozen_) return fail("Region capture was not prepared");
  // open_overlay stores the new id before it drops the old image; a page asking in between is told
  // that its session expired rather than given the old picture's state.
  if (frozen_->capture_id == 0 || frozen_->capture_id != active_capture_id_.load()) {
    return fail("Screenshot session expired");
  }
  return RegionCaptureState{frozen_->bounds, frozen_->capture_id, frozen_->image.width, frozen_->image.height, scale};
}

std::optional<std::string> RegionCapture::overlay_background(std::uint64_t capture_id) {
  std::shared_ptr<const FrozenCapture> frozen;
  {
    const std::lock_guard lock(frozen_mutex_);
    frozen = frozen_;
  }
  if (!frozen || capture_id == 0 || frozen->capture_id != capture_id || capture_id != active_capture_id_.load()) {
    return std::nullopt;
  }
  // Encoding works on the copied pointer with no lock held, so a capture that ends meanwhile
  // neither waits for it nor frees the image under it.
  auto jpeg = ports_.encode_background(frozen->image);
  if (!jpeg) return std::nullopt;
  // 8,000,000 bytes still pass and 8,000,001 do not. The page gets nothing then, as it does for a
  // failed encoding.
  if (jpeg->size() > max_overlay_background_bytes) {
    log_line("overlay background too large for IPC (" + std::to_string(jpeg->size()) +
             " bytes), selection works without frozen preview");
    return std::nullopt;
  }
  return std::move(*jpeg);
}

Status RegionCapture::cancel(std::uint64_t capture_id) {
  // The id is compared after the wait, because the action that held the lock may just have ended
  // this capture.
  const std::lock_guard lock(operation_mutex_);
  if (capture_id == 0 || capture_id != active_capture_id_.load()) return fail("Screenshot session expired");
  end_capture();
  log_line(capture_cancelled_line);
  return ok();
}

Result<platform::RgbaImage> RegionCapture::crop_region(std::uint64_t capture_id, const CaptureRect& selection) {
  // Measured in the selection's own units, before mapping to image pixels: 10 x 10 passes, 9 x 200
  // does not.
  if (selection.width < 10 || selection.height < 10) return fail("Region is too small");
  if (capture_id == 0 || capture_id != active_capture_id_.load()) return fail("Screenshot session is not active");
  std::shared_ptr<const FrozenCapture> frozen;
  {
    const std::lock_guard lock(frozen_mutex_);
    frozen = frozen_;
  }
  if (!frozen || frozen->capture_id != capture_id) return fail("Region capture was not prepared");
  // The selection is relative to the overlay's desktop bounds, while the image has its own pixel
  // size, so it is mapped before the cut.
  auto rect = map_selection_to_capture_pixels(frozen->image.width, frozen->image.height, frozen->bounds, selection);
  if (!rect) return fail(rect.error());
  auto cropped = crop_image(frozen->image, *rect);
  // Stops an empty cut here, before it reaches the clipboard or the PNG writer.
  if (cropped.width == 0 || cropped.height == 0) return fail("Captured screenshot has zero size");
  return cropped;
}

}  // namespace velutrin::screenshot

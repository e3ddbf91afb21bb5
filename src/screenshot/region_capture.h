// A region capture: the trigger freezes the desktop, an overlay page covers
// every display with it, and the user's selection is then copied, saved or
// handed to the editor. This class owns the capture's state: the operation
// lock (a start only tries it, actions and cancels wait for it), the ids,
// the frozen image, the overlay window's life and every way a capture ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "config/settings_reader.h"
#include "platform/host.h"
#include "platform/own_windows.h"
#include "platform/screen_source.h"
#include "platform/window_placement.h"
#include "screenshot/capture_windows.h"
#include "screenshot/desktop_geometry.h"
#include "screenshot/owned_threads.h"

namespace velutrin::screenshot {

struct FrozenCapture {
  platform::RgbaImage image;
  std::uint64_t capture_id{0};
  CaptureRect bounds;
};

// What the overlay page needs to draw the selection.
struct RegionCaptureState {
  CaptureRect bounds;
  std::uint64_t capture_id{0};
  std::uint32_t image_width{0};
  std::uint32_t image_height{0};
  double window_scale_factor{1.0};
};
[[nodiscard]] std::string region_capture_state_json(const RegionCaptureState& state);
[[nodiscard]] std::string capture_rect_json(const CaptureRect& rect);

// A second trigger closes the overlay only when it comes later than this
// after the start: a key that repeats or a double press must not close the
// overlay the user has just asked for.
inline constexpr Millis toggle_guard{700};
// The overlay's background is a JPEG: a 4K desktop is tens of megabytes as
// pixels and a few hundred kilobytes this way.
inline constexpr int overlay_background_quality = 72;
// How long the screen gets to redraw after the program's windows were hidden.
inline constexpr Millis hidden_windows_settle{250};
// The overlay page receives the background as one message; above this the
// page works on the live (transparent) overlay instead.
inline constexpr std::size_t max_overlay_background_bytes = 8'000'000;

inline constexpr std::string_view capture_cancelled_line = "screenshot region capture cancelled";
inline constexpr std::string_view overlay_class_script =
    "\ndocument.documentElement.classList.add('screenshot-overlay-window');\n"
    "document.body.classList.add('screenshot-overlay-window');\n";

struct RegionCapturePorts {
  platform::Host& host;
  platform::ScreenSource& screen;
  platform::NativeWindows& native;
  platform::OwnWindows& own;
  const config::SettingsReader& settings;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  std::function<void(std::string_view event)> track_event;
  // The overlay background's encoder; JPEG at quality 72 unless a test
  // gives another.
  std::function<Result<std::string>(const platform::RgbaImage&)> encode_background;
};

class RegionCapture {
 public:
  RegionCapture(RegionCapturePorts ports, CaptureWindowPorts window_ports);
  ~RegionCapture();
  RegionCapture(const RegionCapture&) = delete;
  RegionCapture& operator=(const RegionCapture&) = delete;

  // The trigger (hotkey, tray, command): runs open_overlay on a thread of
  // its own and returns at once.
  void start();
  // The capture's body: freezes the desktop and shows the overlay, or
  // closes a running one on a second trigger. Every failure is logged and
  // ends the capture.
  void open_overlay();
  // Reads ACTIVE now and cancels that capture on a thread of its own (a
  // close of the overlay window, Escape on the overlay).
  void spawn_cancel();

  // The page commands' work.
  [[nodiscard]] Result<CaptureRect> desktop_bounds();
  [[nodiscard]] Result<RegionCaptureState> state();
  // The JPEG of the frozen desktop for the overlay page; nothing when the id
  // is not the running capture's, or the JPEG is too large to send.
  [[nodiscard]] std::optional<std::string> overlay_background(std::uint64_t capture_id);
  Status cancel(std::uint64_t capture_id);
  // At set-up: an overlay window that exists already gets its styles.
  void restyle_existing_overlay();

  // For the region actions, which hold the operation lock for their whole
  // run so they never overlap a start, a cancel or each other.
  [[nodiscard]] std::unique_lock<std::mutex> wait_for_operation() { return std::unique_lock(operation_mutex_); }
  // The selection cut out of the frozen image. The caller holds the lock.
  [[nodiscard]] Result<platform::RgbaImage> crop_region(std::uint64_t capture_id, const CaptureRect& selection);
  // The common end: overlay gone, frozen image dropped, ACTIVE 0, windows
  // back. The caller holds the lock.
  void end_capture();

  [[nodiscard]] std::uint64_t active_capture_id() const { return active_capture_id_.load(); }
  [[nodiscard]] std::atomic<std::uint64_t>& editor_capture_id() { return editor_capture_id_; }
  [[nodiscard]] CaptureWindows& windows() { return windows_; }

 private:
  enum class Stage { preparation, capture, overlay };
  Status run_capture_steps(std::uint64_t capture_id, Stage& stage);
  Status style_overlay();
  void destroy_overlay();
  void clear_frozen();
  [[nodiscard]] bool overlay_visible();
  [[nodiscard]] double overlay_scale_factor();
  void take_failure_ending(Stage stage, const std::string& text);

  RegionCapturePorts ports_;
  std::mutex operation_mutex_;
  std::atomic<std::uint64_t> next_capture_id_{1};
  std::atomic<std::uint64_t> active_capture_id_{0};
  std::atomic<std::uint64_t> editor_capture_id_{0};
  // Monotonic, so a clock set back cannot keep the trigger from closing
  // the overlay; none before the first capture. Guarded by the operation
  // lock.
  std::optional<Millis> last_start_;
  std::mutex frozen_mutex_;
  // Shared so the background is encoded outside the lock without a copy.
  std::shared_ptr<const FrozenCapture> frozen_;
  CaptureWindows windows_;
  OwnedThreads workers_;  // last: joined before the state goes
};

}  // namespace velutrin::screenshot

// Opening a selected region in the screenshot editor: the region is kept as
// a pending PNG, the editor window comes up for it, the capture ends, and
// the page hears of the new image through events and scripts, repeated for
// a few seconds so a page still loading does not miss it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/host.h"
#include "screenshot/owned_threads.h"
#include "screenshot/pending_captures.h"
#include "screenshot/region_capture.h"

namespace velutrin::screenshot {

// The waits before the re-sync passes.
inline constexpr std::array<Millis, 7> editor_resync_waits{Millis{0},   Millis{50},   Millis{150}, Millis{300},
                                                           Millis{600}, Millis{1200}, Millis{2000}};
// The image goes into the page inside a script only up to this PNG size;
// a larger one (a whole 4K desktop) would strain the page bridge eight
// times over, and the page takes it as raw bytes instead.
inline constexpr std::size_t max_inline_png_bytes = std::size_t{4} << 20;

// The scripts run in the editor page. Only numbers and JSON literals built
// by the encoder go into them, never page text.
[[nodiscard]] std::string capture_event_script(std::uint64_t capture_id);
[[nodiscard]] std::string inline_push_script(const PendingCapture& capture);

struct EditorHandoffPorts {
  platform::Host& host;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  std::function<void(std::string_view event)> track_event;
  // The editor has been hidden: the shell lets go of the windows it kept in
  // front of it.
  std::function<void()> editor_hidden = [] {};
};

class EditorHandoff {
 public:
  EditorHandoff(RegionCapture& capture, PendingCaptures& pending, EditorHandoffPorts ports)
      : capture_(capture), pending_(pending), ports_(std::move(ports)), workers_(ports_.spawner) {}
  ~EditorHandoff() { workers_.join_all(); }
  EditorHandoff(const EditorHandoff&) = delete;
  EditorHandoff& operator=(const EditorHandoff&) = delete;

  Status open_editor_with_region(std::uint64_t capture_id, const CaptureRect& selection);
  // The editor was closed: its session ends, the pending images stay.
  void reset_editor();
  // Hides the editor, then resets it (after its own copy).
  void hide_editor();
  // The re-sync thread's body, public so it runs in tests on a fake sleeper.
  void sync_editor(std::uint64_t capture_id);

 private:
  void push_inline(std::uint64_t capture_id);
  void emit_region_selected(const PendingCaptureMeta& meta);

  RegionCapture& capture_;
  PendingCaptures& pending_;
  EditorHandoffPorts ports_;
  OwnedThreads workers_;
};

}  // namespace velutrin::screenshot

/*
 * Hands a selected region over to the editor window and keeps telling its page about it.
 * open_editor_with_region crops and encodes the region, stores it as pending, brings the window
 * up, ends the capture and starts a worker that runs sync_editor. The pending store is the source
 * for later pushes, and the editor's capture id decides whether they go on: reset_editor sets it
 * to 0, which stops the worker at its next check. Failures up to showing the window are returned;
 * later host calls are best effort.
 */
#include "screenshot/editor_handoff.h"

#include "common/base64.h"
#include "common/json_write.h"
#include "common/log.h"
#include "platform/png_codec.h"
#include "shell/window_labels.h"
#include "statistics/event_names.h"

namespace velutrin::screenshot {
namespace {

namespace labels = shell::labels;

platform::WindowSpec editor_spec() {
  platform::WindowSpec spec;
  spec.label = std::string(labels::screenshot_editor);
  spec.entry = "index.html";
  spec.title = "Screenshot";
  spec.size = {720, 560};
  spec.min_size = platform::LogicalSize{480, 400};
  // Created hidden, so the window is restored and maximised before open_editor_with_region shows
  // it.
  spec.visible = false;
  spec.decorations = false;
  spec.resizable = true;
  spec.always_on_top = true;
  return spec;
}

std::uint64_t wall_ms(const Clock& clock) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall().time_since_epoch()).count());
}

}  // namespace

std::string capture_event_script(std::uint64_t capture_id) {
  return "window.dispatchEvent(new CustomEvent('velutrin-screenshot-capture', { detail: { captureId: " +
         std::to_string(capture_id) + " } }));";
}

std::string inline_push_script(const PendingCapture& capture) {
  // The item is queued on the window as well as sent as an event, so a page that starts listening
  // later can still find it.
  const std::string image_url = "data:image/png;base64," + encode_base64(capture.png);
  return "\n(() => {\n  const item = { payload: " + pending_meta_json(capture.meta) +
         ", imageUrl: " + json_string_literal(image_url) +
         " };\n  window.__velutrinScreenshotQueue = window.__velutrinScreenshotQueue || [];\n"
         "  window.__velutrinScreenshotQueue.push(item);\n"
         "  window.dispatchEvent(new CustomEvent('velutrin-screenshot-inline', { detail: item }));\n})();\n";
}

Status EditorHandoff::open_editor_with_region(std::uint64_t capture_id, const CaptureRect& selection) {
  auto lock = capture_.wait_for_operation();
  auto image = capture_.crop_region(capture_id, selection);
  if (!image) return fail(image.error());
  // 0 is tested by itself because it would equal the active id when no capture runs.
  if (capture_id == 0 || capture_id != capture_.active_capture_id()) return fail("Screenshot session expired");
  auto png = platform::encode_png(*image);
  if (!png) return fail(png.error());
  const PendingCaptureMeta meta{capture_id, image->width, image->height, wall_ms(ports_.clock)};
  pending_.put(PendingCapture{std::move(*png), meta});
  // The id is compared again after the encoding. On a mismatch the entry just stored is taken out,
  // so no image of an expired session stays pending.
  if (capture_id != capture_.active_capture_id()) {
    pending_.remove(capture_id);
    capture_.windows().restore();
    return fail("Screenshot session expired");
  }

  const auto editor = labels::screenshot_editor;
  // Used from the creation of the window until it is shown. These failures return before
  // end_capture is called.
  const auto failure_ending = [&](const std::string& text) -> Status {
    pending_.remove(capture_id);
    ports_.track_event(statistics::events::kScreenshotFailed);
    return fail(text);
  };
  if (!ports_.host.has_window(editor)) {
    if (auto created = ports_.host.create_window(editor_spec()); !created) return failure_ending(created.error());
  }
  if (auto restored = ports_.host.unminimize(editor); !restored) return failure_ending(restored.error());
  // A failure to maximise leaves the editor at its own size.
  (void)ports_.host.maximize(editor);
  if (auto shown = ports_.host.show(editor); !shown) return failure_ending(shown.error());
  // The editor shows and focuses itself here; the restore of the capture's
  // end must not show it once more without activation.
  if (auto handle = ports_.host.native_handle(editor)) capture_.windows().forget(*handle);
  capture_.end_capture();
  // Must be stored before the worker starts: its first pass has no wait and would stop at once on
  // a different id.
  capture_.editor_capture_id().store(capture_id);
  (void)ports_.host.set_focus(editor);
  (void)ports_.host.eval(editor, capture_event_script(capture_id));
  (void)ports_.host.emit("screenshot-editor-sync", "null");
  push_inline(capture_id);
  emit_region_selected(meta);
  if (auto started = workers_.start("screenshot editor sync", [this, capture_id] { sync_editor(capture_id); });
      !started) {
    // Only the repeats are lost; the page has already been sent the image once above.
    log_line("failed to start the screenshot editor sync: " + started.error());
  }
  ports_.track_event(statistics::events::kScreenshotSuccess);
  return ok();
}

void EditorHandoff::push_inline(std::uint64_t capture_id) {
  const auto capture = pending_.entry(capture_id);
  // Base64 adds a third, so a PNG at the limit of 4,194,304 bytes becomes 5,592,408 characters of
  // script.
  if (!capture || capture->png.empty() || capture->png.size() > max_inline_png_bytes) return;
  (void)ports_.host.eval(labels::screenshot_editor, inline_push_script(*capture));
}

void EditorHandoff::emit_region_selected(const PendingCaptureMeta& meta) {
  const auto payload = pending_meta_json(meta);
  (void)ports_.host.emit("screenshot-region-selected", payload);
  (void)ports_.host.emit_to(labels::screenshot_editor, "screenshot-region-selected", payload);
}

void EditorHandoff::sync_editor(std::uint64_t capture_id) {
  const auto editor = labels::screenshot_editor;
  const std::string id_json = std::to_string(capture_id);
  // Each wait follows the previous pass, so the passes start about 0, 50, 200, 500, 1100, 2300 and
  // 4300 ms after the worker does, plus their own time.
  for (const auto wait : editor_resync_waits) {
    ports_.sleeper.sleep_for(wait);
    // Tested after the sleep, since the editor may have been reset, given a newer capture, or had
    // its pending image removed meanwhile.
    if (capture_.editor_capture_id().load() != capture_id || !pending_.contains(capture_id)) return;
    (void)ports_.host.emit("screenshot-editor-opened", id_json);
    (void)ports_.host.emit_to(editor, "screenshot-editor-opened", id_json);
    (void)ports_.host.emit_to(editor, "screenshot-editor-sync", "null");
    if (ports_.host.has_window(editor)) push_inline(capture_id);
    if (const auto meta = pending_.meta(capture_id)) emit_region_selected(*meta);
  }
}

void EditorHandoff::reset_editor() {
  capture_.editor_capture_id().store(0);
  if (ports_.host.has_window(labels::screenshot_editor)) (void)ports_.host.hide(labels::screenshot_editor);
  if (ports_.editor_hidden) ports_.editor_hidden();
  log_line("screenshot editor closed, capture session reset");
}

void EditorHandoff::hide_editor() {
  // The window goes first here, while reset_editor alone clears the capture id before hiding.
  if (ports_.host.has_window(labels::screenshot_editor)) (void)ports_.host.hide(labels::screenshot_editor);
  reset_editor();
}

}  // namespace velutrin::screenshot

#include "screenshot/screenshot_commands.h"

#include "commands/command_helpers.h"
#include "common/base64.h"
#include "common/json_write.h"
#include "screenshot/screenshot_files.h"
#include "shell/window_labels.h"

namespace velutrin::screenshot {
namespace {

using commands::Answer;
using commands::Args;
using commands::ArgType;
using commands::CallContext;
using commands::CommandEntry;
using commands::Json;
using commands::Operation;
using commands::Route;
namespace labels = shell::labels;

const std::vector<commands::Param> region_params{{"captureId", ArgType::u64},
                                                 {"x", ArgType::i32},
                                                 {"y", ArgType::i32},
                                                 {"width", ArgType::u32},
                                                 {"height", ArgType::u32}};

CaptureRect selection_of(const Args& args) {
  return CaptureRect{args.i32("x"), args.i32("y"), args.u32("width"), args.u32("height")};
}

Result<Answer> text_answer(const Result<std::string>& text) {
  if (!text) return fail(text.error());
  return Answer(json_string_literal(*text));
}

Answer bytes_answer(std::string_view bytes) {
  return commands::RawBytes{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

Answer meta_or_null(const std::optional<PendingCaptureMeta>& meta) {
  return meta ? Answer(pending_meta_json(*meta)) : commands::json_null();
}

// The command answers only the window it serves.
Operation only_for(std::string_view label, std::string name, Operation operation) {
  return [label, name = std::move(name), operation = std::move(operation)](const Args& args,
                                                                          const CallContext& context) {
    if (context.window_label != label) {
      return Result<Answer>(fail("Command `" + name + "` is not available to this window"));
    }
    return operation(args, context);
  };
}

CommandEntry entry(std::string name, Route route, std::vector<commands::Param> params, Operation operation,
                   std::string_view only_label = {}) {
  if (!only_label.empty()) operation = only_for(only_label, name, std::move(operation));
  std::string prefix = route == Route::async ? std::string(screenshot_worker_failure) : std::string();
  return CommandEntry{std::move(name), route, std::move(params), std::move(operation), commands::Pool::window_workers,
                      std::move(prefix)};
}

}  // namespace

Status register_screenshot_commands(commands::Dispatcher& dispatcher, ScreenshotCommandOwners owners) {
  auto& capture = owners.capture;
  auto& actions = owners.actions;
  auto& editor = owners.editor;
  auto& pending = owners.pending;
  auto& recognition = owners.recognition;
  std::vector<CommandEntry> entries;

  entries.push_back(entry("start_region_capture", Route::sync, {},
                          [&capture, clear = owners.clear_start_hidden](const Args&, const CallContext&) {
                            clear();
                            capture.start();
                            return Result<Answer>(commands::json_null());
                          }));
  entries.push_back(entry(
      "get_region_capture_state", Route::sync, {},
      [&capture](const Args&, const CallContext&) -> Result<Answer> {
        auto state = capture.state();
        if (!state) return fail(state.error());
        return commands::json_answer(region_capture_state_json(*state));
      },
      labels::screenshot_overlay));
  entries.push_back(entry("get_virtual_desktop_bounds", Route::sync, {},
                          [&capture](const Args&, const CallContext&) -> Result<Answer> {
                            auto bounds = capture.desktop_bounds();
                            if (!bounds) return fail(bounds.error());
                            return commands::json_answer(capture_rect_json(*bounds));
                          }));
  entries.push_back(entry(
      "get_region_capture_background", Route::async, {{"captureId", ArgType::u64}},
      [&capture](const Args& args, const CallContext&) -> Result<Answer> {
        auto jpeg = capture.overlay_background(args.u64("captureId"));
        if (!jpeg) return fail("No overlay background");
        return bytes_answer(*jpeg);
      },
      labels::screenshot_overlay));
  entries.push_back(entry("capture_region_and_open_editor", Route::async, region_params,
                          [&editor](const Args& args, const CallContext&) {
                            return commands::nothing_or(
                                editor.open_editor_with_region(args.u64("captureId"), selection_of(args)));
                          }));
  entries.push_back(entry("capture_region_and_copy_to_clipboard", Route::async, region_params,
                          [&actions](const Args& args, const CallContext&) {
                            return commands::nothing_or(actions.copy_region(args.u64("captureId"), selection_of(args)));
                          }));
  auto save_params = region_params;
  save_params.push_back({"path", ArgType::optional_text});
  entries.push_back(entry("capture_region_and_save_to_disk", Route::async, save_params,
                          [&actions](const Args& args, const CallContext&) {
                            return text_answer(actions.save_region(args.u64("captureId"), selection_of(args),
                                                                   args.optional_text("path")));
                          }));
  entries.push_back(entry("cancel_region_capture", Route::async, {{"captureId", ArgType::u64}},
                          [&capture](const Args& args, const CallContext&) {
                            return commands::nothing_or(capture.cancel(args.u64("captureId")));
                          }));
  entries.push_back(entry("copy_screenshot_to_clipboard", Route::async, {{"imagePngBase64", ArgType::text}},
                          [&actions, &editor](const Args& args, const CallContext&) -> Result<Answer> {
                            auto image = decode_png_base64_image(args.text("imagePngBase64"));
                            if (!image) return fail(image.error());
                            if (auto copied = actions.copy_image(*image); !copied) return fail(copied.error());
                            editor.hide_editor();
                            return commands::json_null();
                          }));
  entries.push_back(entry("save_screenshot", Route::async,
                          {{"imagePngBase64", ArgType::text}, {"path", ArgType::optional_text}},
                          [&actions](const Args& args, const CallContext&) -> Result<Answer> {
                            auto image = decode_png_base64_image(args.text("imagePngBase64"));
                            if (!image) return fail(image.error());
                            return text_answer(actions.save_image(*image, args.optional_text("path")));
                          }));

  const auto editor_only = labels::screenshot_editor;
  entries.push_back(entry(
      "take_pending_screenshot_png", Route::sync, {{"expectedCaptureId", ArgType::u64}},
      [&pending](const Args& args, const CallContext&) -> Result<Answer> {
        auto png = pending.take_png(args.u64("expectedCaptureId"));
        if (!png) return fail(png.error());
        return bytes_answer(*png);
      },
      editor_only));
  entries.push_back(entry(
      "take_pending_screenshot_png_base64", Route::sync, {{"expectedCaptureId", ArgType::u64}},
      [&pending](const Args& args, const CallContext&) -> Result<Answer> {
        auto png = pending.take_png(args.u64("expectedCaptureId"));
        if (!png) return fail(png.error());
        return commands::json_answer(json_string_literal(encode_base64(*png)));
      },
      editor_only));
  entries.push_back(entry(
      "pending_screenshot_meta", Route::sync, {},
      [&pending](const Args&, const CallContext&) { return Result<Answer>(meta_or_null(pending.newest())); },
      editor_only));
  entries.push_back(entry(
      "pending_screenshot_metas", Route::sync, {},
      [&pending](const Args&, const CallContext&) {
        std::string list = "[";
        for (const auto& meta : pending.metas()) {
          if (list.size() > 1) list += ',';
          list += pending_meta_json(meta);
        }
        return Result<Answer>(Answer(list + "]"));
      },
      editor_only));
  entries.push_back(entry(
      "pending_screenshot_meta_by_id", Route::sync, {{"expectedCaptureId", ArgType::u64}},
      [&pending](const Args& args, const CallContext&) {
        return Result<Answer>(meta_or_null(pending.meta(args.u64("expectedCaptureId"))));
      },
      editor_only));
  entries.push_back(entry(
      "clear_pending_screenshot_capture", Route::sync, {{"captureId", ArgType::u64}},
      [&pending](const Args& args, const CallContext&) {
        pending.remove(args.u64("captureId"));
        return Result<Answer>(commands::json_null());
      },
      editor_only));
  entries.push_back(entry(
      "clear_pending_screenshot_image", Route::sync, {},
      [&pending](const Args&, const CallContext&) {
        pending.clear();
        return Result<Answer>(commands::json_null());
      },
      editor_only));

  entries.push_back(entry("get_screenshot_settings", Route::sync, {}, [&actions](const Args&, const CallContext&) {
    return Result<Answer>(Answer(actions.settings_json()));
  }));
  entries.push_back(entry("check_screenshot_folder", Route::sync, {{"folder", ArgType::text}},
                          [&actions](const Args& args, const CallContext&) {
                            return Result<Answer>(Answer(actions.folder_check_json(args.text("folder"))));
                          }));
  entries.push_back(entry("get_default_screenshot_filename", Route::sync, {},
                          [&actions](const Args&, const CallContext&) {
                            return Result<Answer>(Answer(json_string_literal(actions.save_as_proposal())));
                          }));
  // Asking for support loads no model; on the window workers all the same,
  // since it may ask the system.
  entries.push_back(entry("get_windows_ocr_support", Route::async, {}, [&recognition](const Args&, const CallContext&) {
    return Result<Answer>(Answer(recognition.support_json()));
  }));
  // Recognition takes seconds on a large image, and the first one loads the
  // models: it runs on the window workers, never on the UI thread, where
  // every window would freeze.
  entries.push_back(entry("ocr_screenshot_png_base64", Route::async, {{"imagePngBase64", ArgType::text}},
                          [&recognition](const Args& args, const CallContext&) -> Result<Answer> {
                            auto json = recognition.recognize_png_base64(args.text("imagePngBase64"));
                            if (!json) return fail(json.error());
                            return commands::json_answer(std::move(*json));
                          }));
  return commands::add_all(dispatcher, std::move(entries));
}

}  // namespace velutrin::screenshot

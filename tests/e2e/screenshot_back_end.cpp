#include "tests/e2e/screenshot_back_end.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/path_text.h"
#include "common/sleeper.h"
#include "platform/ocr.h"
#include "platform/screen_source.h"
#include "screenshot/screenshot_feature.h"
#include "temp_folder/temp_folder.h"
#include "tests/support/screenshot_fakes/screenshot_fakes.h"

namespace velutrin::testing {
namespace {

using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;
using commands::Json;
using commands::Route;
namespace fakes = screenshot::testing;

}  // namespace

struct ScreenshotBackEnd::Parts {
  Parts(LoopbackHost& host_in, platform::NativeWindows& native, Spawner& spawner,
        std::unique_ptr<platform::ScreenSource> screen_in, std::function<void(std::string_view)> open_window)
      : host(host_in),
        screen(std::move(screen_in)),
        ocr(platform::make_system_ocr_engine()),
        feature(screenshot::ScreenshotFeatureDeps{
            host, native, *screen, own, *ocr, clipboard, gate, [](const platform::RgbaImage&) {}, settings,
            environment, folder.path(), clock, sleeper, spawner, [](std::string_view) {}, std::move(open_window),
            [](WallTime) { return std::chrono::seconds{0}; }}) {}

  LoopbackHost& host;
  test_support::TempFolder folder;
  std::unique_ptr<platform::ScreenSource> screen;
  std::unique_ptr<platform::OcrEngine> ocr;
  SystemClock clock;
  SystemSleeper sleeper;
  fakes::FixedSettings settings;
  fakes::FakeOwnWindows own;
  fakes::FakeClipboard clipboard;
  clipboard_manager::ClipboardGate gate{clock};
  fakes::FakeEnvironment environment;
  screenshot::ScreenshotFeature feature;  // last: built on everything above
};

ScreenshotBackEnd::ScreenshotBackEnd(LoopbackHost& host, platform::NativeWindows& native, Spawner& spawner,
                                     std::function<void(std::string_view label)> open_window) {
  auto screen = platform::make_screen_source();
  if (!screen) {
    std::fprintf(stderr, "screenshots are not served: %s\n", screen.error().c_str());
    return;
  }
  parts_ = std::make_unique<Parts>(host, native, spawner, std::move(*screen), std::move(open_window));
  parts_->settings.record.general.screenshot_save_folder = path_to_utf8(parts_->folder.path());
}

ScreenshotBackEnd::~ScreenshotBackEnd() = default;

Status ScreenshotBackEnd::add_commands(commands::Dispatcher& dispatcher) {
  if (!parts_) return ok();
  auto& parts = *parts_;
  if (auto added = parts.feature.register_commands(dispatcher, [] {}); !added) return added;
  std::vector<commands::CommandEntry> entries;
  entries.push_back({"e2e_screenshot_folder", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       return commands::json_value(Json(path_to_utf8(parts.folder.path())));
                     },
                     {}});
  entries.push_back({"e2e_script_save_dialog", Route::sync, {{"path", ArgType::text}},
                     [&parts](const Args& args, const CallContext&) -> Result<Answer> {
                       parts.host.script_save_dialog(args.text("path"));
                       return commands::json_null();
                     },
                     {}});
  // Where the last save dialog would have opened: {folder, name}.
  entries.push_back({"e2e_last_save_dialog", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       const auto requests = parts.host.save_requests();
                       if (requests.empty()) return commands::json_null();
                       return commands::json_value(
                           Json{{"folder", requests.back().default_folder}, {"name", requests.back().default_name}});
                     },
                     {}});
  // Sync, so it runs after the copy a page asked for before it.
  entries.push_back({"e2e_clipboard_image", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       const auto& image = parts.clipboard.image;
                       if (!image) return commands::json_null();
                       return commands::json_value(Json{{"width", image->width}, {"height", image->height}});
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::testing

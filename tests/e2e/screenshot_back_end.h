// The program's screenshot feature for the browser tests: the region
// capture of the real screen (the virtual display the test paints), text
// recognition on Tesseract, the editor hand-off and the region actions,
// saving into a scratch folder. The clipboard is a record the tests read
// back; the save dialog answers with a path a test scripts.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "commands/dispatcher.h"
#include "common/result.h"
#include "common/spawner.h"
#include "platform/window_placement.h"
#include "tests/support/loopback_host/loopback_host.h"

namespace velutrin::testing {

class ScreenshotBackEnd {
 public:
  // `open_window` is the shell's opener, which the hand-off uses to show the editor.
  ScreenshotBackEnd(LoopbackHost& host, platform::NativeWindows& native, Spawner& spawner,
                    std::function<void(std::string_view label)> open_window);
  ~ScreenshotBackEnd();
  ScreenshotBackEnd(const ScreenshotBackEnd&) = delete;
  ScreenshotBackEnd& operator=(const ScreenshotBackEnd&) = delete;

  // The screenshot commands, and the tests' `e2e_screenshot_folder`,
  // `e2e_script_save_dialog` and `e2e_clipboard_image`. Without a screen
  // to read (no display) it adds nothing and says why.
  [[nodiscard]] Status add_commands(commands::Dispatcher& dispatcher);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace velutrin::testing

#include "tests/e2e/clipboard_back_end.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/blocked_file.h"
#include "clipboard_manager/content_id.h"
#include "clipboard_manager/history_file.h"
#include "clipboard_manager/history_store.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "common/utf.h"
#include "input/key_injector.h"
#include "main/clipboard_service.h"
#include "platform/file_replace.h"
#include "main/history_window_binding.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_paste_input.h"
#include "platform/system_clipboard.h"
#include "shell/window_labels.h"
#include "temp_folder/temp_folder.h"
// After the program's headers: Xlib defines Status, None and Bool as macros.
#include "x11_text_window.h"

namespace velutrin::testing {
namespace {

using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;
using commands::Json;
using commands::Route;

// A 3 × 2 picture with a colour of each kind, so that a thumbnail shows one.
platform::RgbaImage copied_picture() {
  return {3, 2, {230, 57, 70, 255, 42, 157, 143, 255, 38, 70, 83, 255,
                 233, 196, 106, 255, 244, 162, 97, 255, 255, 255, 255, 255}};
}

}  // namespace

struct ClipboardBackEnd::Parts {
  Parts(shell::WindowShell& windows_in, std::unique_ptr<platform::SystemClipboard> clipboard_in,
        std::unique_ptr<platform::linux_x11::X11PasteInput> input_in,
        std::unique_ptr<platform::linux_x11::X11Clipboard> other_program_in)
      : windows(windows_in),
        clipboard(std::move(clipboard_in)),
        input(std::move(input_in)),
        input_ports(input->ports()),
        injector(input_ports.injection, input_ports.key_state, input_ports.clock, input_ports.sleeper),
        history_window(windows, nullptr),
        other_program(std::move(other_program_in)),
        service(app::ClipboardServicePorts{
            folder.path(), clock, sleeper, input_ports.spawner, clipboard->clipboard(), clipboard->window_messages(),
            input_ports.windows, injector, history_window, [](WallTime) { return std::chrono::seconds(0); },
            [&windows_in] { (void)windows_in.host().emit("clipboard-history-refresh", "null"); },
            [&windows_in] { return windows_in.hide_app_window(shell::labels::history); }, nullptr,
            clipboard_manager::TextPasteTiming{.wait_until_served = true}}) {}

  shell::WindowShell& windows;
  test_support::TempFolder folder;
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<platform::SystemClipboard> clipboard;
  std::unique_ptr<platform::linux_x11::X11PasteInput> input;
  platform::PasteInputPorts input_ports;
  input::KeyInjector injector;
  app::HistoryWindowBinding history_window;
  // Another program's clipboard: what it copies, the service captures.
  std::unique_ptr<platform::linux_x11::X11Clipboard> other_program;
  std::mutex editor_mutex;
  std::optional<test_support::X11TextWindow> editor;
  app::ClipboardService service;
  std::optional<app::OwnedThread> running;
};

ClipboardBackEnd::ClipboardBackEnd(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

ClipboardBackEnd::~ClipboardBackEnd() {
  if (parts_ && parts_->running) {
    if (parts_->running->request_stop) parts_->running->request_stop();
    parts_->running->thread.join();
  }
}

Result<std::unique_ptr<ClipboardBackEnd>> ClipboardBackEnd::start(shell::WindowShell& windows,
                                                                  bool history_unreadable) {
  auto clipboard = platform::open_system_clipboard();
  if (!clipboard) return fail(clipboard.error());
  auto input = platform::linux_x11::X11PasteInput::create();
  if (!input) return fail(input.error());
  auto other_program = platform::linux_x11::X11Clipboard::create();
  if (!other_program) return fail(other_program.error());
  auto parts = std::make_unique<Parts>(windows, std::move(*clipboard), std::move(*input), std::move(*other_program));
  if (history_unreadable) {
    const std::string saved = "saved before the disk stopped answering";
    const auto history = parts->folder.path() / clipboard_manager::kHistoryFileName;
    const std::vector<clipboard_manager::ClipboardEntry> entries{
        {clipboard_manager::clipboard_content_id("T:", saved), "2026-12-17T08:00:00+00:00", "text", saved, saved}};
    if (auto written = platform::write_file_atomically(history, clipboard_manager::encode_history(entries),
                                                       platform::FileAccess::kUserOnly);
        !written) {
      return fail(written.error());
    }
    if (auto blocked = block_file(history); !blocked) return fail(blocked.error());
  }
  auto running = parts->service.start();
  if (!running) return fail(running.error());
  parts->running = std::move(*running);
  parts->service.apply_settings(config::GeneralConfig{});
  return std::unique_ptr<ClipboardBackEnd>(new ClipboardBackEnd(std::move(parts)));
}

Status ClipboardBackEnd::add_commands(commands::Dispatcher& dispatcher) {
  Parts& parts = *parts_;
  if (auto added = parts.service.register_commands(dispatcher); !added) return added;
  if (auto added = add_blocked_file_commands(dispatcher, "clipboard", parts.folder.path()); !added) return added;
  std::vector<commands::CommandEntry> entries;
  entries.push_back({"e2e_copy_text", Route::sync, {{"text", ArgType::text}},
                     [&parts](const Args& args, const CallContext&) -> Result<Answer> {
                       if (auto written = parts.other_program->write_text(utf8_to_utf16(args.text("text"))); !written) {
                         return fail(written.error());
                       }
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"e2e_copy_image", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       if (auto written = parts.other_program->write_image(copied_picture()); !written) {
                         return fail(written.error());
                       }
                       return commands::json_null();
                     },
                     {}});
  // The editor comes to the front, as the window the user works in when the
  // history hotkey is pressed.
  entries.push_back({"e2e_open_editor", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       const std::lock_guard lock(parts.editor_mutex);
                       parts.editor.emplace("notes.txt - Editor");
                       if (!parts.input_ports.windows.set_foreground_window(parts.editor->window())) {
                         return fail("the editor did not come to the front");
                       }
                       return commands::json_null();
                     },
                     {}});
  // The history hotkey's path: the opener remembers the window in front as
  // the paste target and shows the history window.
  entries.push_back({"e2e_open_history", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       parts.service.request_history_window();
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"e2e_editor_text", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       const std::lock_guard lock(parts.editor_mutex);
                       return commands::json_value(Json(parts.editor ? parts.editor->received() : std::string()));
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::testing

// Alt+N and Alt+Y on X11, end to end on a virtual display, as the Linux
// program composes them: the program's clipboard operations over the X11
// clipboard, XTest chords into an editor window of another client that
// copies its selection and pastes, and the user's clipboard held by a
// program of its own (a GTK program for a photo, which GTK encodes only
// when asked).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "api/correction_hotkey.h"
#include "api/correction_status.h"
#include "api/usage_recorder.h"
#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/text_operations.h"
#include "input/key_injector.h"
#include "main/correction_desktop_binding.h"
#include "platform/linux/x11_paste_input.h"
#include "platform/system_clipboard.h"
#include "x11_user_clipboards.h"
// After the program's headers: Xlib defines Status, None and Bool as macros.
#include "x11_text_window.h"

namespace velutrin::app {
namespace {

using test_support::X11TextWindow;

// A usage recorder whose two overrides do nothing, so the status board gets the recorder it
// requires and no event or account leaves the test.
class NoUsage final : public api::UsageRecorder {
 public:
  void track_event(std::string_view) override {}
  void set_account(std::uint64_t, std::string_view) override {}
};

// Builds the hotkey flow from its real parts in SetUp: clipboard, key input, gate, text operations
// and desktop binding. Only the corrector, the usage recorder and the two output sinks are local
// to the test. A test calls press, which runs one action to its end, and then reads what the sinks
// and the status board hold.
class X11CorrectionHotkeys : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = platform::open_system_clipboard();
    ASSERT_TRUE(opened) << opened.error();
    system_clipboard = std::move(*opened);
    auto created_input = platform::linux_x11::X11PasteInput::create();
    ASSERT_TRUE(created_input) << created_input.error();
    input = std::move(*created_input);
    auto ports = input->ports();
    injector = std::make_unique<input::KeyInjector>(ports.injection, ports.key_state, ports.clock, ports.sleeper);
    gate = std::make_unique<clipboard_manager::ClipboardGate>(ports.clock);
    operations = std::make_unique<clipboard_manager::ClipboardTextOperations>(
        *gate, system_clipboard->clipboard(), ports.windows, system_clipboard->window_messages(), *injector,
        ports.sleeper);
    // Text for the editor and failures land in the same list. A failure carries the prefix
    // "failed: ", so a test comparing the last entry with the expected text shows the error when
    // the action failed.
    binding = std::make_unique<CorrectionDesktopBinding>(CorrectionDesktopPorts{
        *gate, *operations, ports.windows, *injector, {}, {}, {},
        [this](std::string text) {
          const std::lock_guard lock(mutex);
          editor_texts.push_back(std::move(text));
        },
        [this](std::string error) {
          const std::lock_guard lock(mutex);
          editor_texts.push_back("failed: " + error);
        }});
    status = std::make_unique<api::CorrectionStatusBoard>(ports.clock, usage);
    // The corrector is a plain function that upper-cases ASCII letters, so corrected text differs
    // visibly from the selection and needs no service.
    flow = std::make_unique<api::CorrectionHotkeyFlow>(api::CorrectionHotkeyFlow::Ports{
        *binding,
        [](std::string_view text) {
          std::string corrected(text);
          // For 'f' this gives 102 - 97 + 65 = 70, 'F'; the space in "fix me" lies outside a to z
          // and stays.
          for (char& c : corrected) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
          return Result<std::string>(std::move(corrected));
        },
        *status,
        [this](std::string_view event, std::string_view payload) {
          const std::lock_guard lock(mutex);
          events.push_back(std::string(event) + " " + std::string(payload));
        },
        ports.sleeper, ports.spawner,
        api::AiHotkeyKeys{[] { return platform::VirtualKey{'N'}; }, [] { return platform::VirtualKey{'Y'}; }}});
  }
  // Runs even when an assertion stopped SetUp early, hence the null check. The join must come
  // before destruction: the mutex and both lists are declared after the flow, so they are
  // destroyed before it, while its callbacks still use them.
  void TearDown() override {
    if (flow) flow->join();
  }
  // True stands for Alt+N, false for Alt+Y. Joining means the action has finished when this
  // returns. A failed assertion here leaves only this helper, and the test body goes on.
  void press(bool is_alt_n) {
    ASSERT_TRUE(flow->start_ai_hotkey_action(is_alt_n));
    flow->join();
  }
  std::string last_editor_text() {
    const std::lock_guard lock(mutex);
    return editor_texts.empty() ? "<none>" : editor_texts.back();
  }
  std::string last_event() {
    const std::lock_guard lock(mutex);
    return events.empty() ? "<none>" : events.back();
  }

  std::unique_ptr<platform::SystemClipboard> system_clipboard;
  std::unique_ptr<platform::linux_x11::X11PasteInput> input;
  std::unique_ptr<input::KeyInjector> injector;
  std::unique_ptr<clipboard_manager::ClipboardGate> gate;
  std::unique_ptr<clipboard_manager::ClipboardTextOperations> operations;
  std::unique_ptr<CorrectionDesktopBinding> binding;
  NoUsage usage;
  std::unique_ptr<api::CorrectionStatusBoard> status;
  std::unique_ptr<api::CorrectionHotkeyFlow> flow;
  std::mutex mutex;
  std::vector<std::string> editor_texts;
  std::vector<std::string> events;
};

// Whatever the user holds comes back whole after Alt+N corrected the
// selection and after Alt+Y brought it to the editor: the ordinary cases,
// and a 12 and a 24 megapixel photo a GTK program holds.
TEST_F(X11CorrectionHotkeys, AltNCorrectsAndAltYBringsTheTextAndTheUsersClipboardComesBackWhole) {
  X11TextWindow editor("notes - Editor");
  // A separate client, so its snapshot asks the selection's owner through the X server, as another
  // program's paste would.
  auto reader = platform::linux_x11::X11Clipboard::create();
  ASSERT_TRUE(reader) << reader.error();
  platform::Clipboard& clipboard = system_clipboard->clipboard();
  for (const auto& user : test_support::x11_user_clipboards()) {
    // Taken before the new owner appears, so its change cannot be missed; the loop below waits up
    // to about 10 s for the number to move.
    const std::uint32_t before = clipboard.sequence_number();
    auto held = test_support::HeldClipboard::put(user);
    ASSERT_TRUE(held) << user.name << ": " << held.error();
    for (int i = 0; i < 1000 && clipboard.sequence_number() == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto comes_back = [&](const char* after) {
      const auto back = (*reader)->snapshot();
      ASSERT_TRUE(back) << user.name << " after " << after << ": " << back.error();
      if (const auto* gtk = held->gtk()) {
        // A photo is compared by its decoded pixels, and must be offered as one format; the other
        // cases must match in formats and bytes.
        ASSERT_EQ(back->formats.size(), 1U)
            << user.name << " after " << after << ": " << test_support::format_names(*back);
        EXPECT_TRUE(platform::decode_png(back->formats[0].bytes).value() == gtk->picture())
            << user.name << " after " << after;
      } else {
        EXPECT_TRUE(*back == user.offered)
            << user.name << " after " << after << ": " << test_support::format_names(*back);
      }
    };

    editor.select_text("fix me");
    // The chords go to the window in front, so the editor is brought there first. It stays there
    // for Alt+Y below.
    ASSERT_TRUE(input->ports().windows.set_foreground_window(editor.window()));
    press(true);
    EXPECT_TRUE(editor.wait_for("FIX ME", 30)) << user.name << ": the editor holds " << editor.received() << "; "
                                              << last_event();
    EXPECT_EQ(status->get().code, "paste_sent") << user.name << ": " << last_event();
    comes_back("Alt+N");

    // Starts from the clipboard Alt+N gave back, so a second save and restore is covered too. The
    // text is expected in lower case because this path skips the corrector.
    editor.select_text("for the editor");
    press(false);
    EXPECT_EQ(last_editor_text(), "for the editor") << user.name << ": " << last_event();
    comes_back("Alt+Y");
  }
}

}  // namespace
}  // namespace velutrin::app

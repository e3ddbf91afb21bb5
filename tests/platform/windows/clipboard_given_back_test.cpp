// The user's clipboard around the program's own copies and pastes, on the
// real Windows session (run under Wine): a photo of 12 and one of 24
// megapixels on the clipboard, an edit control in front, and Alt+N, Alt+Y
// and a dictated paste as the program composes them. Each corrects, opens or
// pastes the text, and the photo is on the clipboard again afterwards, byte
// for byte, with the CF_DIBV5 Windows makes from it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/correction_hotkey.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/history_store.h"
#include "clipboard_manager/text_operations.h"
#include "clipboard_manager/text_paste.h"
#include "input/key_injector.h"
#include "main/correction_desktop_binding.h"
#include "platform/threads.h"
#include "platform/windows/input_session.h"
#include "platform/windows/win32_handles.h"
#include "platform/windows/windows_clipboard.h"
#include "eventually/eventually.h"
#include "temp_folder/temp_folder.h"
#include "user_clipboards/user_clipboards.h"

namespace velutrin::app {
namespace {

using namespace std::chrono_literals;

using test_support::eventually;

// An edit control as a top-level window on a thread of its own, with the
// message loop a text editor runs (TranslateMessage turns Ctrl+C, Ctrl+V
// and typed keys into the characters the control acts on).
class EditWindow {
 public:
  EditWindow() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
  }
  ~EditWindow() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  EditWindow(const EditWindow&) = delete;
  EditWindow& operator=(const EditWindow&) = delete;

  [[nodiscard]] HWND window() const { return window_; }
  [[nodiscard]] std::string text() const {
    wchar_t buffer[4096] = {};
    SendMessageW(window_, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
    std::string out;
    for (const wchar_t* c = buffer; *c != 0; ++c) out.push_back(static_cast<char>(*c));
    return out;
  }
  // Puts `text` there, selected whole, and brings the window to the front.
  void select(const std::wstring& text) const {
    SendMessageW(window_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(window_, EM_SETSEL, 0, -1);
    SetForegroundWindow(window_);
  }

 private:
  void run() {
    window_ = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | ES_MULTILINE, 40, 40, 400, 200,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    thread_id_ = GetCurrentThreadId();
    if (window_) {
      SetForegroundWindow(window_);
      SetFocus(window_);
    }
    {
      const std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  std::thread thread_;
  HWND window_{nullptr};
  DWORD thread_id_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_{false};
};

class NoUsage final : public api::UsageRecorder {
 public:
  void track_event(std::string_view) override {}
  void set_account(std::uint64_t, std::string_view) override {}
};

class ClipboardGivenBack : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = platform::windows::WindowsClipboard::create();
    ASSERT_TRUE(created) << created.error();
    clipboard = std::move(*created);
    ASSERT_NE(edit.window(), nullptr);
    ASSERT_TRUE(store.prepare_folders());
  }
  // The CF_DIB the clipboard holds now, read as another program pastes it.
  std::string bitmap_on_clipboard() {
    const auto taken = clipboard->snapshot();
    if (!taken) return "snapshot failed: " + taken.error();
    for (const auto& format : taken->formats) {
      if (format.format == "#8") return format.bytes;
    }
    return "no bitmap";
  }

  SystemClock clock;
  SystemSleeper sleeper;
  platform::windows::WindowsInputSession session;
  platform::InputPorts ports = session.ports();
  input::KeyInjector injector{ports.injection, ports.key_state, clock, sleeper};
  std::unique_ptr<platform::windows::WindowsClipboard> clipboard;
  clipboard_manager::ClipboardGate gate{clock};
  test_support::TempFolder folder;
  clipboard_manager::ClipboardHistoryStore store{{folder.path(), clock, {}, {}}};
  EditWindow edit;
};

TEST_F(ClipboardGivenBack, APhotoComesBackWholeAfterAltNAltYAndADictatedPaste) {
  clipboard_manager::ClipboardTextOperations operations{gate,     *clipboard, ports.windows, *clipboard,
                                                        injector, sleeper};
  clipboard_manager::TextPaste paste{gate, *clipboard, ports.windows, injector, store, clock,
                                     sleeper, {}};
  std::mutex opened_mutex;
  std::vector<std::string> opened;
  CorrectionDesktopBinding desktop{CorrectionDesktopPorts{
      gate, operations, ports.windows, injector, {}, {}, {}, [&](std::string text) {
        const std::lock_guard lock(opened_mutex);
        opened.push_back(std::move(text));
      }, {}}};
  NoUsage usage;
  api::CorrectionStatusBoard status{clock, usage};
  const std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  api::CorrectionHotkeyFlow flow{api::CorrectionHotkeyFlow::Ports{
      desktop, [](std::string_view) { return Result<std::string>(std::string("Fixed text")); }, status, {},
      sleeper, *spawner,
      api::AiHotkeyKeys{[] { return platform::VirtualKey{'N'}; }, [] { return platform::VirtualKey{'Y'}; }}}};

  struct Photo {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
  };
  for (const Photo photo : {Photo{"12 megapixels", 4000, 3000}, Photo{"24 megapixels", 6000, 4000}}) {
    const std::string bitmap = test_support::photo_dib(photo.width, photo.height);
    ASSERT_TRUE(clipboard->restore({{{"#8", bitmap}}})) << photo.name;

    edit.select(L"fixd txt");
    ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == edit.window(); })) << photo.name;
    flow.run_ai_hotkey_action(platform::windows::from_hwnd(edit.window()), true);
    EXPECT_EQ(status.get().code, "paste_sent") << photo.name;
    EXPECT_TRUE(eventually([&] { return edit.text() == "Fixed text"; })) << photo.name << ": " << edit.text();
    EXPECT_TRUE(bitmap_on_clipboard() == bitmap) << photo.name << ": the photo is back after Alt+N";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIBV5)) << photo.name;

    edit.select(L"for the editor");
    flow.run_ai_hotkey_action(platform::windows::from_hwnd(edit.window()), false);
    {
      const std::lock_guard lock(opened_mutex);
      ASSERT_FALSE(opened.empty()) << photo.name;
      EXPECT_EQ(opened.back(), "for the editor") << photo.name;
    }
    EXPECT_TRUE(bitmap_on_clipboard() == bitmap) << photo.name << ": the photo is back after Alt+Y";

    edit.select(L"");
    paste.paste_text_via_clipboard("dictated words");
    EXPECT_TRUE(eventually([&] { return edit.text() == "dictated words"; })) << photo.name << ": " << edit.text();
    EXPECT_TRUE(bitmap_on_clipboard() == bitmap) << photo.name << ": the photo is back after the dictated paste";
  }
}

}  // namespace
}  // namespace velutrin::app

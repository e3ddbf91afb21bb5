// The Windows host's save dialog opens in the folder asked for, with the
// proposed name in it: the screenshot pages' Save as starts in the
// screenshot folder.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/native_host.h"
#include "platform/threads.h"
#include "temp_folder/temp_folder.h"
#include "thread_dialog.h"

namespace velutrin {
namespace {

std::wstring dialog_text(HWND dialog, UINT message) {
  wchar_t text[MAX_PATH] = {};
  SendMessageW(dialog, message, MAX_PATH, reinterpret_cast<LPARAM>(text));
  return text;
}

TEST(WindowsHost, TheSaveDialogOpensInTheFolderAskedForWithTheProposedName) {
  test_support::TempFolder folder;
  const auto shots = folder.path() / "Shots";
  std::filesystem::create_directories(shots);
  auto host = platform::make_native_host({});
  const auto spawner = platform::make_system_spawner();
  std::atomic<DWORD> ui_thread{0};
  std::atomic<bool> answered{false};
  std::wstring shown_folder;
  std::wstring shown_name;
  Thread watcher;
  Result<std::optional<std::string>> answer = std::optional<std::string>{};
  const auto code = host->run([&]() -> Status {
    ui_thread = GetCurrentThreadId();
    auto watch = spawner->spawn({"test-dialog", 0}, [&] {
      HWND dialog = nullptr;
      for (int i = 0; i < 200 && dialog == nullptr; ++i) {
        Sleep(50);
        dialog = test_support::shown_dialog_of_thread(ui_thread);
      }
      if (dialog != nullptr) {
        Sleep(300);  // filled in
        shown_folder = dialog_text(dialog, CDM_GETFOLDERPATH);
        shown_name = dialog_text(dialog, CDM_GETSPEC);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      // The loop ends once it runs, as a quit from the tray would end it.
      for (int i = 0; i < 200 && !answered; ++i) Sleep(20);
      host->exit(0);
    });
    if (!watch) return fail(watch.error());
    watcher = std::move(*watch);
    platform::SaveFileRequest request;
    request.title = "Save as";
    request.default_folder = shots.string();
    request.default_name = "shot.png";
    request.filters = {{"PNG", "*.png"}};
    request.default_extension = "png";
    answer = host->save_file_dialog(request);
    answered = true;
    return ok();
  });
  watcher.join();
  ASSERT_TRUE(code);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_FALSE(answer->has_value()) << "cancelled";
  EXPECT_EQ(std::filesystem::path(shown_folder), shots);
  EXPECT_EQ(shown_name, L"shot.png");
}

}  // namespace
}  // namespace velutrin

// The clipboard commands as a page calls them, through the dispatcher, on the
// simulated session: type, copy, pick in the history, read the editor.
#include "clipboard_manager/clipboard_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <thread>

#include "clipboard_manager/capture_worker.h"
#include "common/base64.h"
#include "platform/threads.h"
#include "sim_clipboard_fixture.h"
#include "temp_folder/temp_folder.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::clipboard_manager {
namespace {

using Answer = testing::FakeHost::AnswerHandle;

bool answered(const Answer& answer) {
  for (int i = 0; i < 2000; ++i) {
    if (answer->json || answer->error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class ClipboardCommands : public SimClipboardFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store.prepare_folders());
    store.load();
    host.set_invoke_handler(dispatcher.handler());
    ASSERT_TRUE(register_clipboard_commands(dispatcher, text_operations, history));
  }

  Answer call(std::string_view command, std::string_view args = "{}") {
    Answer answer = host.invoke("history", command, args);
    EXPECT_TRUE(answered(answer)) << command;
    return answer;
  }

  void copy_in(sim::SimWindow&, const std::string& keys) {
    ASSERT_TRUE(desktop.type(keys));
    select_all();
    desktop.press(platform::vk::lcontrol);
    desktop.tap('C');
    desktop.release(platform::vk::lcontrol);
    desktop.settle();
    capture.run_pass();
  }

  test_support::TempFolder folder;
  ClipboardHistoryStore store{{folder.path(), time, {}, {}}};
  ClipboardCapture capture{gate, desktop, store, time, time};
  ClipboardTextOperations text_operations{gate, desktop, desktop, desktop, injector, time};
  std::atomic<int> hides{0};
  std::atomic<int> pastes_counted{0};
  HistoryPasteBack history{gate, desktop, store, desktop, injector, time, time,
                           {[this] { ++hides; return ok(); }, [this] { ++pastes_counted; }}};
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  testing::FakeHost host;
};

TEST_F(ClipboardCommands, AChosenEntryIsPastedIntoTheWindowThatWasInFront) {
  sim::SimWindow& source = desktop.open_window();
  copy_in(source, "first copy");
  copy_in(source, "second copy");
  sim::SimWindow& target = desktop.open_window({.title = "Target - Editor"});
  history.remember_paste_target(target.hwnd());
  desktop.focus(source);  // the history window took the focus meanwhile

  const Answer list = call("get_clipboard_history");
  ASSERT_TRUE(list->json) << *list->error;
  const std::string first_id = store.entries()[1].id;
  EXPECT_NE(list->json->find("\"content\":\"first copy\""), std::string::npos);

  const Millis now = time.monotonic();
  EXPECT_EQ(call("select_clipboard_entry", R"({"entryId":")" + first_id + "\"}")->json, "null");
  EXPECT_EQ(gate.suppressed_until_ms(), static_cast<std::uint64_t>((now + Millis(700)).count()));
  EXPECT_EQ(hides.load(), 1);
  time.advance(Millis(1000));
  history.join_paste();
  desktop.settle();
  EXPECT_EQ(target.text(), "first copy");
  EXPECT_EQ(desktop.foreground_window(), target.hwnd());
  EXPECT_EQ(pastes_counted.load(), 1);
  capture.run_pass();
  EXPECT_EQ(store.entries().size(), 2U) << "the program's own write is not recorded again";
}

// A capture pass reading from a slow owner holds the clipboard: the commands
// that reach it wait on the clipboard pool, and a page's quick command is
// still answered at once while four of them wait.
TEST_F(ClipboardCommands, CommandsThatReachTheClipboardNeverHoldTheTaskWorkers) {
  for (const std::string_view name :
       {"trigger_copy_and_get_text", "trigger_paste_text", "copy_text_to_clipboard", "select_clipboard_entry"}) {
    const commands::CommandEntry* entry = dispatcher.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->pool, commands::Pool::clipboard_waits) << name;
  }
  Answer quick;
  std::vector<Answer> waiting;
  {
    const auto held = gate.lock_operation();
    for (int i = 0; i < 4; ++i) waiting.push_back(host.invoke("history", "trigger_copy_and_get_text", "{}"));
    quick = host.invoke("history", "get_clipboard_image_data_url", R"({"entryId":"none"})");
    EXPECT_TRUE(answered(quick)) << "a quick command waited behind the clipboard";
  }
  for (const Answer& answer : waiting) EXPECT_TRUE(answered(answer));
}

// More network waits than the long-wait pool has threads (AI requests
// waiting on a slow service fill it, and the rest queue): a copy and a paste
// from the history are answered all the same, while every one of them still
// waits.
TEST_F(ClipboardCommands, ACopyAndAPasteFromTheHistoryNeverQueueBehindNetworkWaits) {
  sim::SimWindow& source = desktop.open_window();
  copy_in(source, "kept copy");
  const std::string entry_id = store.entries().at(0).id;
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  bool released = false;
  const auto release = [&] {
    {
      const std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  };
  constexpr std::size_t network_waits = commands::default_long_wait_threads_limit + 6;
  for (std::size_t i = 0; i < network_waits; ++i) {
    ASSERT_TRUE(runtime.spawn(commands::Pool::long_waits, [&] {
      std::unique_lock lock(mutex);
      ++waiting;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    }));
  }
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting == static_cast<int>(commands::default_long_wait_threads_limit); });
  }
  const Answer copied = host.invoke("editor", "copy_text_to_clipboard", R"({"text":"copied meanwhile"})");
  const Answer pasted = host.invoke("history", "select_clipboard_entry", R"({"entryId":")" + entry_id + "\"}");
  const bool copy_answered = answered(copied);
  const bool paste_answered = answered(pasted);
  {
    const std::lock_guard lock(mutex);
    EXPECT_EQ(waiting, static_cast<int>(commands::default_long_wait_threads_limit))
        << "the network waits were all still waiting";
  }
  release();
  EXPECT_TRUE(copy_answered) << "copy_text_to_clipboard waited behind the network waits";
  EXPECT_TRUE(paste_answered) << "select_clipboard_entry waited behind the network waits";
  EXPECT_EQ(copied->json, "null");
  EXPECT_EQ(pasted->json, "null");
  runtime.stop();
  time.advance(Millis(1000));
  history.join_paste();
}

TEST_F(ClipboardCommands, ImagesDeletesAndUnknownIds) {
  ASSERT_TRUE(desktop.write_image(small_image()));
  capture.run_pass();
  const ClipboardEntry image = store.entries().at(0);

  // The data URL carries the file's bytes as they are.
  std::ofstream(image.content, std::ios::binary | std::ios::trunc) << "not a png";
  const Answer url = call("get_clipboard_image_data_url", R"({"entryId":")" + image.id + "\"}");
  EXPECT_EQ(url->json, "\"data:image/png;base64," + encode_base64("not a png") + "\"");
  EXPECT_EQ(encode_base64("foobar"), "Zm9vYmFy");

  std::filesystem::remove(image.content);
  desktop.clear_send_input_calls();
  const Answer chosen = call("select_clipboard_entry", R"({"entryId":")" + image.id + "\"}");
  ASSERT_TRUE(chosen->error);
  EXPECT_EQ(hides.load(), 0) << "the window stays open";
  EXPECT_TRUE(gate.capture_suppressed()) << "the deadline stays raised";
  time.advance(Millis(500));
  EXPECT_EQ(chords_sent(), "");

  EXPECT_EQ(call("delete_clipboard_entry", R"({"entryId":")" + image.id + "\"}")->json, "null");
  EXPECT_TRUE(store.entries().empty());
  for (const std::string_view command : {"delete_clipboard_entry", "select_clipboard_entry",
                                         "get_clipboard_image_data_url"}) {
    EXPECT_EQ(call(command, R"({"entryId":"T:00000000-1"})")->error, "Entry not found") << command;
  }
}

TEST_F(ClipboardCommands, TextCommandsOfThePages) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("the selection"));
  select_all();
  desktop.set_clipboard_formats(image_and_text());
  // The command runs on a task thread that sleeps in virtual time: time is
  // moved on until it answers.
  const Answer copied = host.invoke("editor", "trigger_copy_and_get_text", "{}");
  for (int i = 0; i < 400 && !copied->json && !copied->error; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    time.advance(Millis(20));
  }
  ASSERT_TRUE(answered(copied));
  EXPECT_EQ(copied->json, "\"the selection\"");
  EXPECT_EQ(desktop.clipboard_formats(), image_and_text());

  EXPECT_EQ(call("copy_text_to_clipboard", R"({"text":"from a page"})")->json, "null");
  EXPECT_EQ(desktop.clipboard_text(), u"from a page");
  EXPECT_EQ(call("copy_text_to_clipboard", R"({"text":5})")->error.has_value(), true);
  desktop.close_window(editor);
}

TEST_F(ClipboardCommands, APasteIntoAClosedWindowStillSendsCtrlV) {
  sim::SimWindow& gone = desktop.open_window();
  const platform::Hwnd handle = gone.hwnd();
  desktop.close_window(gone);
  sim::SimWindow& front = desktop.open_window();
  run_on_worker([&] { history.send_paste_to_window(handle); }, Millis(50));
  EXPECT_EQ(chords_sent(), "V");
  EXPECT_EQ(desktop.foreground_window(), front.hwnd());
}

}  // namespace
}  // namespace velutrin::clipboard_manager

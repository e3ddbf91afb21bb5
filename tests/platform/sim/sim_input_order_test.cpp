// The order in which the simulated session hands an input event around:
// low-level hooks, key state, registered hotkeys, the focus window's queue.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace velutrin::sim {
namespace {

namespace vk = platform::vk;
namespace wm = platform::wm;
using std::chrono::milliseconds;

constexpr std::uint32_t kEnd = 0x502;

// A thread of the program that installs a keyboard hook and runs its message
// loop. `decide` returns true to swallow; otherwise the event goes on.
class HookThread {
 public:
  using Decide = std::function<bool(std::uint64_t message, const platform::KeyboardHookEvent& event)>;

  HookThread(VirtualTime& time, SimDesktop& desktop, Decide decide) : desktop_(desktop) {
    auto thread = time.spawn({.name = "hook"}, [this, decide = std::move(decide)] {
      const auto installed = desktop_.install_keyboard_hook(
          [this, &decide](int code, std::uint64_t message, const platform::KeyboardHookEvent* event) -> std::int64_t {
            {
              const std::lock_guard lock(mutex_);
              seen_.push_back(event->vk_code);
            }
            if (decide(message, *event)) return 1;
            return desktop_.call_next_keyboard_hook(hook_, code, message, event);
          });
      if (!installed) return;
      hook_ = *installed;
      thread_id_ = desktop_.current_thread_id();
      platform::ThreadMessage message;
      while (desktop_.get_message(message) > 0) {
        const std::lock_guard lock(mutex_);
        messages_.push_back(message);
        if (message.message == kEnd) break;
      }
      desktop_.unhook(hook_);
    });
    if (thread) thread_ = std::move(*thread);
    desktop_.settle();
  }
  ~HookThread() {
    desktop_.post_thread_message(thread_id_, kEnd, 0, 0);
    thread_.join();
  }

  [[nodiscard]] platform::HookHandle hook() const { return hook_; }
  [[nodiscard]] platform::ThreadId thread_id() const { return thread_id_; }
  [[nodiscard]] std::vector<std::uint32_t> seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }
  [[nodiscard]] std::vector<platform::ThreadMessage> messages() {
    const std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  SimDesktop& desktop_;
  Thread thread_;
  std::atomic<platform::HookHandle> hook_{0};
  std::atomic<platform::ThreadId> thread_id_{0};
  std::mutex mutex_;
  std::vector<std::uint32_t> seen_;
  std::vector<platform::ThreadMessage> messages_;
};

class SimInputOrder : public ::testing::Test {
 protected:
  VirtualTime time;
  SimDesktop desktop{time};
};

TEST_F(SimInputOrder, SwallowedKeyReachesNeitherTheWindowNorTheKeyState) {
  SimWindow& editor = desktop.open_window();
  HookThread hook(time, desktop, [](std::uint64_t, const platform::KeyboardHookEvent& event) { return event.vk_code == 'X'; });
  desktop.press('X');
  EXPECT_FALSE(desktop.is_down('X'));
  desktop.release('X');
  ASSERT_TRUE(desktop.type("axb"));
  EXPECT_EQ(editor.text(), "ab");
  EXPECT_EQ(desktop.swallowed_events(), 4U);
  // The hook saw every event, before anything else.
  EXPECT_EQ(hook.seen().size(), 2U + 6U);
}

TEST_F(SimInputOrder, AThousandWordsPassAHookQuickly) {
  SimWindow& editor = desktop.open_window({.layout = ru_ru_layout});
  HookThread hook(time, desktop, [](std::uint64_t, const platform::KeyboardHookEvent&) { return false; });
  std::string keys;
  for (int i = 0; i < 1000; ++i) keys += "ghbdtn ";
  ASSERT_TRUE(desktop.type(keys));
  EXPECT_EQ(editor.text().size(), std::string("привет ").size() * 1000);
  EXPECT_EQ(hook.seen().size(), 14000U);
}

TEST_F(SimInputOrder, MouseHookSeesClicksWheelAndInjectedRightClick) {
  std::vector<std::pair<std::uint64_t, platform::MouseHookEvent>> seen;
  std::atomic<platform::ThreadId> owner{0};
  auto thread = time.spawn({.name = "mouse-hook"}, [&] {
    platform::HookHandle handle = 0;
    const auto installed = desktop.install_mouse_hook([&](int code, std::uint64_t message, const platform::MouseHookEvent* event) {
      seen.emplace_back(message, *event);
      if (message == wm::xbuttondown || message == wm::xbuttonup) return std::int64_t{1};
      return desktop.call_next_mouse_hook(handle, code, message, event);
    });
    if (!installed) return;
    handle = *installed;
    owner = desktop.current_thread_id();
    platform::ThreadMessage message;
    while (desktop.get_message(message) > 0) {
    }
    desktop.unhook(handle);
  });
  desktop.settle();
  desktop.move_pointer(40, 50);
  desktop.click(vk::xbutton1);
  EXPECT_FALSE(desktop.is_down(vk::xbutton1));
  const std::array<platform::InputRecord, 3> records{
      platform::MouseEvent{.flags = platform::mouseeventf::rightdown, .extra_info = 9},
      platform::MouseEvent{.flags = platform::mouseeventf::rightup, .extra_info = 9},
      platform::MouseEvent{.mouse_data = static_cast<std::uint32_t>(-120), .flags = platform::mouseeventf::hwheel}};
  desktop.send_input(records);
  desktop.settle();
  ASSERT_EQ(seen.size(), 6U);
  EXPECT_EQ(seen[0].first, wm::mousemove);
  EXPECT_EQ(seen[1].first, wm::xbuttondown);
  EXPECT_EQ(seen[1].second.mouse_data >> 16U, 1U);
  EXPECT_EQ(seen[3].first, wm::rbuttondown);
  EXPECT_EQ(seen[3].second.x, 40);
  EXPECT_EQ(seen[3].second.y, 50);
  EXPECT_EQ(seen[3].second.extra_info, 9U);
  EXPECT_EQ(seen[3].second.flags & platform::llmhf::injected, platform::llmhf::injected);
  EXPECT_EQ(seen[5].first, wm::mousehwheel);
  EXPECT_EQ(static_cast<std::int16_t>(seen[5].second.mouse_data >> 16U), -120);
  EXPECT_EQ(desktop.swallowed_events(), 2U);
  desktop.post_thread_message(owner, wm::quit, 0, 0);
  thread->join();
}

TEST_F(SimInputOrder, HookSeesInjectedEventsFlaggedWithTheirExtraInformation) {
  SimWindow& editor = desktop.open_window();
  std::vector<platform::KeyboardHookEvent> events;
  std::vector<std::uint64_t> messages;
  HookThread hook(time, desktop, [&](std::uint64_t message, const platform::KeyboardHookEvent& event) {
    events.push_back(event);
    messages.push_back(message);
    return false;
  });
  const std::array<platform::InputRecord, 4> records{
      platform::KeyEvent{.vk = vk::lmenu, .extra_info = 77},
      platform::KeyEvent{.vk = 'Q', .extra_info = 77},
      platform::KeyEvent{.vk = 'Q', .flags = platform::keyeventf::keyup, .extra_info = 77},
      platform::KeyEvent{.vk = vk::lmenu, .flags = platform::keyeventf::keyup, .extra_info = 77}};
  const auto result = desktop.send_input(records);
  desktop.settle();
  EXPECT_EQ(result.accepted, 4U);
  ASSERT_EQ(events.size(), 4U);
  for (const auto& event : events) {
    EXPECT_EQ(event.extra_info, 77U);
    EXPECT_NE(event.flags & platform::llkhf::injected, 0U);
  }
  // Alt makes the system variants; Q is seen with Alt down.
  EXPECT_EQ(messages, (std::vector<std::uint64_t>{wm::syskeydown, wm::syskeydown, wm::syskeyup, wm::syskeyup}));
  EXPECT_NE(events[1].flags & platform::llkhf::altdown, 0U);
  EXPECT_EQ(editor.menu_activations(), 1);  // Alt+Q opened a menu
  const auto calls = desktop.send_input_calls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].records.size(), 4U);
}

TEST_F(SimInputOrder, ForeignHookAboveSwallowsBeforeTheProgramSeesTheKey) {
  SimWindow& editor = desktop.open_window();
  HookThread hook(time, desktop, [](std::uint64_t, const platform::KeyboardHookEvent&) { return false; });
  desktop.install_foreign_keyboard_hook([](std::uint64_t, const platform::KeyboardHookEvent& event) { return event.vk_code == 'K'; });
  ASSERT_TRUE(desktop.type("ok"));
  EXPECT_EQ(editor.text(), "o");
  EXPECT_EQ(hook.seen(), (std::vector<std::uint32_t>{'O', 'O'}));
}

TEST_F(SimInputOrder, CallNextReachesALowerHookThatSwallows) {
  SimWindow& editor = desktop.open_window();
  desktop.install_foreign_keyboard_hook([](std::uint64_t, const platform::KeyboardHookEvent& event) { return event.vk_code == 'K'; });
  HookThread hook(time, desktop, [](std::uint64_t, const platform::KeyboardHookEvent&) { return false; });
  ASSERT_TRUE(desktop.type("ok"));
  EXPECT_EQ(editor.text(), "o");
  EXPECT_EQ(hook.seen(), (std::vector<std::uint32_t>{'O', 'O', 'K', 'K'}));
}

TEST_F(SimInputOrder, TooSlowCallbackLetsTheEventPassAndLosesTheHookSilently) {
  SimWindow& editor = desktop.open_window();
  HookThread hook(time, desktop, [&](std::uint64_t message, const platform::KeyboardHookEvent& event) {
    if (event.vk_code == 'S' && message == wm::keydown) time.sleep_for(milliseconds(1500));
    return true;  // would swallow everything, if it answered in time
  });
  desktop.set_hook_timeout(milliseconds(1000));
  desktop.press('S');
  EXPECT_EQ(editor.text(), "");
  EXPECT_TRUE(desktop.hook_installed(hook.hook()));
  desktop.advance(milliseconds(1000));
  EXPECT_EQ(editor.text(), "s");
  EXPECT_FALSE(desktop.hook_installed(hook.hook()));
  desktop.release('S');
  ASSERT_TRUE(desktop.type("q"));
  desktop.advance(milliseconds(600));
  EXPECT_EQ(editor.text(), "sq");
  EXPECT_EQ(hook.seen(), (std::vector<std::uint32_t>{'S'}));
  EXPECT_FALSE(desktop.unhook(hook.hook()));
}

TEST_F(SimInputOrder, PostedMessagesOvertakeQueuedInput) {
  SimWindow& editor = desktop.open_window();
  editor.set_busy(true);
  ASSERT_TRUE(desktop.type("ab"));
  EXPECT_TRUE(desktop.request_layout_change(editor.hwnd(), ru_ru_layout));
  EXPECT_EQ(editor.text(), "");
  editor.set_busy(false);
  EXPECT_EQ(editor.text(), "фи");
  EXPECT_EQ(editor.layout(), ru_ru_layout);
}

TEST_F(SimInputOrder, ApplicationThatIgnoresLayoutRequestsKeepsItsLayout) {
  SimWindow& stubborn = desktop.open_window({.ignores_layout_requests = true});
  EXPECT_TRUE(desktop.request_layout_change(stubborn.hwnd(), ru_ru_layout));
  ASSERT_TRUE(desktop.type("ghbdtn"));
  EXPECT_EQ(stubborn.text(), "ghbdtn");
  EXPECT_EQ(desktop.layout_requests().size(), 1U);
}

TEST_F(SimInputOrder, ApplicationThatDefersLayoutRequestsTypesInTheOldLayoutMeanwhile) {
  SimWindow& slow = desktop.open_window({.layout_request_delay = milliseconds(100)});
  EXPECT_TRUE(desktop.request_layout_change(slow.hwnd(), ru_ru_layout));
  ASSERT_TRUE(desktop.type("gh"));
  EXPECT_EQ(slow.layout(), en_us_layout);
  desktop.advance(milliseconds(100));
  ASSERT_TRUE(desktop.type("gh"));
  EXPECT_EQ(slow.text(), "ghпр");
  EXPECT_EQ(slow.layout(), ru_ru_layout);
}

TEST_F(SimInputOrder, RegisteredHotkeyIsConsumedAndPostedToItsThread) {
  SimWindow& editor = desktop.open_window();
  HookThread hook(time, desktop, [](std::uint64_t, const platform::KeyboardHookEvent&) { return false; });
  std::atomic<bool> registered{false};
  auto registrar = time.spawn({.name = "hotkeys"}, [&] {
    registered = desktop.register_hotkey(9477, platform::mod::alt | platform::mod::norepeat, 'C').has_value();
  });
  desktop.settle();
  registrar->join();
  ASSERT_TRUE(registered.load());
  desktop.reserve_hotkey(platform::mod::win, 'C');
  EXPECT_EQ(desktop.register_hotkey(1, platform::mod::win, 'C').error().code, platform::os_error::hotkey_already_registered);
  EXPECT_EQ(desktop.register_hotkey(2, platform::mod::alt, 'C').error().code, platform::os_error::hotkey_already_registered);

  desktop.press(vk::lmenu);
  desktop.tap('C');
  desktop.release(vk::lmenu);
  ASSERT_TRUE(desktop.type("c"));
  EXPECT_EQ(editor.text(), "c");  // Alt+C never reached the window
  EXPECT_EQ(editor.menu_activations(), 0);
  // The hook saw the key before the hotkey took it.
  EXPECT_EQ(hook.seen(), (std::vector<std::uint32_t>{vk::lmenu, 'C', 'C', vk::lmenu, 'C', 'C'}));
}

TEST_F(SimInputOrder, WmHotkeyReachesTheOwnerThreadsLoop) {
  std::atomic<std::uint64_t> hotkey{0};
  std::atomic<platform::ThreadId> owner{0};
  auto thread = time.spawn({.name = "hotkeys"}, [&] {
    if (!desktop.register_hotkey(9475, platform::mod::shift, vk::snapshot)) return;
    owner = desktop.current_thread_id();
    platform::ThreadMessage message;
    while (desktop.get_message(message) > 0) {
      if (message.message == wm::hotkey) hotkey = message.wparam;
    }
  });
  desktop.settle();
  desktop.press(vk::lshift);
  desktop.tap(vk::snapshot);
  desktop.release(vk::lshift);
  EXPECT_EQ(hotkey.load(), 9475U);
  desktop.post_thread_message(owner, wm::quit, 0, 0);
  thread->join();
}

TEST_F(SimInputOrder, ThreadMessagesReachTheHookThreadAndUnknownThreadsAreRefused) {
  HookThread hook(time, desktop, [](std::uint64_t, const platform::KeyboardHookEvent&) { return false; });
  EXPECT_TRUE(desktop.post_thread_message(hook.thread_id(), 0x501, 0, 0));
  EXPECT_FALSE(desktop.post_thread_message(0, 0x501, 0, 0));
  EXPECT_FALSE(desktop.post_thread_message(0xDEAD, 0x501, 0, 0));
  desktop.settle();
  ASSERT_EQ(hook.messages().size(), 1U);
  EXPECT_EQ(hook.messages()[0].message, 0x501U);
}

TEST_F(SimInputOrder, HookInstallFailureAndGetMessageFailureAreScripted) {
  std::atomic<std::uint32_t> install_error{0};
  std::atomic<int> get_message_result{1};
  std::atomic<platform::ThreadId> thread_id{0};
  desktop.fail_next_hook_install(platform::os_error::access_denied);
  auto thread = time.spawn({.name = "hook"}, [&] {
    const auto failed = desktop.install_keyboard_hook([](int, std::uint64_t, const platform::KeyboardHookEvent*) { return std::int64_t{0}; });
    install_error = failed ? 0U : failed.error().code;
    const auto installed = desktop.install_keyboard_hook([](int, std::uint64_t, const platform::KeyboardHookEvent*) { return std::int64_t{0}; });
    thread_id = desktop.current_thread_id();
    platform::ThreadMessage message;
    get_message_result = desktop.get_message(message);
    if (installed) desktop.unhook(*installed);
  });
  desktop.settle();
  EXPECT_EQ(install_error.load(), platform::os_error::access_denied);
  EXPECT_EQ(desktop.keyboard_hook_count(), 1U);
  desktop.fail_next_get_message(thread_id);
  thread->join();
  EXPECT_EQ(get_message_result.load(), -1);
  EXPECT_EQ(desktop.keyboard_hook_count(), 0U);
}

TEST_F(SimInputOrder, MessageBoxTakesTheForegroundAndItsModalLoopDropsThreadMessages) {
  SimWindow& editor = desktop.open_window();
  std::atomic<platform::ThreadId> thread_id{0};
  std::atomic<int> answer{-1};
  std::vector<std::uint32_t> after;
  auto thread = time.spawn({.name = "asker"}, [&] {
    thread_id = desktop.current_thread_id();
    answer = desktop.message_box(editor.hwnd(), "Learn this word?", "Velutrin", platform::mb::yesno);
    platform::ThreadMessage message;
    while (desktop.get_message(message) > 0) after.push_back(message.message);
  });
  desktop.settle();
  EXPECT_NE(desktop.foreground_window(), editor.hwnd());
  EXPECT_TRUE(desktop.post_thread_message(thread_id, 0x8015, 0, 0));  // lost in the modal loop
  ASSERT_TRUE(desktop.type("ny"));  // keys go to the box: N answers
  EXPECT_EQ(answer.load(), platform::id::no);
  EXPECT_EQ(editor.text(), "y");    // the box is gone; the editor is in front again
  desktop.post_thread_message(thread_id, 0x8016, 0, 0);
  desktop.post_thread_message(thread_id, wm::quit, 0, 0);
  thread->join();
  EXPECT_EQ(after, std::vector<std::uint32_t>{0x8016});
  const auto boxes = desktop.message_boxes();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].text, "Learn this word?");
  EXPECT_EQ(boxes[0].owner, editor.hwnd());
}

TEST_F(SimInputOrder, BoxOfABackgroundProgramLeavesTheKeysToTheWindowInFront) {
  SimWindow& editor = desktop.open_window();
  std::atomic<int> answer{-1};
  auto thread = time.spawn({.name = "asker"}, [&] {
    answer = desktop.message_box(0, "Learn this word?", "Velutrin",
                                 platform::mb::yesno | platform::mb::topmost);
  });
  desktop.settle();
  EXPECT_EQ(desktop.foreground_window(), editor.hwnd());
  ASSERT_TRUE(desktop.type("ny"));
  EXPECT_EQ(editor.text(), "ny");
  EXPECT_EQ(answer.load(), -1);
  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  thread->join();
  EXPECT_EQ(answer.load(), platform::id::yes);
  EXPECT_EQ(desktop.foreground_window(), editor.hwnd());

  // Asked to come to the front, it takes the keys.
  auto forced = time.spawn({.name = "asker"}, [&] {
    answer = desktop.message_box(0, "Update?", "Velutrin", platform::mb::yesno | platform::mb::setforeground);
  });
  desktop.settle();
  ASSERT_TRUE(desktop.type("n"));
  forced->join();
  EXPECT_EQ(answer.load(), platform::id::no);
  EXPECT_EQ(editor.text(), "ny");
}

TEST_F(SimInputOrder, ScriptedMessageBoxAnswersAfterItsDelay) {
  desktop.script_message_box(platform::id::yes, milliseconds(2000));
  std::atomic<int> answer{-1};
  auto thread = time.spawn({.name = "asker"}, [&] { answer = desktop.message_box(0, "Update?", "Velutrin", platform::mb::yesno); });
  desktop.advance(milliseconds(1999));
  EXPECT_EQ(answer.load(), -1);
  desktop.advance(milliseconds(1));
  thread->join();
  EXPECT_EQ(answer.load(), platform::id::yes);
  desktop.script_message_box(0);
  EXPECT_EQ(desktop.message_box(0, "x", "y", platform::mb::ok), 0);
}

TEST_F(SimInputOrder, ScriptedInjectionFailures) {
  desktop.open_window();
  const std::array<platform::InputRecord, 4> records{
      platform::KeyEvent{.vk = 'A'}, platform::KeyEvent{.vk = 'A', .flags = platform::keyeventf::keyup},
      platform::KeyEvent{.vk = 'B'}, platform::KeyEvent{.vk = 'B', .flags = platform::keyeventf::keyup}};
  desktop.accept_only(3);
  auto result = desktop.send_input(records);
  EXPECT_EQ(result.accepted, 3U);
  EXPECT_EQ(result.error.code, platform::os_error::access_denied);
  EXPECT_EQ(desktop.send_input(records).accepted, 4U);
  desktop.settle();

  SimWindow& admin = desktop.open_window({.title = "Administrator: cmd", .elevated = true});
  result = desktop.send_input(records);
  EXPECT_EQ(result.accepted, 0U);
  EXPECT_EQ(result.error.code, platform::os_error::access_denied);
  desktop.settle();
  EXPECT_EQ(admin.text(), "");
  EXPECT_EQ(desktop.send_input_calls().back().accepted, 0U);
}

TEST_F(SimInputOrder, KeyStateCapsToggleAndLastInput) {
  desktop.open_window();
  desktop.set_tick_base(0xFFFF'FF00U);
  desktop.advance(milliseconds(0x200));
  EXPECT_EQ(desktop.tick_count(), 0x100U);  // wrapped
  desktop.tap(vk::capital);
  EXPECT_TRUE(desktop.is_toggled(vk::capital));
  EXPECT_EQ(desktop.last_input_tick(), 0x100U);
  desktop.press(vk::rshift);
  EXPECT_TRUE(desktop.is_down(vk::shift));
  EXPECT_TRUE(desktop.is_down(vk::rshift));
  EXPECT_FALSE(desktop.is_down(vk::lshift));
  desktop.tap(vk::capital);
  EXPECT_FALSE(desktop.is_toggled(vk::capital));
  desktop.set_keyboard_state_fails(true);
  EXPECT_FALSE(desktop.get_keyboard_state().has_value());
}

TEST_F(SimInputOrder, LayoutsArePerThreadAndLoadedLayoutsAreRecorded) {
  SimWindow& editor = desktop.open_window({.layout = ru_ru_layout});
  EXPECT_EQ(desktop.get_keyboard_layout(editor.thread()), ru_ru_layout);
  EXPECT_EQ(desktop.get_keyboard_layout(0), en_us_layout);
  const auto loaded = desktop.load_keyboard_layout("00000419", platform::klf::activate);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(desktop.get_keyboard_layout(0), ru_ru_layout);
  EXPECT_EQ(desktop.activate_keyboard_layout(de_de_layout, 0).value(), ru_ru_layout);
  desktop.fail_next_layout_loads(1);
  EXPECT_FALSE(desktop.load_keyboard_layout("00000409", 0).has_value());
  EXPECT_FALSE(desktop.load_keyboard_layout("0000040C", 0).has_value());  // not installed
  EXPECT_EQ(desktop.loaded_layouts(), (std::vector<std::string>{"00000419", "00000409", "0000040C"}));
  EXPECT_EQ(desktop.gui_thread_focus(editor.thread()).value(), editor.hwnd());
  EXPECT_EQ(desktop.gui_thread_focus(0).value(), editor.hwnd());
}

// Another edit control of a window, as GetGUIThreadInfo and the window
// queries of Windows report a child control: its own handle, the window's
// thread and process, the window as its root, and typing lands in it.
TEST_F(SimInputOrder, ControlsOfOneWindowShareItsThreadAndKeepTheirText) {
  SimWindow& form = desktop.open_window();
  ASSERT_TRUE(desktop.type("one"));
  form.focus_control(3);
  const platform::Hwnd control = form.control_hwnd(3);
  EXPECT_NE(control, form.hwnd());
  EXPECT_EQ(desktop.gui_thread_focus(form.thread()).value(), control);
  EXPECT_EQ(desktop.foreground_window(), form.hwnd());
  EXPECT_EQ(desktop.window_thread_process(control)->thread, form.thread());
  EXPECT_EQ(desktop.window_thread_process(control)->process, form.process());
  EXPECT_EQ(desktop.root_ancestor(control), form.hwnd());
  ASSERT_TRUE(desktop.type("two"));
  EXPECT_EQ(form.control_text(0), "one");
  EXPECT_EQ(form.control_text(3), "two");
  EXPECT_EQ(form.text(), "two");
  form.focus_control(0);
  EXPECT_EQ(desktop.gui_thread_focus(0).value(), form.hwnd());
}

TEST_F(SimInputOrder, WindowsAndProcesses) {
  SimWindow& editor = desktop.open_window({.title = "notes.txt - Editor", .image_path = "C:\\Apps\\editor.exe"});
  SimWindow& locked = desktop.open_window({.image_access_denied = true});
  SimWindow& own = desktop.open_window({.title = "Settings", .own_process = true});
  EXPECT_EQ(desktop.foreground_window(), own.hwnd());
  EXPECT_EQ(desktop.window_thread_process(own.hwnd())->process, SimDesktop::program_process);
  EXPECT_EQ(desktop.window_title(editor.hwnd()), "notes.txt - Editor");
  EXPECT_EQ(desktop.process_image_path(editor.process()).value(), "C:\\Apps\\editor.exe");
  EXPECT_EQ(desktop.process_image_path(locked.process()).error().code, platform::os_error::access_denied);
  EXPECT_EQ(desktop.root_ancestor(editor.hwnd()), editor.hwnd());
  editor.set_hung(true);
  EXPECT_TRUE(desktop.is_hung_app_window(editor.hwnd()));
  EXPECT_TRUE(desktop.set_foreground_window(editor.hwnd()));
  desktop.set_foreground_refused(true);
  EXPECT_FALSE(desktop.set_foreground_window(locked.hwnd()));
  desktop.clear_foreground();
  EXPECT_EQ(desktop.foreground_window(), 0U);
  desktop.close_window(locked);
  EXPECT_FALSE(desktop.is_window(locked.hwnd()));
  desktop.set_attach_refused(true);
  EXPECT_FALSE(desktop.attach_thread_input(desktop.current_thread_id(), editor.thread(), true));
  EXPECT_EQ(desktop.attach_calls().size(), 1U);
}

// Windows' timer moves in ticks of 15.625 ms: the tick count and the last
// input time show 0, 15, 31, 46, ... and a hook's event time is the tick.
TEST_F(SimInputOrder, WithTimerTicksTheLastInputTimeAndEventTimesMoveInTicks) {
  std::atomic<std::uint32_t> event_time{0};
  HookThread hook(time, desktop, [&](std::uint64_t, const platform::KeyboardHookEvent& event) {
    event_time.store(event.time);
    return false;
  });
  SessionTiming timing;
  timing.tick_us = SessionTiming::kWindowsTickUs;
  desktop.set_timing(timing);
  desktop.open_window();
  for (const auto& [at, tick] : {std::pair{10, 0U}, {16, 15U}, {31, 15U}, {32, 31U}, {47, 46U}, {100, 93U}}) {
    SCOPED_TRACE(at);
    desktop.advance(milliseconds(at) - time.monotonic());
    EXPECT_EQ(desktop.tick_count(), tick);
    desktop.tap('A');
    EXPECT_EQ(desktop.last_input_tick(), tick);
    EXPECT_EQ(event_time.load(), tick);
  }
}

// On a busy PC the system offers an event to the hooks late: it counts as
// the last input at once, the hook sees it later; an event later than the
// hook time-out goes on without the hook, which the system removes.
TEST_F(SimInputOrder, LateHooksSeeTheEventAfterItCountedAndNotPastTheTimeOut) {
  std::atomic<std::uint32_t> read_in_hook{0};
  HookThread hook(time, desktop, [&](std::uint64_t, const platform::KeyboardHookEvent&) {
    read_in_hook.store(*desktop.last_input_tick());
    return false;
  });
  desktop.set_timing({.late_share_percent = 100, .late_min = milliseconds(120), .late_max = milliseconds(120),
                      .hook_timeout = milliseconds(300)});
  SimWindow& editor = desktop.open_window();
  desktop.advance(milliseconds(50));
  desktop.press('A');
  EXPECT_EQ(desktop.last_input_tick(), 50U);
  EXPECT_TRUE(hook.seen().empty());
  EXPECT_EQ(editor.text(), "");
  desktop.advance(milliseconds(119));
  EXPECT_TRUE(hook.seen().empty());
  desktop.advance(milliseconds(1));
  EXPECT_EQ(hook.seen(), std::vector<std::uint32_t>{'A'});
  EXPECT_EQ(read_in_hook.load(), 50U);
  EXPECT_EQ(editor.text(), "a");
  desktop.release('A');
  desktop.advance(milliseconds(200));

  desktop.set_timing({.late_share_percent = 100, .late_min = milliseconds(300), .late_max = milliseconds(300),
                      .hook_timeout = milliseconds(300)});
  desktop.press('B');
  desktop.advance(milliseconds(300));
  EXPECT_EQ(editor.text(), "ab");
  EXPECT_TRUE(desktop.is_down('B'));
  EXPECT_EQ(hook.seen().size(), 2U);
  EXPECT_EQ(desktop.keyboard_hook_count(), 0U);
  desktop.release('B');
}

// A held key repeats after the keyboard delay at the repeat rate, only while
// it is the last key pressed; the repeats are key-downs of a key down.
TEST_F(SimInputOrder, AHeldKeyRepeatsWhileItIsTheLastKeyPressed) {
  HookThread hook(time, desktop, [](std::uint64_t, const platform::KeyboardHookEvent&) { return false; });
  SessionTiming timing;
  timing.auto_repeat = true;
  desktop.set_timing(timing);
  SimWindow& editor = desktop.open_window();
  desktop.press('A');
  desktop.advance(milliseconds(499));
  EXPECT_EQ(editor.text(), "a");
  desktop.advance(milliseconds(1 + 33 * 2));
  EXPECT_EQ(editor.text(), "aaaa");
  // Another key pressed: it repeats, and A no longer does, also once B is up.
  desktop.press('B');
  desktop.advance(milliseconds(500));
  EXPECT_EQ(editor.text(), "aaaabb");
  desktop.release('B');
  desktop.advance(milliseconds(1000));
  EXPECT_EQ(editor.text(), "aaaabb");
  desktop.release('A');
  // A key let go of unseen stops repeating too.
  desktop.press('C');
  desktop.release_unseen('C');
  desktop.advance(milliseconds(1000));
  EXPECT_EQ(editor.text(), "aaaabbc");
  // Injected keys never repeat.
  const std::array<platform::InputRecord, 1> down{platform::KeyEvent{'D', 0, 0, 0, 0}};
  (void)desktop.send_input(down);
  desktop.advance(milliseconds(1000));
  EXPECT_EQ(editor.text(), "aaaabbcd");
}

}  // namespace
}  // namespace velutrin::sim

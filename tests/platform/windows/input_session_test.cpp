// The input facilities against the real user32 (run under Wine in CI).
#include "platform/windows/input_session.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "input/alt_menu_guard.h"
#include "platform/paste_input.h"
#include "platform/threads.h"

namespace velutrin::platform::windows {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMarker = 0x564C5452'494E4A31ULL;
constexpr std::uint32_t kReinstall = 0x501;
constexpr std::uint32_t kEnd = 0x502;

// Polls `done` for up to ten seconds of real time (a first user32 call on a
// thread can take a while under Wine).
template <class Predicate>
bool eventually(Predicate done) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

KeyEvent key(VirtualKey vk, bool up, std::uint64_t extra = kMarker) {
  return {.vk = vk, .scan = 0, .flags = up ? keyeventf::keyup : 0U, .time = 0, .extra_info = extra};
}

// A thread that installs a keyboard hook and runs its message loop, as the
// program's hook thread does; it remembers what it saw.
class HookThread {
 public:
  struct Seen {
    std::uint64_t message;
    KeyboardHookEvent event;
  };

  explicit HookThread(WindowsInputSession& session, VirtualKey swallowed = 0) : session_(session) {
    auto thread = spawner_->spawn({.name = "test-keyboard-hook"}, [this, swallowed] { run(swallowed); });
    if (thread) thread_ = std::move(*thread);
    eventually([this] { return thread_id_.load() != 0; });
  }
  ~HookThread() {
    // The thread may still be starting: keep asking it to end until it has.
    while (!ended_.load()) {
      if (thread_id_.load() != 0) session_.post_thread_message(thread_id_, kEnd, 0, 0);
      std::this_thread::sleep_for(5ms);
    }
    thread_.join();
  }

  [[nodiscard]] ThreadId id() const { return thread_id_; }
  [[nodiscard]] bool installed() const { return installed_; }
  [[nodiscard]] std::vector<Seen> seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }
  [[nodiscard]] std::vector<std::uint32_t> messages() {
    const std::lock_guard lock(mutex_);
    return messages_;
  }
  void join() { thread_.join(); }

 private:
  void run(VirtualKey swallowed) {
    HookHandle hook = 0;
    const auto installed = session_.install_keyboard_hook(
        [&](int code, std::uint64_t message, const KeyboardHookEvent* event) -> std::int64_t {
          if (code >= 0 && event != nullptr && event->extra_info == kMarker) {
            const std::lock_guard lock(mutex_);
            seen_.push_back({message, *event});
            if (event->vk_code == swallowed) return 1;
          }
          return session_.call_next_keyboard_hook(hook, code, message, event);
        });
    installed_ = installed.has_value();
    if (installed) hook = *installed;
    ThreadMessage message;
    thread_id_ = session_.current_thread_id();
    while (session_.get_message(message) > 0) {
      {
        const std::lock_guard lock(mutex_);
        messages_.push_back(message.message);
      }
      if (message.message == kEnd) break;
      session_.dispatch_message(message);
    }
    if (hook != 0) session_.unhook(hook);
    thread_id_ = 0;
    ended_ = true;
  }

  WindowsInputSession& session_;
  std::unique_ptr<Spawner> spawner_ = make_system_spawner();
  Thread thread_;
  std::atomic<ThreadId> thread_id_{0};
  std::atomic<bool> installed_{false};
  std::atomic<bool> ended_{false};
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::vector<std::uint32_t> messages_;
};

TEST(WindowsInputSession, ThreadMessagesReachTheHookThreadInOrder) {
  WindowsInputSession session;
  HookThread hook(session);
  ASSERT_NE(hook.id(), 0U);
  EXPECT_TRUE(session.post_thread_message(hook.id(), kReinstall, 0, 0));
  EXPECT_TRUE(session.post_thread_message(hook.id(), kEnd, 0, 0));
  hook.join();
  EXPECT_EQ(hook.messages(), (std::vector<std::uint32_t>{kReinstall, kEnd}));
  EXPECT_FALSE(session.post_thread_message(0, kEnd, 0, 0));
  EXPECT_FALSE(session.post_thread_message(0xFFFFFFF0U, kEnd, 0, 0));
}

TEST(WindowsInputSession, HookOnItsOwnThreadSeesInjectedEventsWithTheMarker) {
  WindowsInputSession session;
  HookThread hook(session);
  ASSERT_TRUE(hook.installed());
  const std::array<InputRecord, 2> records{key(vk::f12, false), key(vk::f12, true)};
  const auto sent = session.send_input(records);
  EXPECT_EQ(sent.accepted, 2U) << sent.error.describe();
  ASSERT_TRUE(eventually([&] { return hook.seen().size() >= 2; })) << "the hook saw no injected event";
  const auto seen = hook.seen();
  EXPECT_EQ(seen[0].message, wm::keydown);
  EXPECT_EQ(seen[0].event.vk_code, vk::f12);
  EXPECT_NE(seen[0].event.flags & llkhf::injected, 0U);
  EXPECT_EQ(seen[0].event.extra_info, kMarker);
  EXPECT_EQ(seen[1].message, wm::keyup);
  EXPECT_NE(seen[1].event.flags & llkhf::up, 0U);
}

TEST(WindowsInputSession, HookCanSwallowAnInjectedKey) {
  WindowsInputSession session;
  HookThread hook(session, vk::f11);
  ASSERT_TRUE(hook.installed());
  const std::array<InputRecord, 1> down{key(vk::f11, false)};
  EXPECT_EQ(session.send_input(down).accepted, 1U);
  ASSERT_TRUE(eventually([&] { return !hook.seen().empty(); }));
  // A swallowed key never reaches the key state.
  EXPECT_FALSE(session.is_down(vk::f11));
  const std::array<InputRecord, 1> up{key(vk::f11, true)};
  EXPECT_EQ(session.send_input(up).accepted, 1U);
}

TEST(WindowsInputSession, PassedKeyChangesTheAsyncKeyState) {
  WindowsInputSession session;
  const std::array<InputRecord, 1> down{key(vk::f10, false)};
  ASSERT_EQ(session.send_input(down).accepted, 1U);
  EXPECT_TRUE(eventually([&] { return session.is_down(vk::f10); }));
  const std::array<InputRecord, 1> up{key(vk::f10, true)};
  ASSERT_EQ(session.send_input(up).accepted, 1U);
  EXPECT_TRUE(eventually([&] { return !session.is_down(vk::f10); }));
}

TEST(WindowsInputSession, RegisteredHotkeyPostsWmHotkeyToTheRegisteringThread) {
  WindowsInputSession session;
  std::atomic<int> hotkey_id{-1};
  std::atomic<bool> registered{false};
  std::atomic<ThreadId> thread_id{0};
  auto thread = make_system_spawner()->spawn({.name = "test-hotkeys"}, [&] {
    registered = session.register_hotkey(9473, mod::control | mod::alt | mod::shift | mod::norepeat, vk::f9).has_value();
    // The same chord again is refused, whatever the id.
    const auto twice = session.register_hotkey(9474, mod::control | mod::alt | mod::shift, vk::f9);
    if (twice || twice.error().code != os_error::hotkey_already_registered) registered = false;
    thread_id = session.current_thread_id();
    ThreadMessage message;
    while (session.get_message(message) > 0) {
      if (message.message == wm::hotkey) hotkey_id = static_cast<int>(message.wparam);
      if (message.message == kEnd) break;
    }
    (void)session.unregister_hotkey(9473);
  });
  ASSERT_TRUE(thread.has_value());
  ASSERT_TRUE(eventually([&] { return thread_id.load() != 0; }));
  ASSERT_TRUE(registered.load());
  const std::array<InputRecord, 8> chord{key(vk::lcontrol, false), key(vk::lmenu, false), key(vk::lshift, false),
                                         key(vk::f9, false),       key(vk::f9, true),       key(vk::lshift, true),
                                         key(vk::lmenu, true),     key(vk::lcontrol, true)};
  EXPECT_EQ(session.send_input(chord).accepted, 8U);
  EXPECT_TRUE(eventually([&] { return hotkey_id.load() == 9473; }));
  session.post_thread_message(thread_id, kEnd, 0, 0);
  thread->join();
}

TEST(WindowsInputSession, LayoutsTranslateKeysOfTheUsLayout) {
  WindowsInputSession session;
  const auto us = session.load_keyboard_layout("00000409", 0);
  ASSERT_TRUE(us.has_value()) << us.error().describe();
  EXPECT_EQ(layout_language(*us), 0x0409);
  EXPECT_EQ(session.map_virtual_key_ex('A', mapvk::vk_to_vsc, *us), 0x1EU);
  EXPECT_EQ(session.map_virtual_key_ex('A', mapvk::vk_to_char, *us), static_cast<std::uint32_t>('A'));
  KeyboardState state{};
  std::u16string out;
  EXPECT_EQ(session.to_unicode_ex('A', 0x1E, state, out, 0, *us), 1);
  EXPECT_EQ(out, u"a");
  state[vk::shift] = 0x80;
  EXPECT_EQ(session.to_unicode_ex(0x31, 0x02, state, out, 0, *us), 1);
  EXPECT_EQ(out, u"!");
}

TEST(WindowsInputSession, RussianLayoutTranslatesWhereTheSystemHasIt) {
  WindowsInputSession session;
  const auto ru = session.load_keyboard_layout("00000419", 0);
  ASSERT_TRUE(ru.has_value()) << ru.error().describe();
  if (layout_language(*ru) != 0x0419) {
    // Wine answers every layout request with the X keyboard's own layout.
    GTEST_SKIP() << "the Russian layout is not installed here";
  }
  KeyboardState state{};
  std::u16string out;
  EXPECT_EQ(session.to_unicode_ex('F', 0x21, state, out, 0, *ru), 1);
  EXPECT_EQ(out, u"а");
  EXPECT_EQ(session.map_virtual_key_ex('F', mapvk::vk_to_char, *ru), static_cast<std::uint32_t>('F'));
}

TEST(WindowsInputSession, MouseHookSeesInjectedMovesWithTheMarker) {
  WindowsInputSession session;
  std::atomic<int> marked{0};
  std::atomic<ThreadId> thread_id{0};
  std::atomic<bool> installed{false};
  auto thread = make_system_spawner()->spawn({.name = "test-mouse-hook"}, [&] {
    HookHandle hook = 0;
    const auto result = session.install_mouse_hook([&](int code, std::uint64_t message, const MouseHookEvent* event) {
      if (code >= 0 && event != nullptr && event->extra_info == kMarker && message == wm::mousemove &&
          (event->flags & llmhf::injected) != 0) {
        ++marked;
      }
      return session.call_next_mouse_hook(hook, code, message, event);
    });
    if (result) hook = *result;
    installed = result.has_value();
    thread_id = session.current_thread_id();
    ThreadMessage message;
    while (session.get_message(message) > 0) {
      if (message.message == kEnd) break;
    }
    if (hook != 0) session.unhook(hook);
  });
  ASSERT_TRUE(thread.has_value());
  ASSERT_TRUE(eventually([&] { return thread_id.load() != 0; }));
  ASSERT_TRUE(installed.load());
  const std::array<InputRecord, 1> move{MouseEvent{.dx = 1, .dy = 1, .flags = mouseeventf::move, .extra_info = kMarker}};
  EXPECT_EQ(session.send_input(move).accepted, 1U);
  EXPECT_TRUE(eventually([&] { return marked.load() >= 1; }));
  session.post_thread_message(thread_id, kEnd, 0, 0);
  thread->join();
}

TEST(WindowsInputSession, MessageBoxOfAThreadCanBeAnsweredFromAnother) {
  WindowsInputSession session;
  std::atomic<ThreadId> asker{0};
  std::atomic<int> answer{-1};
  std::thread thread([&] {
    asker = session.current_thread_id();
    answer = session.message_box(0, "Add it to the user dictionary?", "Add to dictionary?",
                                 mb::yesno | mb::iconquestion | mb::defbutton2 | mb::topmost);
  });
  ASSERT_TRUE(eventually([&] { return asker.load() != 0; }));
  EXPECT_TRUE(eventually([&] { return session.answer_thread_message_boxes(asker.load(), id::no); }));
  thread.join();
  EXPECT_EQ(answer.load(), id::no);
  EXPECT_FALSE(session.answer_thread_message_boxes(session.current_thread_id(), id::no));
}

TEST(WindowsInputSession, ProcessAndTickQueries) {
  WindowsInputSession session;
  const auto path = session.process_image_path(session.current_process_id());
  ASSERT_TRUE(path.has_value()) << path.error().describe();
  EXPECT_NE(path->find("windows_input_tests"), std::string::npos);
  EXPECT_FALSE(session.process_image_path(0xFFFFFFF0U).has_value());
  EXPECT_TRUE(session.last_input_tick().has_value());
  EXPECT_FALSE(session.is_window(0x7FFF'0000));
  EXPECT_EQ(session.window_thread_process(0x7FFF'0000), std::nullopt);
}

TEST(WindowsInputSession, APasteTypesThroughTheSessionItself) {
  const auto session = make_input_session();
  auto paste = make_paste_input(*session);
  ASSERT_TRUE(paste) << paste.error();
  const PasteInputPorts ports = (*paste)->ports();
  const InputPorts own = session->ports();
  EXPECT_EQ(&ports.injection, &own.injection);
  EXPECT_EQ(&ports.key_state, &own.key_state);
  EXPECT_EQ(&ports.windows, &own.windows);
  EXPECT_EQ(&ports.sleeper, &session->sleeper());
  EXPECT_EQ(&ports.spawner, &session->spawner());
}

// The keyboard's repeat as the session's settings say, Filter Keys' own
// times while it is on: a repeat time of 0 is a keyboard that does not
// repeat. Filter Keys is set for this session only and put back after.
TEST(WindowsInputSession, KeyRepeatFollowsFilterKeysAndTheKeyboardSettings) {
  WindowsInputSession session;
  FILTERKEYS saved{};
  saved.cbSize = sizeof(saved);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETFILTERKEYS, sizeof(saved), &saved, 0));
  if ((saved.dwFlags & FKF_FILTERKEYSON) == 0) {
    // The keyboard's own settings: Windows' scales, 250 ms to 1 s and about
    // 2.5 to 30 repeats a second.
    const std::optional<KeyRepeat> own = session.key_repeat();
    ASSERT_TRUE(own.has_value());
    EXPECT_GE(own->delay, std::chrono::milliseconds(250));
    EXPECT_LE(own->delay, std::chrono::milliseconds(1000));
    EXPECT_GE(own->interval, std::chrono::milliseconds(33));
    EXPECT_LE(own->interval, std::chrono::milliseconds(400));
  }
  const auto set = [](DWORD delay, DWORD repeat) {
    FILTERKEYS filter{};
    filter.cbSize = sizeof(filter);
    filter.dwFlags = FKF_FILTERKEYSON | FKF_AVAILABLE;
    filter.iWaitMSec = 300;
    filter.iDelayMSec = delay;
    filter.iRepeatMSec = repeat;
    if (!SystemParametersInfoW(SPI_SETFILTERKEYS, sizeof(filter), &filter, 0)) return false;
    FILTERKEYS read{};
    read.cbSize = sizeof(read);
    return SystemParametersInfoW(SPI_GETFILTERKEYS, sizeof(read), &read, 0) && (read.dwFlags & FKF_FILTERKEYSON) != 0 &&
           read.iDelayMSec == delay && read.iRepeatMSec == repeat;
  };
  if (!set(2000, 1000)) GTEST_SKIP() << "this system keeps no Filter Keys times of its own (Wine stores none)";
  EXPECT_EQ(session.key_repeat(), (KeyRepeat{std::chrono::milliseconds(2000), std::chrono::milliseconds(1000)}));
  if (set(0, 0)) {
    EXPECT_EQ(session.key_repeat(), std::nullopt);
  }
  (void)SystemParametersInfoW(SPI_SETFILTERKEYS, sizeof(saved), &saved, 0);
}

// What keeps a window's menu bar closed when Alt is let go of after a key
// the hook took: the system's own default window handling enters the menu
// for an Alt pressed and let go with no key between. Whatever key the
// window sees between them keeps it closed, the key no keyboard has that
// the program taps as well as a Ctrl tap; Alt tapped alone still opens it.
struct MenuKeyWindow {
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0U) == SC_KEYMENU) {
      ++menu_entered;
      return 0;  // counted, not entered: the test runs no menu loop
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  static inline int menu_entered = 0;
};

TEST(WindowsInputSession, AKeyBetweenAltDownAndUpKeepsTheMenuClosed) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &MenuKeyWindow::proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VelutrinMenuKeyTest";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HMENU menu = CreateMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 1, L"&File"));
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"menu key", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, menu, window_class.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  // The messages a key makes with Alt held, as the system posts them:
  // repeat count 1, the scan code, Alt down (bit 29), and for a key-up
  // the previous state and the transition (bits 30 and 31).
  const auto press = [&](UINT key, UINT scan, bool up) {
    LPARAM lparam = 1 | (static_cast<LPARAM>(scan) << 16) | (1LL << 29);
    if (up) lparam |= (1LL << 30) | (1LL << 31);
    (void)SendMessageW(window, up ? WM_SYSKEYUP : WM_SYSKEYDOWN, key, lparam);
  };
  const auto ctrl = [&](bool up) {
    // With Ctrl and Alt held the system posts plain key messages.
    LPARAM lparam = 1 | (0x1DLL << 16) | (1LL << 29);
    if (up) lparam |= (1LL << 30) | (1LL << 31);
    (void)SendMessageW(window, up ? WM_KEYUP : WM_KEYDOWN, VK_CONTROL, lparam);
  };
  struct Case {
    const char* name;
    std::function<void()> between;
    int menus;
  };
  const std::vector<Case> cases{
      {"Alt alone", [] {}, 1},
      {"the mask key", [&] {
         press(input::MENU_MASK_KEY, 0, false);
         press(input::MENU_MASK_KEY, 0, true);
       }, 0},
      {"a Ctrl tap", [&] {
         ctrl(false);
         ctrl(true);
       }, 0},
  };
  for (const Case& c : cases) {
    MenuKeyWindow::menu_entered = 0;
    press(VK_MENU, 0x38, false);
    c.between();
    press(VK_MENU, 0x38, true);
    EXPECT_EQ(MenuKeyWindow::menu_entered, c.menus) << c.name;
  }
  DestroyWindow(window);
  UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}

}  // namespace
}  // namespace velutrin::platform::windows

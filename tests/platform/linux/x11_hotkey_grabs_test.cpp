// The global hotkey thread as the Linux program runs it: its chords grabbed
// on the X server, its queue the simulated session's. Chords typed through
// XTest while another client's window has the focus start the actions, also
// with Caps Lock or Num Lock on, and do not reach that window; a chord
// another client holds is a failed registration, which no keyboard hook can
// take over on Linux, so nobody is asked.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status
#undef None
#undef Bool

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "main/global_hotkey_thread.h"
#include "platform/linux/x11_hotkey_grabs.h"
#include "platform/sim/sim_desktop.h"
#include "platform/threads.h"
#include "x11_text_window.h"

namespace velutrin::app {
namespace {

using namespace std::chrono_literals;

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// BadAccess answers to the grabs of the test's own "other program".
// Another X client that grabs Alt+N, as a program holding it would, until
// it lets go (or ends).
class AnotherClientHoldsAltN {
 public:
  AnotherClientHoldsAltN() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    n_ = XKeysymToKeycode(display_, XK_n);
    XGrabKey(display_, n_, Mod1Mask, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
  }
  ~AnotherClientHoldsAltN() { let_go(); }
  AnotherClientHoldsAltN(const AnotherClientHoldsAltN&) = delete;
  AnotherClientHoldsAltN& operator=(const AnotherClientHoldsAltN&) = delete;
  [[nodiscard]] bool holds() const { return display_ != nullptr; }
  void let_go() {
    if (display_ == nullptr) return;
    XUngrabKey(display_, n_, Mod1Mask, DefaultRootWindow(display_));
    XSync(display_, False);
    XCloseDisplay(display_);
    display_ = nullptr;
  }

 private:
  Display* display_;
  KeyCode n_{0};
};

std::atomic<int> refused_grabs{0};
int count_refused_grab(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) ++refused_grabs;
  return 0;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// The user at the keyboard: XTest key events on a connection of its own.
class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  [[nodiscard]] Display* display() const { return display_; }
  void focus(unsigned long window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  void chord(const std::vector<KeySym>& modifiers, KeySym key) {
    for (const KeySym modifier : modifiers) send(modifier, true);
    send(key, true);
    send(key, false);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) send(*modifier, false);
    XSync(display_, False);
  }
  void tap(KeySym key) { chord({}, key); }

 private:
  void send(KeySym symbol, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, CurrentTime);
  }
  Display* display_;
};

class GlobalHotkeysX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(keyboard.display(), nullptr) << "no X display (run on with_virtual_display.sh)";
    auto opened = platform::linux_x11::X11HotkeyGrabs::create(desktop);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    grabs = std::move(*opened);
  }
  void TearDown() override {
    if (hotkeys) {
      hotkeys->request_end();
      hotkey_thread.join();
    }
  }
  void start() {
    hotkeys.emplace(GlobalHotkeyPorts{
        *grabs, desktop, desktop, *spawner, published, suspended, [] { return std::string("en"); },
        GlobalHotkeyActions{[this] { ++history_opens; }, [this] { ++captures; },
                            [this](bool is_alt_n) {
                              ++(is_alt_n ? corrections : editor_actions);
                              return true;
                            },
                            {}},
        /*hook_sees_user_input=*/false});
    auto thread = hotkeys->start();
    ASSERT_TRUE(thread.has_value()) << thread.error();
    hotkey_thread = std::move(*thread);
    ASSERT_TRUE(eventually([this] { return log.contains("global hotkeys registered"); })) << joined(log.lines());
    window.emplace("another program");
    keyboard.focus(window->window());
  }
  [[nodiscard]] int actions() const { return history_opens + captures + editor_actions + corrections; }
  // Presses Alt+N until it starts a correction, `before_each` first.
  [[nodiscard]] bool alt_n_corrects_eventually(const std::function<void()>& before_each = {}) {
    return eventually([&] {
      if (before_each) before_each();
      keyboard.chord({XK_Alt_L}, XK_n);
      return eventually([this] { return corrections.load() > 0; }, 300ms);
    });
  }

  ScopedLogCapture log;
  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  std::unique_ptr<platform::linux_x11::X11HotkeyGrabs> grabs;
  std::unique_ptr<Spawner> spawner{platform::make_system_spawner()};
  PublishedHotkeys published;
  std::atomic<bool> suspended{false};
  std::atomic<int> history_opens{0};
  std::atomic<int> captures{0};
  std::atomic<int> editor_actions{0};
  std::atomic<int> corrections{0};
  Keyboard keyboard;
  std::optional<test_support::X11TextWindow> window;
  std::optional<GlobalHotkeys> hotkeys;
  Thread hotkey_thread;
};

TEST_F(GlobalHotkeysX11Test, DefaultChordsStartTheirActionsInAnotherProgramsWindow) {
  start();
  const struct {
    const char* name;
    std::vector<KeySym> modifiers;
    KeySym key;
    std::atomic<int>* action;
  } table[] = {
      {"Print", {}, XK_Print, &captures},
      {"Alt+Y", {XK_Alt_L}, XK_y, &editor_actions},
      {"Alt+N", {XK_Alt_L}, XK_n, &corrections},
      {"Super+C", {XK_Super_L}, XK_c, &history_opens},
  };
  // The lock keys toggle on a tap; each round leaves them as it found them.
  for (const std::vector<KeySym>& locks : std::vector<std::vector<KeySym>>{std::vector<KeySym>{}, {XK_Caps_Lock}, {XK_Num_Lock}, {XK_Caps_Lock, XK_Num_Lock}}) {
    std::string lock_names;
    for (const KeySym lock : locks) {
      keyboard.tap(lock);
      lock_names += lock == XK_Caps_Lock ? " Caps Lock" : " Num Lock";
    }
    for (const auto& row : table) {
      const int before = row.action->load();
      const int all_before = actions();
      keyboard.chord(row.modifiers, row.key);
      EXPECT_TRUE(eventually([&] { return row.action->load() == before + 1; }))
          << row.name << " with" << (lock_names.empty() ? " no lock" : lock_names) << " started nothing";
      EXPECT_TRUE(eventually([&] { return actions() == all_before + 1; })) << row.name << " started another action too";
    }
    for (const KeySym lock : locks) keyboard.tap(lock);
  }
  // The chords went to the program, not to the window in front; a plain key
  // still reaches it.
  keyboard.tap(XK_y);
  EXPECT_TRUE(window->wait_for("y")) << "the focused window received \"" << window->received() << "\"";
}

TEST_F(GlobalHotkeysX11Test, AChordAnotherClientHoldsIsAFailedRegistrationAndNobodyIsAsked) {
  // Another program holds Alt+N on the server.
  AnotherClientHoldsAltN other;
  ASSERT_TRUE(other.holds());

  std::optional<platform::OsError> refused;
  std::thread registering([&] {
    const auto registered = grabs->register_hotkey(kAltNHotkeyId, platform::mod::alt, platform::vk::key_n);
    if (!registered) refused = registered.error();
  });
  registering.join();
  ASSERT_TRUE(refused.has_value()) << "Alt+N was registered although another client holds it";
  EXPECT_EQ(refused->code, platform::os_error::hotkey_already_registered);

  start();
  EXPECT_TRUE(log.contains("failed to register Alt+N global hotkey; shortcut is occupied")) << joined(log.lines());
  EXPECT_FALSE(hotkeys->alt_n_hook_fallback());
  for (const auto& box : desktop.message_boxes()) ADD_FAILURE() << "a question was shown: " << box.text;
  // Alt+Y, which nobody else holds, is the program's all the same.
  keyboard.chord({XK_Alt_L}, XK_y);
  EXPECT_TRUE(eventually([this] { return editor_actions.load() == 1; }));
  keyboard.chord({XK_Alt_L}, XK_n);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(corrections.load(), 0);

  // Once the other program lets it go, the next registration pass takes it.
  other.let_go();
  ASSERT_TRUE(hotkeys->post_hotkeys_changed());
  ASSERT_TRUE(alt_n_corrects_eventually());
}

// A program that held Alt+N at start and quits later: the chord is tried
// again without any settings change (the retry's posts), and is the
// program's once free. While it is held, trying again logs nothing new.
TEST_F(GlobalHotkeysX11Test, AChordHeldAtStartIsTakenOnceTheOtherProgramLetsGo) {
  AnotherClientHoldsAltN other;
  ASSERT_TRUE(other.holds());
  start();
  const auto refusals = [this] {
    int count = 0;
    for (const auto& line : log.lines()) count += line.find("failed to register Alt+N") != std::string::npos ? 1 : 0;
    return count;
  };
  ASSERT_EQ(refusals(), 1) << joined(log.lines());
  for (int round = 0; round < 3; ++round) EXPECT_TRUE(hotkeys->post_retry_taken()) << "nothing posted while held";
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(refusals(), 1) << "each retry logged the refusal again";
  keyboard.chord({XK_Alt_L}, XK_n);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(corrections.load(), 0);

  other.let_go();
  ASSERT_TRUE(alt_n_corrects_eventually([this] { (void)hotkeys->post_retry_taken(); })) << joined(log.lines());
  // Nothing is held any more: the retry posts nothing.
  EXPECT_TRUE(eventually([this] { return !hotkeys->post_retry_taken(); }));
}

// While the settings page records a chord, one of the program's own chords
// pressed is the recorder's: the grabs are let go (another client can take
// each chord meanwhile) and nothing starts; after the recording they are
// the program's again.
TEST_F(GlobalHotkeysX11Test, WhileAChordIsRecordedTheGrabsAreLetGoAndNothingStarts) {
  start();
  suspended.store(true);
  ASSERT_TRUE(hotkeys->post_suspension_changed());
  ASSERT_TRUE(eventually([this] { return log.contains("global hotkeys let go while a shortcut is recorded"); }));
  keyboard.chord({XK_Alt_L}, XK_n);
  keyboard.chord({XK_Alt_L}, XK_y);
  keyboard.tap(XK_Print);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(actions(), 0) << "a chord pressed while recording started its action";
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  refused_grabs = 0;
  const auto previous = XSetErrorHandler(count_refused_grab);
  const KeyCode n = XKeysymToKeycode(other, XK_n);
  XGrabKey(other, n, Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  EXPECT_EQ(refused_grabs.load(), 0) << "Alt+N was still grabbed while recording";
  XUngrabKey(other, n, Mod1Mask, DefaultRootWindow(other));
  XSync(other, False);
  XSetErrorHandler(previous);
  XCloseDisplay(other);

  suspended.store(false);
  ASSERT_TRUE(hotkeys->post_suspension_changed());
  ASSERT_TRUE(alt_n_corrects_eventually()) << joined(log.lines());
}

// "Hook remaps" is locked off where no hook sees the keys; a file from an
// earlier version that has it off still gets Super+C, which the desktop serves.
TEST_F(GlobalHotkeysX11Test, TheHookRemapsSwitchLeftOffDoesNotSilenceSuperC) {
  GlobalHotkeyState state = *published.current();
  state.remap_hotkeys_enabled = false;
  published.publish(state);
  start();
  keyboard.chord({XK_Super_L}, XK_c);
  EXPECT_TRUE(eventually([this] { return history_opens.load() == 1; })) << joined(log.lines());
}

TEST_F(GlobalHotkeysX11Test, ReleasedAtTheEndAndAChangedChordMovesTheGrab) {
  start();
  // The screenshot moves from Print to Ctrl+Shift+S.
  GlobalHotkeyState state = *published.current();
  state.screenshot = {true, false, true, false, 'S', 0};
  published.publish(state);
  ASSERT_TRUE(hotkeys->post_hotkeys_changed());
  ASSERT_TRUE(eventually([this] {
    keyboard.chord({XK_Control_L, XK_Shift_L}, XK_s);
    return eventually([this] { return captures.load() > 0; }, 300ms);
  }));
  const int captured = captures.load();
  keyboard.tap(XK_Print);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(captures.load(), captured) << "Print still starts a capture after the chord moved";

  // At the end every chord is let go: another client can take each.
  hotkeys->request_end();
  hotkey_thread.join();
  hotkeys.reset();
  grabs.reset();
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  refused_grabs = 0;
  const auto previous = XSetErrorHandler(count_refused_grab);
  for (const auto& [symbol, mask] : std::vector<std::pair<KeySym, unsigned int>>{
           {XK_y, Mod1Mask}, {XK_n, Mod1Mask}, {XK_s, ControlMask | ShiftMask}, {XK_c, Mod4Mask}}) {
    for (const unsigned int locks : {0U, static_cast<unsigned int>(LockMask)}) {
      XGrabKey(other, XKeysymToKeycode(other, symbol), mask | locks, DefaultRootWindow(other), False, GrabModeAsync,
               GrabModeAsync);
    }
  }
  XSync(other, False);
  XSetErrorHandler(previous);
  EXPECT_EQ(refused_grabs.load(), 0) << "a chord was still held after the end";
  XCloseDisplay(other);
}

}  // namespace
}  // namespace velutrin::app
